#include "platform/AvahiBonjour.h"
#include "platform/AvahiDaemon.h"

#include "support/BonjourContract.h"
#include "support/BonjourRecorder.h"
#include "support/EventWait.h"
#include "support/LogRecorder.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The Avahi layer where its daemon cannot be reached: every request is answered all the same,
// and the console says once that the link to other computers is off, not at every request.
// No daemon is needed: a bus of the test's own stands for the system bus.

namespace {

using BonjourContract::kDomain;
using BonjourContract::kType;

// An upper bound for the waits, which end as soon as their condition holds; it costs time only
// when a test fails.
constexpr int kAnswerMs = 15000;
// Longer than any answer: a resolution ends by the daemon's absence, not by its limit.
constexpr int kResolveLimitMs = 60000;
// Requests of every kind end with this text: a publication and a resolution as "failed", a search
// as "didNotSearch".
const QString kNoDaemon = QStringLiteral("no discovery daemon");

TEST(AvahiWithoutSystemBus, AnswersEveryRequestAndSaysOnceThatTheLinkIsOff)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Qt keeps connections by name, and the same name is needed below to drop this one.
    const QString connectionName = QStringLiteral("no-system-bus");
    LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);
    {
        // The folder is new and empty, so no socket exists at this path and connecting fails
        // without touching the real system bus.
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus")), connectionName);
        ASSERT_FALSE(none.isConnected());
        AvahiBonjour bonjour(none);

        // Four requests are open at the same time, two of them alike, so that one line in the log
        // cannot be explained by there having been one request.
        const auto publication = bonjour.publish(QStringLiteral("Den"), kType, kDomain, 4711);
        BonjourRecorder published(publication.get());
        const auto browser = bonjour.browse(kType, kDomain);
        BonjourRecorder searched(browser.get());
        const auto secondBrowser = bonjour.browse(kType, kDomain);
        BonjourRecorder searchedAgain(secondBrowser.get());
        const auto resolution = bonjour.resolve(BonjourService{QStringLiteral("Den"), kType, kDomain}, kResolveLimitMs);
        BonjourRecorder resolved(resolution.get());

        EXPECT_TRUE(published.waitFor(QStringLiteral("failed ") + kNoDaemon, kAnswerMs)) << published.events().join(u", ").toStdString();
        EXPECT_TRUE(searched.waitFor(QStringLiteral("didNotSearch ") + kNoDaemon, kAnswerMs)) << searched.events().join(u", ").toStdString();
        EXPECT_TRUE(searchedAgain.waitFor(QStringLiteral("didNotSearch ") + kNoDaemon, kAnswerMs));
        EXPECT_TRUE(resolved.waitFor(QStringLiteral("failed ") + kNoDaemon, kAnswerMs)) << resolved.events().join(u", ").toStdString();
        // Lets work that is still queued run while the objects exist, so a second log line would
        // be there to be counted.
        EventWait::drainPosted();
    }
    // Done after the inner block, when the AvahiBonjour and the local handle to this connection
    // are gone.
    QDBusConnection::disconnectFromBus(connectionName);

    const QStringList lines = log.lines();
    // An assertion that ends the test, because constFirst() below needs a non-empty list.
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    // Compared up to the opening bracket, as the detail behind it is not part of what is tested.
    EXPECT_TRUE(lines.constFirst().startsWith(QStringLiteral("The link to other computers is off: no system bus (")))
        << lines.constFirst().toStdString();
}

TEST(AvahiWithoutDaemon, SaysOnceThatTheLinkIsOffUntilTheDaemonComesBack)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
    // Set up before the AvahiBonjour, so that lines logged during its construction are recorded
    // too.
    LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);
    AvahiBonjour bonjour(bus.connect(QStringLiteral("trovine")));
    // Browser and recorder are destroyed when this returns, so each call is a fresh search and not
    // a repeat on an old one.
    const auto searchOnce = [&] {
        const auto browser = bonjour.browse(kType, kDomain);
        BonjourRecorder searched(browser.get());
        EXPECT_TRUE(searched.waitFor(QStringLiteral("didNotSearch ") + kNoDaemon, kAnswerMs))
            << searched.events().join(u", ").toStdString();
    };

    // Three searches and the publication below make four failed requests against one expected
    // line.
    for (int attempt = 0; attempt < 3; ++attempt)
        searchOnce();
    const auto publication = bonjour.publish(QStringLiteral("Den"), kType, kDomain, 4711);
    BonjourRecorder published(publication.get());
    EXPECT_TRUE(published.waitFor(QStringLiteral("failed ") + kNoDaemon, kAnswerMs));
    EventWait::drainPosted();
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines().constFirst().startsWith(
        QStringLiteral("The link to other computers is off: the Avahi daemon is not running (")))
        << log.lines().constFirst().toStdString();

    // A daemon takes its name on the bus, then leaves it: one line each.
    QDBusConnection daemon = bus.connect(QStringLiteral("avahi"));
    // Owning the name is enough to count as being back; this connection answers no Avahi calls.
    ASSERT_TRUE(daemon.registerService(AvahiDaemon::kService));
    // The change of owner arrives as a signal over the bus, so the line has to be waited for.
    ASSERT_TRUE(EventWait::until([&] { return log.lines().size() >= 2; }, kAnswerMs));
    EXPECT_EQ(log.lines().value(1),
              QStringLiteral("The Avahi daemon is back: the link to other computers can search and publish again"));
    // From here the daemon is away again, but the line names leaving the bus as the cause, not a
    // daemon that was not running.
    ASSERT_TRUE(daemon.unregisterService(AvahiDaemon::kService));
    ASSERT_TRUE(EventWait::until([&] { return log.lines().size() >= 3; }, kAnswerMs));
    EXPECT_EQ(log.lines().value(2), QStringLiteral("The link to other computers is off: the Avahi daemon left the system bus"));

    // Searching again while it is still away adds nothing.
    searchOnce();
    // Without this a late fourth line could arrive after the count and go unnoticed.
    EventWait::drainPosted();
    EXPECT_EQ(log.lines().size(), 3) << log.lines().join(u'\n').toStdString();
}

} // namespace
