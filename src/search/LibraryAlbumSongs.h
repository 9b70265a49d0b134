#pragma once

#include "search/LibrarySearchIndex.h"

#include <QString>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class LibrarySongList;

// The songs one album of the library holds. The library search makes its albums by this rule
// and fills each by it (LibrarySearchStage), and the local player plays an album by it
// (LoadedLibrarySongs), so an album's play button plays the songs the album showed.
//
// Each song belongs to exactly one album, known by its album key:
// - its album title, ignoring case (StringHelpers::caseInsensitiveKey);
// - its disc (LibrarySearchStage::discNumber);
// - its album's artist, ignoring case: the song's album artist when it has one (an empty one
//   is none); kCompilationAlbumArtistName when the song is part of a compilation; else the
//   song's artist name.
// So two artists' albums of one title ("Greatest Hits", "Live") stay apart, a compilation
// does not take in an artist's own album of its title, and an artist's album holds none of
// the songs the artist gave a compilation.
//
// An album holds the songs of its key in track-number order, equal numbers in list order (for
// a music folder, the order of the files' paths). When a track number (1 or more) is held by
// two of its songs, the album is a set whose discs the tags do not tell apart (a 2-CD set kept
// in CD1/ and CD2/ without disc tags, each CD numbered from 1; a CD rip and a vinyl rip of one
// album, tagged alike): it is held disc by disc, each disc whole, in track-number order, equal
// numbers in list order.
// - A disc is a folder of the album's songs together with each folder all of whose songs
//   have copies (below) in it, and so on from those: a backup of the disc, whole or in part,
//   is the disc, even where the copies kept lie some here, some there. Folders that share a
//   chance copy (a CD rip and a vinyl rip with one song of one length) stay apart.
// - Each folder has a name, its path from the outermost of the album's folders above it
//   (itself included), from that folder's name on ("CD2" for both "Band/Set/CD2" and
//   "Archive/Band/Set/CD2"; "Set/Bonus" beside "Set"), and a release, the path before the
//   name ("Band/Set", "Archive/Band/Set"). A disc is named and released as its folder of the
//   fewest path levels, of equal levels the first as a person reads them: a backup lies below
//   a folder of its own, deeper than the disc it copies.
// - A release plays whole, its discs in the order a person reads their names ("CD1" before
//   "CD2", "Disc 2" before "Disc 10"); the releases in the order a person reads their paths,
//   folder by folder ("Lumen Row/Night Ferry" before "Lumen Row/Night Ferry (Remaster)",
//   "Orin Vale/Tidewater" before "Vinyl/Orin Vale/Tidewater"). Two discs that share a name
//   are two releases' ("CD1" of a set and of its remaster), so releases never mix; but a
//   release joins the first release before it that holds none of its discs' names (a
//   release joined so counting as one with it), in that one's place, its discs among that
//   one's by name: a disc kept only in a backup ("Band/Set/CD1" with "Archive/Band/Set/CD2"
//   alone) takes its place in its set.
// An album whose songs lie in several folders with no number repeated (a compilation filed
// under each artist's folder) keeps track order.
//
// A song kept twice (an album copied whole into a backup folder, the same CD ripped as FLAC and
// as MP3) is held once: two songs of one album are copies of one recording when they have the
// same title (ignoring case, in the search's folded form), the same artist name (ignoring
// case), the same track number (none counting as one number) and known lengths within the
// copy tolerance of each other (isCopy), and none of their names is made up
// (MusicLibraryItem::hasMadeUpName). Of copies, the album holds the one of the largest file
// (LibrarySongList::fileSizeClass), of equal sizes the first in list order: a copy cut short
// (a copy or download broken off) is smaller than the whole one, whose header tells the same
// length, and lossless is larger than lossy; sizes not known are equal. Songs are taken
// largest first, each compared with the songs kept before it, so of three takes 0.15 s apart
// in turn the third, 0.3 s from the first, is kept. Any other song is a song of its own,
// however much it looks like another: the two "Intro"s that open the folders CD1/ and CD2/ of
// a set with no disc tags, "Skit"s without track numbers, an album of "Interlude"s, untagged
// rips named "Track 01" by their files, songs whose length is not known.
//
// Whoever shows part of an album shows what it plays: a recording one of whose copies is
// asked for is shown as the copy kept, in the album's order (songs(include)); the library
// search's track list shows a song as the copy its album keeps (keptCopy).
class LibraryAlbumSongs
{
public:
    using Id = LibrarySearchIndex::Id;

