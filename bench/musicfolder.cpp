// The local library read from a music folder: a generated tree of tagged MP3 files, made by
// this program in a temporary folder, with the same songs as the generated library file of
// bench_library.
//
// Targets, with the files in the page cache:
// - BM_FirstRead, on one core (run it under `taskset -c 0`): a pass without a library file
//   over 5,000 files reads at least 2,000 files/s ("files_per_s");
// - BM_CacheRead: the library file of 100,000 songs read alone in at most 0.3 s;
// - BM_LoadWithCache: on an idle machine, the song list of 100,000 songs handed out at most
//   1 s after the load starts, the library file read and nothing changed (listing the folder
//   included), on the benchmark's thread, which is not the main thread of the program;
// - its "extra_rss_MB" (the resident memory the loaded list keeps) no more than that of
//   BM_LoadLibraryFile, the same songs read from a library file; "peak_rss_MB" is the most
//   the load held at once;
// - BM_CurrentTrackLookUp: the main thread's one library read far under 16 ms.
//
// Targets, from a cold cache (the files' pages, and where the system lets this program as
// root drop them, the folders' and inodes' too, out of memory before each run, as after a
// boot), on eight processors:
// - BM_ColdFirstRead: the start's load of 100,000 small FLAC files (28 KiB each, 2.8 GB)
//   without a library file takes at most the disk's own floor measured in the same run
//   ("ratio" at most 1; "floor_s": every file's first 64 KiB read eight files at a time, as
//   `find -print0 | xargs -0 -P8 head -c 65536` reads them, from a cold cache too);
// - its "peak_rss_MB", the most this benchmark's process held while loading, at most 120 MB
//   ("after_rss_MB": what it holds once the list is loaded).
//
// Targets of the program itself as a user meets it (build/bin/trovine, started offscreen on a
// private session bus with XDG folders and home of its own, its music folder the 100,000 FLAC
// files of BM_ColdFirstRead), each over five starts; "peak_MB" is the highest whole-process
// peak (VmHWM once the song list is loaded: the pass logged, then the process's processor
// time still for half a second), the label each start's:
// - BM_ProgramFirstRead: the first start, from a cold cache, with no library file: at most
//   110 MB, and its pass ("pass_median_s", from the process's start to its pass line) at
//   most the disk's floor of BM_ColdFirstRead measured cold before each start ("ratio": the
//   starts' passes over their floors, at most 1; "floor_median_s"; each start's ratio in
//   the label);
// - BM_ProgramStartFromLibraryFile: a start with the library file of a first read, which
//   lists the folder and reads no file: at most 100 MB.
//
// Measured on a shared 8-processor machine (RelWithDebInfo), the program before and after its
// mends of memory, three runs of five starts each, peak medians (load average 3.4 to 5.2
// before, 4.1 to 6.8 after; the highest single peak 123.3 MB before, 94.8 MB after):
//   BM_ProgramFirstRead             before  122.7 / 123.0 / 122.6 MB
//                                   after    94.2 /  94.3 /  94.4 MB
//   BM_ProgramStartFromLibraryFile  before  112.6 / 112.5 / 113.2 MB (highest 114.4 MB)
//                                   after    82.4 /  82.6 /  82.5 MB (highest 83.1 MB)
//   BM_ColdFirstRead                ratio before 0.99, 1.10, 0.96; after 0.99, 1.09, 1.02
//                                   (load 6.5 to 9.6; the floor itself 2.6 to 4.3 s);
//                                   peak_rss_MB before 105 to 108, after 76 to 78
// The program's maximum resident size by /usr/bin/time -v: first read 122.0 MB before and
// 94.0 MB after, start from the library file 112.3 to 112.9 MB before and 81.7 to 82.2 MB
// after (three rounds each, load 1.5 to 2.0); on a virtual X server (xcb), 125.4 and 116.1 MB
// before, 97.3 and 85.2 MB after. What held the memory before: the library file made whole in
// memory beside the songs it was made of (17 MB); every song read held to the pass's end while
// the song list filled (18 MB of items); the walking threads' heaps, which kept what they grew
// to (3 MB for each of four threads); the library file mapped whole until the pass's end
// (18 MB); and each song's file address kept in full in the song list (15 MB).
// With the floor measured before each start (the same machine, shared, load 8 to 21; the
// floor itself 8.8 to 13.9 s), three runs: BM_ProgramFirstRead ratio 1.12, 1.04, 1.27 (single
// starts 0.92 to 1.65), peak 94.6, 94.9, 94.5 MB; BM_ColdFirstRead ratio 1.14, 0.96, 1.21.
// On the same machine quiet (floor 2.3 s), two runs: BM_ProgramFirstRead ratio 1.12, 1.13
// (single starts 1.07 to 1.16), peak 94.8, 94.6 MB; BM_ColdFirstRead ratio 1.12, 1.05. Above
// the target of 1: the program reads 5 to 16 % slower than the floor.
//
// Writing the 100,000 files takes minutes. When TROVINE_BENCH_KEEP_TREES names a folder, the
// trees are written there once and kept for the runs after (the library file of each layout
// version under a name of its own), so that builds being compared can take turns on the same
// files; else they are written to a temporary folder, removed at exit.

