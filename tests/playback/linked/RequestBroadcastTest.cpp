// The run's playback controller behind the real link server on the loopback interface: a
// fake local-library player plays, and test peers speaking the link's wire form ask for the
// whole state as a linking Trovine client does.

#include "model/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "players/PandoraController.h"
#include "players/PlayerApplications.h"
#include "platform/WebViewModule.h"
#include "remote/LinkPeerApproval.h"
#include "remote/RemoteActionController.h"
#include "remote/SharedRemoteActionTargets.h"
#include "remote/SocketController.h"
#include "remote/SocketServer.h"
#include "support/EventWait.h"
#include "support/FakeBonjourRegistry.h"
#include "support/FakeMprisPlayer.h"
#include "support/LinkPeer.h"
#include "support/PngBytes.h"
#include "support/RecordingAlertPresenter.h"
#include "support/TemporaryXdgFolders.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Checks what a peer gets back after sending "requestBroadcast" to the link server. The fixture
// first makes a fresh settings file, a picture on disk and a fake player that is already playing,
// and only then hooks up the remote-action targets and starts the server. A test links a peer,
// sends the request and compares the ordered messages that peer has collected. The settings, the
// link controller and the remote-action controller are shared by the whole process, so the
// teardown unhooks what the fixture lent them.
class RequestBroadcastTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus; run the tests under dbus-run-session";
        ASSERT_TRUE(m_folder.isValid());
        // Installed before any setting is written, so the values below go to a file in the
        // temporary folder and start from nothing.
        UserDefaults::setStandard(new UserDefaults(m_folder.filePath(QStringLiteral("defaults.plist"))));
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setString(QStringLiteral("Host Name"), QStringLiteral("Study"));
        defaults.setInteger(PlayerApplications::kCallTimeoutKey, 5000);
        defaults.setBool(QLatin1String(SettingsKeys::kEnableITunesKey), true);
        for (const QString &key : {PlayerApplications::kSpotifyServiceKey, PlayerApplications::kRdioServiceKey})
            defaults.setString(key, FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));

        // The sides differ, so a picture that arrives with width and height swapped fails the size
        // check; the plain red is looked for again at the peer.
        QFile art(m_folder.filePath(QStringLiteral("art.png")));
        ASSERT_TRUE(art.open(QIODevice::WriteOnly));
        art.write(pngOfSize(QSize(40, 30), Qt::red));
        art.close();
        m_player = std::make_unique<FakeMprisPlayer>(FakeMprisPlayer::uniqueBusName(QStringLiteral("itunes")));
        ASSERT_TRUE(m_player->isReady());
        QVariantMap metadata = FakeMprisPlayer::metadata(QStringLiteral("/org/mpris/MediaPlayer2/Track/7"),
                                                         QStringLiteral("Linked Song"), QStringLiteral("Linked Album"),
                                                         QStringLiteral("Linked Artist"), 200'000'000);
        // The metadata carries only the picture's address, so the file has to be written already
        // and stay in place while the test runs.
        metadata.insert(QStringLiteral("mpris:artUrl"),
                        QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("art.png"))).toString());
        ASSERT_TRUE(m_player->setMetadata(metadata));
        ASSERT_TRUE(m_player->setPlaybackStatus(QStringLiteral("Playing")));
        defaults.setString(PlayerApplications::kITunesServiceKey, m_player->busName());

        RemoteActionController::sharedController().setTargets(&SharedRemoteActionTargets::instance());
        // This machine serves: the link controller's own server, published on the fake registry.
        SocketController &link = SocketController::sharedController();
        link.setBonjour(&m_registry);
        link.startServer();
        // Publishing finishes some time after startServer returns, and this setting turning true
        // is the sign of it. The server and its port are read only after that.
        ASSERT_TRUE(EventWait::until([] { return UserDefaults::standard().boolForKey(QLatin1String(SettingsKeys::kControlMacKey)); }))
            << "our server was not published";
        m_server = link.server();
        ASSERT_NE(m_server, nullptr);
        ASSERT_NE(m_server->port(), 0);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp skipped, and then there is nothing to undo.
        if (IsSkipped())
            return;
        m_peers.clear();
        // Drops our server and returns the link to its first state.
        SocketController::sharedController().setBonjour(nullptr);
        // The server went with the call above, so the pointer would dangle.
        m_server = nullptr;
        // Work still queued runs here while the targets are set; they are taken away last.
        EventWait::drainPosted();
        RemoteActionController::sharedController().setTargets(nullptr);
    }

    // A peer allowed to link, as the server's user allowed it before.
    LinkPeer &linkedPeer(const QString &name)
    {
        LinkPeerApproval::remember(name, QStringLiteral("127.0.0.1"));
        // Compared with the count before, not with 1, because earlier peers stay connected: the
        // second test goes from 0 to 1 for Attic, then from 1 to 2 for Den.
        const qsizetype before = m_server->connectedSockets().size();
        m_peers.push_back(std::make_unique<LinkPeer>());
        // ASSERT needs a function returning void, so a failed connection is recorded here but does
        // not stop the test.
        EXPECT_TRUE(m_peers.back()->connectTo(m_server->port()));
        EXPECT_TRUE(EventWait::until([&] { return m_server->connectedSockets().size() == before + 1; }));
        return *m_peers.back();
    }

    // Only sends. The answer comes later as several separate messages, so callers wait for a
    // number of them.
    static void requestBroadcast(LinkPeer &peer, const QString &name)
    {
        peer.send(QStringLiteral("requestBroadcast"), {{QStringLiteral("ClientAddress"), QStringLiteral("127.0.0.1")},
                                                       {QStringLiteral("ClientName"), name}});
    }

    TemporaryXdgFolders m_xdg;
    QTemporaryDir m_folder;
    RecordingAlertPresenter m_alerts;
    // The link controller is given this object's address, so it must let go of it in TearDown,
    // before the fixture is destroyed.
    FakeBonjourRegistry m_registry;
    std::unique_ptr<FakeMprisPlayer> m_player;
    SocketServer *m_server = nullptr; // the link controller's
    // Held by pointer so that the references linkedPeer returns stay good when the vector grows:
    // Attic is still used after Den is added.
    std::vector<std::unique_ptr<LinkPeer>> m_peers;
};

