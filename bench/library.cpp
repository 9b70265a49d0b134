// The local library: loading a 100,000-song library file and the iTunes play-key look-ups
// of a track and of an album in the loaded list.
//
// BM_LoadLibrary/8 loads the file as library files come, in UTF-8; BM_LoadLibrary/16 loads
// its UTF-16 copy.
//
// Targets, on one core (run under `taskset -c 0`): a load (UTF-8), search index included, at
// most 0.5 s of CPU time and 60 MB of extra resident memory ("extra_rss_MB" holds the list;
// "peak_rss_MB" is the high-water mark of the load itself above the resident size before it);
// one look-up under 50 µs.
//
// BM_TrackLookup and BM_AlbumLookup time the search of the loaded list alone;
// BM_TrackPlayKeyLookUp and BM_AlbumPlayKeyLookUp time the whole look-up a play-key queue
// runs (Track/Album::getiTunesPlayKey: the remote-player check, the search controller's song
// list, the search, the key and the hand-over of the finding to the main thread).

#include "model/Album.h"
#include "model/Track.h"
#include "platform/MusicLibrary.h"
#include "platform/UserDefaults.h"
#include "search/LibrarySongList.h"
#include "search/SearchController.h"
#include "support/SyntheticLibrary.h"

#include "BenchmarkMain.h"
#include "ProcessStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

constexpr int kTrackCount = 100000;

struct Fixture {
    QTemporaryDir dir;
    QString path;
    QString utf16Path; // the same library saved as UTF-16, made on first use
    QList<SyntheticLibrary::Track> tracks;

    Fixture()
    {
        SyntheticLibrary::Options options;
        options.trackCount = kTrackCount;
        tracks = SyntheticLibrary::tracks(options);
        path = dir.filePath(QStringLiteral("iTunes Music Library.xml"));
        write(path, SyntheticLibrary::document(tracks));
        UserDefaults::setStandard(new UserDefaults(dir.filePath(QStringLiteral("defaults.plist"))));
    }

    const QString &utf16()
    {
        if (utf16Path.isEmpty()) {
            utf16Path = dir.filePath(QStringLiteral("UTF-16 Library.xml"));
            QString text = QString::fromUtf8(SyntheticLibrary::document(tracks));
            text.replace(QLatin1String("encoding=\"UTF-8\""), QLatin1String("encoding=\"UTF-16\""));
            text.prepend(QChar::ByteOrderMark);
            write(utf16Path, QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
        }
        return utf16Path;
    }

    static void write(const QString &path, const QByteArray &document)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(document) < 0)
            qFatal("cannot write the synthetic library");
        file.close();
        malloc_trim(0); // hand the document's memory back before anything is measured
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Names `path` as the library in the user defaults.
void pointAtLibrary(const QString &path)
{
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), path);
}

// The load the search controller makes: the library named in the user defaults, read,
// filtered and indexed.
std::shared_ptr<const LibrarySongList> load(const QString &path)
{
    pointAtLibrary(path);
    return LibrarySongList::loadFromLibrary();
}

// Loads the library file; the argument 16 loads its UTF-16 copy (the rare form that is
// decoded before it is read).
void BM_LoadLibrary(benchmark::State &state)
{
    const QString path = state.range(0) == 16 ? fixture().utf16() : fixture().path;
    double extraMB = 0, peakMB = 0;
    qsizetype songs = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const qint64 before = statusKilobytes("VmRSS:");
        resetPeak();
        auto list = load(path);
        const qint64 after = statusKilobytes("VmRSS:");
        const qint64 peak = statusKilobytes("VmHWM:");
        if (!list || list->isEmpty()) {
            state.SkipWithError("the library did not load");
            return;
        }
        songs = list->size();
        extraMB = std::max(extraMB, double(after - before) / 1024.0);
        peakMB = std::max(peakMB, double(peak - before) / 1024.0);
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["songs"] = double(songs);
    state.counters["extra_rss_MB"] = extraMB;
    state.counters["peak_rss_MB"] = peakMB;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadLibrary)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);

// A fixed mix of look-ups: songs from all over the list (whose match lies anywhere in it),
// songs asked for with another letter case, and misses.
struct Query {
    QString title, artist, album;
};

