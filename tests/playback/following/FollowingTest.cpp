/*
 * Changes fake players on the bus and checks how the controller reacts: which player is in
 * control, which commands the players received and what was logged. Each case drops the old
 * controller and its fakes, starts new fakes, makes a controller and advances the clock by 0 so
 * that the start-up choice is finished. Only then does it forget the records and make the one
 * change under test. Notices cross the bus, so results are read after they were delivered or
 * waited for.
 */
#include "FollowingFixture.h"

namespace {

using Kind = MusicPlayerType;

const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");
const QString kPause = QStringLiteral("Player.Pause()");
const QString kArt = QLatin1String(PlayerController::kNewAlbumArtAvailableNotification);
const QString kStation = QLatin1String(PlayerController::kNewPandoraStationAvailableNotification);
const QString kTrackInfo = QLatin1String(PlayerController::kNewTrackInfoAvailableNotification);
const QString kFrame = QLatin1String(PlayerController::kUpdateStatusItemFrameNotification);
const QString kVolume = QLatin1String(PlayerController::kNewVolumeInfoAvailableNotification);
const QString kPlayState = QLatin1String(PlayerController::kNewPlayStateAvailableNotification);
const QString kSources = QLatin1String(PlayerController::kAvailableSourcesChangedNotification);

// What a full refresh that adopts the fake's track of `kind` leaves in the log (the album art
// of a new album starts with the placeholder; a song already announced is not announced again).
QStringList refreshOf(Kind kind, bool playing, bool newAlbum = false, bool newSong = true)
{
    // The lists are compared whole, so the order of the entries counts too. For iTunes with
    // playing and newAlbum set there are eight: track start, status, notification, track info,
    // frame, art, volume, play state. With all three flags false, five remain: status, track info,
    // frame, volume, play state.
    const QString name = MusicPlayerTypes::rawValue(kind);
    QStringList log;
    if (playing)
        log << QStringLiteral("track_started:") + name + QStringLiteral(" Song");
    log << QStringLiteral("status:") + name + QStringLiteral(" Artist - ") + name + QStringLiteral(" Song");
    if (newSong)
        log << QStringLiteral("notification:") + name + QStringLiteral(" Artist");
    log << kTrackInfo << kFrame;
    if (newAlbum)
        log << kArt;
    log << kVolume << kPlayState;
    return log;
}

class FollowingTest : public FollowingFixture
{
protected:
    // Any kind other than iTunes gets the Spotify notice, so this is meant for those two kinds
    // alone.
    static QString noticeOf(Kind kind)
    {
        return kind == Kind::iTunes ? PlayerStateNotifier::kITunesPlayerInfoNotification
                                    : PlayerStateNotifier::kSpotifyPlaybackStateChangedNotification;
    }
};

enum class Change { Plays, Pauses, Quits };

// One row: the two statuses set before the controller is made, the player that must then be in
// control, the change made to one player, and the outcome.
struct NoticeCase {
    const char *label;
    QString iTunesStatus;
    QString spotifyStatus;
    Kind inControl;
    Kind notifying;
    Change change;
    Kind expectedInControl;
    // Has to equal playerCalls() in full, keys included. The row where iTunes quits lists Spotify
    // alone, because the stopped fake has no calls to report.
    std::map<Kind, QStringList> expectedCommands;
    QStringList expectedLog;
};

TEST_F(FollowingTest, APlayerThatPlaysTakesControlAndThePlayerInControlIsRefreshed)
{
    // In the first row Spotify plays and is in control when iTunes starts: Spotify gets one pause,
    // and the art and station notices come ahead of the full refresh. A pause or quit of the
    // player out of control leaves the log empty.
    const NoticeCase cases[] = {
        {"the local-library player starts playing while Spotify plays", kPaused, kPlaying, Kind::Spotify, Kind::iTunes,
         Change::Plays, Kind::iTunes, {{Kind::iTunes, {}}, {Kind::Spotify, {kPause}}},
         QStringList{kArt, kStation} + refreshOf(Kind::iTunes, true, true)},
        {"the local-library player pauses while in control", kPlaying, kPaused, Kind::iTunes, Kind::iTunes,
         Change::Pauses, Kind::iTunes, {{Kind::iTunes, {}}, {Kind::Spotify, {}}},
         refreshOf(Kind::iTunes, false, false, false)},
        {"Spotify pauses while the local-library player is in control", kPlaying, kPlaying, Kind::iTunes,
         Kind::Spotify, Change::Pauses, Kind::iTunes, {{Kind::iTunes, {}}, {Kind::Spotify, {}}}, {}},
        {"the local-library player quits while Spotify is in control", kPaused, kPlaying, Kind::Spotify, Kind::iTunes,
         Change::Quits, Kind::Spotify, {{Kind::Spotify, {}}}, {}},
    };
    for (const NoticeCase &c : cases) {
        SCOPED_TRACE(c.label);
        // The controller goes before the fakes, so it cannot react to their leaving the bus.
        m_controller.reset();
        m_players.clear();
        startQuietPlayer(Kind::iTunes, c.iTunesStatus);
        startQuietPlayer(Kind::Spotify, c.spotifyStatus);
        makeController();
        m_clock.advance(0);
        ASSERT_EQ(activeKind(), c.inControl);
        // Made after the start-up, so the count of 1 below covers this case's change alone.
        NotificationRecorder notices({noticeOf(c.notifying)});
        forget();

        switch (c.change) {
        case Change::Plays:
        case Change::Pauses:
            ASSERT_TRUE(player(c.notifying).setPlaybackStatus(c.change == Change::Plays ? kPlaying : kPaused));
            deliverNotices();
            break;
        case Change::Quits:
            stopPlayer(c.notifying);
            // The bus reports a vanished player in its own time, so the notice is awaited here;
            // the clock stays where it is, as there is no new song to settle.
            ASSERT_TRUE(notices.waitFor(noticeOf(c.notifying)));
            EventWait::drainPosted();
            break;
        }

        EXPECT_EQ(notices.count(noticeOf(c.notifying)), 1);
        EXPECT_EQ(activeKind(), c.expectedInControl);
        EXPECT_EQ(playerCalls(), c.expectedCommands);
        EXPECT_EQ(m_log, c.expectedLog);
    }
}

// One row: whether the link is still being made, whether the local player starts to play, and who
// is in control afterwards. An empty expectedInControl means no player at all, which differs from
// Remote staying in control.
struct LinkCase {
    const char *label;
    bool connecting;
    bool iTunesPlays;
    std::optional<Kind> expectedInControl;
    bool remoteStays;
    QStringList expectedSpotifyCommands;
};

TEST_F(FollowingTest, ALocalNoticeEndsTheControlOfAnotherMacUnlessTheLinkIsBeingMade)
{
    const LinkCase cases[] = {
        {"linked, the local-library player plays", false, true, Kind::iTunes, false, {}},
        {"linked, the local-library player does not play while Spotify does", false, false, std::nullopt, false, {}},
        {"connecting, the local-library player does not play", true, false, Kind::Remote, true, {}},
        {"connecting, the local-library player plays", true, true, Kind::iTunes, true, {kPause}},
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.label);
        m_controller.reset();
        m_players.clear();
        startQuietPlayer(Kind::iTunes, kPaused);
        makeController();
        m_clock.advance(0);
        ASSERT_EQ(activeKind(), Kind::iTunes);
        controller().setRemoteClientName(QStringLiteral("Attic"));
        // The reported server name is what puts the remote player in control, as the next check
        // confirms; the client name set before it is there to be kept or forgotten later.
        reportServerName(QVariant(QStringLiteral("Den")));
        ASSERT_EQ(activeKind(), Kind::Remote);
        // Spotify plays too; the controller does not follow its notices (it started later).
        startQuietPlayer(Kind::Spotify, kPlaying);
        SocketController::sharedController().setConnecting(c.connecting);
        m_clock.advance(0);
        forget();

        // Both branches cause a notice from iTunes. The second changes only the song, so the
        // player speaks up while its status stays paused.
        if (c.iTunesPlays)
            ASSERT_TRUE(player(Kind::iTunes).setPlaybackStatus(kPlaying));
        else
            ASSERT_TRUE(player(Kind::iTunes).setMetadata(trackOf(Kind::iTunes, QStringLiteral("Next Song"))));
        deliverNotices();

        EXPECT_EQ(activeKind(), c.expectedInControl);
        EXPECT_EQ(controller().remotePlayer() != nullptr, c.remoteStays);
        EXPECT_EQ(SocketController::sharedController().connecting(), c.connecting);
        // Leaving the link forgets the client that asked for the playback.
        EXPECT_EQ(controller().remoteClientName(), c.connecting ? QStringLiteral("Attic") : QString());
        EXPECT_EQ(playerCalls()[Kind::Spotify], c.expectedSpotifyCommands);
        const bool remoteGaveWay = c.expectedInControl != Kind::Remote;
        // The change of sources is announced once when the remote player loses control and not at
        // all when it keeps it.
        EXPECT_EQ(logged(kSources), remoteGaveWay ? 1 : 0);
    }
}

