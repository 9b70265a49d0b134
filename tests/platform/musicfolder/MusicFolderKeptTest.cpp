#include "MusicFolderFiles.h"

#include "platform/MusicFolderCache.h"
#include "platform/MusicFolderWalk.h"
#include "support/ChildTestRun.h"
#include "support/LogRecorder.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Tags = SyntheticAudioFiles::Tags;

// What the library file knows is not lost to what a pass cannot see: a folder that cannot be
// opened, a disk that is not mounted. And what goes wrong saving it is said.
class MusicFolderKeptTest : public MusicFolderFiles
{
protected:
    // Gives the song titled `title` the id `id` in the library file, as the pass that met a
    // collision of the hash (or a move) would have.
    void setID(const QString &title, quint64 id) const
    {
        std::vector<MusicFolderCache::Entry> entries;
        ASSERT_EQ(readEntries(cachePath(), root(), entries), MusicFolderCache::Status::Read);
        bool found = false;
        for (MusicFolderCache::Entry &entry : entries) {
            if (entry.isSong && entry.song.title == title) {
                entry.song.persistentID = id;
                found = true;
            }
        }
        ASSERT_TRUE(found) << title.toStdString();
        ASSERT_TRUE(MusicFolderCache::write(cachePath(), root(), entries));
    }

    void musicFolderOutOfSight();
    void partsOutOfSight();

    static QStringList titles(const Pass &pass)
    {
        QStringList titles;
        for (const MusicLibraryItem &song : pass.songs)
            titles << song.title;
        return titles;
    }
};

// Gives a folder its rights back when the test ends, so that the temporary folder can go.
struct Locked {
    QByteArray folder;
    explicit Locked(const QString &path)
        : folder(QFile::encodeName(path))
    {
        EXPECT_EQ(::chmod(folder.constData(), 0), 0);
    }
    ~Locked() { unlock(); }
    void unlock() const { ::chmod(folder.constData(), 0700); }
};

