/*
 * Exercises the client end of a link against a fake service registry and real loopback sockets:
 * searching, resolving, connecting, losing the link and connecting again. The fixture is the
 * client's own delegate and writes the callbacks as strings into m_events, while assigned server
 * names go into m_names, so a test can compare a whole history at once. Results that come through
 * the event loop are awaited with EventWait before they are checked. Time limits run on a test
 * clock that moves only when a test advances it.
 */
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "remote/SocketClient.h"
#include "support/EventWait.h"
#include "support/FakeBonjourRegistry.h"
#include "support/LinkPeer.h"
#include "support/NotificationRecorder.h"
#include "support/RecordingRemoteActionTargets.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

class Client : public ::testing::Test, public SocketClientDelegate
{
protected:
    void SetUp() override
    {
        // This is our own name, the one that a search leaves out for a while after our server has
        // stopped.
        UserDefaults::standard().setString(QStringLiteral("Host Name"), QStringLiteral("Den"));
        m_client.setDelegate(this);
        // Handed over as a function and not as a number, so a test can set m_serverStopTime after
        // SetUp and the client still reads the new value.
        m_client.setServerStopTime([this] { return m_serverStopTime; });
        QObject::connect(&m_client, &SocketClient::currentServerNameAssigned,
                         [this](const QString &name) { m_names.append(name); });
    }

    void socketClientConnectedToHost(const LinkClient &socket, const QString &host, quint16 port) override
    {
        // The handle is kept beside the event, so a test can wait for it and ask later whether it
        // is still the current server.
        m_events.append(QStringLiteral("connected %1:%2").arg(host).arg(port));
        m_connected = socket;
    }
    void socketClientDisconnectedFromHost(bool alert, const LinkClient &, const QString &error) override
    {
        // The error is reduced to 1 for some text and 0 for none, so no test depends on the
        // system's wording.
        m_events.append(QStringLiteral("disconnected alert=%1 error=%2").arg(alert).arg(!error.isEmpty()));
    }
    void socketClientWillSearch() override { m_events.append(QStringLiteral("will search")); }
    void socketClientDiscoverSearchFinished() override { m_events.append(QStringLiteral("finished")); }

    // The default port is enough for tests that never get as far as a connection; the others pass
    // the port of a real listener.
    static FakeBonjourRegistry::Announcement announced(const QString &name, quint16 port = 1)
    {
        FakeBonjourRegistry::Announcement service;
        service.name = name;
        service.type = QStringLiteral("_Trovine._tcp.");
        service.port = port;
        return service;
    }

    TemporaryXdgFolders m_xdg;
    TestClock m_clock;
    FakeBonjourRegistry m_registry;
    // Built on m_registry and therefore declared after it: members are destroyed in reverse order,
    // so the registry outlives the client.
    SocketClient m_client{m_registry};
    NotificationRecorder m_lists{{QStringLiteral("SocketHostListDidChange")}};
    QStringList m_events;
    QStringList m_names;
    LinkClient m_connected;
    qint64 m_serverStopTime = 0;
};

TEST_F(Client, ABatchOfThreeIsListedOnceInOrder)
{
    // The three services arrive as one batch, which is what lets the test ask for a single list
    // change.
    ASSERT_TRUE(m_registry.announce({announced("Study"), announced("Kitchen"), announced("Hall")}));
    m_client.discoverHosts();
    EXPECT_EQ(m_lists.count("SocketHostListDidChange"), 1) << "the list is emptied at once";
    ASSERT_TRUE(EventWait::until([&] { return m_events.contains("finished"); }));
    EXPECT_EQ(m_events, (QStringList{"will search", "finished"}));
    EXPECT_EQ(m_client.hostList(), (QStringList{"Study", "Kitchen", "Hall"}));
    // One change for emptying the list and one for the whole batch; a change for each service
    // would give 4.
    EXPECT_EQ(m_lists.count("SocketHostListDidChange"), 2);
    EXPECT_EQ(m_registry.runningBrowserCount(), 0) << "the browser is stopped";
}

