/*
 * Checks switchToPlayer() and the change to and from a remote player: who is paused, which backend
 * object ends up active, which notifications go out and which timers remain. The fake players
 * record the calls they receive, so a test forgets the earlier calls and log entries, makes a
 * switch and compares the rest. The server name reaches the controller as an observed value: a
 * non-empty text brings a remote player, and an empty one runs the choice of a local player again.
 */
#include "ControllerFixture.h"

#include "model/MusicItem.h"
#include "players/SpotifyPlayer.h"
#include "players/iTunesPlayer.h"

namespace {

using Kind = MusicPlayerType;

const QString kPause = QStringLiteral("Player.Pause()");

class SwitchTest : public ControllerFixture
{
protected:
    // A local MPRIS player is followed through what it announces: no volume poll ticks, and
    // its process is checked once, 0.5 s after it took control.
    void expectLocalPollsRunning()
    {
        EXPECT_TRUE(controller().followsVolume());
        EXPECT_EQ(controller().volumeTimer(), nullptr);
        EXPECT_TRUE(controller().followsProcess());
        // A fatal check, because the next lines use the timer; it leaves only this helper, and the
        // calling test goes on.
        ASSERT_NE(controller().processIDTimer(), nullptr);
        EXPECT_TRUE(controller().processIDTimer()->isActive());
        EXPECT_EQ(controller().processIDTimer()->intervalMs(), 500);
        EXPECT_EQ(controller().pandoraTimer(), nullptr);
    }
    // Holds when no player is active and also while a remote one is: neither volume nor process of
    // a local player is followed.
    void expectNoPolls()
    {
        EXPECT_FALSE(controller().followsVolume());
        EXPECT_FALSE(controller().followsProcess());
        EXPECT_EQ(controller().volumeTimer(), nullptr);
        EXPECT_EQ(controller().processIDTimer(), nullptr);
        EXPECT_EQ(controller().pandoraTimer(), nullptr);
    }
};

struct SwitchCase {
    Kind from;
    Kind to;
};

// Goes through all six ordered pairs of the three local kinds. Switching from iTunes to Spotify
// sends Pause to iTunes and to Rdio, which was paused already, and nothing to Spotify: the others
// are paused without regard to their state, and the new player isn't started.
TEST_F(SwitchTest, AnotherLocalKindPausesTheOthersAndANewBackendTakesControl)
{
    for (const Kind kind : {Kind::iTunes, Kind::Spotify, Kind::Rdio})
        startPlayer(kind);
    const SwitchCase cases[] = {
        {Kind::iTunes, Kind::Spotify}, {Kind::Spotify, Kind::iTunes}, {Kind::iTunes, Kind::Rdio},
        {Kind::Rdio, Kind::Spotify},   {Kind::Spotify, Kind::Rdio},   {Kind::Rdio, Kind::iTunes},
    };
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE(MusicPlayerTypes::rawValue(c.from).toStdString() + " to "
                     + MusicPlayerTypes::rawValue(c.to).toStdString());
        // Dropped before the statuses change, so the old controller can't react; the new one then
        // takes c.from, the only player that plays.
        m_controller.reset();
        for (const Kind kind : {Kind::iTunes, Kind::Spotify, Kind::Rdio})
            ASSERT_TRUE(player(kind).setPlaybackStatus(kind == c.from ? QStringLiteral("Playing") : QStringLiteral("Paused")));
        makeController();
        ASSERT_EQ(activeKind(), c.from);
        m_clock.advance(0);
        forgetPlayerCalls();
        m_log.clear();

        const std::shared_ptr<MusicPlayer> requested = controller().playerOfKind(c.to);
        ASSERT_NE(requested, nullptr);
        controller().switchToPlayer(requested);

        EXPECT_EQ(activeKind(), c.to);
        // Where a player is already active, the object handed in only tells the kind; the
        // controller gets a backend of its own through the accessor.
        EXPECT_NE(controller().activePlayer(), requested) << "the kind's accessor hands out the backend";
        std::map<Kind, QStringList> expectedCalls;
        for (const Kind kind : {Kind::iTunes, Kind::Spotify, Kind::Rdio})
            expectedCalls[kind] = kind == c.to ? QStringList() : QStringList{kPause};
        EXPECT_EQ(playerCalls(), expectedCalls);
        expectLocalPollsRunning();
        EXPECT_TRUE(MusicItem::isPlaceholderImage(controller().currentAlbumArt()));
        EXPECT_EQ(m_log, QStringList({QLatin1String(PlayerController::kNewAlbumArtAvailableNotification),
                                      QLatin1String(PlayerController::kNewPandoraStationAvailableNotification)}));
        EXPECT_EQ(controller().lastActivePlayerType(), c.to);
    }
}