const Tags kOne{QStringLiteral("One"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false};
const Tags kTwo{QStringLiteral("Two"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 2, 0, false};
const Tags kThree{QStringLiteral("Three"), QStringLiteral("Other"), QStringLiteral("Lead"), {}, 1, 0, false};

TEST_F(MusicFolderKeptTest, AFolderThatCannotBeOpenedKeepsItsSongsAndIds)
{
    writeMp3(QStringLiteral("A/1.mp3"), 10, kOne);
    const QString twoPath = writeMp3(QStringLiteral("A/2.mp3"), 10, kTwo);
    writeMp3(QStringLiteral("B/3.mp3"), 10, kThree);
    const Pass first = scan();
    ASSERT_EQ(first.songs.size(), 3);
    const quint64 oneID = song(first.songs, QStringLiteral("One")).persistentID;
    // Two holds the id a new file's path derives to (a collision of the hash).
    const quint64 twoID = MusicFolderLibrary::persistentIDForPath(root() + "/C/x.mp3");
    ASSERT_NO_FATAL_FAILURE(setID(QStringLiteral("Two"), twoID));

    // While A cannot be opened (a share that is down), a file with One's tags and length
    // appears (it is not One moved: One's file is only out of sight), and the file whose
    // path derives to Two's id.
    Locked locked(path(QStringLiteral("A")));
    writeMp3(QStringLiteral("C/copy.mp3"), 10, kOne);
    writeMp3(QStringLiteral("C/x.mp3"), 10, {QStringLiteral("X"), {}, {}, {}, 0, 0, false});
    Pass pass;
    {
        LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);
        pass = scanBoundByRights();
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().front().contains(
            QLatin1String("; 2 songs out of sight (a disk not mounted, a folder that cannot be read?) are kept in the "
                          "library file for when they are back, not offered now")))
            << log.lines().front().toStdString();
    }
    ASSERT_TRUE(pass.read) << pass.error.toStdString();
    EXPECT_EQ(titles(pass), (QStringList{QStringLiteral("Three"), QStringLiteral("One"), QStringLiteral("X")}));
    EXPECT_EQ(pass.report.unreadable, 1);
    EXPECT_EQ(pass.report.kept, 2);
    EXPECT_EQ(pass.report.removed, 0);
    EXPECT_EQ(pass.report.moved, 0);
    EXPECT_EQ(pass.report.read, 2);
    EXPECT_NE(song(pass.songs, QStringLiteral("One")).persistentID, oneID);
    EXPECT_EQ(song(pass.songs, QStringLiteral("X")).persistentID,
              MusicFolderLibrary::persistentIDForPath(root() + "/C/x.mp3", 1));

    // Two is edited meanwhile; then A can be read again.
    ASSERT_NO_FATAL_FAILURE(tag(twoPath, {QStringLiteral("Two (edit)"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 2, 0, false}, 10));
    locked.unlock();
    const Pass back = scan();
    EXPECT_EQ(back.report.kept, 0);
    EXPECT_EQ(back.report.removed, 0);
    EXPECT_EQ(back.report.fromCache, 4);
    EXPECT_EQ(back.report.read, 1); // the edited file alone
    ASSERT_EQ(back.songs.size(), 5);
    EXPECT_EQ(back.songs[0].persistentID, oneID);
    EXPECT_EQ(back.songs[0].title, QStringLiteral("One"));
    EXPECT_EQ(song(back.songs, QStringLiteral("Two (edit)")).persistentID, twoID);
}

TEST_F(MusicFolderKeptTest, EveryFolderThatCannotBeOpenedKeepsWhatIsBelowIt)
{
    // Names that sort around the folder separator, so that a kept path falls between the
    // folders that could not be opened.
    const QStringList files{QStringLiteral("A b/1.mp3"), QStringLiteral("A/1.mp3"), QStringLiteral("A/sub/1.mp3"),
                            QStringLiteral("A/z.mp3"), QStringLiteral("A-z.mp3"), QStringLiteral("B/1.mp3")};
    struct Lock {
        QString folder;
        mode_t mode;
    };
    const struct {
        const char *name;
        QList<Lock> locks; // in this order
        int kept;
    } cases[] = {
        {"one folder", {{QStringLiteral("A"), 0}}, 3},
        {"two folders, one's name a prefix of the other's", {{QStringLiteral("A"), 0}, {QStringLiteral("A b"), 0}}, 4},
        // A can be passed through but not listed: its sub-folder is reached through a link,
        // and cannot be opened either.
        {"a folder and one below it", {{QStringLiteral("A/sub"), 0}, {QStringLiteral("A"), 0111}}, 3},
    };
    for (const QString &file : files)
        writeMp3(file, 10, {file, {}, {}, {}, 0, 0, false});
    ASSERT_EQ(::symlink("A/sub", QFile::encodeName(path(QStringLiteral("link"))).constData()), 0);
    const Pass first = scan();
    ASSERT_EQ(first.songs.size(), files.size());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Locked>> locked;
        for (const Lock &lock : c.locks) {
            locked.push_back(std::make_unique<Locked>(path(lock.folder)));
            ASSERT_EQ(::chmod(locked.back()->folder.constData(), lock.mode), 0);
        }
        const Pass pass = scanBoundByRights();
        EXPECT_EQ(pass.report.kept, c.kept);
        EXPECT_EQ(pass.report.removed, 0);
        EXPECT_EQ(pass.songs.size(), files.size() - c.kept);
        // Unlocked from the deepest up.
        while (!locked.empty())
            locked.pop_back();
        const Pass back = scan();
        EXPECT_EQ(back.report.fromCache, files.size());
        EXPECT_EQ(back.report.read, 0);
        ASSERT_EQ(back.songs.size(), files.size());
        for (qsizetype i = 0; i < files.size(); ++i)
            EXPECT_EQ(back.songs[i].persistentID, first.songs[i].persistentID);
    }
}

// The music folder is a disk's mount point, or cannot be opened.
TEST_F(MusicFolderKeptTest, AMusicFolderOutOfSightLeavesTheLibraryFileAsItWas)
{
    inPrivateMounts([this] { musicFolderOutOfSight(); });
}

