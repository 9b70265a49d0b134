#include "MusicFolderFiles.h"
#include "MusicLibraryStarts.h"

#include "model/Track.h"
#include "platform/MusicFolderLibraryFile.h"
#include "platform/MusicLibrary.h"
#include "platform/UserDefaults.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"
#include "support/ByteNamedFiles.h"
#include "support/FileOpenWatch.h"
#include "support/LogRecorder.h"
#include "support/PngBytes.h"
#include "support/QtPrinters.h"
#include "support/TemporaryXdgFolders.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <malloc.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(MusicFolderLibraryFile::defaultPath(), libraryFile());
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

TEST_F(MusicFolderStartsTest, AnEarlierBuildRunSinceCostsNoMovedSongItsId)
{
    writeAlbum();
    const std::shared_ptr<const LibrarySongList> first = LibrarySongList::loadFromLibrary();
    ASSERT_EQ(first->size(), 2);
    const QString noon = key(*first, QStringLiteral("Noon"));
    // Noon moves; this build's next start keeps its id.
    ASSERT_NO_FATAL_FAILURE(moveNoon());
    ASSERT_EQ(key(*LibrarySongList::loadFromLibrary(), QStringLiteral("Noon")), noon);

    // A build before this one runs once: it knows only the cache folder, finds nothing there,
    // and gives the moved song the id of its new path. Its file is the newer one.
    QList<MusicLibraryItem> songs;
    ASSERT_TRUE(MusicFolderLibrary::readItems(music(), formerLibraryFile(),
                                              [&songs](MusicLibraryItem &&item) { songs.append(std::move(item)); }));
    ASSERT_NE(MusicLibraryItem::formatPersistentID(song(songs, QStringLiteral("Noon")).persistentID), noon);
    {
        QFile former(formerLibraryFile());
        ASSERT_TRUE(former.open(QIODevice::ReadWrite));
        ASSERT_TRUE(former.setFileTime(QFileInfo(libraryFile()).lastModified().addSecs(60), QFileDevice::FileModificationTime));
    }

    QStringList lines;
    const std::shared_ptr<const LibrarySongList> next = loadLogging(lines);
    ASSERT_EQ(next->size(), 2);
    EXPECT_EQ(key(*next, QStringLiteral("Noon")), noon);
    EXPECT_FALSE(QFileInfo::exists(formerLibraryFile()));
    EXPECT_TRUE(lines.contains(QStringLiteral("Music folder: the library file %1 an earlier build left is removed; %2 is the one kept")
                                   .arg(formerLibraryFile(), libraryFile())))
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MusicFolderStartsTest, ATakeOverKeepsTheFileAtTheNewPlace)
{
    // Another file system, where the machine has one at hand: the file is copied there.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/trovine-XXXXXX"));
    struct stat here {}, there {};
    const bool otherFileSystem = elsewhere.isValid() && ::stat(QFile::encodeName(m_dir.path()).constData(), &here) == 0
        && ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) == 0 && here.st_dev != there.st_dev;
    if (!otherFileSystem)
        std::cout << "[   NOTE   ] /dev/shm is no other file system here: the copy across file systems is not tried\n";

    const QString takenOver = QStringLiteral("Music folder: the library file %1 is taken over as %2");
    const QString removed = QStringLiteral("Music folder: the library file %1 an earlier build left is removed; %2 is the one kept");
    const QString notTakenOver = QStringLiteral("Music folder: the library file %1 could not be taken over as %2: %3");
    const QString notRemoved =
        QStringLiteral("Music folder: the library file %1 an earlier build left could not be removed (%2 is the one kept): %3");
    enum class Block {
        None,
        FileForNewFolder,   // a file where the new place's folder should be
        FormerFolderLocked, // the former file's folder may not be written
    };
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char *name;
        bool otherFileSystem;
        std::optional<qint64> newAge; // seconds before the former file, when there is a file at the new place
        Block block;
        QByteArray kept;      // what is at the new place afterwards
        bool formerLeft;      // the former file is still there
        QString line;         // what is logged, of the former file, the new place and the reason
        int reason;           // the errno whose text ends the line, else 0
    } cases[] = {
        {"nothing at the new place", false, std::nullopt, Block::None, "former", false, takenOver, 0},
        {"nothing at the new place, the former on another file system", true, std::nullopt, Block::None, "former", false,
         takenOver, 0},
        {"an older file at the new place", false, 60, Block::None, "new", false, removed, 0},
        {"a newer file at the new place", false, -60, Block::None, "new", false, removed, 0},
        {"a file of the same time at the new place", false, 0, Block::None, "new", false, removed, 0},
        {"a file where the new place's folder should be", false, std::nullopt, Block::FileForNewFolder, {}, true,
         notTakenOver, ENOTDIR},
        {"nothing at the new place, the former's folder locked", false, std::nullopt, Block::FormerFolderLocked, {}, true,
         notTakenOver, EACCES},
        {"a file at the new place, the former's folder locked", false, 60, Block::FormerFolderLocked, "new", true, notRemoved,
         EACCES},
    };
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherFileSystem && !otherFileSystem)
            continue;
        const int index = run++;
        const QString formerFolder = (c.otherFileSystem ? elsewhere.path() : m_dir.path()) + QStringLiteral("/cache%1").arg(index);
        const QString former = formerFolder + QStringLiteral("/music-library.cache");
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
        if (c.block == Block::FileForNewFolder) {
            QFile inTheWay(QFileInfo(target).absolutePath());
            ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
        }
        const QByteArray formerFolderName = QFile::encodeName(formerFolder);
        const auto unlock = qScopeGuard([&] { ::chmod(formerFolderName.constData(), 0700); });
        if (c.block == Block::FormerFolderLocked) {
            ASSERT_EQ(::chmod(formerFolderName.constData(), 0500), 0);
        }
        QStringList lines;
        {
            LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);
            const auto prepare = [&] { EXPECT_EQ(MusicFolderLibraryFile::prepare(target, former), target); };
            if (c.block == Block::FormerFolderLocked)
                boundByRights(prepare);
            else
                prepare();
            lines = log.lines();
        }
        EXPECT_EQ(contents(target), c.kept);
        EXPECT_EQ(QFileInfo::exists(former), c.formerLeft);
        if (c.formerLeft) {
            EXPECT_EQ(contents(former), QByteArray("former"));
        }
        const QString line = c.reason ? c.line.arg(former, target, QString::fromLocal8Bit(std::strerror(c.reason)))
                                      : c.line.arg(former, target);
        EXPECT_EQ(lines, QStringList{line});
    }
}

