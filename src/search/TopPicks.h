#pragma once

#include "model/Album.h"
#include "model/ItemSourceType.h"
#include "model/PandoraItem.h"
#include "model/Track.h"

#include <QList>

// The top picks of a search, shown in the panel: at most `limit` of each kind, always separate
// copies, so the published result lists and the picks never share an item object.
//
// Tracks and albums: the first `limit` of those playable in the preferred service (every
// service bit of it in the item's source set), in list order; only when none is, the first
// `limit` of the list whatever their services (one or two preferred items are not filled up).
// Each copy starts its own play-key look-ups (and an album copy its image download). Pandora
// results: copies of the first `limit`, with no test.
//
// Main thread: the copies are made where they are published.
namespace TopPicks {

QList<TrackPtr> tracks(const QList<TrackPtr> &tracks, ItemSourceType preferredService, int limit);
QList<AlbumPtr> albums(const QList<AlbumPtr> &albums, ItemSourceType preferredService, int limit);
QList<PandoraItemPtr> pandora(const QList<PandoraItemPtr> &items, int limit);

} // namespace TopPicks
