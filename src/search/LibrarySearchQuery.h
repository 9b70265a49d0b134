#pragma once

#include "search/LibraryTextTable.h"

#include <QString>
#include <string>
#include <vector>

class LibrarySearchIndex;
class LibrarySongList;

// One search term against one song list, for the library search's two walks over the list
// (see LibrarySearchStage):
// - songs that match: the title or the artist name holds the term ignoring case
//   (StringHelpers::contains);
// - album candidates: the album title holds the term ignoring case, or the artist name or
//   the album artist holds it respecting case (plain containment of composed texts).
// An empty term is held by no text. Whether a text of the text table holds the term is
// worked out once, when the query is made; titles are searched as the walk goes.
//
// Reads the list only; one query belongs to one thread.
class LibrarySearchQuery
{
public:
    LibrarySearchQuery(const LibrarySongList &list, const QString &term);

    // The first song at or after `from` that matches; the list's size() when none does.
    qsizetype nextMatchingSong(qsizetype from);
    // The first album candidate at or after `from`; size() when there is none.
    qsizetype nextAlbumCandidate(qsizetype from) const;
    bool isAlbumCandidate(qsizetype song) const;

private:
    bool titleHolds(qsizetype song) const;
    qsizetype nextTitleMatch(qsizetype from) const;
    bool foldedHolds(LibraryTextTable::Id text) const
    {
        return text != LibraryTextTable::kNull && m_foldedHits[text];
    }
    bool composedHolds(LibraryTextTable::Id text) const
    {
        return text != LibraryTextTable::kNull && m_composedHits[text];
    }

    const LibrarySongList &m_list;
    const LibrarySearchIndex &m_index;
    std::u16string m_folded;   // the term, composed and folded
    std::u16string m_composed; // the term, composed
    // A term holding the pools' separator is tested text by text instead of by pool scans.
    bool m_scanPools = true;
    std::vector<quint8> m_foldedHits;   // by text id: the folded text holds the folded term
    std::vector<quint8> m_composedHits; // by text id: the composed text holds the composed term
    bool m_anyFoldedHit = false;
    bool m_anyCandidateText = false;
    qsizetype m_titleMatch = -1; // the next title match found so far (valid from m_titleFrom)
    qsizetype m_titleFrom = 0;
};