    // The album of these texts, for a look-up from outside the list (a catalogue, a linked
    // computer): the texts are found in the list's index, and an album whose title or artist
    // no song carries holds nothing. `songs` must outlive this.
    LibraryAlbumSongs(const LibrarySongList &songs, const QString &title, const QString &artistName, quint64 disc);
    // The album of a key the search made: the key ids of its title and artist in the list's
    // index.
    LibraryAlbumSongs(const LibrarySongList &songs, Id titleKey, Id artistKey, quint64 disc);

    // The key id of the artist of `song`'s album, by the rule above.
    static Id artistKeyOf(const LibrarySongList &songs, qsizetype song);
    // The name of the artist of `song`'s album as the song spells it.
    static QString artistNameOf(const LibrarySongList &songs, qsizetype song);

    // Whether the song's key is the album's (a copy kept twice included).
    bool holds(qsizetype song) const;

    // The song the album of `song` holds for its recording: `song` itself, or the copy of it
    // kept by the rule above (the largest). Walks the album's songs of its track number and
    // artist.
    static qsizetype keptCopy(const LibrarySongList &songs, qsizetype song);

    // The songs it holds of the recordings `include` accepts a copy of, in the album's order
    // (above): `include` is asked for each song of the album's key, copies too, in list
    // order; a recording is held as the copy kept, whichever of its copies was accepted.
    template <typename Include>
    std::vector<qsizetype> songs(Include include) const
    {
        const std::vector<qsizetype> ofKey = songsOfKey();
        const Copies copies = keptCopies(m_songs, ofKey);
        std::unordered_set<qsizetype> accepted;
        for (const qsizetype song : ofKey) {
            if (include(song))
                accepted.insert(keptFor(copies, song));
        }
        if (accepted.empty())
            return {};
        std::vector<qsizetype> held = inAlbumOrder(m_songs, ofKey, copies);
        std::erase_if(held, [&accepted](qsizetype song) { return !accepted.contains(song); });
        return held;
    }
    // Every song it holds, in the album's order.
    std::vector<qsizetype> songs() const;

private:
    // Of songs of one album, each song that is a copy of another, with the copy kept for it
    // by the rule above; the songs kept are not in it.
    using Copies = std::unordered_map<qsizetype, qsizetype>;

    std::span<const qint32> titleGroup() const;
    // The songs of the album's key, copies included, in list order.
    std::vector<qsizetype> songsOfKey() const;
    // Whether songs `a` and `b` of one album are copies of one recording, by the rule above.
    // A length is in milliseconds, 0 when the library does not know it (a raw AAC stream, a
    // FLAC stream whose header gives no sample count): an unknown length matches none, not
    // even another unknown one, for nothing tells such songs apart (a song is rather played
    // twice than never).
    static bool isCopy(const LibrarySongList &songs, qsizetype a, qsizetype b);
    // The Copies of `ofAlbum` (songs of one album).
    static Copies keptCopies(const LibrarySongList &songs, std::span<const qsizetype> ofAlbum);
    // The song kept for `song`: the copy it is of, else itself.
    static qsizetype keptFor(const Copies &copies, qsizetype song)
    {
        const auto copy = copies.find(song);
        return copy == copies.end() ? song : copy->second;
    }
    // The songs kept of `ofKey` (the songs of one album's key, in list order; `copies` theirs),
    // in the album's order by the rule above.
    static std::vector<qsizetype> inAlbumOrder(const LibrarySongList &songs, std::span<const qsizetype> ofKey,
                                               const Copies &copies);
    // Whether a track number (1 or more) is held by two of the songs.
    static bool numbersRepeat(const LibrarySongList &songs, const std::vector<qsizetype> &held);

    const LibrarySongList &m_songs;
    std::optional<Id> m_titleKey;  // none: no song carries the title
    std::optional<Id> m_artistKey; // none: no song carries the artist name
    quint64 m_disc = 1;
};