void MusicFolderKeptTest::musicFolderOutOfSight()
{
    const QString volume = m_dir.filePath(QStringLiteral("Volume"));
    ASSERT_NO_FATAL_FAILURE(mountDisk(volume));
    ASSERT_NO_FATAL_FAILURE(bindMount(volume, music()));
    writeMp3(QStringLiteral("A/1.mp3"), 10, kOne);
    writeMp3(QStringLiteral("A/2.mp3"), 10, kTwo);
    writeMp3(QStringLiteral("B/3.mp3"), 10, kThree);
    ASSERT_EQ(scan().songs.size(), 3);
    // Two is moved: from now on only the library file knows its id.
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("A/2.mp3")), path(QStringLiteral("B/2 moved.mp3"))));
    const Pass before = scan();
    ASSERT_EQ(before.report.moved, 1);
    const QByteArray saved = contents(cachePath());
    ASSERT_FALSE(saved.isEmpty());

    using Make = std::function<void()>;
    const struct {
        const char *name;
        Make make;   // the folder as the pass finds it
        Make undo;   // the disk back
        bool locked; // the pass is bound by rights
    } cases[] = {
        {"an empty mount point, the disk not mounted",
         [&] {
             ASSERT_NO_FATAL_FAILURE(unmount(music()));
             ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("lost+found"))));
             write(QStringLiteral(".directory"), "[Desktop Entry]\n");
         },
         [&] {
             ASSERT_TRUE(QDir(path(QStringLiteral("lost+found"))).removeRecursively());
             ASSERT_TRUE(QFile::remove(path(QStringLiteral(".directory"))));
             ASSERT_NO_FATAL_FAILURE(bindMount(volume, music()));
         },
         false},
        {"a music folder that cannot be opened",
         [&] { ASSERT_EQ(::chmod(QFile::encodeName(music()).constData(), 0), 0); },
         [&] { ASSERT_EQ(::chmod(QFile::encodeName(music()).constData(), 0700), 0); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass;
        {
            // The disk comes back however this block ends, so that the folder can go.
            const auto back = qScopeGuard(c.undo);
            ASSERT_NO_FATAL_FAILURE(c.make());
            LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);
            pass = c.locked ? scanBoundByRights() : scan();
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines().front().contains(
                QLatin1String("; 3 songs out of sight (a disk not mounted, a folder that cannot be read?) are kept in the "
                              "library file for when they are back, not offered now")))
                << log.lines().front().toStdString();
        }
        ASSERT_TRUE(pass.read) << pass.error.toStdString();
        EXPECT_TRUE(pass.songs.isEmpty());
        EXPECT_EQ(pass.report.kept, 3);
        EXPECT_EQ(pass.report.removed, 0);
        EXPECT_FALSE(pass.report.cacheWritten);
        EXPECT_EQ(contents(cachePath()), saved);

        // With the disk back, every song comes from the library file, with the id it had.
        const Pass back = scan();
        EXPECT_EQ(back.report.fromCache, 3);
        EXPECT_EQ(back.report.read, 0);
        EXPECT_FALSE(back.report.cacheWritten);
        ASSERT_EQ(back.songs.size(), 3);
        for (qsizetype i = 0; i < 3; ++i)
            EXPECT_EQ(back.songs[i].persistentID, before.songs[i].persistentID) << before.songs[i].title.toStdString();
    }
}

// A part of the music folder out of sight, each the way a real one is, and back: what the
// library file held there is kept, not offered, and comes back as it was, ids included (the
// song moved within it once has an id only the library file knows). A part removed
// altogether, or emptied on the disk it always was on, is gone, as what the user removed is.
TEST_F(MusicFolderKeptTest, WhatIsOutOfSightBelowTheFolderIsKeptWithItsIds)
{
    inPrivateMounts([this] { partsOutOfSight(); });
}