std::vector<Query> trackQueries()
{
    std::vector<Query> queries;
    const auto &tracks = fixture().tracks;
    for (qsizetype i = 0; i < tracks.size(); i += tracks.size() / 997) {
        const auto &t = tracks[i];
        switch (queries.size() % 3) {
        case 0: queries.push_back({t.name, t.artist, t.album}); break;
        case 1: queries.push_back({t.name.toUpper(), t.albumArtist.isEmpty() ? t.artist : t.albumArtist.toLower(), t.album.toUpper()}); break;
        default: queries.push_back({t.name + QStringLiteral(" (Live)"), t.artist, t.album}); break;
        }
    }
    return queries;
}

std::shared_ptr<const LibrarySongList> &loadedList()
{
    static std::shared_ptr<const LibrarySongList> list = load(fixture().path);
    return list;
}

void BM_TrackLookup(benchmark::State &state)
{
    const auto list = loadedList();
    const std::vector<Query> queries = trackQueries();
    size_t next = 0, found = 0;
    for (auto _ : state) {
        const Query &q = queries[next++ % queries.size()];
        const std::optional<MusicLibraryItem> song = list->firstTrackMatch(q.title, q.artist, q.album);
        found += song.has_value();
        benchmark::DoNotOptimize(song ? song->persistentIDString() : QString());
    }
    state.counters["found_share"] = double(found) / double(std::max<size_t>(next, 1));
}
BENCHMARK(BM_TrackLookup)->Unit(benchmark::kMicrosecond);

void BM_AlbumLookup(benchmark::State &state)
{
    const auto list = loadedList();
    const std::vector<Query> queries = trackQueries();
    size_t next = 0, found = 0;
    for (auto _ : state) {
        const Query &q = queries[next++ % queries.size()];
        const bool present = list->containsAlbum(q.album, q.artist);
        found += present;
        benchmark::DoNotOptimize(present);
    }
    state.counters["found_share"] = double(found) / double(std::max<size_t>(next, 1));
}
BENCHMARK(BM_AlbumLookup)->Unit(benchmark::kMicrosecond);

// The search controller reads the generated library through the user default, once.
void pointTheControllerAtTheLibrary()
{
    static bool done = [] {
        pointAtLibrary(fixture().path);
        return !SearchController::sharedController().iTunesSongList()->isEmpty();
    }();
    if (!done)
        qFatal("the search controller did not load the library");
}

void BM_TrackPlayKeyLookUp(benchmark::State &state)
{
    pointTheControllerAtTheLibrary();
    std::vector<TrackPtr> tracks;
    for (const Query &q : trackQueries())
        tracks.push_back(Track::UnknownTrack(QStringLiteral("id"), q.title, q.album, q.artist, 1, false, 1));
    size_t next = 0;
    for (auto _ : state)
        tracks[next++ % tracks.size()]->getiTunesPlayKey();
    // The findings were handed to the main thread; let them land outside the timing.
    QCoreApplication::processEvents();
    size_t found = 0;
    for (const TrackPtr &track : tracks)
        found += track->iTunesPlayKey().has_value();
    state.counters["found_share"] = double(found) / double(tracks.size());
}
BENCHMARK(BM_TrackPlayKeyLookUp)->Unit(benchmark::kMicrosecond);

void BM_AlbumPlayKeyLookUp(benchmark::State &state)
{
    pointTheControllerAtTheLibrary();
    std::vector<AlbumPtr> albums;
    for (const Query &q : trackQueries())
        albums.push_back(Album::UnknownAlbum(QStringLiteral("id"), QString(), q.album, q.artist));
    size_t next = 0;
    for (auto _ : state)
        albums[next++ % albums.size()]->getiTunesPlayKey();
    QCoreApplication::processEvents();
    size_t found = 0;
    for (const AlbumPtr &album : albums)
        found += album->isAlbumType(ItemSourceType::iTunes);
    state.counters["found_share"] = double(found) / double(albums.size());
}
BENCHMARK(BM_AlbumPlayKeyLookUp)->Unit(benchmark::kMicrosecond);

} // namespace

// The item look-ups hand their findings to the main thread, which needs an application.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
