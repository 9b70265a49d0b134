#include "HandOverFixture.h"

#include "players/SongHandOver.h"
#include "players/iTunesPlayer.h"
#include "support/EventWait.h"
#include "support/LibraryAnswers.h"
#include "support/MarkerProgram.h"
#include "support/RecordingAlertPresenter.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <QCoreApplication>
#include <QUrl>
#include <memory>

// Celluloid 0.20 started cold for a clicked song: it owns its MPRIS name a moment before it
// serves its object, starts by itself what it opens, says "Paused" for a moment after, and its
// Play toggles. It ends up playing the song whichever way the song went to it, and is never
// asked to play: a Play would pause the song it has just started.
namespace {

using Answer = FakeMprisPlayer::OpenUriAnswer;

// Named as Celluloid 0.20 names its instances ("...Celluloid.instance-1"), one name a case.
QString celluloidName(int instance)
{
    return QStringLiteral("org.mpris.MediaPlayer2.io.github.celluloid_player.Celluloid.instance-%1%2")
        .arg(QCoreApplication::applicationPid())
        .arg(instance);
}

using ITunesPlayerCelluloidTest = HandOverFixture;

// A player that refused OpenUri, and a read sent just before it, served no object when OpenUri
// came: it is sent OpenUri again, though it serves its object by the time of the refusal
// (Celluloid 0.20 started through its entry). One that answered that read lacks OpenUri
// (Audacious 4.2 names "file" among its schemes all the same), and gets the song through its
// desktop entry, sent OpenUri only once.
TEST_F(ITunesPlayerCelluloidTest, APlayerThatRefusedOpenUriBeforeItServedItsObjectIsSentItAgain)
{
    FakeMprisPlayer celluloid(celluloidName(1));
    ASSERT_TRUE(celluloid.isReady());
    ASSERT_TRUE(celluloid.setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), false));
    const QString entry = installEntry(m_xdg, "player", m_program, kAudioTypes);
    const QString openUri = QStringLiteral("Player.OpenUri(%1)").arg(location("gold-1.mp3"));
    const struct {
        const char *name;
        bool celluloid; // else the fixture's player
        Answer answer;
        bool servesAfterRefusing; // serves no object until it refused OpenUri once
        QStringList calls;        // to its Player interface
        bool throughEntry;
    } cases[] = {
        {"Celluloid 0.20 started cold", true, Answer::OpensSayingPaused, true, {openUri, openUri}, false},
        {"a player without OpenUri (Audacious 4.2)", false, Answer::Refuses, false, {openUri}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMprisPlayer &fake = c.celluloid ? celluloid : *m_fake;
        UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, fake.busName());
        ASSERT_TRUE(fake.setProperty(Mpris::kRootInterface, QStringLiteral("DesktopEntry"), entry));
        ASSERT_TRUE(fake.answerOpenUri(c.answer));
        ASSERT_TRUE(fake.setMetadata({}));
        ASSERT_TRUE(fake.setPlaybackStatus(QStringLiteral("Stopped")));
        if (c.servesAfterRefusing) {
            ASSERT_TRUE(fake.setServing(false));
            ASSERT_TRUE(fake.serveAfterRefusingOpenUri());
        }
        ASSERT_TRUE(fake.clearCalls());
        RecordingAlertPresenter alerts;
        iTunesPlayer player;

        player.playTrack(localTrack("One"));
        ASSERT_TRUE(awaitLibraryAnswers());
        if (c.throughEntry) {
            ASSERT_TRUE(m_program.waitForRun());
            ASSERT_TRUE(m_clock.runOut(SongHandOver::kEntryWaitMs));
        } else {
            ASSERT_TRUE(m_clock.runOut(SongHandOver::kNotServingRetryMs, [] { return !SongHandOver::isUnderWay(); }));
            ASSERT_TRUE(m_clock.runOut(SongHandOver::kReportWaitMs, [] { return !SongHandOver::isUnderWay(); }));
        }
        ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
        EventWait::drainPosted();

        EXPECT_EQ(fake.calls(QStringLiteral("Player.")), c.calls);
        EXPECT_EQ(m_program.hasRun(), c.throughEntry);
        if (c.throughEntry) {
            EXPECT_EQ(m_program.arguments(), QStringList{QUrl(location("gold-1.mp3")).toLocalFile()});
            // Its program here plays nothing.
            EXPECT_EQ(alerts.count(), 1);
            continue;
        }
        EXPECT_EQ(playbackStatus(fake), Mpris::kPlaybackStatusPlaying);
        EXPECT_EQ(alerts.count(), 0);
    }
}

