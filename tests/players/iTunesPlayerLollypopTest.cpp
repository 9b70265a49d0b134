// A clicked album handed over to Lollypop, as the program hands it: from the library's album,
// through the hand-over, to Lollypop's own album.

#include "LibraryPlayerFixture.h"

#include "players/SongHandOver.h"
#include "players/iTunesPlayer.h"
#include "support/EventWait.h"
#include "support/FakeCommandLine.h"
#include "support/FakeLollypop.h"
#include "support/LibraryAnswers.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryXdgFolders.h"

#include <QUrl>

namespace {

inline QString fileAt(const char *file)
{
    return QUrl(location(file)).toLocalFile();
}

// Lollypop as the desktop's music player, its D-Bus services served here (its MPRIS player on
// the bus as a Lollypop started for the songs would be), its command line first on PATH and its
// desktop entry running it; the player followed opens nothing it is sent, so the songs go on
// to the music player.
class ITunesPlayerLollypopTest : public ITunesPlayerTest
{
protected:
    void SetUp() override
    {
        ITunesPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_xdg.isValid());
        ASSERT_TRUE(m_command.isValid());
        m_environment.set("PATH", m_command.folder().toUtf8() + ':' + qgetenv("PATH"));
        ASSERT_FALSE(m_xdg.writeDesktopEntry(QStringLiteral("org.gnome.Lollypop"), QStringLiteral("Lollypop"),
                                             m_command.folder() + QStringLiteral("/lollypop %U"), {QStringLiteral("audio/flac")})
                         .isEmpty());
        ASSERT_TRUE(m_xdg.setDefaultMusicPlayer(QStringLiteral("org.gnome.Lollypop")));
        ASSERT_TRUE(m_fake->setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), false));
        ASSERT_TRUE(m_fake->answerOpenUri(FakeMprisPlayer::OpenUriAnswer::Refuses));
    }

    TemporaryXdgFolders m_xdg;
    FakeCommandLine m_command{QStringLiteral("lollypop")};
    ScopedEnvironment m_environment;
};

// Lollypop is asked for the album the user clicked as the library names it: by its album
// artist, not its first song's guest; a compilation by Lollypop's compilation, not by the
// first song's artist, whose own album of that title it holds too.
TEST_F(ITunesPlayerLollypopTest, TheAlbumIsLollypopsAlbumOfTheLibrarysAlbumArtist)
{
    QList<SyntheticLibrary::Track> songs{
        song(1, 0x11, "Opening", "Record", "Field Band feat. Guest", "record-1.flac"),
        song(2, 0x12, "Middle", "Record", "Field Band", "record-2.flac"),
        song(3, 0x13, "Closing", "Record", "Field Band", "record-3.flac"),
        song(4, 0x21, "Wave", "Hits", "Tide Singers", "hits-1.flac"),
        song(5, 0x22, "Field Song", "Hits", "Field Band", "hits-2.flac"),
        song(6, 0x23, "Shore", "Hits", "Sea Choir", "hits-3.flac"),
    };
    for (qsizetype i = 0; i < songs.size(); ++i) {
        songs[i].trackNumber = int(i % 3) + 1;
        if (i < 3)
            songs[i].albumArtist = QStringLiteral("Field Band");
        else
            songs[i].compilation = true;
    }
    writeLibrary(songs);
    const QStringList record{fileAt("record-1.flac"), fileAt("record-2.flac"), fileAt("record-3.flac")};
    const QStringList hits{fileAt("hits-1.flac"), fileAt("hits-2.flac"), fileAt("hits-3.flac")};
    // As Lollypop 1.4.37 took the folder in: the compilation without an artist.
    FakeLollypop lollypop(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                          {{1, QStringLiteral("Record"), {QStringLiteral("Field Band")},
                            {QStringLiteral("Opening"), QStringLiteral("Middle"), QStringLiteral("Closing")}, record},
                           {2, QStringLiteral("Hits"), {}, {QStringLiteral("Wave"), QStringLiteral("Field Song"), QStringLiteral("Shore")}, hits},
                           {3, QStringLiteral("Hits"), {QStringLiteral("Tide Singers")}, {QStringLiteral("Wave (Single)")},
                            {fileAt("single.flac")}}});
    ASSERT_TRUE(lollypop.isReady());
    ASSERT_TRUE(lollypop.followCommandLine(m_command));
    ASSERT_TRUE(lollypop.run());

    const struct {
        const char *album;
        const char *artist; // as the library search names the album
        QString played;
        QStringList files;
    } cases[] = {
        {"Record", "Field Band", QStringLiteral("a:1"), record},
        {"Hits", "Various Artists", QStringLiteral("a:2"), hits},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.album);
        const qsizetype runsBefore = m_command.runs().size();
        iTunesPlayer player;
        player.playAlbum(localAlbum(c.album, c.artist));
        ASSERT_TRUE(awaitLibraryAnswers());
        ASSERT_TRUE(EventWait::until([&] { return !SongHandOver::isUnderWay(); }, 20000));
        // Started through its entry (it runs already), then handed the first song and the album.
        ASSERT_TRUE(m_command.waitForRuns(int(runsBefore) + 3)) << lollypop.calls().join(QLatin1Char('\n')).toStdString();
        // Each run is a process of its own: the start's (no arguments) may be recorded after the
        // first song's, which does not wait for it here (Lollypop runs already).
        QList<QStringList> runs = m_command.runs().mid(runsBefore);
        EXPECT_EQ(runs.removeAll(QStringList{}), 1) << "started once";
        EXPECT_EQ(runs, (QList<QStringList>{{c.files.first()}, {QStringLiteral("--play-ids"), c.played}}));
        EXPECT_TRUE(lollypop.calls().contains(QStringLiteral("GetInitialResultSet([%1])").arg(QLatin1String(c.album))));
        ASSERT_TRUE(EventWait::until([&] { return lollypop.listedFiles() == c.files; }))
            << lollypop.listedFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(lollypop.playingFile(), c.files.first());
    }
}

} // namespace
