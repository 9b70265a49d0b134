#include "../core/ControllerFixture.h"

#include "platform/Mpris.h"
#include "players/FirstSongWatch.h"
#include "players/LocalPlayerChoice.h"
#include "players/PlayerStateNotifier.h"
#include "players/SongHandOver.h"
#include "players/iTunesApp.h"
#include "support/InstalledLibrary.h"
#include "support/LibraryAnswers.h"
#include "support/RealMpv.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SyntheticLibrary.h"
#include "support/TestClock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

namespace {

using Answer = FakeMprisPlayer::OpenUriAnswer;

// The playback controller following the local player in use (no bus name set) on this test
// program's own bus, and a library song clicked while players that stand in for real ones run.
class LocalSongHandOverTest : public RealMpvFixture
{
protected:
    void SetUp() override
    {
        RealMpvFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setString(PlayerApplications::kITunesServiceKey, QString());
        defaults.setString(PlayerApplications::kSpotifyServiceKey, FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));
        defaults.setString(PlayerApplications::kRdioServiceKey, FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));
        ApplicationShell::setApplication(&m_shell);
        // One song, its file there.
        const QString file = m_folder.filePath(QStringLiteral("one.mp3"));
        QFile song(file);
        ASSERT_TRUE(song.open(QIODevice::WriteOnly));
        song.close();
        m_song = QUrl::fromLocalFile(file).toString();
        SyntheticLibrary::Track track;
        track.trackID = 1;
        track.persistentID = 0x1A2B3C4D5E6F7081ull;
        track.name = QStringLiteral("One");
        track.album = QStringLiteral("Gold");
        track.artist = QStringLiteral("Group");
        track.kind = QStringLiteral("MPEG audio file");
        track.location = m_song;
        track.totalTime = 200000;
        track.trackNumber = 1;
        QFile library(m_folder.filePath(QStringLiteral("Library.xml")));
        ASSERT_TRUE(library.open(QIODevice::WriteOnly));
        library.write(SyntheticLibrary::document({track}));
        library.close();
        defaults.setString(QLatin1String(MusicLibrary::kLibraryPathKey), library.fileName());
        m_library.reload();
    }

    void TearDown() override
    {
        m_controller.reset();
        m_browser.reset();
        m_other.reset();
        ApplicationShell::setApplication(nullptr);
        EventWait::drainPosted();
        RealMpvFixture::TearDown();
    }

    static std::shared_ptr<Track> clickedSong()
    {
        return Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("One"), QStringLiteral("Gold"),
                                  QStringLiteral("Group"), 200, false, 1);
    }

    // A new controller, once it follows `player`, which plays.
    void followPlaying(FakeMprisPlayer &player)
    {
        ASSERT_TRUE(player.setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Video"), QStringLiteral("Video"),
                                                                 QStringLiteral("Channel"), QStringLiteral("Someone"),
                                                                 600'000'000)));
        ASSERT_TRUE(player.setPlaybackStatus(QStringLiteral("Playing")));
        m_controller = std::make_unique<TestPlayerController>();
        ASSERT_TRUE(EventWait::until([&] { return activeProcess() == qint32(player.processId()); }, RealMpv::kPlayTimeoutMs))
            << m_log.join(QLatin1Char(' ')).toStdString();
    }

    // Clicks the song and waits until it was handed over, or could not be. A player that
    // `opener` stands for and that opens nothing has its wait for its report run out once it
    // answered the song it was sent; one that takes the song reports it while the clock moves
    // the looks at it on, never to the end of that wait.
    void click(const FakeMprisPlayer &opener, bool takes)
    {
        m_controller->playiTunesTrack(clickedSong());
        ASSERT_TRUE(awaitLibraryAnswers());
        // The watch on the opener began before it was sent the song; the clock moves only from
        // then, for a loaded machine may take long to try the players before it.
        ASSERT_TRUE(EventWait::until([&] { return !opener.calls(QStringLiteral("Player.OpenUri")).isEmpty(); }));
        const qint64 sent = m_clock.nowMs();
        if (!takes) {
            ASSERT_TRUE(m_clock.runOut(SongHandOver::kReportWaitMs));
        }
        ASSERT_TRUE(EventWait::until([&] {
            if (takes && SongHandOver::isUnderWay()
                && m_clock.nowMs() - sent + FirstSongWatch::kPollMs < SongHandOver::kReportWaitMs) {
                // The look before answered and taken in (a call after it on the same connection
                // is answered after it), then the next one.
                QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(opener.busName(), Mpris::kObjectPath,
                                                                                  QStringLiteral("org.freedesktop.DBus.Peer"),
                                                                                  QStringLiteral("Ping")));
                EventWait::drainPosted();
                m_clock.advance(FirstSongWatch::kPollMs);
            }
            return !SongHandOver::isUnderWay();
        }, 20000));
        EventWait::drainPosted();
    }

    qint32 activeProcess() const
    {
        const std::shared_ptr<MusicPlayer> active = m_controller ? m_controller->activePlayer() : nullptr;
        return active ? active->processID().value_or(0) : 0;
    }

    static qint32 chosenProcess()
    {
        const std::optional<MprisPlayer::Instance> chosen = LocalPlayerChoice::shared().chosen();
        return chosen ? chosen->processID : 0;
    }

    // A browser tab that plays a video, followed, and opens no files, and beside it a player
    // that opens files, stopped, which answers OpenUri as `answer` says; then the song clicked.
    void clickBesideBrowser(Answer answer)
    {
        FakeMprisPlayer::FollowQuirks browserQuirks;
        browserQuirks.opensNoUris = true;
        browserQuirks.offersTrackList = false;
        m_browser = std::make_unique<FakeMprisPlayer>(FakeMprisPlayer::uniqueBusName(QStringLiteral("browser")), browserQuirks);
        ASSERT_TRUE(m_browser->isReady());
        FakeMprisPlayer::FollowQuirks otherQuirks;
        otherQuirks.opensFiles = true;
        otherQuirks.offersTrackList = false;
        m_other = std::make_unique<FakeMprisPlayer>(FakeMprisPlayer::uniqueBusName(QStringLiteral("other")), otherQuirks);
        ASSERT_TRUE(m_other->isReady());
        ASSERT_TRUE(m_other->answerOpenUri(answer));
        ASSERT_NO_FATAL_FAILURE(followPlaying(*m_browser));
        ASSERT_TRUE(EventWait::until([&] {
            const std::optional<MprisPlayer::Instance> opener = LocalPlayerChoice::shared().fileOpener();
            return opener && opener->processID == qint32(m_other->processId());
        }));
        ASSERT_TRUE(m_browser->clearCalls());
        ASSERT_NO_FATAL_FAILURE(click(*m_other, answer != Answer::Ignores));
        EXPECT_EQ(m_other->openedAddresses(), QStringList{m_song});
    }

    // The other player took the song: it is followed, and the tab paused.
    void expectTheOtherFollowed()
    {
        EXPECT_EQ(chosenProcess(), qint32(m_other->processId()));
        ASSERT_TRUE(EventWait::until([&] { return browserStatus() == QLatin1String("Paused"); }))
            << m_browser->calls().join(QLatin1Char(' ')).toStdString();
        // The tab's pause, when it came, left the other followed; the controller follows none
        // while it says it does not play, never the tab.
        EXPECT_EQ(chosenProcess(), qint32(m_other->processId()));
        // Once the pause and the new song have reached the controller, each settled.
        EXPECT_TRUE(EventWait::until([&] {
            m_clock.advance(PlayerStateNotifier::kMetadataSettleMs);
            return activeProcess() != qint32(m_browser->processId());
        }));
        EXPECT_EQ(chosenProcess(), qint32(m_other->processId()));
    }

    QString browserStatus() const
    {
        return MprisPlayer(m_browser->busName()).readProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty).toString();
    }

    TestClock m_clock;
    std::unique_ptr<FakeMprisPlayer> m_browser;
    std::unique_ptr<FakeMprisPlayer> m_other;
    QStringList m_log;
    RecordingShell m_shell{m_log};
    InstalledLibrary m_library;
    QString m_song;
    std::unique_ptr<TestPlayerController> m_controller;
};

