#include "platform/AvahiBonjour.h"

#include "support/BonjourContract.h"
#include "support/BonjourRecorder.h"
#include "support/EventWait.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QNetworkInterface>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// These tests publish and search for real, through an Avahi daemon. They run only inside the
// network namespace tests/support/isolated-avahi makes (loopback only, a system bus and a
// daemon of its own); tests/support/run-isolated-avahi starts them there. Anywhere else they
// skip, and fail when CI=true, since CI must run them.

namespace {

using BonjourContract::kType;

// How long the daemon may take to answer: publishing probes the name for about a second, a
// search reports its first batch after about a second. Generous for a loaded machine.
constexpr int kAnswerMs = 15000;

const QString kAvahiService = QStringLiteral("org.freedesktop.Avahi");

bool daemonOnBus()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(kAvahiService).value();
}

// The daemon's state: 2 once its host name is established and it publishes.
bool daemonRunning()
{
    if (!daemonOnBus())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kAvahiService, QStringLiteral("/"),
                                                      QStringLiteral("org.freedesktop.Avahi.Server"),
                                                      QStringLiteral("GetState"));
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toInt() == 2;
}

// The isolated network: its daemon, which tests may stop and start, and avahi-publish as a
// publisher that is not us.
class IsolatedNetwork : public BonjourTestNetwork
{
public:
    ~IsolatedNetwork() override
    {
        for (const auto &process : m_publishers) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    Bonjour &bonjour() override { return m_bonjour; }

    bool publishElsewhere(const QString &name, quint16 port) override
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral("avahi-publish"),
                       {QStringLiteral("-s"), name, kType, QString::number(port)});
        QProcess *publisher = process.get();
        m_publishers.push_back(std::move(process));
        QByteArray output;
        const bool established = EventWait::until(
            [&] {
                output += publisher->readAll();
                return output.contains("Established under name") || publisher->state() == QProcess::NotRunning;
            },
            kAnswerMs);
        return established && output.contains("Established under name");
    }

    void stopDaemon() override
    {
        QProcess::execute(QStringLiteral("avahi-daemon"), {QStringLiteral("--kill")});
        EXPECT_TRUE(EventWait::until([] { return !daemonOnBus(); }, kAnswerMs));
    }

    void startDaemon() override
    {
        if (!daemonOnBus()) {
            QProcess::execute(QStringLiteral("avahi-daemon"),
                              {QStringLiteral("--daemonize"), QStringLiteral("--no-drop-root"), QStringLiteral("--no-chroot"),
                               QStringLiteral("-f"), qEnvironmentVariable("ISOLATED_AVAHI_CONFIG")});
        }
        EXPECT_TRUE(EventWait::until(daemonRunning, kAnswerMs));
    }

    bool waitPast(int limitMs, const std::function<bool()> &done) override
    {
        return EventWait::until(done, limitMs + kAnswerMs);
    }

    int answerMs() const override { return kAnswerMs; }

private:
    AvahiBonjour m_bonjour;
    std::vector<std::unique_ptr<QProcess>> m_publishers;
};

class AvahiBonjourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("ISOLATED_AVAHI_INNER") != QLatin1String("1")) {
            const QString missing = qEnvironmentVariable("TROVINE_ISOLATED_AVAHI_MISSING");
            const std::string why = missing.isEmpty()
                ? "not started in an isolated network (run through tests/support/run-isolated-avahi)"
                : "an isolated network needs what is missing here: " + missing.toStdString();
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        // Never publish on a real network: the namespace holds the loopback interface only.
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
            ASSERT_TRUE(interface.flags().testFlag(QNetworkInterface::IsLoopBack)) << interface.name().toStdString();
        // A test that stopped the daemon and failed before starting it again leaves it stopped.
        network = std::make_unique<IsolatedNetwork>();
        network->startDaemon();
    }

    std::unique_ptr<IsolatedNetwork> network;
};

TEST_F(AvahiBonjourTest, StandingServicesFormOneBatch) { BonjourContract::standingServicesFormOneBatch(*network); }
TEST_F(AvahiBonjourTest, LaterServiceIsABatchOfItsOwn) { BonjourContract::laterServiceIsABatchOfItsOwn(*network); }
TEST_F(AvahiBonjourTest, StoppedServiceLeavesTheNetwork) { BonjourContract::stoppedServiceLeavesTheNetwork(*network); }
TEST_F(AvahiBonjourTest, WithoutDaemonNothingHappens) { BonjourContract::withoutDaemonNothingHappens(*network); }
TEST_F(AvahiBonjourTest, DaemonGoingAwayIsNotAStop) { BonjourContract::daemonGoingAwayIsNotAStop(*network); }
TEST_F(AvahiBonjourTest, ResolutionIgnoresLetterCase) { BonjourContract::resolutionIgnoresLetterCase(*network); }

