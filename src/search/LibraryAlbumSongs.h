#pragma once

#include "search/LibrarySearchIndex.h"

#include <QString>
#include <optional>
#include <span>
#include <unordered_map>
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
// in CD1/ and CD2/ without disc tags, each CD numbered from 1): it is held disc by disc, each
// in track-number order, equal numbers in list order. A disc is the folder of its songs, known
// by its path from the outermost of the album's folders above it (itself included), from that
// folder's name on ("CD2" for both "Band/Set/CD2" and "Archive/Band/Set/CD2"; "Set/Bonus"
// beside "Set"), so a disc held from a backup of part of the set keeps its place; the discs
// in the order a person reads those paths ("Disc 2" before "Disc 10"). An album whose songs
// lie in several folders with no number repeated (a compilation filed under each artist's
// folder) keeps track order.
//
// A song kept twice (an album copied whole into a backup folder, the same CD ripped as FLAC and
// as MP3) is held once: two songs of one album are copies of one recording when they have the
// same title (ignoring case, in the search's folded form), the same artist name (ignoring
// case), the same track number (none counting as one number) and known lengths within the
// copy tolerance of each other (isCopy), and none of their names is made up
// (MusicLibraryItem::hasMadeUpName). Of copies, the album holds the one of the largest file
// (LibrarySongList::fileSizeClass), of equal sizes the first in list order: a copy cut short
// (a copy or download broken off) is smaller than the whole one, whose header tells the same
// length, and lossless is larger than lossy; sizes not known are equal. The library search's
// track list shows that copy too (keptCopy). Any other song is a song of its own,
// however much it looks like another: the two "Intro"s that open the folders CD1/ and CD2/ of
// a set with no disc tags, "Skit"s without track numbers, an album of "Interlude"s, untagged
// rips named "Track 01" by their files, songs whose length is not known. The library search's
// track list keeps them apart by the same rule (isSameRecording).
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

    // Whether songs `a` and `b` of the list are one recording kept twice: their album keys
    // are equal and they are copies by the rule above. An album holds such songs once.
    static bool isSameRecording(const LibrarySongList &songs, qsizetype a, qsizetype b);
    // The song the album of `song` holds for its recording: `song` itself, or the copy of it
    // kept by the rule above (the largest). Walks the album's songs of its track number and
    // artist.
    static qsizetype keptCopy(const LibrarySongList &songs, qsizetype song);
    // Puts songs of one album (`held`, in list order, no two copies of one recording) in the
    // album's order by the rule above.
    static void putInAlbumOrder(const LibrarySongList &songs, std::vector<qsizetype> &held);

    // The songs it holds of those `include` accepts (asked for each song held, in list
    // order, a song kept twice once: for the copy kept), in the album's order (above).
    template <typename Include>
    std::vector<qsizetype> songs(Include include) const
    {
        std::vector<qsizetype> held;
        if (!m_titleKey || !m_artistKey)
            return held;
        for (const qint32 song : titleGroup()) {
            if (holds(song))
                held.push_back(song);
        }
        // The copy kept is the album's whoever asks, whatever it includes.
        dropSecondCopies(held);
        std::erase_if(held, [&include](qsizetype song) { return !include(song); });
        putInAlbumOrder(m_songs, held);
        return held;
    }
    std::vector<qsizetype> songs() const
    {
        return songs([](qsizetype) { return true; });
    }

private:
    std::span<const qint32> titleGroup() const;
    // Whether songs `a` and `b` of one album are copies of one recording, by the rule above.
    // A length is in milliseconds, 0 when the library does not know it (a raw AAC stream, a
    // FLAC stream whose header gives no sample count): an unknown length matches none, not
    // even another unknown one, for nothing tells such songs apart (a song is rather played
    // twice than never).
    static bool isCopy(const LibrarySongList &songs, qsizetype a, qsizetype b);
    // Keeps one of the songs that are copies of one song (isCopy), by the rule above; `held`
    // stays in list order.
    void dropSecondCopies(std::vector<qsizetype> &held) const;
    // Of `held`, each song that is a copy of another, with the copy kept for it by the rule
    // above; the songs kept are not in it.
    static std::unordered_map<qsizetype, qsizetype> keptCopies(const LibrarySongList &songs, std::span<const qsizetype> held);
    // Whether a track number (1 or more) is held by two of the songs.
    static bool numbersRepeat(const LibrarySongList &songs, const std::vector<qsizetype> &held);

    const LibrarySongList &m_songs;
    std::optional<Id> m_titleKey;  // none: no song carries the title
    std::optional<Id> m_artistKey; // none: no song carries the artist name
    quint64 m_disc = 1;
};
