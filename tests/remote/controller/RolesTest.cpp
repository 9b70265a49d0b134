/*
 * Drives the shared controller through its roles, serving, linked as a client or neither, and
 * checks the moves between them as well as refused and failed starts. The usual pattern is to
 * reach a state with serve, linkTo or discover, call forget so that only later records count,
 * trigger one move and compare notifications, observer names, alerts and stored settings. Socket
 * and registry events are real event turns and are waited for, while delays and time limits pass
 * only when the test advances the virtual clock. Alerts are held, so the step that follows one
 * runs only after closeAlert.
 */
#include "LinkControllerFixture.h"

#include "platform/Scheduler.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>

namespace {

using Roles = LinkControllerFixture;

// The argument true asks for a reconnect. The stop then empties the server name once, and a new
// discovery waits until kRediscoveryDelayMs of virtual time has passed.
TEST_F(Roles, StopWithReconnectLeavesTheClientRoleThenRediscoversASecondLater)
{
    ASSERT_NO_FATAL_FAILURE(serve());
    forget();
    controller().stopServer(true);
    ASSERT_TRUE(EventWait::until([] { return !controller().isServer(); }));
    EventWait::drainPosted();
    // Only the first three notifications are compared, so this test leaves open what the reconnect
    // posts after them.
    EXPECT_EQ(notes().mid(0, 3), QStringList({kConnected, kConnecting, kServerState}));
    EXPECT_EQ(m_observer.names, QStringList{""}) << "connectToSelf ran";
    // This has to be read before the clock moves: after the delay a running discovery would no
    // longer tell whether the stop or the delay had started it.
    EXPECT_FALSE(controller().discoveringHosts()) << "the stop report starts no discovery of its own";
    m_clock.advance(SocketController::kRediscoveryDelayMs);
    EXPECT_TRUE(controller().discoveringHosts());
    EXPECT_EQ(setting("Control Mac"), false);
}

TEST_F(Roles, StopWhileNotServingRunsOnlyTheCompletionInTheNextTurn)
{
    int runs = 0;
    controller().stopServer(false, [&runs] { ++runs; });
    // The completion is queued and not called inside stopServer, so a caller can't count on it
    // having run when the call returns.
    EXPECT_EQ(runs, 0);
    EventWait::drainPosted();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(notes().isEmpty());
    // An invalid QVariant means the key is absent. SetUp removed it, and a stop with nothing to
    // stop writes no value, not even false.
    EXPECT_FALSE(setting("Control Mac").isValid());
}

TEST_F(Roles, StartTwiceMakesOneServer)
{
    controller().startServer();
    SocketServer *first = controller().server();
    controller().startServer();
    EXPECT_EQ(controller().server(), first);
    // serve() calls startServer a third time while the first server still exists, then waits until
    // it is published. The pointer must be the same after that too.
    ASSERT_NO_FATAL_FAILURE(serve());
    EXPECT_EQ(controller().server(), first);
    // Published, the own name is listed like any other by the discovery it started.
    EXPECT_EQ(controller().hostList(), QStringList{"Study"});
}

// Refused when the name is taken, with the alert each time; "Control Mac" false afterwards.
TEST_F(Roles, StartWithTheNameTakenIsRefusedEveryTime)
{
    serverNamed(QStringLiteral("Study"));
    ASSERT_NO_FATAL_FAILURE(discover());
    // Set to true first, so that the false read after the alert can only come from the refusal.
    // The end of the loop sets it again for the second attempt.
    defaults().setBool(QStringLiteral("Control Mac"), true);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        forget();
        controller().startServer();
        EXPECT_FALSE(controller().isServer());
        ASSERT_EQ(m_alerts.count(), 1);
        EXPECT_EQ(m_alerts.last().title, QLatin1String(SocketController::kNameTakenAlertTitle));
        EXPECT_EQ(m_alerts.last().message, QLatin1String(SocketController::kNameTakenAlertMessage));
        EXPECT_TRUE(notes().isEmpty()) << "nothing before the alert is closed";
        ASSERT_NO_FATAL_FAILURE(closeAlert());
        EXPECT_EQ(notes(), QStringList{kServerState});
        EXPECT_EQ(setting("Control Mac"), false);
        defaults().setBool(QStringLiteral("Control Mac"), true);
    }
}

