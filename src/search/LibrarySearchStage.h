#pragma once

#include "model/Album.h"
#include "model/Track.h"

#include <QList>
#include <QString>

class LibrarySongList;
class Operation;
class PendingLookUps;

// Most tracks and albums the library search makes, and the artist name of an album made
// from a compilation.
inline constexpr int kMaxiTunesSongResults = 25;
inline constexpr int kMaxiTunesAlbumResults = 20;
inline constexpr char kCompilationAlbumArtistName[] = "Various Artists";

// How one library search differs from another: the local search run cancels, numbers the
// discs of its tracks and owes its items look-ups; the search made for a linked client does
// none of that.
struct LibrarySearchOptions {
    // Tested before each matched song, album candidate, album and album comparison; once it
    // reports itself cancelled the search ends at once. Null: never cancelled.
    const Operation *operation = nullptr;
    // The tracks of the track list carry their song's disc number; off, they keep disc 1.
    // (The tracks inside albums always carry it.)
    bool discNumbersOnTracks = true;
    // Where the play-key look-ups of every track and album made, and the art of every album
    // made, are noted for the publication; null: none.
    PendingLookUps *lookUps = nullptr;
};

// The library search: from the song list, up to kMaxiTunesSongResults tracks whose title or
// artist holds the term and up to kMaxiTunesAlbumResults albums whose title, artist or album
// artist holds it, each album holding its matching songs as tracks by track number.
//
// The rules, with the text tests in the senses LibrarySearchQuery and LibrarySearchIndex
// describe:
// 1. Matched songs: the first kMaxiTunesSongResults songs, in list order, whose title or
//    artist name holds the term ignoring case.
// 2. Tracks: one iTunes track per matched song, made from the copy of it its album holds
//    (LibraryAlbumSongs::keptCopy: the song itself, or of a recording kept twice the copy of
//    the largest file), dropped when the track list holds that song already (id and iTunes
//    key the persistent id as 16 upper-case hexadecimal digits, the library's length in
//    milliseconds as duration, not explicit, the song's track number and, with
//    discNumbersOnTracks, disc number). Songs that merely share their names (untagged rips of
//    two CDs, each "Track 01"; an "Intro" on each disc) are a track each, each playing its own
//    song.
// 3. Album candidates, in list order, every song: its album title holds the term ignoring
//    case, or its artist name or album artist holds it respecting case.
// 4. Albums: for each candidate, while there are fewer than kMaxiTunesAlbumResults albums,
//    unless an album already made has the candidate's album key (LibraryAlbumSongs: album
//    title and the album's artist ignoring case, disc): a new iTunes album ("iTunes" as id) named
//    after the album title, whose artist name is the song's album artist when it has one,
//    else kCompilationAlbumArtistName for a compilation, else the artist name, and whose
//    disc number is the song's.
// 5. Album tracks: each recording of the album's key one of whose copies is a candidate
//    becomes a track of the album (with its disc number), made from the copy the album keeps
//    (the candidate itself, or of a recording kept twice the copy of the largest file,
//    whatever its names' case), in the album's order (LibraryAlbumSongs: track-number order,
//    equal numbers keeping list order; a set whose track numbers repeat disc by disc, each
//    release whole). The local player plays an album by the same rule, over all songs, so
//    the album lists what it plays, in the order it plays it.
// A song's disc number is its album's when that is 2 or more, else 1. The tracks of the
// track list and those inside albums are separate objects, also for one song.
class LibrarySearchStage
{
public:
    // Appends the tracks and albums found for `term` in `songs` to `tracks` and `albums`
    // (empty when the search starts). False when the operation was found cancelled: the
    // lists are then incomplete and the caller drops them. Runs on the caller's thread; the
    // items made belong to it until it hands them over.
    static bool search(const LibrarySongList &songs, const QString &term, const LibrarySearchOptions &options,
                       QList<TrackPtr> &tracks, QList<AlbumPtr> &albums);

    // A song's disc number by the rule above.
    static quint64 discNumber(quint32 libraryDiscNumber) { return libraryDiscNumber >= 2 ? libraryDiscNumber : 1; }
};
