/*
 * Checks both ends of a controller's life: what it holds when just made, and that nothing runs
 * again after killAllTimers. In between it covers access by name through Qt's meta-object system,
 * the Pandora bridge that must not come up by itself, and the notices that report players on the
 * bus. The order of set-up matters: fakes started first are there when the controller starts,
 * while a fake started later is followed only if its bus name was in the user defaults before the
 * controller was made.
 */
#include "ControllerFixture.h"

#include "model/MusicItem.h"
#include "players/PandoraController.h"
#include "players/PlayerLaunchNotifier.h"
#include "players/PlayerStateNotifier.h"
#include "players/SpotifyPlayer.h"
#include "players/iTunesPlayer.h"

namespace {

using Kind = MusicPlayerType;

class LifecycleTest : public ControllerFixture
{
protected:
    // The volume needs both checks: a player that announces its changes is followed without a
    // timer, so a null volume timer alone would not show that following has stopped.
    void expectEveryTimerStopped()
    {
        EXPECT_FALSE(controller().followsVolume());
        EXPECT_FALSE(controller().followsProcess());
        EXPECT_EQ(controller().volumeTimer(), nullptr);
        EXPECT_EQ(controller().processIDTimer(), nullptr);
        EXPECT_EQ(controller().forceSyncTimer(), nullptr);
        EXPECT_EQ(controller().playerPositionTimer(), nullptr);
        EXPECT_EQ(controller().playerPositionBroadcastTimer(), nullptr);
        EXPECT_EQ(controller().pandoraTimer(), nullptr);
    }
};

TEST_F(LifecycleTest, WithNoPlayerTheControllerStartsIdleAndSilent)
{
    makeController();

    EXPECT_EQ(controller().activePlayer(), nullptr);
    EXPECT_EQ(controller().remotePlayer(), nullptr);
    EXPECT_EQ(controller().lastActivePlayerType(), std::nullopt);
    EXPECT_EQ(m_clock.pendingCount(), 0) << "no timer, no queued refresh";
    expectEveryTimerStopped();
    EXPECT_EQ(controller().currentPlayState(), 1);
    EXPECT_EQ(controller().currentVolume(), 50);
    // 0 stands for nothing remembered, not for a muted controller.
    EXPECT_EQ(controller().oldVolume(), 0);
    EXPECT_FALSE(controller().muted());
    EXPECT_EQ(controller().trackPositionDisplayType(), TrackPositionDisplayType::Ellapsed);
    EXPECT_TRUE(MusicItem::isPlaceholderImage(controller().currentAlbumArt()));
    // The matching cache key shows that this is the shared artwork image itself, which the
    // placeholder check alone would not.
    EXPECT_EQ(controller().currentAlbumArt().cacheKey(), MusicItem::sharedAlbumArtworkImage().cacheKey());
    EXPECT_TRUE(controller().pandoraStationName().isNull());
    EXPECT_TRUE(controller().remoteClientName().isNull());
    EXPECT_EQ(controller().currentTrack(), nullptr);
    EXPECT_EQ(controller().currentPlayerPosition(), 0.0);
    EXPECT_EQ(controller().pandoraThumb(), 0);
    EXPECT_FALSE(controller().pendingMusicItemAndPlayer().has_value());

    // Time passes before the look, so that an announcement delayed by up to ten seconds would be
    // in the log as well.
    m_clock.advance(10'000);
    EXPECT_EQ(m_log, QStringList()) << "making the controller announces nothing";
    EXPECT_EQ(linkMessages(), QList<QVariantMap>());
}

// These names are resolved at run time: renaming a property or an invokable method would still
// compile and fail only here.
TEST_F(LifecycleTest, FieldsReadAndWrittenByName)
{
    makeController();
    EXPECT_EQ(controller().property("currentVolume"), QVariant(50));
    // setProperty returns true for a declared property only. An unknown name would become a
    // dynamic property and return false.
    EXPECT_TRUE(controller().setProperty("pandoraStationName", QStringLiteral("Jazz")));
    EXPECT_EQ(controller().pandoraStationName(), QStringLiteral("Jazz"));
    EXPECT_EQ(logged(PlayerController::kNewPandoraStationAvailableNotification), 1) << "the observer runs";
    // Muted is not written here; it follows from the volume being 0.
    EXPECT_TRUE(controller().setProperty("currentVolume", 0));
    EXPECT_EQ(controller().property("muted"), QVariant(true));
    // The controller lives in this thread, so the call runs directly and its notification is in
    // the log by the next line.
    EXPECT_TRUE(QMetaObject::invokeMethod(&controller(), "updatePlayState", Q_ARG(bool, false)));
    EXPECT_EQ(logged(PlayerController::kNewPlayStateAvailableNotification), 1);
}

TEST_F(LifecycleTest, AfterKillAllTimersNoTimerOrDelayedBlockStartsAgain)
{
    startPlayer(Kind::iTunes, QStringLiteral("Playing"));
    startPlayer(Kind::Spotify);
    makeController();
    // Stopping proves something only if volume and process are being followed beforehand, hence
    // the asserts.
    ASSERT_TRUE(controller().followsVolume());
    ASSERT_NE(controller().processIDTimer(), nullptr);

    controller().killAllTimers();
    expectEveryTimerStopped();
    // A second call on a stopped controller must change nothing.
    controller().killAllTimers();
    expectEveryTimerStopped();

    // The refresh queued at start finds the controller stopped.
    m_clock.advance(0);
    // Advancing by 0 runs the blocks already due. The stopped controller must turn them into
    // neither a notification nor a link message.
    EXPECT_EQ(logged(PlayerController::kNewTrackInfoAvailableNotification), 0);
    EXPECT_EQ(linkMessages(), QList<QVariantMap>());

    // A switch afterwards starts no poll.
    controller().switchToPlayer(controller().spotifyPlayer());
    // Switching itself still works after the stop; only the timers stay off.
    EXPECT_EQ(activeKind(), Kind::Spotify);
    expectEveryTimerStopped();
    m_clock.advance(10'000);
    // Nothing may be left waiting either, so no block has queued itself again during the ten
    // seconds.
    EXPECT_EQ(m_clock.pendingCount(), 0);
}

TEST_F(LifecycleTest, PandoraIsNeverAskedOfABridgeThatWasNotMade)
{
    makeController();
    // Looks for the shared bridge without making it. The test means something only if no bridge
    // exists yet.
    ASSERT_EQ(PandoraController::sharedControllerIfMade(), nullptr);

    // Asking for the Pandora player has to answer null here rather than make the bridge in order
    // to answer.
    EXPECT_EQ(controller().pandoraPlayer(), nullptr);
    EXPECT_EQ(controller().playerOfKind(Kind::Pandora), nullptr);
    startPlayer(Kind::iTunes);
    controller().switchToPlayer(controller().itunesPlayer());
    // The second switch also leaves a player that was in control, so both arriving and leaving are
    // covered.
    controller().switchToPlayer(std::make_shared<SpotifyPlayer>());

    EXPECT_EQ(PandoraController::sharedControllerIfMade(), nullptr) << "the web engine was not brought up";
}

TEST_F(LifecycleTest, ThePlayersNoticesAndLaunchesAreFollowed)
{
    // The names are chosen and stored before the controller is made, because it follows the names
    // set at that moment. The fakes themselves start later, so that their launches can be seen.
    const QString spotifyName = FakeMprisPlayer::uniqueBusName(QStringLiteral("spotify"));
    const QString rdioName = FakeMprisPlayer::uniqueBusName(QStringLiteral("rdio"));
    UserDefaults::standard().setString(serviceKey(Kind::Spotify), spotifyName);
    UserDefaults::standard().setString(serviceKey(Kind::Rdio), rdioName);
    // Recording starts before the controller is made, so no early notice is missed.
    NotificationRecorder notices({PlayerLaunchNotifier::kPlayerLaunchedNotification,
                                  PlayerStateNotifier::kSpotifyPlaybackStateChangedNotification});
    makeController();

    FakeMprisPlayer spotify(spotifyName);
    ASSERT_TRUE(spotify.isReady());
    ASSERT_TRUE(notices.waitFor(PlayerLaunchNotifier::kPlayerLaunchedNotification));
    EXPECT_EQ(notices.lastUserInfo(PlayerLaunchNotifier::kPlayerLaunchedNotification),
              (QVariantMap{{PlayerLaunchNotifier::kApplicationNameKey, QStringLiteral("Spotify")}}));
    ASSERT_TRUE(spotify.setPlaybackStatus(QStringLiteral("Playing")));
    EXPECT_TRUE(notices.waitFor(PlayerStateNotifier::kSpotifyPlaybackStateChangedNotification));

    FakeMprisPlayer rdio(rdioName);
    ASSERT_TRUE(rdio.isReady());
    // The count includes Spotify's launch. Waiting for one would succeed at once, and the last
    // user info could still be Spotify's.
    ASSERT_TRUE(notices.waitFor(PlayerLaunchNotifier::kPlayerLaunchedNotification, 2));
    EXPECT_EQ(notices.lastUserInfo(PlayerLaunchNotifier::kPlayerLaunchedNotification),
              (QVariantMap{{PlayerLaunchNotifier::kApplicationNameKey, QStringLiteral("Rdio")}}));
}

} // namespace