TEST_F(MusicFolderStartsTest, WhatASaveCutShortLeftIsGoneAtTheNextStart)
{
    writeAlbum();
    const QString folder = QFileInfo(libraryFile()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    // The temporary file a save makes, seen as it is opened.
    QString saveName;
    {
        FileOpenWatch watch({folder});
        ASSERT_TRUE(watch.isValid());
        ASSERT_EQ(LibrarySongList::loadFromLibrary()->size(), 2);
        for (const QString &opened : watch.takeOpened()) {
            if (opened != libraryFile() && opened != folder)
                saveName = QFileInfo(opened).fileName();
        }
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.music-folder\\.library\\.trovine-save-[A-Za-z0-9]{6}$")).match(saveName).hasMatch())
        << saveName.toStdString();
    const QByteArray saved = contents(libraryFile());
    ASSERT_FALSE(saved.isEmpty());
    const auto put = [](const QString &file) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
        ASSERT_EQ(out.write("kept"), 4);
    };

    // Saves the program was killed in the middle of: one of the name the save above used, one
    // named as the writer names them.
    const QStringList leftovers{folder + QLatin1Char('/') + saveName,
                                folder + QStringLiteral("/.music-folder.library.trovine-save-a1B2c3")};
    for (const QString &leftover : leftovers)
        ASSERT_NO_FATAL_FAILURE(put(leftover));
    // What is no save's: the user's own copies (also those named as builds before this one
    // named their temporary files, a dot and six letters or digits, which cannot be told from
    // a user's), names near the marker's, what is not a regular file, what lies elsewhere.
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    ASSERT_NO_FATAL_FAILURE(put(outside));
    QStringList others{libraryFile() + QStringLiteral(".backup"), libraryFile() + QStringLiteral(".before"),
                       libraryFile() + QStringLiteral(".bak"), libraryFile() + QStringLiteral(".abc123"),
                       folder + QStringLiteral("/music-folder.library.trovine-save-abc123"),
                       folder + QStringLiteral("/.music-folder.library.trovine-save-abc12"),
                       folder + QStringLiteral("/.music-folder.library.trovine-save-abc1234"),
                       folder + QStringLiteral("/.music-folder.library.trovine-save-ab-cd1"),
                       folder + QStringLiteral("/.other.library.trovine-save-abc123"),
                       m_xdg.cacheHome() + QStringLiteral("/.music-folder.library.trovine-save-abc123")};
    {
        // One as QSaveFile left them, and one as mkstemp left them for the builds before.
        QTemporaryFile saveFile(libraryFile() + QStringLiteral(".XXXXXX"));
        saveFile.setAutoRemove(false);
        ASSERT_TRUE(saveFile.open());
        ASSERT_EQ(saveFile.write("kept"), 4);
        others << saveFile.fileName();
        QByteArray name = QFile::encodeName(libraryFile()) + ".XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "kept", 4), 4);
        ::close(fd);
        others << QFile::decodeName(name);
    }
    ASSERT_TRUE(QDir().mkpath(m_xdg.cacheHome()));
    for (const QString &other : others) {
        if (!QFileInfo::exists(other))
            ASSERT_NO_FATAL_FAILURE(put(other));
    }
    const QString namedFolder = folder + QStringLiteral("/.music-folder.library.trovine-save-Folder");
    ASSERT_TRUE(QDir().mkpath(namedFolder));
    const QString link = folder + QStringLiteral("/.music-folder.library.trovine-save-Linked");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);
    const QString pipe = folder + QStringLiteral("/.music-folder.library.trovine-save-Pipe01");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    QStringList lines;
    const std::shared_ptr<const LibrarySongList> next = loadLogging(lines);
    EXPECT_EQ(next->size(), 2);
    for (const QString &leftover : leftovers)
        EXPECT_FALSE(QFileInfo::exists(leftover)) << leftover.toStdString();
    EXPECT_EQ(contents(libraryFile()), saved);
    for (const QString &other : others)
        EXPECT_EQ(contents(other), QByteArray("kept")) << other.toStdString();
    EXPECT_TRUE(QFileInfo(namedFolder).isDir());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(outside), QByteArray("kept"));
    struct stat pipeInfo {};
    EXPECT_EQ(::lstat(QFile::encodeName(pipe).constData(), &pipeInfo), 0);
    EXPECT_TRUE(S_ISFIFO(pipeInfo.st_mode));
    QStringList names;
    for (const QString &leftover : leftovers)
        names << QFileInfo(leftover).fileName();
    names.sort();
    EXPECT_TRUE(lines.contains(QStringLiteral("Music folder: removed what saves of the library file %1 that were cut short left: %2")
                                   .arg(libraryFile(), names.join(QStringLiteral(", ")))))
        << lines.join(QLatin1Char('\n')).toStdString();
}

