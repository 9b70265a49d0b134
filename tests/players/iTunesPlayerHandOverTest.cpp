#include "HandOverFixture.h"

#include "model/Track.h"
#include "players/FirstSongWatch.h"
#include "players/LateStartGuard.h"
#include "players/SongHandOver.h"
#include "players/iTunesApp.h"
#include "players/iTunesPlayer.h"
#include "support/EventWait.h"
#include "support/LibraryAnswers.h"
#include "support/MarkerProgram.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTemporaryDir>

// A clicked song goes to the player first, whatever it says it opens, and play is asked for
// only of a player that reports the song it was sent and does not play it by itself: one that
// answers OpenUri and opens nothing, or refuses it, is asked to play nothing (cmus 2.10 would
// start its own song again) and gets the song through its desktop entry when that entry opens
// audio files, else through the desktop's music player. A player took the song only once it
// reports it playing; when none does, the user is told.
namespace {

using Answer = FakeMprisPlayer::OpenUriAnswer;

// A browser's entry: web pages and addresses, no audio.
const QStringList kWeb{QStringLiteral("text/html"), QStringLiteral("x-scheme-handler/https")};

class ITunesPlayerHandOverTest : public HandOverFixture
{
protected:
    void SetUp() override
    {
        HandOverFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_fake->setProperty(Mpris::kRootInterface, QStringLiteral("Identity"), QStringLiteral("Fake Player")));
    }

    // Plays the track "One" until the hand-over is done. A player that `takes` it reports it
    // at once; one that does not has its wait for the report run out once it answered (one
    // that refuses has none), and gets the song through its desktop entry, whose wait runs out
    // once the entry's program has run.
    void playOne(bool takes)
    {
        iTunesPlayer player;
        ASSERT_TRUE(m_fake->clearCalls());
        player.playTrack(localTrack("One"));
        ASSERT_TRUE(awaitLibraryAnswers());
        if (!takes) {
            ASSERT_TRUE(m_clock.runOut(SongHandOver::kReportWaitMs, [&] { return m_program.hasRun(); }));
            ASSERT_TRUE(m_program.waitForRun());
            ASSERT_TRUE(m_clock.runOut(SongHandOver::kEntryWaitMs));
        }
        ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
        EventWait::drainPosted();
    }

    // Whether the fake player was asked how it plays after it was asked its name and entry: the
    // first look of the step that follows, whose answers tell what it played before that step.
    bool lookedAtAfterItsEntry() const
    {
        const QStringList calls = m_fake->calls(QStringLiteral("Properties."));
        const qsizetype entry = calls.indexOf(QStringLiteral("Properties.GetAll(Root)"));
        return entry >= 0 && calls.indexOf(QStringLiteral("Properties.Get(Player, PlaybackStatus)"), entry) > entry;
    }

    // The player is at a song of its own, old-a.mp3, in play state `status`, as before a click.
    bool atItsOwnSong(const QString &status)
    {
        return m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Before"), QStringLiteral("Before"),
                                                             QStringLiteral("Old"), QStringLiteral("Band"), 0,
                                                             location("old-a.mp3")))
            && m_fake->setPlaybackStatus(status);
    }

    QString status() const { return playbackStatus(*m_fake); }
};