void MusicFolderKeptTest::partsOutOfSight()
{
    const QString volume = m_dir.filePath(QStringLiteral("Volume"));
    const QString disk = m_dir.filePath(QStringLiteral("Disk"));
    const QString away = m_dir.filePath(QStringLiteral("Away"));
    // Where the files of Local are: in it, or on the disk it links to.
    const auto local = [&](bool linked, const QString &file) -> QString {
        return (linked ? disk + QStringLiteral("/Music") : path(QStringLiteral("Local"))) + QLatin1Char('/') + file;
    };
    const auto chmodTo = [](const QString &file, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0) << file.toStdString();
    };
    using Make = std::function<void(bool linked)>;
    const struct {
        const char *name;
        bool linked; // Local is a link to a folder on another disk
        const char *mounted; // the folder that is a disk's mount point ("" the music folder)
        Make make;   // the part out of sight
        Make undo;   // and back
        bool locked; // the pass is bound by rights
        bool unseen; // the walk names Local's first file out of sight
        const char *nearest; // the deepest folder the walk listed above that file, below the
                             // music folder ("" the music folder itself, nullptr none)
        int kept;    // songs kept, not offered
        int removed;
        QStringList offered;
        int readWhenBack; // files read once it is back
    } cases[] = {
        {"a disk mounted below the folder, not mounted: its empty mount point stays", false, "Local",
         [&](bool) { ASSERT_NO_FATAL_FAILURE(unmount(path(QStringLiteral("Local")))); },
         [&](bool) { ASSERT_NO_FATAL_FAILURE(bindMount(volume, path(QStringLiteral("Local")))); }, false, false,
         "Local/", 3, 0, {QStringLiteral("Four"), QStringLiteral("Five")}, 0},
        // As its empty mount point looks, but on the disk it always was on: the user emptied it.
        {"a folder emptied, the folder kept", false, nullptr,
         [&](bool) {
             ASSERT_TRUE(QFile::rename(path(QStringLiteral("Local")), away));
             ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Local"))));
         },
         [&](bool) {
             ASSERT_TRUE(QDir(path(QStringLiteral("Local"))).removeRecursively());
             ASSERT_TRUE(QFile::rename(away, path(QStringLiteral("Local"))));
         },
         false, false, "Local/", 0, 3, {QStringLiteral("Four"), QStringLiteral("Five")}, 3},
        {"a folder that is a link to a disk that is not there", true, nullptr,
         [&](bool) { ASSERT_TRUE(QFile::rename(disk, away)); }, [&](bool) { ASSERT_TRUE(QFile::rename(away, disk)); },
         false, true, nullptr, 3, 0, {QStringLiteral("Four"), QStringLiteral("Five")}, 0},
        {"a folder that can be listed but not entered", false,
         nullptr, [&](bool) { chmodTo(path(QStringLiteral("Local")), 0644); },
         [&](bool) { chmodTo(path(QStringLiteral("Local")), 0755); }, true, true, "Local/", 3, 0,
         {QStringLiteral("Four"), QStringLiteral("Five")}, 0},
        {"a known file that changed and cannot be opened now", false, nullptr,
         [&](bool linked) {
             ASSERT_NO_FATAL_FAILURE(tag(local(linked, QStringLiteral("1.mp3")), kOne, 10));
             chmodTo(local(linked, QStringLiteral("1.mp3")), 0);
         },
         [&](bool linked) { chmodTo(local(linked, QStringLiteral("1.mp3")), 0644); }, true, false, "Local/", 1, 0,
         {QStringLiteral("Three"), QStringLiteral("Two"), QStringLiteral("Four"), QStringLiteral("Five")}, 1},
        {"a stray audio file in the otherwise empty mount point of the whole folder", false, "",
         [&](bool) {
             ASSERT_NO_FATAL_FAILURE(unmount(music()));
             writeMp3(QStringLiteral("stray.mp3"), 10, {QStringLiteral("Stray"), {}, {}, {}, 0, 0, false});
         },
         [&](bool) {
             ASSERT_TRUE(QFile::remove(path(QStringLiteral("stray.mp3"))));
             ASSERT_NO_FATAL_FAILURE(bindMount(volume, music()));
         },
         false, false, "", 5, 0, {QStringLiteral("Stray")}, 0},
        {"a folder removed altogether", false, nullptr,
         [&](bool) { ASSERT_TRUE(QFile::rename(path(QStringLiteral("Local")), away)); },
         [&](bool) { ASSERT_TRUE(QFile::rename(away, path(QStringLiteral("Local")))); }, false, false, "", 0, 3,
         {QStringLiteral("Four"), QStringLiteral("Five")}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(music()).removeRecursively());
        ASSERT_TRUE(QDir(disk).removeRecursively());
        QFile::remove(cachePath());
        if (c.linked) {
            ASSERT_TRUE(QDir().mkpath(music()));
            ASSERT_TRUE(QDir().mkpath(disk + QStringLiteral("/Music")));
            ASSERT_EQ(::symlink(QFile::encodeName(disk + QStringLiteral("/Music")).constData(),
                                QFile::encodeName(path(QStringLiteral("Local"))).constData()),
                      0);
        }
        // A disk of its own mounted there, taken off however the case ends.
        const QString mountPoint = !c.mounted ? QString() : *c.mounted ? path(QLatin1String(c.mounted)) : music();
        const auto offDisk = qScopeGuard([&] {
            if (!mountPoint.isEmpty()) {
                ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
                ::umount2(QFile::encodeName(volume).constData(), MNT_DETACH);
            }
        });
        if (!mountPoint.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(mountDisk(volume));
            ASSERT_NO_FATAL_FAILURE(bindMount(volume, mountPoint));
        }
        write(QStringLiteral("Local/1.mp3"), SyntheticAudioFiles::taggedMp3(kOne));
        write(QStringLiteral("Local/Sub/2.mp3"), SyntheticAudioFiles::taggedMp3(kTwo));
        write(QStringLiteral("Local/3.mp3"), SyntheticAudioFiles::taggedMp3(kThree));
        write(QStringLiteral("Other/4.mp3"), SyntheticAudioFiles::taggedMp3({QStringLiteral("Four"), QStringLiteral("Other"), QStringLiteral("Lead"), {}, 2, 0, false}));
        write(QStringLiteral("Other/5.mp3"), SyntheticAudioFiles::taggedMp3({QStringLiteral("Five"), QStringLiteral("Other"), QStringLiteral("Lead"), {}, 3, 0, false}));
        ASSERT_EQ(scan().songs.size(), 5);
        ASSERT_TRUE(QFile::rename(local(c.linked, QStringLiteral("Sub/2.mp3")), local(c.linked, QStringLiteral("Sub/2 moved.mp3"))));
        const Pass before = scan();
        ASSERT_EQ(before.report.moved, 1);
        const QByteArray firstFile = QFile::encodeName(QFileInfo(local(c.linked, QStringLiteral("1.mp3"))).canonicalFilePath());

        Pass pass;
        {
            // The part comes back however this block ends, so that the folder can go.
            const auto back = qScopeGuard([&] { c.undo(c.linked); });
            ASSERT_NO_FATAL_FAILURE(c.make(c.linked));
            const auto look = [&] {
                MusicFolderWalk walk(root());
                const MusicFolderWalk::Listing listing = walk.listing();
                EXPECT_EQ(listing.isUnseen(firstFile), c.unseen);
                EXPECT_EQ(listing.nearestListedFolder(firstFile).toByteArray(), c.nearest ? root() + '/' + c.nearest : QByteArray());
                pass = scan();
            };
            if (c.locked)
                boundByRights(look);
            else
                look();
        }
        ASSERT_TRUE(pass.read) << pass.error.toStdString();
        EXPECT_EQ(pass.report.kept, c.kept);
        EXPECT_EQ(pass.report.removed, c.removed);
        EXPECT_EQ(titles(pass), c.offered);

        const Pass back = scan();
        EXPECT_EQ(back.report.read, c.readWhenBack);
        ASSERT_EQ(back.songs.size(), 5);
        if (c.removed > 0)
            continue; // gone, and new when back
        for (const MusicLibraryItem &song : before.songs)
            EXPECT_EQ(MusicFolderKeptTest::song(back.songs, song.title).persistentID, song.persistentID) << song.title.toStdString();
    }
}