// A library file kept in a dotfiles folder, the library file's place a link to it (here two
// links, one absolute and one relative): the first start after an upgrade takes the former
// file over into it, every save writes into it, and the links stay links.
TEST_F(MusicFolderStartsTest, ALibraryFileThatIsALinkStaysALink)
{
    writeAlbum();
    // An earlier build's pass, its file in the cache folder.
    QList<MusicLibraryItem> songs;
    ASSERT_TRUE(MusicFolderLibrary::readItems(music(), formerLibraryFile(),
                                              [&songs](MusicLibraryItem &&item) { songs.append(std::move(item)); }));
    const QString noon = MusicLibraryItem::formatPersistentID(song(songs, QStringLiteral("Noon")).persistentID);
    const QByteArray former = contents(formerLibraryFile());

    const QString dotfiles = m_dir.filePath(QStringLiteral("dotfiles"));
    const QString target = dotfiles + QStringLiteral("/trovine/music.library");
    const QString chained = dotfiles + QStringLiteral("/music.library");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(libraryFile()).absolutePath()));
    ASSERT_EQ(::symlink("trovine/music.library", QFile::encodeName(chained).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(chained).constData(), QFile::encodeName(libraryFile()).constData()), 0);
    const auto linksStand = [&] {
        EXPECT_TRUE(QFileInfo(libraryFile()).isSymLink());
        EXPECT_TRUE(QFileInfo(chained).isSymLink());
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(target).constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
    };

    // Taken over: the file goes where the links lead.
    ASSERT_NO_FATAL_FAILURE(moveNoon());
    const std::shared_ptr<const LibrarySongList> first = LibrarySongList::loadFromLibrary();
    ASSERT_EQ(first->size(), 2);
    EXPECT_EQ(key(*first, QStringLiteral("Noon")), noon);
    EXPECT_FALSE(QFileInfo::exists(formerLibraryFile()));
    linksStand();
    EXPECT_NE(contents(target), former); // saved since: Noon's new place

    // Saved and read through the links; what a save cut short left beside the file is gone.
    const QString leftover = dotfiles + QStringLiteral("/trovine/.music.library.trovine-save-a1B2c3");
    {
        QFile out(leftover);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("Group/Moved/noon.mp3")), path(QStringLiteral("Group/Gold/02 Noon.mp3"))));
    const std::shared_ptr<const LibrarySongList> second = LibrarySongList::loadFromLibrary();
    ASSERT_EQ(second->size(), 2);
    EXPECT_EQ(key(*second, QStringLiteral("Noon")), noon);
    linksStand();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    // Nothing of a save is left beside the links.
    EXPECT_EQ(QDir(QFileInfo(libraryFile()).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("music-folder.library")});
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("music.library")});
}

