#pragma once

#include "model/ItemSourceType.h"

class Album;
class MusicItem;
class SerialQueue;
class Track;

// The play-key look-ups of albums and tracks: in which services an item can be played, and
// by which key.
//
// Every look-up runs on the thread that calls it (a play-key queue, or the caller's own
// thread for getRemotePlayKeys) and may block it: a walk of the local library's song list,
// synchronous requests to the Spotify web interface. It changes the item only on the main
// thread, from a block that holds the item weakly: it adds the service to the source set
// (which tells the delegate and, for a track, its album) and stores the key where the
// service has one. A look-up that finds nothing changes nothing and reports nothing.
//
// What the look-ups read across threads is safe to read there: the source set is atomic,
// the song list never changes once loaded, the remote player is read under the playback
// controller's lock, and names are fixed when an item is made.
class PlayKeyLookup
{
public:
    // MusicItem::getPlayKeys: queues on `queue` (the play-key queue when null) one task that
    // reads the item's source set once and then runs the iTunes, Spotify and Rdio look-ups
    // the set lacks, in that order, each to its end. Returns at once.
    static void getPlayKeys(MusicItem &item, SerialQueue *queue);
    // MusicItem::getRemotePlayKeys: the Rdio look-up when `sources` holds Rdio, then the
    // Spotify one when it holds Spotify, at once on the calling thread. Never iTunes.
    static void getRemotePlayKeys(MusicItem &item, ItemSourceType sources);

    // Album: iTunes presence in the local library (no key is stored) and the Spotify URI.
    static void albumITunesPlayKey(Album &album);
    static void albumSpotifyPlayKey(Album &album);
    // Track: the persistent id of the first matching library song and the Spotify URI of
    // the first equal catalogue track; a found Spotify key is also written into the track's
    // stored favourite.
    static void trackITunesPlayKey(Track &track);
    static void trackSpotifyPlayKey(Track &track);
    // Track, for the favourites list: nothing when the track holds iTunes already; while this
    // Mac controls another, asks the linked Mac for the key (RemoteiTunesKeyFetcher), which
    // completes the track when its answer comes; else the local library look-up above.
    static void trackFavoritesITunesPlayKey(Track &track);

    // True while this Mac controls another one: the iTunes look-ups then do nothing.
    static bool remotePlayerPresent();
};
