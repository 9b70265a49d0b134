/*
 * Searches the catalogues on a worker and later joins what was found to a server's items. run
 * fills the object's own lists and leaves the server's lists alone; mergeInto must follow on the
 * main thread, once run has returned with finished set. Between the two, the catalogue items are
 * handed over to the main thread, and their noted look-ups wait in lookUps.
 */
#include "search/RemoteSearchRun.h"

#include "platform/OperationQueue.h"
#include "search/CatalogueStages.h"

#include <QElapsedTimer>

namespace {

// A catalogue item equal to one of the server's adds Spotify to it; true when it was merged.
template <typename Item>
bool mergeSpotify(const QList<std::shared_ptr<Item>> &serverItems, const std::shared_ptr<Item> &found)
{
    for (const std::shared_ptr<Item> &listed : serverItems) {
        if (*listed == *found) {
            listed->setSpotifyPlayKey(found->spotifyPlayKey());
            listed->insertSourceType(ItemSourceType::Spotify);
            return true;
        }
    }
    return false;
}

} // namespace

void RemoteSearchRun::run(const Operation &operation)
{
    QElapsedTimer total;
    total.start();

    const CatalogueStageContext context{&operation, &lookUps};
    if (!CatalogueStages::run({spotifyEnabled, pandoraEnabled}, term, countryCode, context, catalogueTracks,
                              catalogueAlbums, pandora, spotifyTime)) {
        // finished stays false on this path, which tells a cancelled run from one that found
        // nothing.
        abandon();
        return;
    }
    finished = true;
    totalTime = double(total.nsecsElapsed()) / 1e9;
    // Handed over last, when the stages have stopped working on the items.
    for (const TrackPtr &track : std::as_const(catalogueTracks))
        track->handOverToMainThread();
    for (const AlbumPtr &album : std::as_const(catalogueAlbums))
        album->handOverToMainThread();
}

void RemoteSearchRun::mergeInto(QList<TrackPtr> &tracks, QList<AlbumPtr> &albums)
{
    tracks = serverTracks;
    albums = serverAlbums;
    for (const TrackPtr &track : std::as_const(catalogueTracks)) {
        // Compared with the server's list, not with the growing result, so two equal catalogue
        // items that match no server item both stay. A merged item's look-ups are discarded
        // because the item itself is not published.
        if (mergeSpotify(serverTracks, track))
            lookUps.discard(track);
        else
            tracks.append(track);
    }
    for (const AlbumPtr &album : std::as_const(catalogueAlbums)) {
        if (mergeSpotify(serverAlbums, album))
            lookUps.discard(album);
        else
            albums.append(album);
    }
}

void RemoteSearchRun::abandon()
{
    // The noted look-ups hold their items too, so clearing the lists alone would not release them.
    lookUps.clear();
    catalogueTracks.clear();
    catalogueAlbums.clear();
    pandora.clear();
    spotifyTime.reset();
}