TEST_F(FollowingTest, ThePlayerInControlThatQuitsIsDroppedWithinHalfASecond)
{
    for (const bool startsAgain : {false, true}) {
        SCOPED_TRACE(startsAgain ? "quits and starts again" : "quits");
        m_controller.reset();
        m_players.clear();
        startQuietPlayer(Kind::Spotify, kPlaying);
        makeController();
        m_clock.advance(0);
        ASSERT_EQ(activeKind(), Kind::Spotify);
        ASSERT_NE(controller().currentTrack(), nullptr);
        // Copied while the fake still runs, so that its successor can take the same name.
        const QString busName = player(Kind::Spotify).busName();
        forget();

        stopPlayer(Kind::Spotify);
        if (startsAgain) {
            // The name is on the bus again before the clock moves, so a check for the name alone
            // would take the new process for the old one.
            m_players[Kind::Spotify] = std::make_unique<FakeMprisPlayer>(busName);
            ASSERT_TRUE(player(Kind::Spotify).isReady());
        }
        m_clock.advance(PlayerController::kProcessIDPollIntervalMs);

        EXPECT_EQ(activeKind(), std::nullopt);
        EXPECT_EQ(controller().currentTrack(), nullptr);
        // The list is searched for a whole entry, so this matches an empty status text and not one
        // that merely begins this way.
        EXPECT_TRUE(m_log.contains(QStringLiteral("status:"))) << "the display is cleared";
        EXPECT_EQ(controller().processIDTimer(), nullptr);
        EXPECT_EQ(controller().volumeTimer(), nullptr);
    }
}