// With Pandora off this run has no Pandora bridge, and answering a client is no reason to make
// one (it brings up the web engine): the client is told of no stations all the same.
TEST_F(RequestBroadcastTest, WithPandoraOffALinkingClientGetsNoStationsAndNoBridgeIsMade)
{
    ASSERT_FALSE(UserDefaults::standard().holdsTrue(QLatin1String(SettingsKeys::kEnablePandoraKey)));
    // Without this, a bridge made earlier would make the last checks fail for the wrong reason.
    ASSERT_EQ(PandoraController::sharedControllerIfMade(), nullptr) << "each test runs in a process of its own";
    LinkPeer &attic = linkedPeer(QStringLiteral("Attic"));
    requestBroadcast(attic, QStringLiteral("Attic"));
    ASSERT_TRUE(attic.waitForMessages(2));
    ASSERT_TRUE(attic.receivedActions().contains(QStringLiteral("pandoraStationsChanged")));
    // The check above keeps indexOf from giving -1. The position found among the actions is used
    // to pick the whole message.
    const QVariantMap stations = attic.received().at(attic.receivedActions().indexOf(QStringLiteral("pandoraStationsChanged")));
    EXPECT_EQ(stations.value(QStringLiteral("payload")).toMap(),
              (QVariantMap{{QStringLiteral("stations"), QVariantList()}}));
    // A host answering with its own empty list, as a linked host does.
    SharedRemoteActionTargets::instance().updateRemoteStations({});
    EventWait::drainPosted();

    EXPECT_EQ(PandoraController::sharedControllerIfMade(), nullptr);
    // RTLD_NOLOAD loads nothing: it gives a handle only if the module is already in the process,
    // so the check cannot cause what it looks for.
    void *module = dlopen(QFile::encodeName(WebViewModule::defaultPath()).constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(module, nullptr) << "the web-view module was loaded";
    // A handle got this way still adds a reference, which is given back.
    if (module)
        dlclose(module);
}

TEST_F(RequestBroadcastTest, ALinkingClientGetsTheStationsThenTheWholeStateAndTheOthersThePlayState)
{
    PlayerController &controller = PlayerController::sharedController();
    ASSERT_NE(controller.activePlayer(), nullptr);
    ASSERT_EQ(controller.activePlayer()->type(), MusicPlayerType::iTunes);
    // The start-up refresh and the player's picture, a second later.
    ASSERT_TRUE(EventWait::until([&] { return controller.currentTrack() != nullptr; }));
    // The expected answer ends with the picture, so it must be there before a peer asks.
    ASSERT_TRUE(EventWait::until([&] { return controller.currentAlbumArt().size() == QSize(40, 30); }, 10000));

    LinkPeer &attic = linkedPeer(QStringLiteral("Attic"));
    requestBroadcast(attic, QStringLiteral("Attic"));
    // Attic's own answer is complete before Den asks, so a play state after its first five
    // messages is not part of that answer.
    ASSERT_TRUE(attic.waitForMessages(5));
    LinkPeer &den = linkedPeer(QStringLiteral("Den"));
    requestBroadcast(den, QStringLiteral("Den"));
    ASSERT_TRUE(den.waitForMessages(5));

    const QStringList whole{QStringLiteral("pandoraStationsChanged"), QStringLiteral("setVolume"),
                            QStringLiteral("playBackStateChanged"), QStringLiteral("trackChanged"),
                            QStringLiteral("albumArtChanged")};
    // The volume poll runs on the real clock: a "setVolume" of its own may come in between.
    ASSERT_TRUE(EventWait::until(
        [&] { return attic.receivedActions().mid(5).contains(QStringLiteral("playBackStateChanged")); }))
        << "the play state of the second client's broadcast reaches every client";
    // Only the first five are compared, in order, since Attic's list has grown by now.
    EXPECT_EQ(attic.receivedActions().mid(0, 5), whole);
    EXPECT_EQ(den.receivedActions().mid(0, 5), whole);

    const QList<QVariantMap> received = den.received();
    // Positions follow the list above: 3 is the track and 4 the picture.
    const QVariantMap track = received.at(3).value(QStringLiteral("payload")).toMap();
    EXPECT_EQ(track.value(QStringLiteral("trackDictionary")).toMap().value(QStringLiteral("trackName")),
              QVariant(QStringLiteral("Linked Song")));
    EXPECT_EQ(track.value(QStringLiteral("source")), QVariant(QStringLiteral("iTunes")));
    EXPECT_EQ(track.value(QStringLiteral("iTunesRating")), QVariant(qint64(0)));
    EXPECT_EQ(track.value(QStringLiteral("iTunesAvailable")), QVariant(true));

    // The picture decodes at the peer.
    const QByteArray data =
        received.at(4).value(QStringLiteral("payload")).toMap().value(QStringLiteral("imageData")).toByteArray();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // The file on disk is a PNG, while the payload is read as TIFF. A failed read gives a null
    // image, which the size check catches.
    const QImage picture = QImageReader(&buffer, "tiff").read();
    EXPECT_EQ(picture.size(), QSize(40, 30));
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::red));
}

} // namespace