TEST_F(Client, OurOwnNameIsNotListedJustAfterOurServerStopped)
{
    ASSERT_TRUE(m_registry.announce(announced("Den")));
    // The stop time lies 5000 ms ahead of the clock. The later advance of 5001 ms puts the clock 1
    // ms past it, and the same search then lists the name.
    m_serverStopTime = Scheduler::current().nowMs() + 5000;
    m_client.discoverHosts();
    // This wait is meant to run out: the only announced service is left out, so the search does
    // not report an end. The short limit keeps the test quick.
    EXPECT_FALSE(EventWait::until([&] { return m_events.contains("finished"); }, 200));
    EXPECT_TRUE(m_client.hostList().isEmpty());

    m_clock.advance(5001);
    m_client.discoverHosts();
    ASSERT_TRUE(EventWait::until([&] { return m_events.contains("finished"); }));
    EXPECT_EQ(m_client.hostList(), QStringList{"Den"});
}

TEST_F(Client, ConnectsToTheResolvedServerAndReadsItsMessages)
{
    RecordingRemoteActionTargets targets;
    LinkPeer server;
    ASSERT_TRUE(server.listen());
    // The peer's real port is announced, so resolving the service leads to a live listener.
    ASSERT_TRUE(m_registry.announce(announced("Study", server.port())));
    m_client.discoverHosts();
    ASSERT_TRUE(EventWait::until([&] { return m_events.contains("finished"); }));
    m_client.connectToHost(m_client.hosts().first());
    EXPECT_EQ(m_names, QStringList{"Study"}) << "the name is taken before the connection";
    ASSERT_TRUE(EventWait::until([&] { return m_client.connected(); }));
    // The client's own state and the delegate's callback are two separate results, so each is
    // awaited before the handle is used.
    ASSERT_TRUE(EventWait::until([&] { return !m_connected.isNull(); }));
    EXPECT_TRUE(m_client.currentServer().isCurrentServer());
    EXPECT_EQ(m_client.localAddress(), "127.0.0.1");
    EXPECT_TRUE(m_client.disconnectAlert());
    // The server must have accepted the connection before it can send on it.
    ASSERT_TRUE(server.waitForClient());
    server.send("setVolume", {{"volume", 40}});
    ASSERT_TRUE(EventWait::until([&] { return !targets.calls().empty(); }));
    EXPECT_EQ(targets.operations(), QStringList{"remoteVolumeChanged(server)"});

    // The server goes away: the name is emptied and the delegate hears it with the alert flag.
    server.close();
    ASSERT_TRUE(EventWait::until([&] { return m_events.last().startsWith("disconnected"); }));
    // The alert flag repeats what disconnectAlert() gave while the link stood. An orderly close
    // carries no error text, unlike a refused connection, which gives error=1.
    EXPECT_EQ(m_events.last(), "disconnected alert=1 error=0");
    EXPECT_EQ(m_names.last(), "");
    EXPECT_FALSE(m_connected.isCurrentServer());
}

TEST_F(Client, AnUnresolvableServiceEmptiesTheNameAfterFiveSeconds)
{
    FakeBonjourRegistry::Announcement silent = announced("Attic");
    // The service is announced but never answers the look-up, so only the time limit can end the
    // attempt.
    silent.answersResolution = false;
    ASSERT_TRUE(m_registry.announce(silent));
    m_client.connectToHost({"Attic", "_Trovine._tcp.", "local."});
    // Stops 1 ms short of the limit and drains posted work, so a look-up given up too early would
    // already show as a second name. The next advance of 1 ms reaches the limit exactly.
    m_clock.advance(SocketClient::kResolveTimeMs - 1);
    EventWait::drainPosted();
    EXPECT_EQ(m_names, QStringList{"Attic"});
    m_clock.advance(1);
    ASSERT_TRUE(EventWait::until([&] { return m_names.size() == 2; }));
    EXPECT_EQ(m_names.last(), "");
    EXPECT_TRUE(m_events.isEmpty()) << "the delegate hears nothing";
}