TEST_F(ITunesPlayerHandOverTest, PlayIsAskedForOnlyOfAPlayerThatTookTheSongAndDoesNotPlayIt)
{
    const QString song = location("gold-1.mp3");
    const QString openUri = QStringLiteral("Player.OpenUri(%1)").arg(song);
    const QString loopOff = QStringLiteral("Properties.Set(Player, LoopStatus, None)");
    const struct {
        const char *name;
        Answer answer;
        const char *before;
        QStringList calls;     // to the Player interface
        QStringList sets;      // property writes
        const char *after;     // its PlaybackStatus after; empty: not asked
        bool reportsPath = false; // gives its song's xesam:url as a bare path
    } cases[] = {
        {"stays paused on what it opened (mpv-mpris 0.7)", Answer::OpensAndStaysPaused, "Playing",
         {openUri, QStringLiteral("Player.Play()")}, {loopOff}, "Playing"},
        {"paused, stays paused on it (mpv)", Answer::Opens, "Paused", {openUri, QStringLiteral("Player.Play()")}, {loopOff},
         "Playing"},
        {"plays it by itself, and a Play would pause it (Celluloid 0.20)", Answer::OpensAndPlays, "Paused", {openUri},
         {loopOff}, "Playing"},
        {"plays it, as it played before", Answer::Opens, "Playing", {openUri}, {loopOff}, "Playing"},
        {"reports the file it opened by its bare path (SMPlayer 22.7)", Answer::Opens, "Paused",
         {openUri, QStringLiteral("Player.Play()")}, {loopOff}, "Playing", true},
        {"answers and opens nothing (cmus 2.10)", Answer::Ignores, "Playing", {openUri}, {}, "Playing"},
        {"refuses (Quod Libet 4.5)", Answer::Refuses, "Paused", {openUri}, {}, "Paused"},
    };
    const QString entry = installEntry(m_xdg, "player", m_program, kAudioTypes);
    ASSERT_TRUE(m_fake->setProperty(Mpris::kRootInterface, QStringLiteral("DesktopEntry"), entry));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_fake->answerOpenUri(c.answer));
        ASSERT_TRUE(m_fake->opensReportingPath(c.reportsPath));
        // Another song than the one clicked, as the earlier cases left it.
        ASSERT_TRUE(atItsOwnSong(QLatin1String(c.before)));
        RecordingAlertPresenter alerts;
        // The program's mark of an earlier case.
        QFile::remove(m_program.path() + QStringLiteral(".ran"));

        ASSERT_NO_FATAL_FAILURE(playOne(!c.sets.isEmpty()));

        EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")), c.calls);
        EXPECT_EQ(m_fake->calls(QStringLiteral("Properties.Set")), c.sets);
        EXPECT_EQ(status(), QLatin1String(c.after));
        // One that did not take the song got it through its desktop entry, and only then; its
        // program here plays nothing, so the user is told.
        if (c.sets.isEmpty()) {
            ASSERT_TRUE(m_program.waitForRun());
            EXPECT_EQ(m_program.arguments(), QStringList{QUrl(song).toLocalFile()});
            ASSERT_EQ(alerts.count(), 1);
            EXPECT_TRUE(alerts.last().message.contains(QStringLiteral("given the songs through its desktop entry")))
                << alerts.last().message.toStdString();
        } else {
            EXPECT_FALSE(m_program.hasRun());
            EXPECT_EQ(alerts.count(), 0);
        }
    }
}

// Celluloid 0.20 plays what it opens, whatever it did before, says "Paused" for a moment after
// it answered, and its Play toggles: asked to play then, it pauses the song it has just started.
// It is never asked to play, and the hand-over ends with the song playing.
TEST_F(ITunesPlayerHandOverTest, CelluloidIsNotAskedToPlayTheSongItStartedItself)
{
    // Named as Celluloid 0.20 names its instances ("...Celluloid.instance-1").
    FakeMprisPlayer celluloid(
        QStringLiteral("org.mpris.MediaPlayer2.io.github.celluloid_player.Celluloid.instance-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(celluloid.isReady());
    ASSERT_TRUE(celluloid.setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), false));
    ASSERT_TRUE(celluloid.answerOpenUri(Answer::OpensSayingPaused));
    UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, celluloid.busName());
    const QString openUri = QStringLiteral("Player.OpenUri(%1)").arg(location("gold-1.mp3"));
    const QVariantMap another = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Before"), QStringLiteral("Before"),
                                                          QStringLiteral("Old"), QStringLiteral("Band"), 0, location("old-a.mp3"));
    const struct {
        const char *name;
        QVariantMap metadata;
        const char *before;
    } cases[] = {
        {"it played another song", another, "Playing"},
        {"it was paused on another song", another, "Paused"},
        {"it had nothing open", {}, "Stopped"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(celluloid.setMetadata(c.metadata));
        ASSERT_TRUE(celluloid.setPlaybackStatus(QLatin1String(c.before)));
        RecordingAlertPresenter alerts;
        iTunesPlayer player;
        ASSERT_TRUE(celluloid.clearCalls());

        player.playTrack(localTrack("One"));
        ASSERT_TRUE(awaitLibraryAnswers());
        // A song paused again would be waited for until the time to report it is out.
        ASSERT_TRUE(m_clock.runOut(SongHandOver::kReportWaitMs, [] { return !SongHandOver::isUnderWay(); }));
        ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
        EventWait::drainPosted();

        EXPECT_EQ(celluloid.calls(QStringLiteral("Player.")), QStringList{openUri});
        EXPECT_EQ(MprisPlayer(celluloid.busName(), kCallTimeoutMs)
                      .readProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty)
                      .toString(),
                  Mpris::kPlaybackStatusPlaying);
        EXPECT_EQ(alerts.count(), 0);
    }
}

