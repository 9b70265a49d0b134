#pragma once

#include "search/LibrarySearchIndex.h"

#include <QString>
#include <optional>
#include <span>
#include <vector>

class LibrarySongList;

// The songs one album of the library holds. The library search fills each album it shows by
// this rule (LibrarySearchStage), and the local player plays an album by it
// (LoadedLibrarySongs), so an album's play button plays the songs the album showed.
//
// An album is known by its title, its artist name and its disc. It holds every song whose
// album title equals its title ignoring case (StringHelpers::caseInsensitiveKey), whose
// artist name or album artist equals its artist name ignoring case, and whose disc
// (LibrarySearchStage::discNumber) is its disc. An album whose artist name is exactly
// kCompilationAlbumArtistName, the name the search gives a compilation's album, holds the
// songs of its title and disc by any artist. Its songs come in track-number order, equal
// numbers in list order.
class LibraryAlbumSongs
{
public:
    using Id = LibrarySearchIndex::Id;

    // The album of these texts, for a look-up: the texts are found in the list's index, and
    // an album whose title no song carries holds nothing. `songs` must outlive this.
    LibraryAlbumSongs(const LibrarySongList &songs, const QString &title, const QString &artistName, quint64 disc);
    // The album the search made: the key ids of its title and artist name in the list's index.
    LibraryAlbumSongs(const LibrarySongList &songs, Id titleKey, Id artistKey, const QString &artistName, quint64 disc);

    bool holds(qsizetype song) const;

    // The songs it holds, of those `include` accepts (asked for the songs of the album's
    // title, in list order, before the rest of the rule), in track order.
    template <typename Include>
    std::vector<qsizetype> songs(Include include) const
    {
        std::vector<qsizetype> held;
        if (!m_titleKey)
            return held;
        for (const qint32 song : titleGroup()) {
            if (include(qsizetype(song)) && holds(song))
                held.push_back(song);
        }
        sortByTrackNumber(held);
        return held;
    }
    std::vector<qsizetype> songs() const
    {
        return songs([](qsizetype) { return true; });
    }

private:
    std::span<const qint32> titleGroup() const;
    void sortByTrackNumber(std::vector<qsizetype> &held) const;

    const LibrarySongList &m_songs;
    std::optional<Id> m_titleKey;  // none: no song carries the title
    std::optional<Id> m_artistKey; // none: no song carries the artist name
    bool m_anyArtist = false;
    quint64 m_disc = 1;
};