// Another Mac takes the name while we publish: the refused start's path.
TEST_F(Roles, ANameLostOnTheNetworkIsATakenName)
{
    ASSERT_NO_FATAL_FAILURE(serve());
    forget();
    // The name is taken only after serve() has published it, so the loss reaches a running server
    // and not one that is still checking its name.
    ASSERT_TRUE(m_registry.takeOver({QStringLiteral("Study"), kType, 1}));
    ASSERT_TRUE(EventWait::until([] { return !controller().isServer(); }));
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(m_alerts.last().title, QLatin1String(SocketController::kNameTakenAlertTitle));
    ASSERT_NO_FATAL_FAILURE(closeAlert());
    EXPECT_EQ(setting("Control Mac"), false);
    EXPECT_EQ(notes(), QStringList{kServerState});
}

// The discovery daemon going away ends the server but keeps the user's choice; a later start
// serves again.
TEST_F(Roles, TheDaemonGoneEndsTheServerAndKeepsControlMac)
{
    ASSERT_NO_FATAL_FAILURE(serve());
    int stopped = 0;
    m_registry.stopDaemon();
    ASSERT_TRUE(EventWait::until([] { return !controller().isServer(); }));
    // This is where a missing daemon differs from a taken name: the setting stays true and no
    // alert is raised, since the user's name is not in dispute.
    EXPECT_EQ(setting("Control Mac"), true);
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
    controller().stopServer(false, [&stopped] { ++stopped; });
    EventWait::drainPosted();
    EXPECT_EQ(stopped, 1) << "a stop without a server completes at once";

    m_registry.startDaemon();
    settle();
    // serve() waits for "Control Mac" to become true. It is still true from the first start, so
    // without this reset the wait would end at once, before the new server was published.
    defaults().setBool(QStringLiteral("Control Mac"), false);
    ASSERT_NO_FATAL_FAILURE(serve());
}

// A start from the linked state closes the client link itself. The peer sees the connection end,
// but the alert that a lost server brings must not show, because here the user chose to leave.
TEST_F(Roles, StartWhileLinkedDropsTheLinkQuietlyFirst)
{
    LinkPeer &den = serverNamed(QStringLiteral("Den"));
    ASSERT_NO_FATAL_FAILURE(linkTo(QStringLiteral("Den"), den));
    controller().startServer();
    ASSERT_TRUE(EventWait::until([] { return UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); }));
    EXPECT_TRUE(den.waitForClose());
    EXPECT_FALSE(controller().connectedToHost());
    EXPECT_TRUE(m_alerts.alerts().isEmpty()) << "no \"Server disconnected!\"";
}

TEST_F(Roles, LinkingWhileServingStopsTheServerAndLinkingToSelfServesAgain)
{
    LinkPeer &den = serverNamed(QStringLiteral("Den"));
    ASSERT_NO_FATAL_FAILURE(serve());
    ASSERT_NO_FATAL_FAILURE(linkTo(QStringLiteral("Den"), den));
    EXPECT_FALSE(controller().isServer());
    // "Want Server" is true while "Control Mac" is false: the link stopped the server, and
    // connectToSelf below serves again. Compare the row "linked, back to this Mac" in
    // StateTest.cpp, where the link was made from idle and going back starts no server.
    EXPECT_EQ(setting("Want Server"), true);
    EXPECT_EQ(setting("Control Mac"), false);
    EXPECT_EQ(setting("Last Host Name"), QStringLiteral("Den"));
    EXPECT_EQ(m_observer.names.last(), QStringLiteral("Den"));
    // The announcement: the identification, our address and our name.
    const QVariantMap request = den.received().first();
    EXPECT_EQ(request.value("action"), QStringLiteral("requestBroadcast"));
    EXPECT_EQ(request.value("payload").toMap(),
              (QVariantMap{{"Iam", "trovinelk"}, {"ClientAddress", "127.0.0.1"}, {"ClientName", "Study"}}));

    controller().connectToSelf();
    EXPECT_EQ(m_observer.names.last(), QString()) << "the remote player goes at once";
    EXPECT_EQ(m_observer.remoteClientName, QString());
    ASSERT_TRUE(EventWait::until([] { return UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); }));
    EXPECT_TRUE(controller().isServer());
    EXPECT_TRUE(den.waitForClose());
}

