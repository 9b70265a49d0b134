#pragma once

#include "model/Album.h"
#include "model/Track.h"
#include "search/CatalogueStage.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// The most tracks and albums (each) one catalogue search asks the Spotify web interface for.
inline constexpr int kSpotifyResultLimit = 35;

// The Spotify stage of a search: the catalogue's tracks and albums for the term, merged into
// the lists the run already holds (the library's in a local search, the linked Mac's in a
// client's), so that an item found in both becomes one item both can play.
//
// Requests (ServiceHost::Spotify, with the access token only, never from a cache, each waiting at
// most SpotifyWebAPI::lookUpTimeoutMs(); only a 2xx reply counts, anything else as none):
//   /v1/search?q=<term>&type=album,artist,track&limit=35&market=<country>
//       the term as StringHelpers::encodeQueryValue gives it; the country as stored
//   /v1/albums/<album id>        one per usable album item, for its artist (SpotifyWebAPI)
//
// Search reply, read leniently (a member missing or of another type is absent):
//   "tracks"."items"[]: "name" string, "album"."name" string, "duration_ms" integer,
//       "id" string, "explicit" Boolean (false when absent), "artists"[0]."name" string,
//       "uri" string, "track_number" integer; every member but "explicit" required.
//   "albums"."items"[]: "name", "id", "uri" strings required; "images"[0]."url" string
//       optional (no art address without it).
// Album record: "artists"[0]."name" string; without it the album is dropped.
//
// The merge, in reply order, tracks first: a new Spotify track equal (Track ==) to a listed
// one gives that one its URI as Spotify play key and the Spotify source and is dropped;
// otherwise it is appended and owes its play-key look-ups. An album, once its record named
// its artist, likewise by Album ==; a new one also owes its art download (none without an
// address: it keeps the placeholder). Nothing is limited or reordered.
//
// Cancellation is tested before the search request is built and before it is sent, before
// each track item, each album item and each album look-up, and after a request that did not
// answer; a request in flight is abandoned as soon as the run is cancelled.
class SpotifySearchStage
{
public:
    // The search address, or nothing when the text forms none.
    static std::optional<QUrl> searchURL(const QString &term, const QString &countryCode);

    // Runs the stage when `enabled` (otherwise nothing happens and `time` stays absent) and
    // sets `time` to the seconds it took, whatever its requests gave. False when the run was
    // found cancelled: `time` is then left absent and the caller drops its lists. Runs on the
    // caller's thread; the items made and changed belong to it until it hands them over.
    static bool run(bool enabled, const QString &term, const QString &countryCode, const CatalogueStageContext &context,
                    QList<TrackPtr> &tracks, QList<AlbumPtr> &albums, std::optional<double> &time);
};