#include "platform/MusicFolderCache.h"
#include "platform/MusicFolderLibrary.h"
#include "platform/MusicFolderLibraryFile.h"
#include "platform/MusicLibrary.h"
#include "platform/UserDefaults.h"
#include "search/LibrarySongList.h"
#include "search/LibrarySongListCache.h"
#include "search/LoadedLibrarySongs.h"
#include "support/PrivateSessionBus.h"
#include "support/SyntheticAudioFiles.h"
#include "support/SyntheticLibrary.h"

#include "BenchmarkMain.h"
#include "ProcessStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <csignal>
#include <ftw.h>
#include <malloc.h>
#include <memory>
#include <optional>
#include <stop_token>
#include <unistd.h>

namespace {

constexpr int kFirstReadFiles = 5000;
constexpr int kCachedSongs = 100000;
constexpr int kColdReadFiles = 100000;
constexpr int kFlacFileBytes = 28 * 1024;

QString safeName(QString text)
{
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    return text.left(60);
}

// The folder the trees are kept in between runs; empty for a temporary one.
QString keptTreesFolder()
{
    return qEnvironmentVariable("TROVINE_BENCH_KEEP_TREES");
}

// A music folder of `count` songs (the songs of a generated library), each an MP3 file of two
// silent frames with an ID3v2 tag, as Artist/Album/NNNN Title.mp3; and a library file of the
// same songs, locations pointing at those files.
struct Tree {
    std::optional<QTemporaryDir> temporary;
    QString root;
    QString music;
    QString cache;
    QString libraryFile;
    QStringList addresses; // every file's address, as a player would send it
    int files = 0;

    explicit Tree(int count)
    {
        if (keptTreesFolder().isEmpty()) {
            temporary.emplace();
            root = temporary->path();
        } else {
            root = keptTreesFolder() + QLatin1Char('/') + QString::number(count);
        }
        // Marks a tree written whole, once its last file is.
        const QString complete = root + QStringLiteral("/complete");
        const bool written = QFileInfo::exists(complete);
        music = root + QStringLiteral("/Music");
        cache = root + QStringLiteral("/cache/music-folder-v%1.library").arg(MusicFolderCache::kVersion);
        SyntheticLibrary::Options options;
        options.trackCount = count;
        QList<SyntheticLibrary::Track> songs;
        for (SyntheticLibrary::Track track : SyntheticLibrary::tracks(options)) {
            // Only songs: the other media kinds of the generated library have no file here.
            if (track.podcast || track.movie || track.disabled)
                continue;
            const QString folder = music + QLatin1Char('/') + safeName(track.albumArtist.isEmpty() ? track.artist : track.albumArtist)
                + QLatin1Char('/') + safeName(track.album);
            const QString path = folder + QStringLiteral("/%1 %2.mp3").arg(track.trackID, 6, 10, QLatin1Char('0')).arg(safeName(track.name));
            if (!written) {
                QDir().mkpath(folder);
                SyntheticAudioFiles::Tags tags{track.name, track.artist, track.album, track.albumArtist,
                                               track.trackNumber, track.discNumber, track.compilation};
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(SyntheticAudioFiles::taggedMp3(tags, 2)) < 0)
                    qFatal("cannot write the music folder");
            }
            track.location = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
            track.totalTime = SyntheticAudioFiles::mpegLengthMs(2);
            track.kind = QStringLiteral("MPEG audio file");
            addresses << QUrl::fromLocalFile(path).toString();
            songs << track;
        }
        files = int(songs.size());
        libraryFile = root + QStringLiteral("/Library.xml");
        if (!written) {
            QFile library(libraryFile);
            if (!library.open(QIODevice::WriteOnly) || library.write(SyntheticLibrary::document(songs)) < 0)
                qFatal("cannot write the library file");
            library.close();
            QFile mark(complete);
            if (!mark.open(QIODevice::WriteOnly))
                qFatal("cannot mark the tree written");
        }
        // Into the page cache.
        for (const QString &address : std::as_const(addresses)) {
            QFile file(QUrl(address).toLocalFile());
            if (file.open(QIODevice::ReadOnly))
                benchmark::DoNotOptimize(file.readAll());
        }
        malloc_trim(0);
    }

