// Elisa's way, against a stand-in Elisa that owns its name on the session bus of the run and
// is opened through a D-Bus-activatable desktop entry, as Elisa's own is.

#include "players/ElisaPlaylistEntry.h"

#include "platform/DesktopApplications.h"
#include "platform/MusicLibraryItem.h"
#include "support/EventWait.h"
#include "support/FakeDesktopApplication.h"
#include "support/FakeMprisPlayer.h"
#include "support/MarkerProgram.h"
#include "support/PinnedDesktopFolders.h"
#include "support/TemporaryXdgFolders.h"

#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

AlbumPlaylistFile::Song song(const QByteArray &path, const QString &title)
{
    return {MusicLibraryItem::fileAddress(path), title, QStringLiteral("Field Band"), 180, QStringLiteral("Record")};
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// The file Elisa takes: exactly the songs, their addresses one a line, with no header and no
// line break after the last (Elisa would take either for a song it cannot play).
QByteArray songsOnly(const QList<AlbumPlaylistFile::Song> &songs)
{
    QByteArrayList lines;
    for (const AlbumPlaylistFile::Song &each : songs)
        lines.append(each.address.toLatin1());
    return lines.join('\n');
}

QString playlistAddress()
{
    return MusicLibraryItem::fileAddress(QFile::encodeName(AlbumPlaylistFile::path()));
}

class ElisaPlaylistEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus; run the tests under dbus-run-session";
        ASSERT_TRUE(m_folders.isValid() && m_elisa.isReady());
        m_entry = m_elisa.busName() + QStringLiteral(".desktop");
        ASSERT_TRUE(m_program.isValid());
        ASSERT_TRUE(m_folders.writeDesktopFile(
            PinnedDesktopFolders::userApplications() + QLatin1Char('/') + m_entry,
            "[Desktop Entry]\nType=Application\nName=Elisa\nDBusActivatable=true\nMimeType=audio/mpeg;\nExec="
                + m_program.path().toUtf8() + " %U\n"));
        ASSERT_TRUE(EventWait::until([&] { return DesktopApplications::standard().application(m_entry).has_value(); }));
    }

    PlayerOwnWay::Request request(const QList<AlbumPlaylistFile::Song> &songs) const
    {
        PlayerOwnWay::Request request;
        request.songs = songs;
        request.isAlbum = songs.size() > 1;
        request.player.busName = QStringLiteral("org.mpris.MediaPlayer2.elisa");
        request.player.owner = QStringLiteral(":1.4242"); // running
        request.desktopEntry = m_entry;
        return request;
    }

    TemporaryXdgFolders m_folders{TemporaryXdgFolders::RuntimeDir::Redirect};
    FakeDesktopApplication m_elisa;
    MarkerProgram m_program;
    QString m_entry;
};

// One file, the playlist, is opened through the entry, whatever the songs: Elisa appends songs
// it is opened with, and replaces its list with a playlist's.
TEST_F(ElisaPlaylistEntryTest, TheSongsGoAsOnePlaylistFileOpenedThroughTheEntry)
{
    const struct {
        const char *name;
        QList<AlbumPlaylistFile::Song> songs;
    } rows[] = {
        {"an album whose names sort apart from its order",
         {song("/music/Field Band/Record [Live]/c One.flac", QStringLiteral("One")),
          song("/music/Field Band/Record [Live]/a \"Two\" \\ back.flac", QStringLiteral("Two")),
          song("/music/Field Band/Record [Live]/b Caf\xe9 Three.flac", QStringLiteral("Three"))}},
        {"one song", {song("/music/Field Band/Single Caf\xc3\xa9.flac", QStringLiteral("Single"))}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const int before = int(m_elisa.openedAddresses().size());
        ElisaPlaylistEntry way(request(row.songs));
        QStringList failed;
        QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failed.append(why); });
        way.start();

        ASSERT_TRUE(EventWait::until([&] { return m_elisa.openedAddresses().size() > before; }));
        EXPECT_EQ(m_elisa.openedAddresses().mid(before), QStringList{playlistAddress()});
        EXPECT_EQ(contentsOf(AlbumPlaylistFile::path()), songsOnly(row.songs));
        EXPECT_TRUE(failed.isEmpty());
        EXPECT_TRUE(way.asksForPlay());
        EXPECT_GT(way.reportWaitMs(), PlayerOwnWay::kDefaultReportWaitMs);
    }
    EXPECT_FALSE(m_program.hasRun());
    AlbumPlaylistFile::remove();
}

// A request that names no entry goes through Elisa's own, which lies here as a plain program.
TEST_F(ElisaPlaylistEntryTest, WithoutAnEntryElisasOwnOpensThePlaylist)
{
    MarkerProgram elisa(QStringLiteral("elisa"));
    ASSERT_TRUE(elisa.isValid());
    ASSERT_TRUE(m_folders.writeDesktopFile(
        PinnedDesktopFolders::userApplications() + QLatin1Char('/') + ElisaPlaylistEntry::kDesktopEntry,
        "[Desktop Entry]\nType=Application\nName=Elisa\nExec=" + elisa.path().toUtf8() + " %U\n"));
    ASSERT_TRUE(EventWait::until(
        [&] { return DesktopApplications::standard().application(ElisaPlaylistEntry::kDesktopEntry).has_value(); }));

    PlayerOwnWay::Request plain = request({song("/music/One.flac", QStringLiteral("One"))});
    plain.desktopEntry.clear();
    ElisaPlaylistEntry way(plain);
    QStringList failed;
    QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failed.append(why); });
    way.start();

    ASSERT_TRUE(elisa.waitForRun());
    // GLib hands a program whose Exec takes addresses a local file's path.
    EXPECT_EQ(elisa.arguments(), QStringList{AlbumPlaylistFile::path()});
    EXPECT_EQ(contentsOf(AlbumPlaylistFile::path()), QByteArray("file:///music/One.flac"));
    EXPECT_TRUE(failed.isEmpty());
    AlbumPlaylistFile::remove();
}