// Totem 43 and SMPlayer 22.7 name no "file" scheme and open a file sent to OpenUri: the one
// followed is handed the clicked song itself; no other player is started for it, and nothing
// says a player is not running.
TEST_F(LocalSongHandOverTest, TheFollowedPlayerIsHandedTheSongWhateverSchemesItNames)
{
    FakeMprisPlayer::FollowQuirks totemQuirks;
    totemQuirks.offersTrackList = false;
    FakeMprisPlayer totem(FakeMprisPlayer::uniqueBusName(QStringLiteral("totem")), totemQuirks);
    ASSERT_TRUE(totem.isReady());
    ASSERT_NO_FATAL_FAILURE(followPlaying(totem));
    RecordingAlertPresenter alerts;
    ASSERT_TRUE(totem.clearCalls());

    ASSERT_NO_FATAL_FAILURE(click(totem, true));

    EXPECT_EQ(alerts.count(), 0) << (alerts.count() ? alerts.last().title.toStdString() : std::string());
    EXPECT_EQ(totem.openedAddresses(), QStringList{m_song});
    EXPECT_EQ(totem.calls(QStringLiteral("Properties.Set")),
              QStringList{QStringLiteral("Properties.Set(Player, LoopStatus, None)")});
    EXPECT_EQ(activeProcess(), qint32(totem.processId()));
}

// A browser tab plays a video, followed; it opens no files, so a clicked library song goes
// to another player, which becomes the one followed, and the tab is paused then: Trovine's
// play button no longer starts the tab again. Taking the song, mpv-mpris 0.7 may go on saying
// "Stopped": it is followed all the same, and the tab's pause leaves it so.
TEST_F(LocalSongHandOverTest, ThePlayerASongWentToIsFollowedThoughItSaysStopped)
{
    RecordingAlertPresenter alerts;
    ASSERT_NO_FATAL_FAILURE(clickBesideBrowser(Answer::OpensSayingStopped));
    EXPECT_EQ(alerts.count(), 0);
    expectTheOtherFollowed();
}

// The other player opens nothing: the tab is never paused and stays followed, and the user is
// told the song could not be played.
TEST_F(LocalSongHandOverTest, TheTabIsPausedOnlyOnceAnotherPlayerTookTheSong)
{
    RecordingAlertPresenter alerts;
    ASSERT_NO_FATAL_FAILURE(clickBesideBrowser(Answer::Ignores));

    EXPECT_EQ(alerts.count(), 1);
    EXPECT_FALSE(m_browser->calls(QStringLiteral("Player.")).contains(QStringLiteral("Player.Pause()")));
    EXPECT_EQ(browserStatus(), QStringLiteral("Playing"));
    EXPECT_EQ(chosenProcess(), qint32(m_browser->processId()));
    EXPECT_EQ(activeProcess(), qint32(m_browser->processId()));
}

} // namespace
