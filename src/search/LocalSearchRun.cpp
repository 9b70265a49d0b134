#include "search/LocalSearchRun.h"

#include "platform/OperationQueue.h"
#include "search/CatalogueStages.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"

#include <QElapsedTimer>

namespace {

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

void LocalSearchRun::run(const Operation &operation)
{
    // The song list is taken here, on the run's thread: the first search of a run of the
    // program may have to load the library, which the main thread must not wait for.
    songs = songList ? songList() : nullptr;
    if (!songs)
        songs = std::make_shared<const LibrarySongList>();

    QElapsedTimer total;
    total.start();

    if (iTunesEnabled) {
        QElapsedTimer stage;
        stage.start();
        const LibrarySearchOptions options{&operation, true, &lookUps};
        if (!LibrarySearchStage::search(*songs, term, options, tracks, albums)) {
            abandon();
            return;
        }
        times.iTunes = seconds(stage);
    }

    const CatalogueStageContext context{&operation, &lookUps};
    if (!CatalogueStages::run({spotifyEnabled, pandoraEnabled}, term, countryCode, context, tracks, albums, pandora,
                              times.spotify)) {
        abandon();
        return;
    }
    finished = true;
    times.total = seconds(total);
    // From here on every write to the items is the main thread's.
    for (const TrackPtr &track : std::as_const(tracks))
        track->handOverToMainThread();
    for (const AlbumPtr &album : std::as_const(albums))
        album->handOverToMainThread();
}

void LocalSearchRun::abandon()
{
    // The items die here, on the thread that made them, before anyone else saw them.
    lookUps.clear();
    tracks.clear();
    albums.clear();
    pandora.clear();
    times = {};
}