// An Elisa that is started by being asked to open the file comes up without it: it is started
// first, and asked once it owns its MPRIS name.
TEST_F(ElisaPlaylistEntryTest, AnElisaThatDoesNotRunIsStartedThenAskedOnceItsPlayerIsOnTheBus)
{
    const QList<AlbumPlaylistFile::Song> songs{song("/music/c One.flac", QStringLiteral("One")),
                                               song("/music/a Two.flac", QStringLiteral("Two"))};
    PlayerOwnWay::Request starting = request(songs);
    starting.player.busName = FakeMprisPlayer::uniqueBusName(QStringLiteral("elisa"));
    starting.player.owner.clear();
    ElisaPlaylistEntry way(starting);
    QStringList failed;
    QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failed.append(why); });
    way.start();

    ASSERT_TRUE(EventWait::until([&] { return !m_elisa.calls().isEmpty(); }));
    EXPECT_EQ(m_elisa.calls(), QStringList{QStringLiteral("Activate")});
    FakeMprisPlayer player(starting.player.busName);
    ASSERT_TRUE(player.isReady());
    ASSERT_TRUE(EventWait::until([&] { return m_elisa.calls().size() > 1; }));
    EXPECT_EQ(m_elisa.calls(), (QStringList{QStringLiteral("Activate"), QStringLiteral("Open")}));
    EXPECT_EQ(m_elisa.openedAddresses(), QStringList{playlistAddress()});
    EXPECT_EQ(contentsOf(AlbumPlaylistFile::path()), songsOnly(songs));
    EXPECT_TRUE(failed.isEmpty());
    AlbumPlaylistFile::remove();
}

// Started while its player is on the bus already (it came up since the request was made), it
// is asked at once.
TEST_F(ElisaPlaylistEntryTest, AnElisaThatCameUpMeanwhileIsAskedAtOnce)
{
    FakeMprisPlayer player(FakeMprisPlayer::uniqueBusName(QStringLiteral("elisa")));
    ASSERT_TRUE(player.isReady());
    PlayerOwnWay::Request starting = request({song("/music/One.flac", QStringLiteral("One"))});
    starting.player.busName = player.busName();
    starting.player.owner.clear();
    ElisaPlaylistEntry way(starting);
    way.start();

    ASSERT_TRUE(EventWait::until([&] { return m_elisa.calls().size() > 1; }));
    EXPECT_EQ(m_elisa.calls(), (QStringList{QStringLiteral("Activate"), QStringLiteral("Open")}));
    EXPECT_EQ(m_elisa.openedAddresses(), QStringList{playlistAddress()});
    AlbumPlaylistFile::remove();
}

TEST_F(ElisaPlaylistEntryTest, WhatCannotBeSentFailsOnceWithTheReasonAndOpensNothing)
{
    const struct {
        const char *name;
        QString entry;
        bool running;
        bool folderTaken; // a file lies where the playlist's folder goes
        QString reasonNames; // a word the reason holds
    } rows[] = {
        {"no such entry, Elisa runs", QStringLiteral("org.example.missing.desktop"), true, false,
         QStringLiteral("org.example.missing.desktop")},
        {"no such entry to start Elisa", QStringLiteral("org.example.missing.desktop"), false, false,
         QStringLiteral("org.example.missing.desktop")},
        {"no folder for the playlist", m_entry, true, true, QStringLiteral("playlist")},
    };
    const QString folder = QFileInfo(AlbumPlaylistFile::path()).path();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        AlbumPlaylistFile::remove();
        QFile taken(folder);
        if (row.folderTaken) {
            ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        }
        PlayerOwnWay::Request failing = request({song("/music/One.flac", QStringLiteral("One"))});
        failing.desktopEntry = row.entry;
        if (!row.running)
            failing.player.owner.clear();
        ElisaPlaylistEntry way(failing);
        QStringList failed;
        QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failed.append(why); });
        way.start();

        ASSERT_EQ(failed.size(), 1);
        EXPECT_TRUE(failed.first().contains(row.reasonNames))
            << failed.first().toStdString();
        if (row.folderTaken) {
            ASSERT_TRUE(taken.remove());
        }
    }
    // A request that goes through after them is the only one the stand-in is asked: the
    // desktop sends its requests in order, so one sent for the failed ones would come first.
    ElisaPlaylistEntry way(request({song("/music/Two.flac", QStringLiteral("Two"))}));
    way.start();
    ASSERT_TRUE(EventWait::until([&] { return !m_elisa.calls().isEmpty(); }));
    EXPECT_EQ(m_elisa.calls(), QStringList{QStringLiteral("Open")});
    EXPECT_EQ(m_elisa.openedAddresses(), QStringList{playlistAddress()});
    EXPECT_FALSE(m_program.hasRun());
    AlbumPlaylistFile::remove();
}

} // namespace