TEST_F(Roles, LinkingToAnotherServerDropsTheFirstWithoutAlertOrDiscovery)
{
    LinkPeer &den = serverNamed(QStringLiteral("Den"));
    LinkPeer &attic = serverNamed(QStringLiteral("Attic"));
    ASSERT_NO_FATAL_FAILURE(linkTo(QStringLiteral("Den"), den));
    // Called directly and not through linkTo, which would run another discovery first. Attic was
    // announced before the link to Den was made, so that link's discovery could already list it.
    controller().connectToHostName(QStringLiteral("Attic"));
    ASSERT_TRUE(attic.waitForClient());
    ASSERT_TRUE(EventWait::until([] { return controller().clientHostName() == QStringLiteral("Attic"); }));
    EXPECT_TRUE(den.waitForClose());
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
    EXPECT_EQ(setting("Last Host Name"), QStringLiteral("Attic"));
}

TEST_F(Roles, LinkingToTheOwnNameIsRefusedWithTheAlert)
{
    // Serving first puts "Study" in the host list through the discovery that publishing starts.
    // The refusal is therefore not that of an unlisted name, which ends without an alert.
    ASSERT_NO_FATAL_FAILURE(serve());
    forget();
    controller().connectToHostName(QStringLiteral("Study"));
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(m_alerts.last().title, QLatin1String(SocketController::kHostNameTakenAlertTitle));
    EXPECT_EQ(m_alerts.last().message, QLatin1String(SocketController::kHostNameTakenAlertMessage));
    EXPECT_TRUE(controller().connecting()) << "until the alert is closed";
    ASSERT_NO_FATAL_FAILURE(closeAlert());
    EXPECT_FALSE(controller().connecting());
    EXPECT_FALSE(controller().connectedToHost());
    EXPECT_TRUE(controller().clientHostName().isNull());
    EXPECT_TRUE(controller().isServer()) << "our server keeps running";
}

// The server goes away: everything is cleared, the alert shows, and once it is closed a
// discovery finds the server again and the link is made again.
TEST_F(Roles, ALostServerIsAnnouncedAndLinkedAgainOnceListed)
{
    LinkPeer &den = serverNamed(QStringLiteral("Den"));
    ASSERT_NO_FATAL_FAILURE(linkTo(QStringLiteral("Den"), den));
    forget();
    den.close();
    ASSERT_TRUE(EventWait::until([] { return !controller().connectedToHost(); }));
    EXPECT_TRUE(controller().clientHostName().isNull());
    // The client empties the name when its connection ends, and the controller once more.
    EXPECT_EQ(m_observer.names, QStringList({"", ""}));
    EXPECT_EQ(m_observer.clearedTrackData, 1);
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(m_alerts.last().title, QLatin1String(SocketController::kServerDisconnectedAlertTitle));
    EXPECT_TRUE(m_alerts.last().message.isEmpty());

    // The new peer must be announced before the alert is closed, because closing it starts the
    // discovery that has to find "Den". serverNamed withdraws the old announcement first, so the
    // name leads to the new peer's port.
    LinkPeer &again = serverNamed(QStringLiteral("Den"));
    ASSERT_NO_FATAL_FAILURE(closeAlert());
    ASSERT_TRUE(again.waitForClient());
    ASSERT_TRUE(EventWait::until([] { return controller().clientHostName() == QStringLiteral("Den"); }));
}

TEST_F(Roles, AQuietDisconnectOnlyRediscovers)
{
    LinkPeer &den = serverNamed(QStringLiteral("Den"));
    ASSERT_NO_FATAL_FAILURE(linkTo(QStringLiteral("Den"), den));
    // The argument false asks for a disconnect without the alert. The discovery then starts
    // without waiting for anything to be closed.
    controller().disconnectFromHost(false);
    ASSERT_TRUE(EventWait::until([] { return !controller().connectedToHost(); }));
    EXPECT_TRUE(controller().discoveringHosts());
    settle();
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
    EXPECT_FALSE(controller().connecting());
    // Den is still announced, so the discovery can find it again. Each link sends its announcement
    // as the first message, so a second link would raise this count to 2.
    EXPECT_EQ(den.received().size(), 1) << "no second link";
}