// What the user removed is gone though its folder stays, on the disk it always was on: not
// kept as out of sight, nor said to be at every start.
TEST_F(MusicFolderKeptTest, WhatTheUserRemovedIsGoneThoughItsFolderStays)
{
    const Tags only{QStringLiteral("Only"), QStringLiteral("Solo Artist"), QStringLiteral("Only Album"), {}, 1, 0, false};
    const Tags last{QStringLiteral("Last"), QStringLiteral("Solo Artist"), QStringLiteral("Only Album"), {}, 2, 0, false};
    writeMp3(QStringLiteral("Solo Artist/Only Album/1.mp3"), 10, only);
    writeMp3(QStringLiteral("Solo Artist/Only Album/2.mp3"), 10, last);
    writeMp3(QStringLiteral("Band/Gold/1.mp3"), 10, kOne);
    writeMp3(QStringLiteral("Band/Gold/2.mp3"), 10, kTwo);
    write(QStringLiteral("Band/Gold/cover.jpg"), "not a song");
    writeMp3(QStringLiteral("Other/3.mp3"), 10, kThree);
    ASSERT_EQ(scan().songs.size(), 5);

    // rm -r "Solo Artist/Only Album", leaving "Solo Artist/" empty; and an album's songs
    // deleted, its folder kept with its cover.
    ASSERT_TRUE(QDir(path(QStringLiteral("Solo Artist/Only Album"))).removeRecursively());
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Band/Gold/1.mp3"))));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Band/Gold/2.mp3"))));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the start after the removal" : "the start after that");
        Pass pass;
        QStringList lines;
        {
            LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);
            pass = scan();
            lines = log.lines();
        }
        ASSERT_TRUE(pass.read) << pass.error.toStdString();
        EXPECT_EQ(titles(pass), QStringList{QStringLiteral("Three")});
        EXPECT_EQ(pass.report.kept, 0);
        EXPECT_EQ(pass.report.removed, start == 0 ? 4 : 0);
        EXPECT_EQ(pass.report.cacheWritten, start == 0);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_FALSE(lines.front().contains(QLatin1String("out of sight"))) << lines.front().toStdString();
    }
    std::vector<MusicFolderCache::Entry> entries;
    ASSERT_EQ(readEntries(cachePath(), root(), entries), MusicFolderCache::Status::Read);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].song.title, QStringLiteral("Three"));
}