// What Avahi itself lists for the link's type: the resolved lines of avahi-browse, "name;host;address;port".
QStringList resolvedByAvahiBrowse()
{
    QProcess browse;
    browse.start(QStringLiteral("avahi-browse"),
                 {QStringLiteral("--terminate"), QStringLiteral("--resolve"), QStringLiteral("--parsable"),
                  QStringLiteral("--no-db-lookup"), BonjourService::comparable(kType)});
    // The layer under test must keep answering the daemon meanwhile.
    EventWait::until([&] { return browse.state() == QProcess::NotRunning; }, kAnswerMs);
    QStringList lines;
    for (const QString &line : QString::fromUtf8(browse.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // =;interface;protocol;name;type;domain;host;address;port;txt
        const QStringList fields = line.split(QLatin1Char(';'));
        if (fields.size() >= 9 && fields.at(0) == QLatin1String("="))
            lines.append(QStringList{fields.at(3), fields.at(6), fields.at(7), fields.at(8)}.join(QLatin1Char(';')));
    }
    return lines;
}

// A renamed host (a rename, or another host on the network with the same name) keeps the
// service reachable: it is added again under the new host name, with no new report.
TEST_F(AvahiBonjourTest, ServiceFollowsARenamedHost)
{
    const auto publication = network->bonjour().publish(QStringLiteral("Den"), kType, BonjourContract::kDomain, 4801);
    BonjourRecorder recorder(publication.get());
    ASSERT_TRUE(recorder.waitFor(QStringLiteral("published"), kAnswerMs));

    ASSERT_EQ(QProcess::execute(QStringLiteral("avahi-set-host-name"), {QStringLiteral("renamed-host")}), 0);
    const QString expected = QStringLiteral("Den;renamed-host.local;127.0.0.1;4801");
    QStringList listed;
    for (int attempt = 0; attempt < 8 && !listed.contains(expected); ++attempt)
        listed = resolvedByAvahiBrowse();
    EXPECT_TRUE(listed.contains(expected)) << listed.join(u", ").toStdString();
    EventWait::drainPosted();
    EXPECT_EQ(recorder.events(), QStringList{QStringLiteral("published")});
}

// The layer listens to the daemon's signals even when it was made while no daemon ran.
TEST_F(AvahiBonjourTest, DaemonStartedAfterTheLayerServesIt)
{
    network->stopDaemon();
    AvahiBonjour bonjour;
    network->startDaemon();
    const auto publication = bonjour.publish(QStringLiteral("Den"), kType, BonjourContract::kDomain, 4802);
    BonjourRecorder published(publication.get());
    ASSERT_TRUE(published.waitFor(QStringLiteral("published"), kAnswerMs)) << published.events().join(u", ").toStdString();
    const auto browser = bonjour.browse(kType, BonjourContract::kDomain);
    BonjourRecorder search(browser.get());
    EXPECT_TRUE(search.waitFor(QStringLiteral("found Den last"), kAnswerMs)) << search.events().join(u", ").toStdString();
}

class AvahiBonjourNames : public AvahiBonjourTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(AvahiBonjourNames, PublishedServiceIsFoundAndResolved)
{
    BonjourContract::publishedServiceIsFoundAndResolved(*network, QString::fromUtf8(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Names, AvahiBonjourNames, ::testing::ValuesIn(BonjourContract::kNamesCarried));

class AvahiBonjourUnfitNames : public AvahiBonjourTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(AvahiBonjourUnfitNames, AreRefused)
{
    BonjourContract::unfitNameIsRefused(*network, QString::fromUtf8(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Names, AvahiBonjourUnfitNames, ::testing::ValuesIn(BonjourContract::kNamesRefused));

class AvahiBonjourCollisions : public AvahiBonjourTest, public ::testing::WithParamInterface<BonjourContract::Collision>
{
};

TEST_P(AvahiBonjourCollisions, SecondNameIsRefused)
{
    const BonjourContract::Collision &collision = GetParam();
    BonjourContract::takenNameIsRefused(*network, QString::fromUtf8(collision.first),
                                        QString::fromUtf8(collision.second), collision.firstElsewhere);
}

INSTANTIATE_TEST_SUITE_P(Collisions, AvahiBonjourCollisions, ::testing::ValuesIn(BonjourContract::kCollisions));

} // namespace
