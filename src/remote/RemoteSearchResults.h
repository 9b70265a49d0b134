#pragma once

#include "platform/LinkClient.h"

#include <QVariantMap>

class RemoteActionTargets;

// A client's search run on its server's library, the link's share: the server's "remoteSearch"
// case and the client's "processSearchResults" case of the dispatcher. The search itself, the
// answer and the completion of the results belong to the search controller (reached through
// the dispatcher's targets).
//
// "remoteSearch" {"searchTerm": text of at most kMaxSearchTermLength characters, passed on
// unchanged; "ClientAddress": text, required, never used for routing}: the term and the
// connection it came in on go to remoteSearchForTerm; anything else is dropped (the client's
// search then ends by its time-out).
//
// "processSearchResults" {"tracks", "albums": arrays of dictionaries; "searchTerm": text;
// "AvailableSources": a whole number, the server's item source set}: any of them missing or of
// another kind drops the answer. So does a term the search controller no longer waits for:
// nothing is built and no look-up starts. Otherwise the items are built:
//   - a track needs "iTunesPlayKey" (16 upper-case hexadecimal digits), "id", "trackName",
//     "albumName", "artistName" (texts), "duration", "explicit", "number" (numbers; duration
//     and number whole, within 0..2,147,483,647); an entry lacking one is left out. It is an
//     iTunes track with that key and its entry's own names;
//   - an album needs "id", "albumName", "artistName"; "imageURL" (text) is its art address,
//     fetched at once; its "tracks" by the track rule, sorted by number;
//   - "discNumber" (a whole number from 0) sets the disc number, else it stays 1.
// At most kMaxTracks top-level tracks, kMaxAlbums albums and kMaxAlbumTracks tracks per album
// are taken (the most our server sends); the rest is ignored. Each top-level track and album
// then starts its remote play-key look-ups for the received source set, and each album track
// its own look-ups, all on the play-key queue (they may block on the network); the lists, the
// term and the source set go to processRemoteSearchResults, also when empty.
namespace RemoteSearchResults {

constexpr int kMaxSearchTermLength = 256;
constexpr int kMaxTracks = 25;
constexpr int kMaxAlbums = 20;
constexpr int kMaxAlbumTracks = 200;

void remoteSearch(const QVariantMap &payload, const LinkClient &from, RemoteActionTargets &targets);
void processSearchResults(const QVariantMap &payload, RemoteActionTargets &targets);

} // namespace RemoteSearchResults