// A player that owns its name and serves no object yet refuses every call as an unknown method
// (Celluloid 0.20 started through its desktop entry, for a moment): it is sent OpenUri again,
// without being asked to play, until it serves its Player interface and plays the song, or the
// album from its first song; one that never does within the bounded wait is given up.
TEST_F(ITunesPlayerHandOverTest, APlayerThatServesNoObjectYetIsSentTheSongsAgainUntilItDoes)
{
    // The album's playlist file goes to a runtime folder of this test's own: the run's is shared
    // with the album tests of the other test programs, which write the same file.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    FakeMprisPlayer celluloid(
        QStringLiteral("org.mpris.MediaPlayer2.io.github.celluloid_player.Celluloid.instance-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(celluloid.isReady());
    ASSERT_TRUE(celluloid.setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), false));
    constexpr int kTries = SongHandOver::kNotServingWaitMs / SongHandOver::kNotServingRetryMs;
    const struct {
        const char *name;
        bool celluloid;  // else the fixture's player
        Answer answer;
        bool album;      // the album Gold, else the song One
        int refusals;    // OpenUri refused this many times before it serves; kTries: never
    } cases[] = {
        {"Celluloid 0.20 given a song", true, Answer::OpensSayingPaused, false, 3},
        {"Celluloid 0.20 given an album", true, Answer::OpensSayingPaused, true, 1},
        {"a player given an album", false, Answer::Opens, true, 2},
        {"a player that never serves its object in time", false, Answer::Opens, false, kTries},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMprisPlayer &fake = c.celluloid ? celluloid : *m_fake;
        UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, fake.busName());
        ASSERT_TRUE(fake.answerOpenUri(c.answer));
        ASSERT_TRUE(fake.setMetadata({}));
        ASSERT_TRUE(fake.setPlaybackStatus(QStringLiteral("Stopped")));
        ASSERT_TRUE(fake.setServing(false));
        ASSERT_TRUE(fake.clearCalls());
        RecordingAlertPresenter alerts;
        iTunesPlayer player;

        if (c.album)
            player.playAlbum(localAlbum("Gold"));
        else
            player.playTrack(localTrack("One"));
        ASSERT_TRUE(awaitLibraryAnswers());
        // Each refusal arms the wait before OpenUri is sent again.
        for (int refused = 1; refused < c.refusals; ++refused)
            ASSERT_TRUE(m_clock.runOut(SongHandOver::kNotServingRetryMs));
        const bool serves = c.refusals < kTries;
        if (serves) {
            ASSERT_TRUE(EventWait::until([&] { return m_clock.isArmed(SongHandOver::kNotServingRetryMs); }));
            ASSERT_TRUE(fake.setServing(true));
            ASSERT_TRUE(m_clock.runOut(SongHandOver::kNotServingRetryMs));
            ASSERT_TRUE(m_clock.runOut(SongHandOver::kReportWaitMs, [] { return !SongHandOver::isUnderWay(); }));
        }
        ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
        EventWait::drainPosted();

        const QStringList sent = fake.calls(QStringLiteral("Player."));
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent, QStringList(serves ? c.refusals + 1 : kTries, sent.constFirst())) << "asked for more than OpenUri";
        if (c.album) {
            EXPECT_TRUE(sent.constFirst().endsWith(QStringLiteral("/Trovine.m3u)"))) << sent.constFirst().toStdString();
            EXPECT_EQ(fake.playlist(), (QStringList{location("gold-1.mp3"), location("gold-2.mp3"), location("gold-3.mp3")}));
        } else {
            EXPECT_EQ(sent.constFirst(), QStringLiteral("Player.OpenUri(%1)").arg(location("gold-1.mp3")));
        }
        if (!serves) {
            ASSERT_EQ(alerts.count(), 1);
            EXPECT_TRUE(alerts.last().message.contains(QStringLiteral("it cannot be asked to open a file")))
                << alerts.last().message.toStdString();
            ASSERT_TRUE(fake.setServing(true));
            continue;
        }
        MprisPlayer mpris(fake.busName(), kCallTimeoutMs);
        EXPECT_EQ(mpris.readProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty).toString(),
                  Mpris::kPlaybackStatusPlaying);
        EXPECT_EQ(Mpris::trackAddress(mpris.readProperty(Mpris::kPlayerInterface, Mpris::kMetadataProperty).toMap())
                      .value_or(QString()),
                  location("gold-1.mp3"));
        EXPECT_EQ(alerts.count(), 0);
    }
}

