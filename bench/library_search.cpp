// The library search over the synthetic 100,000-item library of bench_library (about 94,000
// playable songs): the whole search per term (the first 25 matching songs, every album
// candidate, up to 20 albums filled, the items built; no look-ups started), against the same
// terms as a full SQLite LIKE scan of an in-memory table of the four texts the search reads.
//
// Targets, on one core (run under `taskset -c 0`): p95 of the search at most 2 ms per term,
// and the search at least 30 times faster than the LIKE scan (mean over the term set; the
// ratio is printed at the end as "speed-up").
//
// Each benchmark cycles through the same fixed term set: single letters, fragments, whole
// names from the library, non-ASCII text, case variants and misses. The counters p50_ms,
// p95_ms, max_ms and mean_ms are taken over every query timed.

#include "model/Album.h"
#include "model/Track.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"
#include "support/LibraryFileItems.h"
#include "support/SyntheticLibrary.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kTrackCount = 100000;

struct Fixture {
    QList<MusicLibraryItem> songs;
    std::shared_ptr<const LibrarySongList> list;
    QStringList terms;

    Fixture()
    {
        SyntheticLibrary::Options options;
        options.trackCount = kTrackCount;
        const QList<SyntheticLibrary::Track> tracks = SyntheticLibrary::tracks(options);
        const LibraryFileItems library = libraryItemsOfDocument(SyntheticLibrary::document(tracks));
        if (!library)
            qFatal("the synthetic library did not load");
        songs = LibrarySongList::playableSongs(*library);
        list = std::make_shared<const LibrarySongList>(songs);

        terms = {
            // single letters
            QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("o"), QStringLiteral("z"), QStringLiteral("k"),
            // fragments
            QStringLiteral("la"), QStringLiteral("mor"), QStringLiteral("ven"), QStringLiteral("ska"),
            QStringLiteral("phon"), QStringLiteral("ost"), QStringLiteral("(12"),
            // whole names
            tracks[500].artist, tracks[40000].album, tracks[77777].name, tracks[99000].artist,
            // non-ASCII
            QStringLiteral("ß"), QStringLiteral("東京"), QStringLiteral("ил"), QStringLiteral("ση"), QStringLiteral("ñu"),
            QStringLiteral("zoë"), QStringLiteral("rå"),
            // case variants
            QStringLiteral("LA"), QStringLiteral("Mor"), QStringLiteral("ZOË"), QStringLiteral("ΣΗ"),
            tracks[500].artist.toUpper(),
            // misses
            QStringLiteral("xyzzy"), QStringLiteral("qqq"), QStringLiteral("Ω"), QStringLiteral("bel canto"),
        };
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

struct Timings {
    std::vector<double> ms;

    void add(std::chrono::steady_clock::duration elapsed)
    {
        ms.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
    }
    double percentile(double p)
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
    }
    double mean() const
    {
        double sum = 0;
        for (double value : ms)
            sum += value;
        return ms.empty() ? 0 : sum / double(ms.size());
    }
    void report(benchmark::State &state)
    {
        state.counters["p50_ms"] = percentile(0.50);
        state.counters["p95_ms"] = percentile(0.95);
        state.counters["max_ms"] = percentile(1.0);
        state.counters["mean_ms"] = mean();
    }
};

double g_searchMeanMs = 0;
double g_likeMeanMs = 0;

void BM_LibrarySearch(benchmark::State &state)
{
    Fixture &f = fixture();
    Timings timings;
    size_t next = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        const QString &term = f.terms[qsizetype(next++ % size_t(f.terms.size()))];
        QList<TrackPtr> tracks;
        QList<AlbumPtr> albums;
        const auto start = std::chrono::steady_clock::now();
        LibrarySearchStage::search(*f.list, term, {}, tracks, albums);
        timings.add(std::chrono::steady_clock::now() - start);
        found += tracks.size() + albums.size();
        benchmark::DoNotOptimize(tracks.data());
        // The items go outside the timed part, as published results would.
        state.PauseTiming();
        tracks.clear();
        albums.clear();
        state.ResumeTiming();
    }
    timings.report(state);
    state.counters["items_per_query"] = double(found) / double(std::max<size_t>(next, 1));
    g_searchMeanMs = timings.mean();
}
BENCHMARK(BM_LibrarySearch)->Unit(benchmark::kMillisecond)->Iterations(640);

void BM_SqliteLikeScan(benchmark::State &state)
{
    Fixture &f = fixture();
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("like"));
        database.setDatabaseName(QStringLiteral(":memory:"));
        if (!database.open()) {
            state.SkipWithError("SQLite is not available");
            return;
        }
        QSqlQuery create(database);
        create.exec(QStringLiteral("CREATE TABLE songs (title TEXT, artist TEXT, album TEXT, album_artist TEXT)"));
        database.transaction();
        QSqlQuery insert(database);
        insert.prepare(QStringLiteral("INSERT INTO songs VALUES (?, ?, ?, ?)"));
        for (const MusicLibraryItem &song : f.songs) {
            insert.addBindValue(song.title);
            insert.addBindValue(song.artistName);
            insert.addBindValue(song.albumTitle);
            insert.addBindValue(song.albumArtist.isNull() ? QString(QLatin1String("")) : song.albumArtist);
            insert.exec();
        }
        database.commit();

        QSqlQuery scan(database);
        scan.setForwardOnly(true);
        scan.prepare(QStringLiteral("SELECT rowid FROM songs WHERE title LIKE ? ESCAPE '\\' OR artist LIKE ? ESCAPE '\\' "
                                    "OR album LIKE ? ESCAPE '\\' OR album_artist LIKE ? ESCAPE '\\'"));
        Timings timings;
        size_t next = 0;
        qint64 rows = 0;
        for (auto _ : state) {
            QString term = f.terms[qsizetype(next++ % size_t(f.terms.size()))];
            term.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('%'), QLatin1String("\\%")).replace(QLatin1Char('_'), QLatin1String("\\_"));
            const auto start = std::chrono::steady_clock::now();
            const QString pattern = QLatin1Char('%') + term + QLatin1Char('%');
            for (int column = 0; column < 4; ++column)
                scan.bindValue(column, pattern);
            if (!scan.exec())
                state.SkipWithError(qPrintable(scan.lastError().text()));
            while (scan.next())
                ++rows;
            timings.add(std::chrono::steady_clock::now() - start);
        }
        timings.report(state);
        state.counters["rows_per_query"] = double(rows) / double(std::max<size_t>(next, 1));
        g_likeMeanMs = timings.mean();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("like"));
}
BENCHMARK(BM_SqliteLikeScan)->Unit(benchmark::kMillisecond)->Iterations(64);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_searchMeanMs > 0 && g_likeMeanMs > 0)
        std::printf("speed-up: %.1f (LIKE scan %.2f ms, search %.3f ms per term, means)\n", g_likeMeanMs / g_searchMeanMs,
                    g_likeMeanMs, g_searchMeanMs);
    return 0;
}
