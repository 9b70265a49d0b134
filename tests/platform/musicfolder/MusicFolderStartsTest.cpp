#include "MusicFolderFiles.h"

#include "model/Track.h"
#include "platform/MusicLibrary.h"
#include "platform/UserDefaults.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"
#include "support/LogRecorder.h"
#include "support/TemporaryXdgFolders.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <iostream>
#include <optional>
#include <sys/stat.h>

namespace {

using Tags = SyntheticAudioFiles::Tags;

// Each start of the program, as the search controller makes its one load of the run: the
// library the user defaults and the desktop name, read, filtered and indexed, with the
// cache in the XDG cache folder.
class MusicFolderStartsTest : public MusicFolderFiles
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_xdg.isValid());
        UserDefaults::setStandard(new UserDefaults(m_dir.filePath(QStringLiteral("defaults.plist"))));
    }
    // The defaults are saved now, while their folder is still there.
    void TearDown() override { UserDefaults::setStandard(nullptr); }

    static QStringList titles(const LibrarySongList &list)
    {
        QStringList titles;
        for (qsizetype i = 0; i < list.size(); ++i)
            titles << list.title(i);
        return titles;
    }

    static QStringList searchTitles(const LibrarySongList &list, const QString &term)
    {
        QList<TrackPtr> tracks;
        QList<AlbumPtr> albums;
        EXPECT_TRUE(LibrarySearchStage::search(list, term, LibrarySearchOptions(), tracks, albums));
        QStringList titles;
        for (const TrackPtr &track : tracks)
            titles << track->name() + QLatin1Char(' ') + track->iTunesPlayKey().value_or(QString());
        return titles;
    }

    static QString key(const LibrarySongList &list, const QString &title)
    {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.title(i) == title)
                return MusicLibraryItem::formatPersistentID(list.persistentID(i));
        }
        return QString();
    }

    // Names `folder` as the desktop's music folder (XDG_MUSIC_DIR), as xdg-user-dirs does.
    void nameXdgMusicFolder(const QString &folder)
    {
        QFile dirs(m_xdg.configHome() + QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(QDir().mkpath(m_xdg.configHome()));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_MUSIC_DIR=\"" + QFile::encodeName(folder) + "\"\n");
    }

    // Where the library file of the music folder is kept, and where earlier builds kept it.
    QString libraryFile() const { return m_xdg.dataHome() + QStringLiteral("/co.ferrow.Trovine/music-folder.library"); }
    QString formerLibraryFile() const { return m_xdg.cacheHome() + QStringLiteral("/co.ferrow.Trovine/music-library.cache"); }

    // Two songs of one album, the music folder named in the user defaults.
    void writeAlbum()
    {
        writeMp3(QStringLiteral("Group/Gold/01.mp3"), 20, {QStringLiteral("Morning"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false});
        writeMp3(QStringLiteral("Group/Gold/02.mp3"), 20, {QStringLiteral("Noon"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 2, 0, false});
        UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), music());
    }
    // Moves Noon to another folder: from then on only the library file knows its id.
    void moveNoon()
    {
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Group/Moved"))));
        ASSERT_TRUE(QFile::rename(path(QStringLiteral("Group/Gold/02.mp3")), path(QStringLiteral("Group/Moved/noon.mp3"))));
    }

    TemporaryXdgFolders m_xdg;
};