// A player slow to open what it was sent took it when it reports it within the wait, by its
// address or, from a player that gives none, by the song's tags; a new track id alone, or
// nothing reported within the wait, and it did not.
TEST_F(ITunesPlayerHandOverTest, ASongReportedWithinTheWaitWasTaken)
{
    const QString entry = installEntry(m_xdg, "player", m_program, kAudioTypes);
    ASSERT_TRUE(m_fake->setProperty(Mpris::kRootInterface, QStringLiteral("DesktopEntry"), entry));
    ASSERT_TRUE(m_fake->answerOpenUri(Answer::Ignores));
    const QString song = location("gold-1.mp3");
    const QVariantMap before = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Before"), QStringLiteral("Before"),
                                                         QStringLiteral("Old"), QStringLiteral("Band"));
    const struct {
        const char *name;
        QVariantMap reported;
        bool taken;
    } cases[] = {
        {"its address", FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Late1"), QStringLiteral("One"),
                                                  QStringLiteral("Gold"), QStringLiteral("Group"), 0, song),
         true},
        {"its title, album and artist, without an address",
         FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Late2"), QStringLiteral("One"), QStringLiteral("Gold"),
                                   QStringLiteral("Group")),
         true},
        {"a new track id and nothing else", FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Late3"), {}, {}, {}), false},
        {"nothing", before, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_fake->setMetadata(before));
        ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Stopped")));
        QFile::remove(m_program.path() + QStringLiteral(".ran"));
        RecordingAlertPresenter alerts;
        iTunesPlayer player;
        ASSERT_TRUE(m_fake->clearCalls());
        player.playTrack(localTrack("One"));
        ASSERT_TRUE(awaitLibraryAnswers());
        ASSERT_TRUE(EventWait::until([&] { return m_clock.isArmed(SongHandOver::kReportWaitMs); }))
            << "no wait for the player's report";

        m_clock.advance(SongHandOver::kReportWaitMs - 1);
        EventWait::drainPosted();
        EXPECT_TRUE(SongHandOver::isUnderWay()) << "given up before the wait was over";
        ASSERT_TRUE(m_fake->setMetadata(c.reported));
        if (c.taken) {
            ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
            m_clock.advance(10 * SongHandOver::kReportWaitMs);
            EventWait::drainPosted();
            EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")),
                      (QStringList{QStringLiteral("Player.OpenUri(%1)").arg(song), QStringLiteral("Player.Play()")}));
            EXPECT_EQ(m_fake->calls(QStringLiteral("Properties.Set")),
                      QStringList{QStringLiteral("Properties.Set(Player, LoopStatus, None)")});
            EXPECT_FALSE(m_program.hasRun());
            EXPECT_EQ(alerts.count(), 0);
            continue;
        }
        // The wait runs out, and the desktop entry gets the song; nothing plays it.
        ASSERT_TRUE(m_clock.runOut(SongHandOver::kReportWaitMs));
        ASSERT_TRUE(m_program.waitForRun());
        ASSERT_TRUE(m_clock.runOut(SongHandOver::kEntryWaitMs));
        ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
        EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")), QStringList{QStringLiteral("Player.OpenUri(%1)").arg(song)});
        EXPECT_EQ(alerts.count(), 1);
    }
}

// A player given the song through its desktop entry took it once it reports it playing.
TEST_F(ITunesPlayerHandOverTest, ASongGivenThroughTheDesktopEntryIsTakenOncePlayed)
{
    const QString entry = installEntry(m_xdg, "player", m_program, kAudioTypes);
    ASSERT_TRUE(m_fake->setProperty(Mpris::kRootInterface, QStringLiteral("DesktopEntry"), entry));
    ASSERT_TRUE(m_fake->answerOpenUri(Answer::Ignores));
    ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Paused")));
    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    player.playTrack(localTrack("One"));
    ASSERT_TRUE(awaitLibraryAnswers());
    // It opens nothing: its wait runs out, and its entry's program decides from there.
    ASSERT_TRUE(m_clock.runOut(SongHandOver::kReportWaitMs));
    ASSERT_TRUE(m_program.waitForRun());
    // What the player's own program would do with the file it got.
    ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Entry"), QStringLiteral("One"),
                                                              QStringLiteral("Gold"), QStringLiteral("Group"), 0,
                                                              location("gold-1.mp3"))));
    ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
    EXPECT_EQ(status(), QStringLiteral("Playing")) << "asked to play what it reported";
    EXPECT_EQ(alerts.count(), 0);
}

