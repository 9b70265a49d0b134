// The favourites store on its SQLite file: loading and sorting the whole "My Likes" list
// (what the list view does after every change), the exact look-up behind each heart button,
// and one saved insertion (what a toggle costs on the disk, with its full sync).
//
// Each store lives in a temporary XDG data folder of its own; a Qt application object exists
// because the store and the favourites controller belong to the main thread. The read-only
// benchmarks share one filled store per size, made on first use: Google Benchmark calls a
// benchmark function several times while it settles the iteration count.

#include "app/LocalStoreStack.h"
#include "model/CoreDataController.h"
#include "model/Favorite.h"
#include "model/Track.h"
#include "platform/ManagedObjectContext.h"

#include "BenchmarkMain.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>

namespace {

struct Store {
    explicit Store(int favorites)
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.path()));
        stack = std::make_unique<LocalStoreStack>();
        controller = std::make_unique<CoreDataController>(stack.get());
        auto context = stack->managedObjectContext();
        QRandomGenerator random(favorites);
        for (int i = 0; i < favorites; ++i) {
            auto favorite = std::dynamic_pointer_cast<Favorite>(context->insertNewObject(QStringLiteral("Favorite")));
            favorite->setTrackName(QStringLiteral("Track %1").arg(random.bounded(100000)));
            favorite->setTrackAlbum(QStringLiteral("Album %1").arg(random.bounded(500)));
            favorite->setTrackArtist(QStringLiteral("Artist %1").arg(random.bounded(200)));
            favorite->setSpotifyPlayKey(QStringLiteral("spotify:track:%1").arg(i));
        }
        context->save();
    }

    QTemporaryDir folder;
    std::unique_ptr<LocalStoreStack> stack;
    std::unique_ptr<CoreDataController> controller;
};

// Emptied before the application object goes, while the stores can still close.
std::map<int, std::unique_ptr<Store>> s_filledStores;

// A store holding `favorites` favourites that the benchmarks using it leave unchanged.
Store &filledStore(int favorites)
{
    std::unique_ptr<Store> &store = s_filledStores[favorites];
    if (!store)
        store = std::make_unique<Store>(favorites);
    return *store;
}

void BM_LoadFavoriteTracks(benchmark::State &state)
{
    Store &store = filledStore(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.controller->loadFavoriteTracks());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadFavoriteTracks)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_CheckIfTrackExists(benchmark::State &state)
{
    Store &store = filledStore(int(state.range(0)));
    const TrackPtr track = Track::UnknownTrack("1", "Track 17", "Album 3", "Artist 9", 100, false, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.controller->checkIfTrackExists(*track));
}
BENCHMARK(BM_CheckIfTrackExists)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_SaveOneFavorite(benchmark::State &state)
{
    Store store(1000);
    auto context = store.stack->managedObjectContext();
    int n = 0;
    for (auto _ : state) {
        auto favorite = std::dynamic_pointer_cast<Favorite>(context->insertNewObject(QStringLiteral("Favorite")));
        favorite->setTrackName(QStringLiteral("Saved %1").arg(++n));
        if (!context->save())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveOneFavorite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv);
    s_filledStores.clear();
    return status;
}
