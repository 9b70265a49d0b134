/*
 * Cuts result lists down to a few copied picks. tracks() and albums() differ only in the service
 * test and the copy function they pass to the pick() template, which copies an item only once it
 * is chosen. pandora() needs neither the test nor a key look-up, so it runs its own loop.
 */
#include "search/TopPicks.h"

namespace {

// The two passes shared by tracks and albums.
template <typename Item, typename IsPreferred, typename Copy>
QList<std::shared_ptr<Item>> pick(const QList<std::shared_ptr<Item>> &items, int limit, IsPreferred isPreferred,
                                  Copy copy)
{
    QList<std::shared_ptr<Item>> picks;
    auto take = [&](const std::shared_ptr<Item> &item) {
        std::shared_ptr<Item> picked = copy(*item);
        picked->getPlayKeys();
        picks.append(picked);
    };
    for (const auto &item : items) {
        // Tested before taking, so a limit of zero or less yields an empty list from both passes.
        if (picks.size() >= limit)
            break;
        if (isPreferred(*item))
            take(item);
    }
    // With a limit of 3, one preferred item gives one pick; with none preferred, the loop below
    // takes the first three.
    if (!picks.isEmpty())
        return picks;
    for (const auto &item : items) {
        if (picks.size() >= limit)
            break;
        take(item);
    }
    return picks;
}

} // namespace

namespace TopPicks {

QList<TrackPtr> tracks(const QList<TrackPtr> &tracks, ItemSourceType preferredService, int limit)
{
    return pick<Track>(
        tracks, limit, [preferredService](const Track &track) { return track.isTrackType(preferredService); },
        [](const Track &track) { return Track::copyTrack(track); });
}

QList<AlbumPtr> albums(const QList<AlbumPtr> &albums, ItemSourceType preferredService, int limit)
{
    return pick<Album>(
        albums, limit, [preferredService](const Album &album) { return album.isAlbumType(preferredService); },
        [](const Album &album) { return Album::copyAlbum(album); });
}

QList<PandoraItemPtr> pandora(const QList<PandoraItemPtr> &items, int limit)
{
    QList<PandoraItemPtr> picks;
    for (const PandoraItemPtr &item : items) {
        if (picks.size() >= limit)
            break;
        picks.append(PandoraItem::copyItem(*item));
    }
    return picks;
}

} // namespace TopPicks
