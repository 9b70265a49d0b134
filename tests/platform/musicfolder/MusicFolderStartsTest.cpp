#include "MusicFolderFiles.h"

#include "model/Track.h"
#include "platform/MusicLibrary.h"
#include "platform/UserDefaults.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"
#include "support/TemporaryXdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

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
    EXPECT_FALSE(MusicLibrary::open(QLatin1String(MusicLibrary::kAPIVersion), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(MusicFolderStartsTest, TheNextStartSeesSongsAddedRemovedAndRenamed)
{
    writeMp3(QStringLiteral("Group/Gold/01.mp3"), 20, {QStringLiteral("Morning"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false});
    writeMp3(QStringLiteral("Group/Gold/02.mp3"), 20, {QStringLiteral("Noon"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 2, 0, false});
    writeWav(QStringLiteral("Group/Gold/03.wav"), 900, {QStringLiteral("Evening"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 3, 0, false});
    // Without artist or album a song is kept out of the list, as with a library file.
    writeWav(QStringLiteral("untagged.wav"), 100);
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), music());
    ASSERT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);

    const std::shared_ptr<const LibrarySongList> first = LibrarySongList::loadFromLibrary();
    EXPECT_EQ(titles(*first), (QStringList{QStringLiteral("Morning"), QStringLiteral("Noon"), QStringLiteral("Evening")}));
    const QString morning = key(*first, QStringLiteral("Morning"));
    const QString noon = key(*first, QStringLiteral("Noon"));
    EXPECT_EQ(searchTitles(*first, QStringLiteral("noo")), QStringList{QStringLiteral("Noon ") + noon});
    EXPECT_EQ(searchTitles(*first, QStringLiteral("group")).size(), 3);
    // The cache sits in the XDG cache folder.
    EXPECT_TRUE(MusicFolderLibrary::defaultCachePath().startsWith(m_xdg.cacheHome()));
    EXPECT_TRUE(QFileInfo::exists(MusicFolderLibrary::defaultCachePath()));

    // Between the two starts: one song added, one removed, one renamed.
    writeMp3(QStringLiteral("Group/Silver/01.mp3"), 20, {QStringLiteral("Midnight"), QStringLiteral("Group"), QStringLiteral("Silver"), {}, 1, 0, false});
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Group/Gold/03.wav"))));
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("Group/Gold/02.mp3")), path(QStringLiteral("Group/Gold/02 Noon.mp3"))));

    const std::shared_ptr<const LibrarySongList> second = LibrarySongList::loadFromLibrary();
    EXPECT_EQ(titles(*second), (QStringList{QStringLiteral("Morning"), QStringLiteral("Noon"), QStringLiteral("Midnight")}));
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