// Neither the player nor its desktop entry takes the song: the desktop's music player gets it
// through its own entry; with none, the user is told why the player could not.
TEST_F(ITunesPlayerHandOverTest, ASongNoPlayerTookGoesToTheMusicPlayerElseTheUserIsTold)
{
    ASSERT_TRUE(m_fake->answerOpenUri(Answer::Ignores));
    const struct {
        const char *name;
        bool browserEntry;   // else the player names none
        bool musicPlayer;    // the desktop has a music player
        QString reason;      // in the alert; empty: no alert
    } cases[] = {
        {"no entry, no music player", false, false,
         QStringLiteral("it did not start the song it was sent, and it names no desktop entry")},
        {"a browser's entry, no music player", true, false, QStringLiteral("opens no audio files")},
        {"a browser's entry, and a music player that plays it", true, true, QString()},
        {"a browser's entry, and a music player that plays nothing", true, true, QStringLiteral("opens no audio files")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // What this case installs goes with it.
        TemporaryXdgFolders desktop;
        QString browser;
        if (c.browserEntry)
            browser = installEntry(desktop, "browser", m_program, kWeb);
        ASSERT_TRUE(m_fake->setProperty(Mpris::kRootInterface, QStringLiteral("DesktopEntry"), browser));
        if (c.musicPlayer) {
            ASSERT_TRUE(desktop.setDefaultMusicPlayer(installEntry(desktop, "music", m_musicPlayer, kAudioTypes)));
        }
        RecordingAlertPresenter alerts;
        QFile::remove(m_musicPlayer.path() + QStringLiteral(".ran"));
        ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Before"), QStringLiteral("Before"),
                                                                  QStringLiteral("Old"), QStringLiteral("Band"))));
        ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Paused")));
        iTunesPlayer player;
        ASSERT_TRUE(m_fake->clearCalls());
        player.playTrack(localTrack("One"));
        ASSERT_TRUE(awaitLibraryAnswers());
        const bool plays = c.musicPlayer && c.reason.isEmpty();
        // The player opens nothing: its wait runs out. A music player started through its entry
        // decides from there.
        ASSERT_TRUE(m_clock.runOut(SongHandOver::kReportWaitMs));
        if (c.musicPlayer) {
            ASSERT_TRUE(m_musicPlayer.waitForRun());
            if (plays) {
                // The music player started plays the song; any MPRIS player counts, this one too,
                // once the hand-over saw what it played before.
                ASSERT_TRUE(EventWait::until([&] { return lookedAtAfterItsEntry(); }));
                ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Music"), QStringLiteral("One"),
                                                                          QStringLiteral("Gold"), QStringLiteral("Group"))));
                ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Playing")));
            } else {
                ASSERT_TRUE(m_clock.runOut(SongHandOver::kLaunchWaitMs));
            }
        }
        ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
        EventWait::drainPosted();

        EXPECT_FALSE(m_program.hasRun()) << "a browser was handed the song";
        EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")),
                  QStringList{QStringLiteral("Player.OpenUri(%1)").arg(location("gold-1.mp3"))});
        if (c.musicPlayer) {
            ASSERT_TRUE(m_musicPlayer.waitForRun());
            EXPECT_EQ(m_musicPlayer.arguments(), QStringList{QUrl(location("gold-1.mp3")).toLocalFile()});
        } else {
            EXPECT_FALSE(m_musicPlayer.hasRun());
        }
        if (plays) {
            EXPECT_EQ(alerts.count(), 0);
            continue;
        }
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts.last().title, iTunesApp::kTrackNotOpenedTitle);
        EXPECT_TRUE(alerts.last().message.startsWith(QStringLiteral("Fake Player did not play the selected track: ")))
            << alerts.last().message.toStdString();
        EXPECT_TRUE(alerts.last().message.contains(c.reason)) << alerts.last().message.toStdString();
    }
}

// A player with a way of its own (here Sayonara, known by its bus name) is sent none of the
// MPRIS requests; when its way cannot hand the song over and no other player can, the user is
// told by the player's name why.
TEST_F(ITunesPlayerHandOverTest, APlayerWithAWayOfItsOwnGoesOnlyThatWayAndIsNamedWhenItFails)
{
    FakeMprisPlayer sayonara(QStringLiteral("org.mpris.MediaPlayer2.sayonara"));
    ASSERT_TRUE(sayonara.isReady());
    ASSERT_TRUE(sayonara.setProperty(Mpris::kRootInterface, QStringLiteral("Identity"), QStringLiteral("Sayonara Player")));
    ASSERT_TRUE(sayonara.setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), true));
    UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, sayonara.busName());
    // Its command is not installed.
    QTemporaryDir noCommands;
    ASSERT_TRUE(noCommands.isValid());
    ScopedEnvironment environment;
    environment.set("PATH", QFile::encodeName(noCommands.path()));
    ASSERT_TRUE(sayonara.clearCalls());
    RecordingAlertPresenter alerts;
    iTunesPlayer player;

    player.playTrack(localTrack("One"));
    ASSERT_TRUE(awaitLibraryAnswers());
    ASSERT_TRUE(EventWait::until([&] { return alerts.count() > 0; }, 20000));

    EXPECT_EQ(alerts.last().title, iTunesApp::kTrackNotOpenedTitle);
    EXPECT_TRUE(alerts.last().message.startsWith(QStringLiteral("Sayonara Player did not play the selected track: ")))
        << alerts.last().message.toStdString();
    EXPECT_TRUE(alerts.last().message.contains(QStringLiteral("cannot be run"))) << alerts.last().message.toStdString();
    EXPECT_EQ(sayonara.calls(QStringLiteral("Player.")), QStringList()) << "no OpenUri, no Play";
    EXPECT_EQ(sayonara.calls(QStringLiteral("TrackList.")), QStringList()) << "its track list left alone";
    EXPECT_EQ(sayonara.calls(QStringLiteral("Properties.Set")),
              QStringList{QStringLiteral("Properties.Set(Player, LoopStatus, None)")})
        << "its way's own first step only";
    EXPECT_FALSE(m_musicPlayer.hasRun());
}