// The library file is readied once a start: what could not be done is said once.
TEST_F(MusicFolderStartsTest, AStartReadiesTheLibraryFileOnce)
{
    writeAlbum();
    ASSERT_EQ(LibrarySongList::loadFromLibrary()->size(), 2);
    // A file an earlier build left, in a folder that may not be written: it cannot be removed.
    QFile former(formerLibraryFile());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(formerLibraryFile()).absolutePath()));
    ASSERT_TRUE(former.open(QIODevice::WriteOnly));
    former.close();
    const QByteArray formerFolder = QFile::encodeName(QFileInfo(formerLibraryFile()).absolutePath());
    const auto unlock = qScopeGuard([&] { ::chmod(formerFolder.constData(), 0700); });
    ASSERT_EQ(::chmod(formerFolder.constData(), 0500), 0);

    QStringList lines;
    boundByRights([&] { EXPECT_EQ(loadLogging(lines)->size(), 2); });
    const QString notRemoved = QStringLiteral("Music folder: the library file %1 an earlier build left could not be removed (%2 is "
                                              "the one kept): %3")
                                   .arg(formerLibraryFile(), libraryFile(), QString::fromLocal8Bit(std::strerror(EACCES)));
    EXPECT_EQ(lines.count(notRemoved), 1) << lines.join(QLatin1Char('\n')).toStdString();
}