TEST_F(MusicFolderKeptTest, ALibraryFileThatCannotBeSavedSaysWhy)
{
    writeMp3(QStringLiteral("1.mp3"), 10, kOne);
    const QString folder = QFileInfo(cachePath()).absolutePath();
    const auto reason = [](int code) { return QString::fromLocal8Bit(std::strerror(code)); };
    using Make = std::function<void()>;
    rlimit sizeLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &sizeLimit), 0);
    void (*sizeSignal)(int) = SIG_DFL;
    const struct {
        const char *name;
        Make make;
        Make undo;
        bool locked;  // the pass is bound by rights
        bool inChild; // the case runs in a child of the test program (it limits the process)
        QString reason; // what the system says
    } cases[] = {
        {"a file where its folder should be",
         [&] {
             QFile file(folder);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         [] {}, false, false, reason(ENOTDIR)},
        {"a folder where the file should be", [&] { ASSERT_TRUE(QDir().mkpath(cachePath())); }, [] {}, false, false,
         reason(EISDIR)},
        {"a folder that may not be written",
         [&] {
             ASSERT_TRUE(QDir().mkpath(folder));
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
         },
         [&] { ::chmod(QFile::encodeName(folder).constData(), 0700); }, true, false, reason(EACCES)},
        // As ~/.local/share owned by the super-user: the folder is refused, not missing.
        {"a folder that may not be made",
         [&] { ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0500), 0); },
         [&] { ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700); }, true, false, reason(EACCES)},
        // The disk fills part-way through the file: with the process's files bounded to half
        // of what the last pass saved (and the signal that would end it ignored), the write
        // stops short and the next one fails. The library file the last pass left stays.
        {"a disk that fills part-way through",
         [&] {
             ASSERT_TRUE(scan().report.cacheWritten);
             writeMp3(QStringLiteral("2.mp3"), 10, kTwo);
             const qsizetype saved = contents(cachePath()).size();
             ASSERT_GT(saved, 0);
             sizeSignal = std::signal(SIGXFSZ, SIG_IGN);
             rlimit half = sizeLimit;
             half.rlim_cur = rlim_t(saved / 2);
             ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &half), 0);
         },
         [&] {
             ::setrlimit(RLIMIT_FSIZE, &sizeLimit);
             std::signal(SIGXFSZ, sizeSignal);
         },
         false, true, reason(EFBIG)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inChild != ChildTestRun::inChild()) {
            if (c.inChild) {
                QString output;
                EXPECT_TRUE(ChildTestRun::runCurrentTest({}, &output)) << output.toStdString();
            }
            continue;
        }
        Pass pass;
        QStringList lines;
        QByteArray before;
        {
            // The rights and limits come back, and the folder goes, however this block ends.
            const auto clear = qScopeGuard([&] {
                if (QFileInfo::exists(folder)) {
                    EXPECT_TRUE(QFileInfo(folder).isDir() ? QDir(folder).removeRecursively() : QFile::remove(folder));
                }
            });
            const auto back = qScopeGuard(c.undo);
            ASSERT_NO_FATAL_FAILURE(c.make());
            before = contents(cachePath());
            LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);
            pass = c.locked ? scanBoundByRights() : scan();
            lines = log.lines();
            // The library file the last pass left is as it was, and no temporary file is left.
            EXPECT_EQ(contents(cachePath()), before);
            if (QFileInfo(folder).isDir()) {
                const QString name = QFileInfo(cachePath()).fileName();
                EXPECT_EQ(QDir(folder).entryList({name + QStringLiteral(".*"), QLatin1Char('.') + name + QStringLiteral(".*")},
                                                  QDir::AllEntries | QDir::Hidden | QDir::System),
                          QStringList());
            }
        }
        ASSERT_TRUE(pass.read);
        EXPECT_EQ(pass.songs.size(), c.inChild ? 2 : 1);
        EXPECT_FALSE(pass.report.cacheWritten);
        EXPECT_EQ(pass.report.saveError, c.reason);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.front().contains(QStringLiteral("; the library could not be saved to %1: %2").arg(cachePath(), pass.report.saveError)))
            << lines.front().toStdString();
    }
}

} // namespace