    // One pass, with a stop token that could be asked to stop, as the program's worker gives
    // it, so that the look at it before each file is counted.
    int pass() const
    {
        int songs = 0;
        const std::stop_source stop;
        MusicFolderLibrary::readItems(music, cache, [&songs](MusicLibraryItem &&) { ++songs; }, nullptr, nullptr,
                                      stop.get_token());
        return songs;
    }
};

// A music folder of `count` FLAC files, each kFlacFileBytes long, with the tags of the
// generated library's songs in Vorbis comments, as Artist/Album/NNNNNN Title.flac: small
// files, so that a first read of them goes as fast as the disk lists and opens them. Not read
// into the page cache: the cold read drops them from it.
struct FlacTree {
    std::optional<QTemporaryDir> temporary;
    QString root;
    QString music;
    int files = 0;

    explicit FlacTree(int count)
    {
        if (keptTreesFolder().isEmpty()) {
            temporary.emplace();
            root = temporary->path();
        } else {
            root = keptTreesFolder() + QStringLiteral("/%1-flac").arg(count);
        }
        music = root + QStringLiteral("/Music");
        const QString complete = root + QStringLiteral("/complete");
        if (QFileInfo::exists(complete)) {
            files = count;
            return;
        }
        SyntheticLibrary::Options options;
        options.trackCount = count + count / 15 + 100; // the podcasts, films and unticked songs left out leave `count`
        using Field = SyntheticAudioFiles::Field;
        for (const SyntheticLibrary::Track &track : SyntheticLibrary::tracks(options)) {
            if (track.podcast || track.movie || track.disabled)
                continue;
            if (files == count)
                break;
            const QString folder = music + QLatin1Char('/') + safeName(track.albumArtist.isEmpty() ? track.artist : track.albumArtist)
                + QLatin1Char('/') + safeName(track.album);
            const QString path = folder + QStringLiteral("/%1 %2.flac").arg(track.trackID, 6, 10, QLatin1Char('0')).arg(safeName(track.name));
            QList<Field> comments{{"TITLE", {track.name}}, {"ARTIST", {track.artist}}, {"ALBUM", {track.album}},
                                  {"TRACKNUMBER", {QString::number(track.trackNumber)}}};
            if (!track.albumArtist.isEmpty())
                comments.append({"ALBUMARTIST", {track.albumArtist}});
            if (track.discNumber > 0)
                comments.append({"DISCNUMBER", {QString::number(track.discNumber)}});
            if (track.compilation)
                comments.append({"COMPILATION", {QStringLiteral("1")}});
            QDir().mkpath(folder);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(SyntheticAudioFiles::paddedFlac(SyntheticAudioFiles::commentedFlac(comments, 4000), kFlacFileBytes)) < 0)
                qFatal("cannot write the music folder");
            ++files;
        }
        if (files != count)
            qFatal("too few songs for the music folder");
        QFile mark(complete);
        if (!mark.open(QIODevice::WriteOnly))
            qFatal("cannot mark the tree written");
    }
};

// Drops the files below `folder` from the page cache, and where the system lets this program
// drop the whole cache (as root), the folders and inodes the walk reads too, so that what is
// read next comes from the disk. Each file's pages alone (posix_fadvise) otherwise.
void dropFromPageCache(const QString &folder)
{
    ::sync();
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (drop.open(QIODevice::WriteOnly) && drop.write("3\n") == 2 && drop.flush())
        return;
    const QByteArray root = QFile::encodeName(folder);
    const auto advise = [](const char *path, const struct stat *, int type, struct FTW *) {
        if (type != FTW_F)
            return 0;
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
        return 0;
    };
    if (::nftw(root.constData(), advise, 64, FTW_PHYS) != 0)
        qFatal("cannot drop the music folder from the page cache");
}