// What the heap holds in use, mapped blocks included.
size_t heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST_F(MusicFolderStartsTest, TheFirstStartAfterAnUpgradeSizesTheListFromTheFileTakenOver)
{
    writeAlbum();
    // A library file of some megabytes: the files of a large library that are gone now. The
    // list's pools are sized from the file before it is read, so the list holds room in
    // proportion to it (some times its size: songs, titles, addresses); without that
    // sizing, the two songs' list holds a few kilobytes.
    std::vector<MusicFolderCache::Entry> entries(20000);
    const QByteArray padding(180, 'x');
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].path = root() + "/Gone/" + QByteArray::number(qulonglong(100000 + i)) + padding;
        entries[i].size = 1;
    }
    const struct {
        const char *name;
        bool atFormerPlace;
    } cases[] = {
        {"the library file at its place", false},
        {"the library file at the former place: the first start after an upgrade", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(libraryFile());
        QFile::remove(formerLibraryFile());
        const QString file = c.atFormerPlace ? formerLibraryFile() : libraryFile();
        ASSERT_TRUE(MusicFolderCache::write(file, root(), entries));
        const qint64 size = QFileInfo(file).size();
        ASSERT_GT(size, 4'000'000);

        const size_t before = heapInUse();
        const std::shared_ptr<const LibrarySongList> list = LibrarySongList::loadFromLibrary();
        const size_t after = heapInUse();
        const size_t held = after > before ? after - before : 0;
        EXPECT_EQ(list->size(), 2);
        EXPECT_GE(qint64(held), size) << held << " bytes held after a load from a library file of " << size;
        EXPECT_FALSE(QFileInfo::exists(formerLibraryFile()));
    }
}

// Songs of a music folder whose names are not UTF-8 (Latin-1 bytes, as old collections have
// them): found by a search and by the address a player reports, and their artwork read from
// the file and from beside it.
TEST_F(MusicFolderStartsTest, ASongNamedInLatin1IsFoundAndItsArtworkRead)
{
    const ByteNamedFiles files(QFile::encodeName(music()));
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), music());
    // Both songs in a folder named in Latin-1; one holds its picture, the other has the
    // folder's cover beside it.
    files.writeTagged("Caf\xe9/\xe9t\xe9 Foxtrot.mp3", SyntheticAudioFiles::silentMpegFrames(10),
                      Tags{QStringLiteral("Summer Foxtrot"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false},
                      pngOfSize({12, 5}));
    files.writeTagged("Caf\xe9/\xe9t\xe9 Waltz.wav", SyntheticAudioFiles::silentWav(500),
                      Tags{QStringLiteral("Summer Waltz"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 2, 0, false});
    files.write("Caf\xe9/cover.jpg", pngOfSize({8, 8}));
    ASSERT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);

    const std::shared_ptr<const LibrarySongList> list = LibrarySongList::loadFromLibrary();
    ASSERT_EQ(list->size(), 2);
    QList<TrackPtr> tracks;
    QList<AlbumPtr> albums;
    ASSERT_TRUE(LibrarySearchStage::search(*list, QStringLiteral("summer"), LibrarySearchOptions(), tracks, albums));
    EXPECT_EQ(tracks.size(), 2);

    const struct {
        const char *file;
        const char *address; // below the music folder's address
        const char *title;
        QSize artwork;
    } cases[] = {
        {"Caf\xe9/\xe9t\xe9 Foxtrot.mp3", "/Caf%E9/%E9t%E9%20Foxtrot.mp3", "Summer Foxtrot", {12, 5}},
        {"Caf\xe9/\xe9t\xe9 Waltz.wav", "/Caf%e9/%e9t%e9%20Waltz.wav", "Summer Waltz", {8, 8}},
    };
    const QString folderAddress = MusicLibraryItem::fileAddress(root());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const std::optional<qsizetype> song = list->songOfFile(folderAddress + QLatin1String(c.address));
        ASSERT_TRUE(song);
        EXPECT_EQ(list->title(*song), QLatin1String(c.title));
        EXPECT_EQ(list->song(*song).location, MusicLibraryItem::fileAddress(QByteArray(root() + '/' + c.file)));
        EXPECT_EQ(list->artworkImage(*song).size(), c.artwork);
    }
}

} // namespace
