// Our link server and client over the real discovery daemon, in the isolated network that
// tests/support/run-isolated-avahi makes (the same launcher as AvahiBonjourTest; anywhere else
// these skip, and fail when CI=true).

#include "platform/AvahiBonjour.h"
#include "platform/UserDefaults.h"
#include "remote/LinkPeerApproval.h"
#include "remote/SocketClient.h"
#include "remote/SocketController.h"
#include "remote/SocketServer.h"
#include "support/EventWait.h"
#include "support/IsolatedNetworkTest.h"
#include "support/RecordingRemoteActionTargets.h"
#include "support/TemporaryXdgFolders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QNetworkInterface>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

constexpr int kAnswerMs = 15000;

class LinkOverAvahi : public IsolatedNetworkTest, public SocketServerDelegate, public SocketClientDelegate
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(IsolatedNetworkTest::SetUp());
        if (IsSkipped())
            return;
        UserDefaults::standard().setString(QStringLiteral("Host Name"), QStringLiteral("Serving Mac"));
        LinkPeerApproval::remember(QStringLiteral("Serving Mac"), QStringLiteral("127.0.0.1"));
        m_server.setServerDelegate(this);
        m_client.setDelegate(this);
    }

    void netServiceDidPublish(const BonjourService &) override { m_serverEvents.append("published"); }
    void netServiceDidStop(const BonjourService &) override { m_serverEvents.append("stopped"); }
    void netServiceDidFail(const BonjourService &, BonjourError error, const QString &) override
    {
        m_serverEvents.append(QStringLiteral("failed ") + bonjourErrorName(error));
    }
    void socketClientConnectedToHost(const LinkClient &, const QString &, quint16) override {}
    void socketClientDisconnectedFromHost(bool, const LinkClient &, const QString &) override {}
    void socketClientWillSearch() override {}
    void socketClientDiscoverSearchFinished() override { m_searchesFinished++; }

    TemporaryXdgFolders m_xdg;
    RecordingRemoteActionTargets m_targets;
    AvahiBonjour m_serverSide;
    AvahiBonjour m_clientSide;
    SocketServer m_server{m_serverSide};
    SocketClient m_client{m_clientSide};
    QStringList m_serverEvents;
    int m_searchesFinished = 0;
};

TEST_F(LinkOverAvahi, AClientFindsOurServerConnectsAndTheyExchangeMessages)
{
    m_server.start();
    ASSERT_TRUE(EventWait::until([&] { return m_serverEvents.contains("published"); }, kAnswerMs)) << m_serverEvents.join(", ").toStdString();

    m_client.discoverHosts();
    ASSERT_TRUE(EventWait::until([&] { return m_searchesFinished > 0; }, kAnswerMs));
    ASSERT_EQ(m_client.hostList(), QStringList{"Serving Mac"});
    m_client.connectToHost(m_client.hosts().first());
    ASSERT_TRUE(EventWait::until([&] { return m_client.connected() && !m_server.connectedSockets().isEmpty(); }, kAnswerMs));

    // Client to server: the identification, answered (the peer was allowed before).
    m_client.currentServer().socket()->write(SocketConnection::messageBytes(
        QStringLiteral("requestBroadcast"),
        QVariantMap{{"Iam", "trovinelk"}, {"ClientAddress", m_client.localAddress()}, {"ClientName", "Serving Mac"}}));
    ASSERT_TRUE(EventWait::until([&] { return m_targets.calls().size() == 2; }, kAnswerMs));
    EXPECT_EQ(m_targets.operations(), (QStringList{"broadcastAllStates", "broadcastPandoraStations"}));
    // Server to client.
    m_server.broadcastMessage(QStringLiteral("setVolume"), QVariantMap{{"volume", 35}});
    ASSERT_TRUE(EventWait::until([&] { return m_targets.calls().size() == 3; }, kAnswerMs));
    EXPECT_EQ(m_targets.operations().last(), "remoteVolumeChanged(server)");
}

// The daemon going away while we serve is reported as a failure of its own kind, never as a
// stop, and the server keeps serving the clients it has.
TEST_F(LinkOverAvahi, TheDaemonKilledWhileServingIsNoStop)
{
    m_server.start();
    ASSERT_TRUE(EventWait::until([&] { return m_serverEvents.contains("published"); }, kAnswerMs));
    QProcess::execute(QStringLiteral("avahi-daemon"), {QStringLiteral("--kill")});
    ASSERT_TRUE(EventWait::until([&] { return m_serverEvents.size() > 1; }, kAnswerMs));
    EXPECT_EQ(m_serverEvents, (QStringList{"published", "failed " + bonjourErrorName(BonjourError::DaemonGone)}));
    EXPECT_NE(m_server.port(), 0);
}

// The link controller serving when the daemon dies: the server goes, "Control Mac" keeps the
// user's choice, so that the next start serves again.
TEST_F(LinkOverAvahi, TheDaemonKilledWhileServingLeavesControlMacOn)
{
    SocketController &controller = SocketController::sharedController();
    controller.setBonjour(&m_serverSide);
    UserDefaults::standard().setBool(QStringLiteral("Control Mac"), false);
    controller.startServer();
    ASSERT_TRUE(EventWait::until([] { return UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); }, kAnswerMs));
    EXPECT_TRUE(controller.isServer());

    QProcess::execute(QStringLiteral("avahi-daemon"), {QStringLiteral("--kill")});
    ASSERT_TRUE(EventWait::until([&] { return !controller.isServer(); }, kAnswerMs));
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")));
    controller.setBonjour(nullptr);
}

} // namespace