// A start while a link is still being made (the server's address not found yet) serves at
// once: publishing clears the attempt's state, and the look-up that keeps running ends by its
// time limit without a link, an alert or a change to the server.
TEST_F(Roles, StartDuringAConnectionAttemptEndsTheAttemptAndServes)
{
    // This service is listed but never answers the look-up of its address. The attempt therefore
    // stays open until kResolveTimeMs has passed and never gets as far as a socket, which gives
    // the test a stable moment to start the server in.
    FakeBonjourRegistry::Announcement attic{QStringLiteral("Attic"), kType, 1};
    attic.answersResolution = false;
    ASSERT_TRUE(m_registry.announce(attic));
    ASSERT_NO_FATAL_FAILURE(discover());
    forget();
    controller().connectToHostName(QStringLiteral("Attic"));
    EventWait::drainPosted();
    ASSERT_TRUE(controller().connecting());
    ASSERT_EQ(m_observer.names, QStringList{"Attic"}) << "the look-up runs";

    controller().startServer();
    EXPECT_TRUE(controller().isServer());
    EXPECT_EQ(m_observer.names, QStringList({"Attic", ""})) << "the remote player goes at once";
    ASSERT_TRUE(EventWait::until([] { return UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); }));
    EventWait::drainPosted();
    // The last four are what a start from idle posts, as in the first row of Transitions in
    // StateTest.cpp. The two before them, kConnecting and kHostName, are what the unfinished
    // attempt adds.
    const QStringList posted{kConnecting, kHostName, kConnected, kConnecting, kHostName, kServerState};
    EXPECT_EQ(notes(), posted);
    EXPECT_FALSE(controller().connecting());
    EXPECT_TRUE(controller().clientHostName().isNull());
    EXPECT_FALSE(controller().desiredHost().has_value());
    EXPECT_EQ(controller().hostList(), QStringList({"Attic", "Study"}));

    m_clock.advance(SocketClient::kResolveTimeMs);
    EventWait::drainPosted();
    EXPECT_EQ(m_observer.names, QStringList({"Attic", ""})) << "the look-up was dropped";
    EXPECT_TRUE(controller().isServer());
    EXPECT_FALSE(controller().connectedToHost());
    EXPECT_FALSE(controller().socketClient().connected());
    EXPECT_EQ(setting("Control Mac"), true);
    EXPECT_EQ(notes(), posted) << "the controller hears nothing more";
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

TEST_F(Roles, AServerThatAnswersTheAttemptAfterAStartIsNotLinked)
{
    LinkPeer &den = serverNamed(QStringLiteral("Den"));
    ASSERT_NO_FATAL_FAILURE(discover());
    controller().connectToHostName(QStringLiteral("Den"));
    // The test runs no event turn between the two calls, so whatever Den answers to the attempt is
    // handled after the start. Unlike Attic in the test above, Den does answer.
    controller().startServer();
    ASSERT_TRUE(EventWait::until([] { return UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); }));
    EventWait::drainPosted();
    EXPECT_TRUE(controller().isServer());
    EXPECT_FALSE(controller().connectedToHost()) << "never client and server at once";
    EXPECT_FALSE(controller().socketClient().connected());
    // The peer may have accepted a connection before the attempt was dropped, and that is allowed.
    // The check fails only if one was accepted and is still open.
    EXPECT_FALSE(den.accepted() && den.isConnected());
    EXPECT_EQ(m_observer.names.last(), QString()) << "no remote player for Den";
}

// Alerts raised while one is open wait their turn: each shows once the one before it was
// closed and its step ran, in the order raised.
TEST_F(Roles, AlertsRaisedWhileOneIsOpenShowOneAtATimeInOrder)
{
    serverNamed(QStringLiteral("Study"));
    ASSERT_NO_FATAL_FAILURE(discover());
    forget();
    const QString nameTaken = QLatin1String(SocketController::kNameTakenAlertMessage);
    const QString hostNameTaken = QLatin1String(SocketController::kHostNameTakenAlertMessage);
    // Each of these three calls is refused and raises an alert: the taken name, the own host name,
    // the taken name again. The presenter is given only the first, and the other two wait until it
    // is answered.
    controller().startServer();
    controller().connectToHostName(QStringLiteral("Study"));
    controller().startServer();
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(m_alerts.last().message, nameTaken);
    EXPECT_EQ(m_alerts.heldCount(), 1);
    EXPECT_EQ(notes(), QStringList{kConnecting}) << "no alert's step before it is closed";

    struct Step {
        QStringList shown;   // every alert shown so far
        QStringList posted;  // since the start
        bool connecting;
    };
    // Closing the first alert adds kServerState for the refused start. Closing the second adds
    // kHostName, kConnecting and kConnected and ends the attempt. Closing the third adds one more
    // kServerState but no alert, so the last row has three alerts and six notifications.
    const Step steps[] = {
        {{nameTaken, hostNameTaken}, {kConnecting, kServerState}, true},
        {{nameTaken, hostNameTaken, nameTaken}, {kConnecting, kServerState, kHostName, kConnecting, kConnected}, false},
        {{nameTaken, hostNameTaken, nameTaken},
         {kConnecting, kServerState, kHostName, kConnecting, kConnected, kServerState}, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.shown.size());
        ASSERT_NO_FATAL_FAILURE(closeAlert());
        QStringList shown;
        for (const Alert &alert : m_alerts.alerts())
            shown.append(alert.message);
        EXPECT_EQ(shown, step.shown);
        EXPECT_EQ(notes(), step.posted);
        EXPECT_EQ(controller().connecting(), step.connecting);
    }
    EXPECT_EQ(m_alerts.heldCount(), 0);
    EXPECT_FALSE(controller().isServer());
    EXPECT_EQ(setting("Control Mac"), false);
}

