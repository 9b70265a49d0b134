#pragma once

#include "model/Track.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class Album;

// An album's track list: the Spotify listing, the merge of incoming tracks and the copy of a
// whole album. Album::getSpotifyTracks, Album::mergeTracks and Album::copyAlbum call in here.
//
// Spotify album record, as read here (GET /v1/albums/<id>, see SpotifyWebAPI): of the JSON
// object only "tracks" -> "items" (an array) is read, and of each item
//   "name" string, "duration_ms" integer, "id" string, "uri" string (the Spotify play key),
//   "track_number" integer, "disc_number" integer   required: an item lacking one, or
//                                                   holding another type, is skipped;
//   "explicit" Boolean                              false when missing or not a Boolean.
// No further page is asked for. The reply's artists are not read: every track gets the
// album's name and artist name as they were when the listing started.
//
// Numbering across discs: when the highest disc number is 2 or more, each track's number
// becomes its "track_number" plus the sum of the highest track numbers of the discs before
// its own (a disc without tracks adds 0), so 1-12 on disc 1 and 1-10 on disc 2 run 1 to 22
// and a gap on a disc stays. Disc numbers are outside input and only ever used as keys: a
// disc of 0 or below is numbered as the first disc (and stored as disc 0), and a disc of
// 2^31 costs no more than a disc of 2. Sums saturate instead of overflowing.
class AlbumTrackListing
{
public:
    // The album identifier in a Spotify play key: the last non-empty piece of the key split
    // at ":" ("spotify:album:4aawyAB9" gives "4aawyAB9"; a key without a colon is used whole).
    // Nothing for an empty key or one made only of colons.
    static std::optional<QString> spotifyAlbumIdentifier(const QString &playKey);

    // Album::getSpotifyTracks. Nothing without a Spotify play key or when the listing was
    // started before: an album object asks at most once in its life (fetchingSpotifyTracks
    // is set here and never cleared), also when that one request fails. The request runs on
    // the track-list queue with the default cache policy and time-out, holding the album
    // weakly; a non-empty result reaches the album on the main thread through mergeTracks.
    // Failures are silent. Call on the thread that owns the album.
    static void getSpotifyTracks(Album &album);

    // The tracks of one album record, in reply order, numbered across discs; empty when the
    // body is not a JSON object with a "tracks" -> "items" array or holds no usable item.
    // Safe on any thread; the tracks belong to the calling thread.
    static QList<TrackPtr> tracksFromAlbumRecord(const QByteArray &body, const QString &albumName,
                                                 const QString &artistName);

    // Album::mergeTracks. For each incoming track, in order, against the album's list as it
    // stands at that moment:
    //  1. the first track equal to it (Track ==) with the same number takes its services and
    //     their keys, and is asked for its missing play keys;
    //  2. else the first track with the same number, whatever its name, takes its services
    //     and keys (no look-up);
    //  3. else the track is appended (its album set to this one) and asked for its keys.
    // Then the list is sorted by number (the delegate is told once more, also for an empty
    // list). Taking a service's key: the incoming key replaces the existing one, except that
    // an incoming track that has the service but no key (absent or empty) leaves a key the
    // existing track already holds. Each service taken is one write of the source set, so
    // the track's delegate and the album delegate hear of it. Main thread.
    static void mergeTracks(Album &album, const QList<TrackPtr> &tracks);

    // Album::copyAlbum: a new album with the source's services, id, name, artist name and
    // art address (no download asked by the address), its current image, then a download of
    // that address (fetchImage), its keys, artist, Rdio track keys and disc numbers, copies
    // of its tracks (Track::copyTrack) that point to the new album, sorted by number, and its
    // preferred source. Not copied: the delegates, fetchingSpotifyTracks, fetchingImage.
    static std::shared_ptr<Album> copyAlbum(const Album &album);
};