// The disk's floor for a first read of `folder` from a cold cache, in seconds: the folder
// dropped from the page cache, then every file's first 64 KiB read, eight files at a time, as
// the shell's tools read them. The floor of every cold first read measured here.
double coldDiskFloorSeconds(const QString &folder)
{
    dropFromPageCache(folder);
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("find \"$0\" -type f -print0 | xargs -0 -P8 head -q -c 65536"), folder});
    if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        qFatal("the disk's floor could not be measured: %s", shell.readAllStandardError().constData());
    return double(timer.nsecsElapsed()) / 1e9;
}

// Starts the count of the process's peak resident memory (VmHWM) again from what it holds now.
void resetPeakResidentMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qFatal("cannot reset the peak resident memory");
}

// Made on first use, removed at exit (unless kept).
Tree &smallTree()
{
    static const std::unique_ptr<Tree> tree = std::make_unique<Tree>(kFirstReadFiles);
    return *tree;
}

// The large tree, its library file written by one pass (or, kept, checked by one).
Tree &largeTree()
{
    static const std::unique_ptr<Tree> tree = [] {
        auto made = std::make_unique<Tree>(kCachedSongs);
        if (made->pass() != made->files)
            qFatal("the first pass did not read every file");
        return made;
    }();
    return *tree;
}

void BM_FirstRead(benchmark::State &state)
{
    Tree &tree = smallTree();
    int songs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(tree.cache);
        state.ResumeTiming();
        songs = tree.pass();
    }
    if (songs != tree.files)
        state.SkipWithError("not every file was read");
    state.counters["files"] = tree.files;
    state.counters["files_per_s"] = benchmark::Counter(double(tree.files), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FirstRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CacheRead(benchmark::State &state)
{
    Tree &tree = largeTree();
    const QByteArray root = QFile::encodeName(QDir(tree.music).canonicalPath());
    size_t entries = 0;
    for (auto _ : state) {
        // What a load does with the cache: map and check it, then decode each song once.
        MusicFolderCache::Contents read;
        if (MusicFolderCache::read(tree.cache, root, read) != MusicFolderCache::Status::Read)
            state.SkipWithError("the cache did not read");
        entries = read.size();
        for (size_t i = 0; i < entries; ++i) {
            if (read.isSong(i))
                benchmark::DoNotOptimize(read.song(i));
        }
    }
    state.counters["entries"] = double(entries);
    state.counters["cache_MB"] = double(QFileInfo(tree.cache).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CacheRead)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The load the search controller makes at start, through the user defaults.
template <typename Point>
void measureLoad(benchmark::State &state, Point point)
{
    Tree &tree = largeTree();
    point(tree);
    double extraMB = 0, peakMB = 0;
    qsizetype songs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const qint64 before = statusKilobytes("VmRSS:");
        resetPeakResidentMemory();
        state.ResumeTiming();
        auto list = LibrarySongList::loadFromLibrary();
        state.PauseTiming();
        const qint64 after = statusKilobytes("VmRSS:");
        const qint64 peak = statusKilobytes("VmHWM:");
        songs = list->size();
        extraMB = std::max(extraMB, double(after - before) / 1024.0);
        peakMB = std::max(peakMB, double(peak - before) / 1024.0);
        list.reset();
        state.ResumeTiming();
    }
    if (songs != tree.files)
        state.SkipWithError("the list does not hold every song");
    state.counters["songs"] = double(songs);
    state.counters["extra_rss_MB"] = extraMB;
    // What the load held at its height (the mapped library file and the walk's listing
    // included) beyond what the process held before it.
    state.counters["peak_rss_MB"] = peakMB;
}

void BM_LoadWithCache(benchmark::State &state)
{
    measureLoad(state, [](Tree &tree) {
        UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), QString());
        UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), tree.music);
        // The default library file is the one the load uses: put the tree's cache there.
        const QString libraryFile = MusicFolderLibraryFile::defaultPath();
        QDir().mkpath(QFileInfo(libraryFile).absolutePath());
        QFile::remove(libraryFile);
        QFile::copy(tree.cache, libraryFile);
        if (MusicLibrary::source() != MusicLibrary::Source::MusicFolder)
            qFatal("the music folder is not the library's source");
    });
}
BENCHMARK(BM_LoadWithCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadLibraryFile(benchmark::State &state)
{
    measureLoad(state, [](Tree &tree) {
        UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), tree.libraryFile);
    });
}
BENCHMARK(BM_LoadLibraryFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The start's first load of a large music folder from a cold cache, beside the disk's floor
// measured in the same iteration, each from a cold cache.
void BM_ColdFirstRead(benchmark::State &state)
{
    static const std::unique_ptr<FlacTree> tree = std::make_unique<FlacTree>(kColdReadFiles);
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), QString());
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), tree->music);
    const QString libraryFile = MusicFolderLibraryFile::defaultPath();
    double floorSeconds = 0, readSeconds = 0, peakMB = 0, afterMB = 0;
    qsizetype songs = 0;
    for (auto _ : state) {
        floorSeconds += coldDiskFloorSeconds(tree->music);
        QFile::remove(libraryFile);
        malloc_trim(0);
        dropFromPageCache(tree->music);
        resetPeakResidentMemory();
        QElapsedTimer timer;
        timer.start();
        auto list = LibrarySongList::loadFromLibrary();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        readSeconds += seconds;
        peakMB = std::max(peakMB, double(statusKilobytes("VmHWM:")) / 1024.0);
        afterMB = std::max(afterMB, double(statusKilobytes("VmRSS:")) / 1024.0);
        songs = list->size();
    }
    if (songs != tree->files)
        state.SkipWithError("the list does not hold every song");
    const double runs = double(state.iterations());
    state.counters["files"] = tree->files;
    state.counters["floor_s"] = floorSeconds / runs;
    state.counters["read_s"] = readSeconds / runs;
    state.counters["ratio"] = readSeconds / floorSeconds;
    state.counters["peak_rss_MB"] = peakMB;
    state.counters["after_rss_MB"] = afterMB;
}
BENCHMARK(BM_ColdFirstRead)->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();