TEST_F(FollowingTest, APlayerAtRestIsCheckedOnceAndDroppedWhenItLeavesTheBus)
{
    for (const bool startsAgain : {false, true}) {
        SCOPED_TRACE(startsAgain ? "quits and starts again" : "quits");
        m_controller.reset();
        m_players.clear();
        startQuietPlayer(Kind::Spotify, kPaused);
        makeController();
        m_clock.advance(0);
        ASSERT_EQ(activeKind(), Kind::Spotify);
        const QString busName = player(Kind::Spotify).busName();

        // One check 0.5 s after it took control; then nothing runs on a clock for it.
        m_clock.advance(PlayerController::kProcessIDPollIntervalMs);
        ASSERT_EQ(activeKind(), Kind::Spotify);
        EXPECT_EQ(controller().processIDTimer(), nullptr);
        EXPECT_EQ(controller().volumeTimer(), nullptr);
        // The process is still followed although no timer is left, which is what lets the quit
        // below be noticed without the clock.
        EXPECT_TRUE(controller().followsProcess());
        forget();

        // Leaving the bus is enough, with no time passing on the clock.
        stopPlayer(Kind::Spotify);
        if (startsAgain) {
            m_players[Kind::Spotify] = std::make_unique<FakeMprisPlayer>(busName);
            ASSERT_TRUE(player(Kind::Spotify).isReady());
        }
        // Waits on real events and leaves the test clock alone. In the second round the name
        // already has a new owner, yet the old player still has to be dropped.
        EXPECT_TRUE(EventWait::until([&] { return activeKind() == std::nullopt; }));
        EXPECT_EQ(controller().currentTrack(), nullptr);
        EXPECT_FALSE(controller().followsProcess());
        EXPECT_FALSE(controller().followsVolume());
    }
}

} // namespace