// The lowest descriptor not in use: the one the next socket would get.
int lowestFreeDescriptor()
{
    // F_GETFD fails with EBADF only for a number that is not an open descriptor, so counting up
    // from 0 stops at the first gap. With 0, 1, 2 and 4 open the result is 3.
    for (int fd = 0;; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            return fd;
    }
}

// While it lives, this process can open no further descriptor, so no socket can be made.
class NoFreeDescriptors
{
public:
    // RLIMIT_NOFILE is one more than the highest descriptor number that can be opened. If the
    // lowest free one is 3, a soft limit of 3 leaves only 0 to 2, which are all in use.
    // Descriptors already open above the limit keep working. The hard limit is not touched, so the
    // soft one can be raised again without special rights.
    NoFreeDescriptors()
    {
        m_ok = ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
        rlimit none = m_saved;
        none.rlim_cur = static_cast<rlim_t>(lowestFreeDescriptor());
        // If the limit could not be read or lowered, ok() is false and the test has to stop, since
        // a socket could still be made and the server would listen after all.
        m_ok = m_ok && ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    // Being in the destructor, this also runs when a failed ASSERT leaves the block early, so a
    // lowered limit does not carry over into later tests.
    ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

// No port to listen on: the server goes, "Control Mac" keeps the user's choice, nothing is
// published, and a later start serves.
TEST_F(Roles, AServerThatCannotListenGoesAndKeepsControlMac)
{
    // Both values are tried, because with one alone a failure that wrote that same value would
    // look like one that left the setting as it was.
    for (const bool controlMac : {true, false}) {
        SCOPED_TRACE(controlMac);
        controller().setBonjour(&m_registry);
        defaults().setBool(QStringLiteral("Control Mac"), controlMac);
        forget();
        {
            // The limit covers the start alone. It must be gone before the turns below run, as the
            // discovery and the later serve() need descriptors of their own.
            NoFreeDescriptors limit;
            ASSERT_TRUE(limit.ok());
            controller().startServer();
        }
        EXPECT_TRUE(controller().isServer()) << "the failure is reported in a later turn";
        EventWait::drainPosted();
        EXPECT_FALSE(controller().isServer());
        EXPECT_EQ(controller().server(), nullptr);
        EXPECT_EQ(notes(), QStringList{kServerState});
        EXPECT_EQ(setting("Control Mac"), controlMac);
        EXPECT_TRUE(m_alerts.alerts().isEmpty());
        EXPECT_TRUE(m_registry.services().isEmpty()) << "nothing published";
        // The virtual clock has not been advanced since the failure, so nowMs() still gives the
        // moment the server went and the sum can be compared exactly.
        EXPECT_EQ(controller().serverStopTime(), Scheduler::current().nowMs() + SocketController::kOwnNameWindowMs);
        EXPECT_TRUE(controller().discoveringHosts()) << "the host list is read afresh";
        settle();

        // In the first pass the setting is still true here, and serve() would take that for a
        // finished start. False makes its wait depend on the new server.
        defaults().setBool(QStringLiteral("Control Mac"), false);
        ASSERT_NO_FATAL_FAILURE(serve());
        EXPECT_EQ(m_registry.services().size(), 1);
        // The next pass expects an empty registry after its failed start, so this pass must end
        // with the server stopped.
        controller().stopServer();
        ASSERT_TRUE(EventWait::until([] { return !controller().isServer(); }));
        EventWait::drainPosted();
    }
}

} // namespace