// The kind decides, not the object: a second iTunes backend is ignored while iTunes is active.
// Null is ignored too as long as a player is active; the next test shows that it has effects when
// none is.
TEST_F(SwitchTest, TheSameKindOrNoPlayerChangesNothing)
{
    startPlayer(Kind::iTunes, QStringLiteral("Playing"));
    startPlayer(Kind::Spotify);
    makeController();
    m_clock.advance(0);
    const std::shared_ptr<MusicPlayer> active = controller().activePlayer();
    forgetPlayerCalls();
    m_log.clear();

    controller().switchToPlayer(std::make_shared<iTunesPlayer>());
    controller().switchToPlayer(nullptr);

    EXPECT_EQ(controller().activePlayer(), active);
    EXPECT_EQ(playerCalls(), (std::map<Kind, QStringList>{{Kind::iTunes, {}}, {Kind::Spotify, {}}}));
    EXPECT_EQ(m_log, QStringList());
}

TEST_F(SwitchTest, WithoutAnActivePlayerTheGivenBackendItselfTakesControl)
{
    // Made before the fakes start, so the start-up choice finds nobody and no player is active.
    makeController();
    startPlayer(Kind::iTunes);
    startPlayer(Kind::Spotify);
    forgetPlayerCalls();

    // None for none: the steps of a player leaving run again.
    controller().switchToPlayer(nullptr);
    EXPECT_EQ(controller().activePlayer(), nullptr);
    // Between the album art and the station entry stand the five notifications of clearing the
    // now-playing data.
    EXPECT_EQ(m_log, QStringList({QLatin1String(PlayerController::kNewAlbumArtAvailableNotification),
                                  QLatin1String(PlayerController::kNewTrackInfoAvailableNotification),
                                  QLatin1String(PlayerController::kUpdateStatusItemFrameNotification),
                                  QLatin1String(PlayerController::kNewVolumeInfoAvailableNotification),
                                  QLatin1String(PlayerController::kNewPlayStateAvailableNotification),
                                  QLatin1String(PlayerController::kUpdateStatusItemFrameNotification),
                                  QLatin1String(PlayerController::kNewPandoraStationAvailableNotification)}));
    m_log.clear();

    const auto spotify = std::make_shared<SpotifyPlayer>();
    controller().switchToPlayer(spotify);
    EXPECT_EQ(controller().activePlayer(), spotify);
    EXPECT_EQ(playerCalls(), (std::map<Kind, QStringList>{{Kind::iTunes, {}}, {Kind::Spotify, {}}}));
    expectLocalPollsRunning();
    // The player's own volume (the fake's 100 %) is shown at once; the art is left alone.
    EXPECT_EQ(m_log, QStringList({QLatin1String(PlayerController::kNewVolumeInfoAvailableNotification),
                                  QLatin1String(PlayerController::kNewPandoraStationAvailableNotification)}));
    EXPECT_EQ(controller().currentVolume(), 100);
    EXPECT_EQ(controller().lastActivePlayerType(), Kind::Spotify);
}

// The backend is fetched while Spotify runs and used after it has quit. The old player is paused
// and given up all the same, so the switch ends with no active player and cleared data instead of
// falling back to iTunes.
TEST_F(SwitchTest, ASwitchToAPlayerThatJustQuitLeavesNoActivePlayer)
{
    startPlayer(Kind::iTunes, QStringLiteral("Playing"));
    startPlayer(Kind::Spotify);
    makeController();
    m_clock.advance(0);
    ASSERT_NE(controller().currentTrack(), nullptr);
    controller().setCurrentVolume(80);
    const std::shared_ptr<MusicPlayer> spotify = controller().spotifyPlayer();
    ASSERT_NE(spotify, nullptr);
    stopPlayer(Kind::Spotify);
    forgetPlayerCalls();
    linkMessages();

    controller().switchToPlayer(spotify);

    EXPECT_EQ(controller().activePlayer(), nullptr);
    EXPECT_EQ(playerCalls(), (std::map<Kind, QStringList>{{Kind::iTunes, {kPause}}}));
    expectNoPolls();
    EXPECT_TRUE(MusicItem::isPlaceholderImage(controller().currentAlbumArt()));
    EXPECT_EQ(controller().currentTrack(), nullptr);
    EXPECT_EQ(controller().currentPlayState(), 1);
    EXPECT_EQ(controller().currentVolume(), 50);
    EXPECT_TRUE(controller().pandoraStationName().isNull());
    EXPECT_EQ(controller().lastActivePlayerType(), Kind::iTunes);
    const QList<QVariantMap> tracks = ofAction(linkMessages(), QStringLiteral("trackChanged"));
    ASSERT_EQ(tracks.size(), 1) << "the now-playing data is cleared and announced";
    EXPECT_EQ(tracks.last().value("payload").toMap().value("source"), QStringLiteral(""));
}

