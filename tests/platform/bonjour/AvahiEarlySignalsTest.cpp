#include "platform/AvahiBonjour.h"
#include "platform/AvahiDaemon.h"

#include "support/BonjourContract.h"
#include "support/BonjourRecorder.h"
#include "support/EventWait.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

// The real daemon sends the first signals of a browser or resolver right behind the answer
// that names it, without waiting for its Start, and QtDBus may hand such a signal over before
// the answer. These tests play a daemon that sends them even before the answer, on a bus of
// the test's own, so that the signal always comes first.

namespace {

constexpr int kAnswerMs = 15000;
// Longer than any wait: a resolution ends by the daemon's answers, not by its limit.
constexpr int kResolveLimitMs = 60000;

BonjourService den()
{
    return BonjourService{QStringLiteral("Den"), BonjourContract::kType, BonjourContract::kDomain};
}

// A daemon that makes browsers and resolvers whose signals come before the answer to their
// making, or that keeps the answers back until told.
class EagerDaemon : public QDBusVirtualObject
{
public:
    explicit EagerDaemon(QDBusConnection connection)
        : m_connection(std::move(connection))
    {
    }

    bool holdAnswers = false;

    QStringList calls() const { return m_calls; }
    qsizetype heldAnswers() const { return m_held.size(); }

    void answerHeld()
    {
        for (const auto &[message, path] : std::exchange(m_held, {}))
            m_connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString member = message.member();
        if (message.interface() != AvahiDaemon::kServer2Interface) {
            // Start and Free of the objects made.
            m_calls.append(member + u' ' + message.path());
            m_connection.send(message.createReply());
            return true;
        }
        const QString caller = message.service();
        const QString path = QStringLiteral("/Client0/Object%1").arg(++m_made);
        if (holdAnswers) {
            m_held.append({message, path});
            return true;
        }
        if (member == QLatin1String("ServiceResolverPrepare")) {
            // Found: interface, protocol, name, type, domain, host, address protocol, address,
            // port, TXT, flags. The IPv6 resolver answers with the IPv6 loopback.
            const bool ipv6 = message.arguments().value(5).toInt() == AvahiDaemon::kIPv6;
            send(caller, path, AvahiDaemon::kServiceResolverInterface, QStringLiteral("Found"),
                 {qint32(1), qint32(0), message.arguments().value(2), message.arguments().value(3),
                  message.arguments().value(4), QStringLiteral("host.local"), qint32(ipv6 ? 1 : 0),
                  ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"), quint16(4711),
                  QVariant::fromValue(QList<QByteArray>()), quint32(0)});
            m_connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            return true;
        }
        if (member == QLatin1String("ServiceBrowserPrepare")) {
            // ItemNew: interface, protocol, name, type, domain, flags. The batch's end comes
            // behind the answer, before the browser could be routed.
            for (const QString &name : {QStringLiteral("Den"), QStringLiteral("Attic")}) {
                send(caller, path, AvahiDaemon::kServiceBrowserInterface, QStringLiteral("ItemNew"),
                     {qint32(1), qint32(0), name, message.arguments().value(2), message.arguments().value(3),
                      quint32(0)});
            }
            m_connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            send(caller, path, AvahiDaemon::kServiceBrowserInterface, QStringLiteral("AllForNow"), {});
            return true;
        }
        m_connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

private:
    void send(const QString &caller, const QString &path, const QString &interface, const QString &member,
              const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createTargetedSignal(caller, path, interface, member);
        signal.setArguments(arguments);
        m_connection.send(signal);
    }

    QDBusConnection m_connection;
    QStringList m_calls;
    QList<std::pair<QDBusMessage, QString>> m_held;
    int m_made = 0;
};

class AvahiEarlySignals : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
        QDBusConnection connection = bus.connect(QStringLiteral("avahi"));
        daemon = std::make_unique<EagerDaemon>(connection);
        ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/"), daemon.get(), QDBusConnection::SubPath));
        ASSERT_TRUE(connection.registerService(AvahiDaemon::kService));
        bonjour = std::make_unique<AvahiBonjour>(bus.connect(QStringLiteral("trovine")));
    }

    PrivateSessionBus bus;
    std::unique_ptr<EagerDaemon> daemon;
    std::unique_ptr<AvahiBonjour> bonjour;
};

TEST_F(AvahiEarlySignals, AResolverFoundBeforeItsAnswerResolves)
{
    const auto resolution = bonjour->resolve(den(), kResolveLimitMs);
    BonjourRecorder resolved(resolution.get());
    ASSERT_TRUE(EventWait::until([&] { return !resolved.events().isEmpty(); }, kAnswerMs));
    EventWait::drainPosted();
    // The IPv4 answer wins; had its Found been lost, only the limit could decide.
    EXPECT_EQ(resolved.events(), QStringList{QStringLiteral("resolved 127.0.0.1 4711")});
}

TEST_F(AvahiEarlySignals, ABrowsersEarlySignalsComeInTheDaemonsOrder)
{
    const auto browser = bonjour->browse(BonjourContract::kType, BonjourContract::kDomain);
    BonjourRecorder searched(browser.get());
    ASSERT_TRUE(searched.waitForBatchEnd(kAnswerMs)) << searched.events().join(u", ").toStdString();
    EventWait::drainPosted();
    // The items held for the browser come before the batch's end that found it routed: one
    // batch of two, not an empty batch and two late ones.
    EXPECT_EQ(searched.events(), (QStringList{QStringLiteral("willSearch"), QStringLiteral("found Den more"),
                                              QStringLiteral("found Attic last")}));
}

TEST_F(AvahiEarlySignals, AResolverMadeForAResolutionThatEndedMeanwhileIsFreed)
{
    daemon->holdAnswers = true;
    auto resolution = bonjour->resolve(den(), kResolveLimitMs);
    ASSERT_TRUE(EventWait::until([&] { return daemon->heldAnswers() == 2; }, kAnswerMs));
    resolution.reset();
    daemon->answerHeld();
    ASSERT_TRUE(EventWait::until([&] { return daemon->calls().size() >= 2; }, kAnswerMs));
    EventWait::drainPosted();
    QStringList calls = daemon->calls();
    calls.sort();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("Free /Client0/Object1"), QStringLiteral("Free /Client0/Object2")}));
}

} // namespace
