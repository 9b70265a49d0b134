#include "TransportFixture.h"

#include "remote/SocketController.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// The wire as an independent implementation speaks it: a Python standard-library peer
// (plistlib, socket) links to our server, and serves our client.
QString peerScript()
{
    return QStringLiteral(TROVINE_SOURCE_DIR "/tests/remote/transport/link_peer.py");
}

// The system's interpreter where there is one: a version manager's `python3` on the path is a
// shell script that takes seconds to start on a loaded machine.
QString python()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable() ? system : QStringLiteral("python3");
}

class IndependentPeer : public TransportFixture
{
};

TEST_F(IndependentPeer, LinksToOurServerAndReadsItsAnswer)
{
    LinkPeerApproval::remember("PyPeer", "127.0.0.1");
    QProcess peer;
    peer.start(python(), {peerScript(), QStringLiteral("client"), QString::number(m_server->port())});
    ASSERT_TRUE(peer.waitForStarted(5000));
    ASSERT_TRUE(EventWait::until([&] { return m_targets.calls().size() == 3; }, 30000))
        << "calls: " << m_targets.operations().join(u", ").toStdString() << "; peer running: "
        << (peer.state() == QProcess::Running) << "; peer said: " << peer.readAllStandardError().data();
    EXPECT_EQ(m_targets.operations(), (QStringList{"broadcastAllStates", "broadcastPandoraStations", "nextTrack"}));
    const QVariantList stations{QVariantMap{{"id", "1"}, {"name", "Jazz"}}, QVariantMap{{"id", "2"}, {"name", "Rock"}}};
    m_server->broadcastMessage("pandoraStationsChanged", QVariantMap{{"stations", stations}}, m_targets.calls()[1].client);
    ASSERT_TRUE(EventWait::until([&] { return peer.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().data();
}

TEST_F(IndependentPeer, ServesOurClient)
{
    QProcess peer;
    peer.start(python(), {peerScript(), QStringLiteral("server")});
    ASSERT_TRUE(peer.waitForStarted(5000));
    ASSERT_TRUE(EventWait::until([&] { return peer.canReadLine(); }, 30000)) << peer.readAllStandardError().data();
    const quint16 port = quint16(peer.readLine().trimmed().toUInt());
    ASSERT_NE(port, 0);

    // Our link controller finds it, links and announces itself; the peer answers.
    SocketController &controller = SocketController::sharedController();
    controller.setBonjour(&m_registry);
    ASSERT_TRUE(m_registry.announce({QStringLiteral("PyServer"), QLatin1String(SocketConnection::kServiceType), port}));
    bool discovered = false;
    controller.discoverHosts([&] { discovered = true; });
    ASSERT_TRUE(EventWait::until([&] { return discovered; }));
    controller.connectToHostName(QStringLiteral("PyServer"));
    ASSERT_TRUE(EventWait::until([&] { return !m_targets.calls().empty(); }, 10000)) << peer.readAllStandardError().data();
    EXPECT_TRUE(controller.connectedToHost());
    EXPECT_EQ(controller.clientHostName(), QStringLiteral("PyServer"));
    EXPECT_EQ(m_targets.operations(), QStringList{"remoteVolumeChanged(server)"});
    EXPECT_EQ(m_targets.calls()[0].payload.value("volume"), 42);
    controller.sendMessageToHost("playPause");
    ASSERT_TRUE(EventWait::until([&] { return peer.state() == QProcess::NotRunning; }, 10000));
    controller.setBonjour(nullptr);
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().data();
}

} // namespace