// Whichever way the song goes to Celluloid (its desktop entry, or its entry as the desktop's
// music player), it plays it by itself, saying "Paused" for a moment; it is never asked to play,
// and the hand-over ends with the song playing.
TEST_F(ITunesPlayerCelluloidTest, CelluloidIsAskedToPlayOnNoPath)
{
    const QString song = location("gold-1.mp3");
    const QString openUri = QStringLiteral("Player.OpenUri(%1)").arg(song);
    const QString playerEntry = installEntry(m_xdg, "player", m_program, kAudioTypes);
    ASSERT_TRUE(m_xdg.setDefaultMusicPlayer(installEntry(m_xdg, "music", m_musicPlayer, kAudioTypes)));
    enum class Path { ItsEntry, MusicPlayer };
    const struct {
        const char *name;
        Path path;
    } cases[] = {
        {"its desktop entry, once it opened nothing it was sent", Path::ItsEntry},
        {"the desktop's music player, started for the song", Path::MusicPlayer},
    };
    int instance = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakeMprisPlayer> celluloid;
        if (c.path == Path::ItsEntry) {
            celluloid = std::make_unique<FakeMprisPlayer>(celluloidName(++instance));
            ASSERT_TRUE(celluloid->isReady());
            ASSERT_TRUE(celluloid->setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), false));
            ASSERT_TRUE(celluloid->setProperty(Mpris::kRootInterface, QStringLiteral("DesktopEntry"), playerEntry));
            ASSERT_TRUE(celluloid->answerOpenUri(Answer::Ignores));
            UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, celluloid->busName());
        } else {
            // The player followed opens nothing and names no entry.
            ASSERT_TRUE(m_fake->answerOpenUri(Answer::Ignores));
            ASSERT_TRUE(m_fake->setProperty(Mpris::kRootInterface, QStringLiteral("DesktopEntry"), QString()));
            UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, m_fake->busName());
        }
        const MarkerProgram &program = c.path == Path::ItsEntry ? m_program : m_musicPlayer;
        QFile::remove(program.path() + QStringLiteral(".ran"));
        RecordingAlertPresenter alerts;
        iTunesPlayer player;

        player.playTrack(localTrack("One"));
        ASSERT_TRUE(awaitLibraryAnswers());
        ASSERT_TRUE(m_clock.runOut(SongHandOver::kReportWaitMs, [&] { return program.hasRun(); }));
        ASSERT_TRUE(program.waitForRun());
        if (c.path == Path::MusicPlayer) {
            // The desktop's music player comes onto the bus.
            celluloid = std::make_unique<FakeMprisPlayer>(celluloidName(++instance));
            ASSERT_TRUE(celluloid->isReady());
        }
        ASSERT_TRUE(celluloid->clearCalls());
        // What Celluloid does with the file its entry hands it.
        ASSERT_TRUE(celluloid->answerOpenUri(Answer::OpensSayingPaused));
        ASSERT_TRUE(celluloid->openFromItsProgram(song));
        ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
        EventWait::drainPosted();

        EXPECT_EQ(celluloid->calls(QStringLiteral("Player.")), QStringList());
        EXPECT_EQ(playbackStatus(*celluloid), Mpris::kPlaybackStatusPlaying);
        EXPECT_EQ(alerts.count(), 0);
    }
}

} // namespace