// A player that plays the album's playlist file as one item reports the file itself as its
// song (SMPlayer 22.7: the first song's tags, never the next one's; its Next stops): it has not
// taken the songs. It is stopped, before its desktop entry gets every song, in order, and it
// took them once it plays the first.
TEST_F(ITunesPlayerHandOverTest, APlayerThatPlaysThePlaylistFileAsOneItemGetsEverySongThroughItsEntry)
{
    const QString entry = installEntry(m_xdg, "player", m_program, kAudioTypes);
    ASSERT_TRUE(m_fake->setProperty(Mpris::kRootInterface, QStringLiteral("DesktopEntry"), entry));
    ASSERT_TRUE(m_fake->opensPlaylistAsOneItem(true));
    ASSERT_TRUE(m_fake->opensReportingPath(true));
    ASSERT_TRUE(atItsOwnSong(QStringLiteral("Playing")));
    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    ASSERT_TRUE(m_fake->clearCalls());

    player.playAlbum(localAlbum("Gold"));
    ASSERT_TRUE(awaitLibraryAnswers());
    // The clock runs the waits for its report, until it is stopped for its entry: the entry's
    // own wait is left to the program it starts.
    const QString stop = QStringLiteral("Player.Stop()");
    ASSERT_TRUE(EventWait::until([&] {
        if (m_fake->calls(QStringLiteral("Player.")).contains(stop))
            return true;
        m_clock.advance(FirstSongWatch::kPlaylistMs / 4);
        return false;
    }, 20000));
    const QStringList sent = m_fake->calls(QStringLiteral("Player."));
    ASSERT_EQ(sent.size(), 2) << sent.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(sent.at(0).startsWith(QStringLiteral("Player.OpenUri(file://")) && sent.at(0).endsWith(QStringLiteral("/Trovine.m3u)")))
        << sent.at(0).toStdString();
    EXPECT_EQ(sent.at(1), stop) << "asked to play the playlist file";
    ASSERT_TRUE(m_program.waitForRun());
    EXPECT_EQ(m_program.arguments(), (QStringList{QUrl(location("gold-1.mp3")).toLocalFile(),
                                                  QUrl(location("gold-2.mp3")).toLocalFile(),
                                                  QUrl(location("gold-3.mp3")).toLocalFile()}));
    // What the player does with the songs its entry got: the first, stopped as it was.
    EXPECT_TRUE(SongHandOver::isUnderWay());
    ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Entry"), QStringLiteral("One"),
                                                              QStringLiteral("Gold"), QStringLiteral("Group"), 0,
                                                              QUrl(location("gold-1.mp3")).toLocalFile())));
    ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
    EventWait::drainPosted();
    EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")).mid(2), QStringList{QStringLiteral("Player.Play()")});
    EXPECT_EQ(status(), QStringLiteral("Playing"));
    EXPECT_EQ(alerts.count(), 0);
}

// A player given up is stopped when it plays what it was sent, before anything else is tried
// and before the user is told it did not play: one that plays the album's playlist file as one
// item (SMPlayer 22.7) and whose entry takes no songs, one that plays another of the songs
// (Rhythmbox 3.4.6 starts an opened playlist at its last song). One that plays a song of its
// own plays on.
TEST_F(ITunesPlayerHandOverTest, APlayerGivenUpIsStoppedWhenItPlaysWhatItWasSent)
{
    ASSERT_TRUE(m_fake->setProperty(Mpris::kRootInterface, QStringLiteral("DesktopEntry"),
                                    installEntry(m_xdg, "browser", m_program, kWeb)));
    ASSERT_TRUE(m_fake->opensReportingPath(true));
    const struct {
        const char *name;
        bool asOneItem;       // plays the playlist file as one item; else it opens nothing
        const char *goesOnTo; // the file it plays then, by itself; null: none
        bool stopped;
    } cases[] = {
        {"plays the playlist file as one item (SMPlayer 22.7)", true, nullptr, true},
        {"plays the album's last song (Rhythmbox 3.4.6)", false, "gold-3.mp3", true},
        {"plays a song of its own", false, nullptr, false},
        {"plays another song of its own", false, "silver-1.mp3", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_fake->opensPlaylistAsOneItem(c.asOneItem));
        ASSERT_TRUE(m_fake->answerOpenUri(c.asOneItem ? Answer::Opens : Answer::Ignores));
        ASSERT_TRUE(atItsOwnSong(QStringLiteral("Playing")));
        RecordingAlertPresenter alerts;
        iTunesPlayer player;
        ASSERT_TRUE(m_fake->clearCalls());

        player.playAlbum(localAlbum("Gold"));
        ASSERT_TRUE(awaitLibraryAnswers());
        ASSERT_TRUE(EventWait::until([&] { return !m_fake->calls(QStringLiteral("Player.OpenUri")).isEmpty(); }));
        if (c.goesOnTo) {
            ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/On"), QStringLiteral("On"),
                                                                      QStringLiteral("Gold"), QStringLiteral("Group"), 0,
                                                                      location(c.goesOnTo))));
        }
        // The clock runs the waits for its report until the user is told.
        ASSERT_TRUE(EventWait::until([&] {
            if (alerts.count() > 0)
                return true;
            m_clock.advance(FirstSongWatch::kPlaylistMs / 4);
            return false;
        }, 20000));
        // Stopped before the user was told: the player answered its Stop first.
        EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")).contains(QStringLiteral("Player.Stop()")), c.stopped);
        EXPECT_EQ(m_fake->calls(QStringLiteral("Player.Play")), QStringList());
        EXPECT_EQ(status(), c.stopped ? QStringLiteral("Stopped") : QStringLiteral("Playing"));
        EXPECT_EQ(alerts.count(), 1);
        EXPECT_FALSE(m_program.hasRun()) << "a browser was handed the songs";
        ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
    }
}