// A server name pauses both local players, including the one that wasn't active, and puts the
// remote player in control. The available sources count as changed only when it leaves, not when
// it arrives. Its leaving brings back iTunes, which was active before.
TEST_F(SwitchTest, TheServerNameBringsTheRemotePlayerAndItsLeavingChoosesAgain)
{
    startPlayer(Kind::iTunes, QStringLiteral("Playing"));
    startPlayer(Kind::Spotify);
    makeController();
    m_clock.advance(0);
    forgetPlayerCalls();
    m_log.clear();

    reportServerName(QStringLiteral("Living Room"));
    const std::shared_ptr<RemotePlayer> remote = controller().remotePlayer();
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(controller().activePlayer(), remote);
    EXPECT_EQ(remote->remoteVolume(), 50);
    EXPECT_FALSE(remote->iTunesAvailable());
    EXPECT_EQ(playerCalls(), (std::map<Kind, QStringList>{{Kind::iTunes, {kPause}}, {Kind::Spotify, {kPause}}}));
    expectNoPolls();
    EXPECT_EQ(logged(PlayerController::kAvailableSourcesChangedNotification), 0);
    EXPECT_EQ(logged(PlayerController::kNewPandoraStationAvailableNotification), 1);
    EXPECT_EQ(controller().lastActivePlayerType(), Kind::iTunes) << "a remote player is not remembered";

    // A second name while linking: a new remote player, the first one stays active.
    m_log.clear();
    reportServerName(QStringLiteral("Kitchen"));
    EXPECT_NE(controller().remotePlayer(), remote);
    EXPECT_NE(controller().remotePlayer(), nullptr);
    // remotePlayer() and activePlayer() differ from here on until the name is emptied.
    EXPECT_EQ(controller().activePlayer(), remote);
    EXPECT_EQ(m_log, QStringList());
    EXPECT_EQ(playerCalls(), (std::map<Kind, QStringList>{{Kind::iTunes, {}}, {Kind::Spotify, {}}}));

    // Another key path is not the server name.
    controller().observeValueForKeyPath(QStringLiteral("connected"), nullptr,
                                        {{QLatin1String(PlayerController::kKeyValueChangeNewKey), QString()}});
    // The empty value would have ended remote control under the server name key; here it has no
    // effect.
    EXPECT_EQ(controller().activePlayer(), remote);

    // Only non-empty text names a server. The bytes case matters because a byte array could be
    // converted to the text Kitchen, and the controller must not do so.
    const std::pair<const char *, QVariantMap> leavings[] = {
        {"the empty text", {{QLatin1String(PlayerController::kKeyValueChangeNewKey), QStringLiteral("")}}},
        {"a number", {{QLatin1String(PlayerController::kKeyValueChangeNewKey), 42}}},
        {"bytes", {{QLatin1String(PlayerController::kKeyValueChangeNewKey), QByteArray("Kitchen")}}},
        {"no new value", {}},
    };
    for (const auto &[label, change] : leavings) {
        SCOPED_TRACE(label);
        // The first round finds the remote player still there; the later ones have to link again,
        // as the round before ended it.
        if (!controller().remotePlayer())
            reportServerName(QStringLiteral("Kitchen"));
        ASSERT_EQ(activeKind(), Kind::Remote);
        m_log.clear();

        reportServerName(change);

        EXPECT_EQ(controller().remotePlayer(), nullptr);
        EXPECT_EQ(activeKind(), Kind::iTunes) << "the last local kind is chosen again";
        EXPECT_EQ(logged(PlayerController::kAvailableSourcesChangedNotification), 1);
        expectLocalPollsRunning();
        const int refreshes = logged(PlayerController::kNewTrackInfoAvailableNotification);
        m_clock.advance(0);
        EXPECT_EQ(logged(PlayerController::kNewTrackInfoAvailableNotification), refreshes + 1);
    }
}

// The choice runs again although no remote player was there to leave. Spotify is taken once more,
// but with a new backend object.
TEST_F(SwitchTest, AnEmptyServerNameWhileALocalPlayerIsActiveChoosesAgain)
{
    startPlayer(Kind::Spotify);
    makeController();
    // Holding the old backend keeps its address from being reused, so a different pointer proves a
    // new object.
    const std::shared_ptr<MusicPlayer> before = controller().activePlayer();
    ASSERT_NE(before, nullptr);
    m_log.clear();

    reportServerName(QStringLiteral(""));

    EXPECT_EQ(activeKind(), Kind::Spotify);
    EXPECT_NE(controller().activePlayer(), before);
    EXPECT_EQ(logged(PlayerController::kAvailableSourcesChangedNotification), 0)
        << "only the remote player's leaving changes the sources";
}

} // namespace