TEST_F(Client, ARefusedConnectionIsReportedAsEnded)
{
    // A port nobody listens on any more.
    quint16 port = 0;
    {
        // The listener is destroyed at the end of this block, which frees the port the system
        // chose, so a later connection to it is refused.
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
        port = gone.serverPort();
    }
    ASSERT_TRUE(m_registry.announce(announced("Gone", port)));
    m_client.connectToHost({"Gone", "_Trovine._tcp.", "local."});
    ASSERT_TRUE(EventWait::until([&] { return !m_events.isEmpty(); }));
    EXPECT_EQ(m_events, QStringList{"disconnected alert=0 error=1"});
    // The name is assigned when the attempt starts and emptied when it fails, although no link
    // ever stood.
    EXPECT_EQ(m_names, (QStringList{"Gone", ""}));
}

TEST_F(Client, DisconnectFromHostWhileNothingIsLinkedStillAnnouncesTheEmptyName)
{
    m_client.disconnectFromHost(false);
    EXPECT_EQ(m_names, QStringList{""});
    EXPECT_FALSE(m_client.disconnectAlert());
}

// The same service resolved a second time: whether the second look-up replaces the first
// before it answered or comes after the link stood, one connection is left, the newest.
TEST_F(Client, ASecondResolutionOfTheSameServiceLeavesOneConnection)
{
    struct Case {
        const char *name;
        bool firstLinked; // the second look-up starts once the first connection stands
        int accepted;     // connections the server saw
    };
    // In the first case the second look-up takes over before anything is connected, so the server
    // sees 1 connection. In the second case a link already stands, so the server sees 2 and the
    // older one has to be closed.
    const Case cases[] = {{"second before the first answered", false, 1}, {"second after the link stood", true, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> accepted;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            // Sockets are appended in order of arrival, so accepted.last() is the newest
            // connection.
            while (QTcpSocket *socket = server.nextPendingConnection())
                accepted.append(socket);
        });
        // Removes the announcement of the round before, whose port belonged to a server that no
        // longer exists.
        m_registry.withdraw("Study", "_Trovine._tcp.");
        ASSERT_TRUE(m_registry.announce(announced("Study", server.serverPort())));
        m_events.clear();
        // Without this reset the wait for the first link could pass on the handle left by the
        // round before.
        m_connected = LinkClient();
        const BonjourService study{"Study", "_Trovine._tcp.", "local."};

        m_client.connectToHost(study);
        LinkClient first;
        if (c.firstLinked) {
            ASSERT_TRUE(EventWait::until([&] { return !m_connected.isNull() && accepted.size() == 1; }));
            first = m_connected;
        }
        m_client.connectToHost(study);
        ASSERT_TRUE(EventWait::until([&] { return m_client.connected() && accepted.size() == c.accepted; }));
        // One event for each accepted connection leaves no room for a "disconnected" among them.
        ASSERT_TRUE(EventWait::until([&] { return m_events.size() == c.accepted; }));
        // The retired connection is closed on the server's side; the newest stays.
        ASSERT_TRUE(EventWait::until([&] {
            return std::count_if(accepted.cbegin(), accepted.cend(), [](QTcpSocket *socket) {
                       return socket->state() == QAbstractSocket::ConnectedState;
                   }) == 1;
        }));
        EXPECT_EQ(accepted.last()->state(), QAbstractSocket::ConnectedState);
        // Gives a late callback from the retired connection the chance to show up before the
        // history is checked.
        EventWait::drainPosted();
        EXPECT_EQ(m_events.filter("connected 127.0.0.1").size(), c.accepted);
        EXPECT_TRUE(m_events.filter("disconnected").isEmpty()) << "a retired connection is no longer heard";
        EXPECT_TRUE(m_client.currentServer().isCurrentServer());
        EXPECT_TRUE(m_client.currentServer() == m_connected);
        if (c.firstLinked) {
            EXPECT_TRUE(first.isRetired());
            EXPECT_FALSE(first.isCurrentServer());
            EXPECT_FALSE(first == m_connected);
        }
        m_client.disconnectFromHost(false);
        EventWait::drainPosted();
        // The sockets are children of the QTcpServer. Deleting them first takes them off its list,
        // so the server's destructor does not delete them again.
        qDeleteAll(accepted);
    }
}

} // namespace