// The desktop's music player's watch counts whichever player plays the first song: the followed
// player itself, given up and then starting it late, counts too. It took the songs and plays
// them; it is never paused for itself.
TEST_F(ITunesPlayerHandOverTest, TheFollowedPlayerThatPlaysTheSongsIsNeverPausedForThem)
{
    ASSERT_TRUE(m_xdg.setDefaultMusicPlayer(installEntry(m_xdg, "music", m_musicPlayer, kAudioTypes)));
    ASSERT_TRUE(m_fake->answerOpenUri(Answer::Ignores));
    ASSERT_TRUE(atItsOwnSong(QStringLiteral("Stopped")));
    ASSERT_TRUE(m_fake->clearCalls());
    RecordingAlertPresenter alerts;
    const QString song = location("gold-1.mp3");
    SongHandOver::Request request;
    request.players = {{m_fake->busName(), MprisPlayer::ownerOf(m_fake->busName()), 0}};
    ASSERT_FALSE(request.players.constFirst().owner.isEmpty());
    request.following = true;
    request.songs = {{song, QStringLiteral("One"), QStringLiteral("Group"), 200, QStringLiteral("Gold")}};
    request.timeoutMs = kCallTimeoutMs;

    SongHandOver::start(request);
    // It opens nothing, and names no entry: the music player is started with the song.
    ASSERT_TRUE(m_clock.runOut(SongHandOver::kReportWaitMs));
    ASSERT_TRUE(m_musicPlayer.waitForRun());
    EXPECT_EQ(m_musicPlayer.arguments(), QStringList{QUrl(song).toLocalFile()});
    // Once the music player's watch saw what it played before, the followed player starts the
    // song, late.
    ASSERT_TRUE(EventWait::until([&] { return lookedAtAfterItsEntry(); }));
    ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Late"), QStringLiteral("One"),
                                                              QStringLiteral("Gold"), QStringLiteral("Group"), 0, song)));
    ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
    // What the hand-over sent last has reached the player.
    EXPECT_EQ(status(), QStringLiteral("Playing"));
    EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")), QStringList{QStringLiteral("Player.OpenUri(%1)").arg(song)});
    EXPECT_EQ(alerts.count(), 0);
}

// A player given up is stopped when it plays a song it was sent by the names it gives that song
// rather than the library's: Sayonara 1.8 names an untagged song after its file ("01 Notitle."
// for "01 Notitle.flac", by "Unknown artist"), as its own way knows (SayonaraReplay::named) and
// the watch of that way too. So at the give-up, and later, under the guard, once another player
// took the songs.
TEST_F(ITunesPlayerHandOverTest, APlayerGivenUpIsStoppedWhenItPlaysASongItWasSentByItsOwnNamesForIt)
{
    // Its command is not installed: its way fails at once, and it is given up.
    QTemporaryDir noCommands;
    ASSERT_TRUE(noCommands.isValid());
    ScopedEnvironment environment;
    environment.set("PATH", QFile::encodeName(noCommands.path()));
    const QVariantMap byItsNames{
        {Mpris::kTrackIdKey, QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/sayonara/1")))},
        {Mpris::kTitleKey, QStringLiteral("01 Notitle.")},
        {Mpris::kArtistKey, QStringList{QStringLiteral("Unknown artist")}},
        {Mpris::kAlbumKey, QStringLiteral("Unknown album")},
    };
    const struct {
        const char *name;
        bool atGiveUp; // it plays the song as its way fails; else it starts it once another took them
    } cases[] = {
        {"plays it as it is given up", true},
        {"starts it late, once another took the songs", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMprisPlayer sayonara(QStringLiteral("org.mpris.MediaPlayer2.sayonara"), FakeMprisPlayer::Mode::Answering, true,
                                 FakeMprisPlayer::Name::Instance);
        ASSERT_TRUE(sayonara.isReady());
        FakeMprisPlayer::FollowQuirks quirks;
        quirks.opensFiles = true;
        quirks.offersTrackList = false;
        FakeMprisPlayer other(FakeMprisPlayer::uniqueBusName(QStringLiteral("other")), quirks);
        ASSERT_TRUE(other.isReady());
        if (c.atGiveUp) {
            ASSERT_TRUE(sayonara.setMetadata(byItsNames));
            ASSERT_TRUE(sayonara.setPlaybackStatus(QStringLiteral("Playing")));
        }
        SongHandOver::Request request;
        request.players = {{sayonara.busName(), MprisPlayer::ownerOf(sayonara.busName()), 0},
                           {other.busName(), MprisPlayer::ownerOf(other.busName()), 0}};
        ASSERT_FALSE(request.players.constFirst().owner.isEmpty());
        request.songs = {{location("01 Notitle.flac"), QStringLiteral("01 Notitle"), QString(), 200, QString()},
                         {location("02 Other.flac"), QStringLiteral("02 Other"), QString(), 200, QString()}};
        request.isAlbum = true;
        request.timeoutMs = kCallTimeoutMs;

        SongHandOver::start(request);
        ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
        ASSERT_EQ(MprisPlayer(other.busName(), kCallTimeoutMs).readProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty),
                  QStringLiteral("Playing"));
        if (!c.atGiveUp) {
            ASSERT_TRUE(LateStartGuard::isGuarding());
            ASSERT_TRUE(sayonara.setMetadata(byItsNames));
            ASSERT_TRUE(sayonara.setPlaybackStatus(QStringLiteral("Playing")));
        }

        EXPECT_TRUE(EventWait::until([&] { return !sayonara.calls(QStringLiteral("Player.Stop")).isEmpty(); }))
            << sayonara.calls().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(MprisPlayer(sayonara.busName(), kCallTimeoutMs).readProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty),
                  QStringLiteral("Stopped"));
        EXPECT_EQ(other.calls(QStringLiteral("Player.Stop")), QStringList()) << "the player that took them plays on";
        SongHandOver::drop();
        LateStartGuard::end();
    }
}