TEST_F(MusicFolderStartsTest, TheLibraryFileComesFirstThenTheMusicFolder)
{
    const QString xdgMusic = m_dir.filePath(QStringLiteral("XdgMusic"));
    ASSERT_TRUE(QDir().mkpath(xdgMusic));
    ASSERT_NO_FATAL_FAILURE(nameXdgMusicFolder(xdgMusic));
    UserDefaults &defaults = UserDefaults::standard();

    // Nothing set, no library file: the desktop's music folder.
    EXPECT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);
    EXPECT_EQ(MusicLibrary::musicFolderPath(), xdgMusic);
    // The user's own folder wins over the desktop's.
    defaults.setString(QLatin1String(MusicLibrary::kMusicFolderKey), music());
    EXPECT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);
    EXPECT_EQ(MusicLibrary::musicFolderPath(), music());
    // A library file at its default place, under the desktop's music folder, comes first.
    QFile library(xdgMusic + QStringLiteral("/iTunes/iTunes Library.xml"));
    ASSERT_TRUE(QDir().mkpath(xdgMusic + QStringLiteral("/iTunes")));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    library.close();
    EXPECT_EQ(MusicLibrary::source(), MusicLibrary::Source::LibraryFile);
    EXPECT_EQ(MusicLibrary::libraryPath(), library.fileName());
    ASSERT_TRUE(library.remove());
    EXPECT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);
    // A library file named in the defaults comes before everything, even when it is missing
    // (the reader then says so), as it always has.
    defaults.setString(QLatin1String(MusicLibrary::kLibraryPathKey), m_dir.filePath(QStringLiteral("missing.xml")));
    EXPECT_EQ(MusicLibrary::source(), MusicLibrary::Source::LibraryFile);
    QString error;
    EXPECT_FALSE(MusicLibrary::readMediaItems(QLatin1String(MusicLibrary::kAPIVersion), [](MusicLibraryItem &&) {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(MusicFolderStartsTest, TheNextStartSeesSongsAddedRemovedAndRenamed)
{
    writeMp3(QStringLiteral("Group/Gold/01.mp3"), 20, {QStringLiteral("Morning"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false});
    writeMp3(QStringLiteral("Group/Gold/02.mp3"), 20, {QStringLiteral("Noon"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 2, 0, false});
    writeWav(QStringLiteral("Group/Gold/03.wav"), 900, {QStringLiteral("Evening"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 3, 0, false});
    // Without tags a song is listed under its file name, as desktop players list it.
    writeWav(QStringLiteral("untagged.wav"), 100);
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), music());
    ASSERT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);

    const std::shared_ptr<const LibrarySongList> first = LibrarySongList::loadFromLibrary();
    EXPECT_EQ(titles(*first), (QStringList{QStringLiteral("Morning"), QStringLiteral("Noon"), QStringLiteral("Evening"),
                                           QStringLiteral("untagged")}));
    const QString morning = key(*first, QStringLiteral("Morning"));
    const QString noon = key(*first, QStringLiteral("Noon"));
    EXPECT_EQ(searchTitles(*first, QStringLiteral("noo")), QStringList{QStringLiteral("Noon ") + noon});
    EXPECT_EQ(searchTitles(*first, QStringLiteral("group")).size(), 3);
    // The library file sits in the XDG data folder.
    EXPECT_EQ(MusicFolderLibrary::defaultLibraryFilePath(), libraryFile());
    EXPECT_TRUE(QFileInfo::exists(libraryFile()));

    // Between the two starts: one song added, one removed, one renamed.
    writeMp3(QStringLiteral("Group/Silver/01.mp3"), 20, {QStringLiteral("Midnight"), QStringLiteral("Group"), QStringLiteral("Silver"), {}, 1, 0, false});
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Group/Gold/03.wav"))));
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("Group/Gold/02.mp3")), path(QStringLiteral("Group/Gold/02 Noon.mp3"))));

    const std::shared_ptr<const LibrarySongList> second = LibrarySongList::loadFromLibrary();
    EXPECT_EQ(titles(*second), (QStringList{QStringLiteral("Morning"), QStringLiteral("Noon"), QStringLiteral("Midnight"),
                                            QStringLiteral("untagged")}));
    EXPECT_EQ(key(*second, QStringLiteral("Morning")), morning);
    EXPECT_EQ(key(*second, QStringLiteral("Noon")), noon); // renamed, same id
    EXPECT_EQ(searchTitles(*second, QStringLiteral("midn")),
              QStringList{QStringLiteral("Midnight ") + key(*second, QStringLiteral("Midnight"))});
    EXPECT_TRUE(searchTitles(*second, QStringLiteral("evening")).isEmpty());
    // The player's address of the renamed file finds the song.
    const std::optional<qsizetype> renamed =
        second->songOfFile(QUrl::fromLocalFile(QFileInfo(path(QStringLiteral("Group/Gold/02 Noon.mp3"))).canonicalFilePath()).toString());
    ASSERT_TRUE(renamed);
    EXPECT_EQ(second->title(*renamed), QStringLiteral("Noon"));
}

} // namespace