// The program itself (build/bin/trovine, or the one TROVINE_BENCH_PROGRAM names, so that two
// builds can take turns on the same files), as a user starts it: offscreen, on a private
// session bus, in fresh XDG folders and home, its music folder the large FLAC tree.
const QString kProgram = QStringLiteral(TROVINE_BINARY_DIR "/bin/trovine");
// What the program logs at the end of its pass over the music folder.
const QByteArray kPassLine = " trovine.platform Music folder ";
constexpr int kProgramWaitMs = 120000;

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A field of /proc/<pid>/status in kilobytes ("VmHWM", "VmRSS"), as megabytes; -1 when unread.
double processStatusMB(qint64 pid, QByteArrayView field)
{
    for (const QByteArray &line : readProcFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith(field) && line.size() > field.size() && line[field.size()] == ':')
            return double(line.mid(field.size() + 1).simplified().split(' ').value(0).toLongLong()) / 1024.0;
    }
    return -1;
}

// User and system CPU time of the process, in clock ticks; -1 once it is gone.
qint64 processCpuTicks(qint64 pid)
{
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// A home of the program's own for one start: its XDG folders, its music folder set in its
// user defaults. Kept across starts when the library file of a start is to serve the next.
struct ProgramHome {
    QTemporaryDir root;

    explicit ProgramHome(const QString &musicFolder)
    {
        for (const char *folder : {"config", "data", "cache", "runtime"})
            QDir(root.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The user defaults' place below this home's config folder, as below this process's.
        const QString defaultsFile = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                         .relativeFilePath(UserDefaults::standardFilePath());
        UserDefaults defaults(root.filePath(QStringLiteral("config/") + defaultsFile));
        defaults.setString(QLatin1String(MusicLibrary::kMusicFolderKey), musicFolder);
        defaults.synchronize();
    }
    // The library file's place below this home's data folder, as below this process's.
    QString libraryFile() const
    {
        return root.filePath(QStringLiteral("data/")
                             + QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                   .relativeFilePath(MusicFolderLibraryFile::defaultPath()));
    }

    QProcessEnvironment environment(const PrivateSessionBus &bus) const
    {
        QProcessEnvironment environment = bus.environment();
        environment.insert(QStringLiteral("HOME"), root.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time boot} %{category} %{message}"));
        return environment;
    }
};

// What one start of the program measured.
struct ProgramRun {
    QString error;
    double peakMB = 0;   // VmHWM once the library is loaded: the most the process held so far
    double restMB = 0;   // VmRSS then
    double passSeconds = 0; // from the start of the process to its pass line
    double floorSeconds = 0; // the disk's floor measured cold just before; 0: not measured
};

// Starts the program in `home`, waits for its pass line, which must name `songs` songs, and
// then for the load that follows to end (the process's CPU time still for half a second),
// reads its memory, and quits it.
ProgramRun runProgram(const ProgramHome &home, const PrivateSessionBus &bus, int songs)
{
    ProgramRun run;
    const QString program = qEnvironmentVariable("TROVINE_BENCH_PROGRAM", kProgram);
    QProcess trovine;
    trovine.setProcessEnvironment(home.environment(bus));
    trovine.setProcessChannelMode(QProcess::MergedChannels);
    timespec started{};
    clock_gettime(CLOCK_MONOTONIC, &started);
    trovine.start(program, {});
    QByteArray output;
    qsizetype line = -1;
    QElapsedTimer waited;
    waited.start();
    while ((line = output.indexOf(kPassLine)) < 0 && waited.elapsed() < kProgramWaitMs && trovine.state() != QProcess::NotRunning) {
        trovine.waitForReadyRead(50);
        output += trovine.readAll();
    }
    const qint64 pid = trovine.processId();
    if (line < 0) {
        run.error = QStringLiteral("no pass line: ") + QString::fromLocal8Bit(output.right(2000));
    } else {
        const qsizetype lineStart = output.lastIndexOf('\n', line) + 1;
        run.passSeconds = output.mid(lineStart, line - lineStart).trimmed().toDouble()
            - (double(started.tv_sec) + double(started.tv_nsec) / 1e9);
        // The song list is built after the pass: the load has ended when the process has used
        // no processor time for half a second (at rest it wakes a few times a minute).
        qint64 ticks = processCpuTicks(pid);
        int still = 0;
        while (still < 5 && waited.elapsed() < kProgramWaitMs && ticks >= 0) {
            QThread::msleep(100);
            const qint64 now = processCpuTicks(pid);
            still = now == ticks ? still + 1 : 0;
            ticks = now;
        }
        run.peakMB = processStatusMB(pid, "VmHWM");
        run.restMB = processStatusMB(pid, "VmRSS");
        if (ticks < 0 || run.peakMB < 0)
            run.error = QStringLiteral("the program ended: ") + QString::fromLocal8Bit(output.right(2000));
        else if (still < 5)
            run.error = QStringLiteral("the program never came to rest");
        else if (!output.mid(line).contains(QStringLiteral(": %1 songs (").arg(songs).toLatin1()))
            run.error = QStringLiteral("not every song was read: ") + QString::fromLocal8Bit(output.mid(line, 300));
    }
    ::kill(pid_t(pid), SIGTERM);
    if (!trovine.waitForFinished(kProgramWaitMs))
        trovine.kill();
    trovine.waitForFinished(kProgramWaitMs);
    return run;
}

// The large FLAC tree of BM_ColdFirstRead, made on first use.
FlacTree &coldTree()
{
    static const std::unique_ptr<FlacTree> tree = std::make_unique<FlacTree>(kColdReadFiles);
    return *tree;
}

// Counters of the runs: the highest peak, the medians of peak, rest and pass time; the label
// lists each run's peak. Runs that measured their floor also give the ratio of all passes to
// all floors, the floor's median, and each run's ratio in the label.
void reportProgramRuns(benchmark::State &state, std::vector<ProgramRun> &runs)
{
    const auto median = [&runs](double ProgramRun::*field) {
        std::vector<double> values;
        for (const ProgramRun &run : runs)
            values.push_back(run.*field);
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    double highest = 0;
    QString peaks = QStringLiteral("peaks MB:");
    for (const ProgramRun &run : runs) {
        highest = std::max(highest, run.peakMB);
        peaks += QStringLiteral(" %1").arg(run.peakMB, 0, 'f', 1);
    }
    const bool floorsMeasured = !runs.empty()
        && std::all_of(runs.begin(), runs.end(), [](const ProgramRun &run) { return run.floorSeconds > 0; });
    double passes = 0, floors = 0;
    if (floorsMeasured) {
        peaks += QStringLiteral("; ratios:");
        for (const ProgramRun &run : runs) {
            passes += run.passSeconds;
            floors += run.floorSeconds;
            peaks += QStringLiteral(" %1").arg(run.passSeconds / run.floorSeconds, 0, 'f', 2);
        }
    }
    state.SetLabel(peaks.toStdString());
    state.counters["peak_MB"] = highest;
    state.counters["peak_median_MB"] = median(&ProgramRun::peakMB);
    state.counters["rest_median_MB"] = median(&ProgramRun::restMB);
    state.counters["pass_median_s"] = median(&ProgramRun::passSeconds);
    if (floorsMeasured) {
        state.counters["floor_median_s"] = median(&ProgramRun::floorSeconds);
        state.counters["ratio"] = passes / floors;
    }
}

// The program's first start on the large music folder, from a cold cache: no library file;
// before each start, the disk's floor, also from a cold cache.
void BM_ProgramFirstRead(benchmark::State &state)
{
    FlacTree &tree = coldTree();
    const PrivateSessionBus bus;
    if (!bus.isRunning()) {
        state.SkipWithError(qPrintable(QStringLiteral("no private session bus: ") + bus.error()));
        return;
    }
    std::vector<ProgramRun> runs;
    for (auto _ : state) {
        const ProgramHome home(tree.music);
        const double floorSeconds = coldDiskFloorSeconds(tree.music);
        dropFromPageCache(tree.music);
        ProgramRun run = runProgram(home, bus, tree.files);
        if (!run.error.isEmpty() || !QFileInfo::exists(home.libraryFile())) {
            state.SkipWithError(qPrintable(run.error.isEmpty() ? QStringLiteral("no library file written") : run.error));
            return;
        }
        run.floorSeconds = floorSeconds;
        state.SetIterationTime(run.passSeconds);
        runs.push_back(run);
    }
    reportProgramRuns(state, runs);
}
BENCHMARK(BM_ProgramFirstRead)->Unit(benchmark::kSecond)->Iterations(5)->UseManualTime();

// The program's start on the large music folder with the library file of a first read, which
// lists the folder and reads no file.
void BM_ProgramStartFromLibraryFile(benchmark::State &state)
{
    FlacTree &tree = coldTree();
    const PrivateSessionBus bus;
    if (!bus.isRunning()) {
        state.SkipWithError(qPrintable(QStringLiteral("no private session bus: ") + bus.error()));
        return;
    }
    const ProgramHome home(tree.music);
    if (const ProgramRun first = runProgram(home, bus, tree.files); !first.error.isEmpty() || !QFileInfo::exists(home.libraryFile())) {
        state.SkipWithError(qPrintable(first.error.isEmpty() ? QStringLiteral("no library file written") : first.error));
        return;
    }
    std::vector<ProgramRun> runs;
    for (auto _ : state) {
        ProgramRun run = runProgram(home, bus, tree.files);
        if (!run.error.isEmpty()) {
            state.SkipWithError(qPrintable(run.error));
            return;
        }
        state.SetIterationTime(run.passSeconds);
        runs.push_back(run);
    }
    reportProgramRuns(state, runs);
}
BENCHMARK(BM_ProgramStartFromLibraryFile)->Unit(benchmark::kSecond)->Iterations(5)->UseManualTime();

void BM_CurrentTrackLookUp(benchmark::State &state)
{
    Tree &tree = largeTree();
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), QString());
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), tree.music);
    LibrarySongListCache songs;
    songs.songList();
    const LoadedLibrarySongs library(songs);
    size_t next = 0, found = 0;
    for (auto _ : state) {
        const QString &address = tree.addresses[qsizetype(next++ * 7919 % size_t(tree.addresses.size()))];
        found += library.persistentIDOfFile(address).has_value();
    }
    state.counters["found_share"] = double(found) / double(std::max<size_t>(next, 1));
}
BENCHMARK(BM_CurrentTrackLookUp)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    UserDefaults::setStandard(new UserDefaults(home.filePath(QStringLiteral("defaults.plist"))));
    const int status = runBenchmarks(argc, argv);
    UserDefaults::setStandard(nullptr); // saved now, while its folder is still there
    return status;
}