// A player that does not answer (stopped with SIGSTOP, or hung) or has gone (it crashed) is
// named as the desktop names it, found by its bus name (it is not asked: it may not answer), and
// the user is told in a few words what became of it, never a D-Bus error's text.
TEST_F(ITunesPlayerHandOverTest, TheUserIsToldByThePlayersNameThatItDidNotAnswerOrHasGone)
{
    enum class Fate { Frozen, CrashedBefore, CrashesWhileAsked };
    const struct {
        const char *name;
        Fate fate;
        const char *words;
    } cases[] = {
        {"it does not answer", Fate::Frozen, "it did not answer"},
        {"it crashed before it was asked", Fate::CrashedBefore, "it is not running"},
        {"it crashes while it is asked", Fate::CrashesWhileAsked, "it quit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMprisPlayer player(FakeMprisPlayer::uniqueBusName(QStringLiteral("gone")));
        ASSERT_TRUE(player.isReady());
        // The desktop entry its bus name names ("<name>.desktop", as mpv's and VLC's), which
        // names no audio type: not the desktop's music player.
        TemporaryXdgFolders desktop;
        const QString entry = player.busName().mid(Mpris::kServicePrefix.size());
        ASSERT_FALSE(desktop.writeDesktopEntry(entry, QStringLiteral("Desk Player"), m_program.path() + QStringLiteral(" %U"))
                         .isEmpty());
        RecordingAlertPresenter alerts;
        SongHandOver::Request request;
        request.players = {{player.busName(), MprisPlayer::ownerOf(player.busName()), 0}};
        ASSERT_FALSE(request.players.constFirst().owner.isEmpty());
        request.songs = {{location("gold-1.mp3"), QStringLiteral("One"), QStringLiteral("Group"), 200, QStringLiteral("Gold")}};
        // Bounds of the waits for a player that never answers: no answer can race them. A
        // player that crashed is answered for by the bus, however long that takes here.
        request.timeoutMs = 300;
        request.openTimeoutMs = c.fate == Fate::Frozen ? 600 : 60000;
        if (c.fate == Fate::CrashedBefore)
            ASSERT_TRUE(player.crash());
        else
            ASSERT_TRUE(player.setHolding(true));

        SongHandOver::start(request);
        if (c.fate == Fate::CrashesWhileAsked) {
            // Once it holds the request: crashed before it, it would only not be running.
            ASSERT_TRUE(EventWait::until([&] { return player.heldCalls().contains(QStringLiteral("OpenUri")); }));
            ASSERT_TRUE(player.crash());
        }
        // A player that did not answer OpenUri in its time is looked at once more, at once (a
        // wait of none); every other wait is for the answers, which never come.
        ASSERT_TRUE(EventWait::until(
            [&] {
                m_clock.advance(0);
                return alerts.count() > 0;
            },
            20000));

        EXPECT_EQ(alerts.last().title, iTunesApp::kTrackNotOpenedTitle);
        EXPECT_EQ(alerts.last().message, QStringLiteral("Desk Player did not play the selected track: %1").arg(QLatin1String(c.words)));
        EXPECT_FALSE(m_program.hasRun()) << "a player gone was started through its entry";
        ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
    }
}

} // namespace