namespace {

TEST_F(MusicFolderStartsTest, TheLibraryFileOutlivesAClearedCacheFolder)
{
    writeAlbum();
    const std::shared_ptr<const LibrarySongList> first = LibrarySongList::loadFromLibrary();
    ASSERT_EQ(first->size(), 2);
    const QString noon = key(*first, QStringLiteral("Noon"));
    EXPECT_TRUE(QFileInfo::exists(libraryFile()));
    EXPECT_FALSE(QFileInfo::exists(formerLibraryFile()));

    // The song moves, and the desktop clears the cache folder.
    ASSERT_NO_FATAL_FAILURE(moveNoon());
    ASSERT_TRUE(QDir(m_xdg.cacheHome()).removeRecursively());
    const std::shared_ptr<const LibrarySongList> second = LibrarySongList::loadFromLibrary();
    ASSERT_EQ(second->size(), 2);
    EXPECT_EQ(key(*second, QStringLiteral("Noon")), noon);
}

TEST_F(MusicFolderStartsTest, TheLibraryFileAnEarlierBuildLeftIsTakenOver)
{
    writeAlbum();
    // An earlier build's pass, its file in the cache folder.
    QList<MusicLibraryItem> songs;
    ASSERT_TRUE(MusicFolderLibrary::readItems(music(), formerLibraryFile(),
                                              [&songs](MusicLibraryItem &&item) { songs.append(std::move(item)); }));
    const quint64 noon = song(songs, QStringLiteral("Noon")).persistentID;
    const QByteArray former = contents(formerLibraryFile());
    ASSERT_FALSE(former.isEmpty());

    ASSERT_NO_FATAL_FAILURE(moveNoon());
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        const std::shared_ptr<const LibrarySongList> list = LibrarySongList::loadFromLibrary();
        ASSERT_EQ(list->size(), 2);
        EXPECT_EQ(key(*list, QStringLiteral("Noon")), MusicLibraryItem::formatPersistentID(noon));
        EXPECT_FALSE(QFileInfo::exists(formerLibraryFile()));
        EXPECT_TRUE(QFileInfo::exists(libraryFile()));
    }
}

TEST_F(MusicFolderStartsTest, ATakeOverNeverReplacesANewerFile)
{
    // Another file system, where the machine has one at hand: the file is copied there.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/trovine-XXXXXX"));
    struct stat here {}, there {};
    const bool otherFileSystem = elsewhere.isValid() && ::stat(QFile::encodeName(m_dir.path()).constData(), &here) == 0
        && ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) == 0 && here.st_dev != there.st_dev;
    if (!otherFileSystem)
        std::cout << "[   NOTE   ] /dev/shm is no other file system here: the copy across file systems is not tried\n";

    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char *name;
        bool otherFileSystem;
        std::optional<qint64> newAge; // seconds before the former file, when there is a file at the new place
        bool takenOver;
    } cases[] = {
        {"nothing at the new place", false, std::nullopt, true},
        {"nothing at the new place, the former on another file system", true, std::nullopt, true},
        {"an older file at the new place", false, 60, true},
        {"a newer file at the new place", false, -60, false},
        {"a file of the same time at the new place", false, 0, false},
    };
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherFileSystem && !otherFileSystem)
            continue;
        const int index = run++;
        const QString former = (c.otherFileSystem ? elsewhere.path() : m_dir.path())
            + QStringLiteral("/cache%1/music-library.cache").arg(index);
        const QString target = m_dir.filePath(QStringLiteral("data%1/music-folder.library").arg(index));
        const auto put = [](const QString &file, const QByteArray &bytes, const QDateTime &time) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            ASSERT_TRUE(out.flush()); // before the time is set: a later write would move it
            ASSERT_TRUE(out.setFileTime(time, QFileDevice::FileModificationTime));
        };
        ASSERT_NO_FATAL_FAILURE(put(former, "former", now));
        if (c.newAge) {
            ASSERT_NO_FATAL_FAILURE(put(target, "new", now.addSecs(-*c.newAge)));
        }
        QStringList lines;
        {
            LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);
            MusicFolderLibrary::takeOverFormerLibraryFile(former, target);
            lines = log.lines();
        }
        EXPECT_EQ(contents(target), c.takenOver ? QByteArray("former") : QByteArray("new"));
        EXPECT_EQ(QFileInfo::exists(former), !c.takenOver);
        EXPECT_EQ(lines, c.takenOver ? QStringList{QStringLiteral("Music folder: the library file %1 is taken over as %2").arg(former, target)}
                                     : QStringList());
    }
}

} // namespace
