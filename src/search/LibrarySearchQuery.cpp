#include "search/LibrarySearchQuery.h"

#include "search/LibrarySearchIndex.h"
#include "search/LibrarySongList.h"

namespace {

constexpr size_t npos = std::u16string_view::npos;

// Marks every text of `pool` (texts one after the other, each followed by the separator)
// that holds `needle`: one scan of the whole pool, skipping to the next text after a find.
// Finds come in pool order, so the text holding one is found by walking the starts forward.
template <typename StartOf>
bool markHolders(std::u16string_view pool, std::u16string_view needle, std::vector<quint8> &hits, StartOf startOf)
{
    bool any = false;
    size_t from = 0;
    LibraryTextTable::Id text = 0;
    for (;;) {
        const size_t at = LibrarySearchIndex::find(pool, needle, from);
        if (at == npos)
            return any;
        while (startOf(text + 1) <= at)
            ++text;
        hits[text] = 1;
        any = true;
        from = startOf(++text);
    }
}

// The same, text by text: for a needle holding the separator, which a pool scan could find
// across two texts.
template <typename StartOf>
bool markHoldersOneByOne(std::u16string_view pool, std::u16string_view needle, std::vector<quint8> &hits,
                         StartOf startOf)
{
    bool any = false;
    for (size_t text = 0; text < hits.size(); ++text) {
        const size_t start = startOf(LibraryTextTable::Id(text));
        const std::u16string_view view = pool.substr(start, startOf(LibraryTextTable::Id(text + 1)) - 1 - start);
        if (view.find(needle) != npos) {
            hits[text] = 1;
            any = true;
        }
    }
    return any;
}

} // namespace

LibrarySearchQuery::LibrarySearchQuery(const LibrarySongList &list, const QString &term)
    : m_list(list)
    , m_index(list.searchIndex())
    , m_folded(LibrarySearchIndex::comparisonForm(term, false))
    , m_composed(LibrarySearchIndex::comparisonForm(term, true))
{
    const auto textCount = size_t(m_index.textCount());
    m_foldedHits.assign(textCount, 0);
    m_composedHits.assign(textCount, 0);
    if (m_folded.empty())
        return; // the empty term is held by nothing
    m_scanPools = m_composed.find(LibrarySearchIndex::kSeparator) == npos;
    const LibrarySearchIndex &index = m_index;
    auto foldedStart = [&index](LibraryTextTable::Id text) { return index.foldedStart(text); };
    auto composedStart = [&index](LibraryTextTable::Id text) { return index.composedStart(text); };
    if (m_scanPools) {
        m_anyFoldedHit = markHolders(index.foldedTexts(), m_folded, m_foldedHits, foldedStart);
        const bool anyComposed = markHolders(index.composedTexts(), m_composed, m_composedHits, composedStart);
        m_anyCandidateText = m_anyFoldedHit || anyComposed;
    } else {
        m_anyFoldedHit = markHoldersOneByOne(index.foldedTexts(), m_folded, m_foldedHits, foldedStart);
        const bool anyComposed = markHoldersOneByOne(index.composedTexts(), m_composed, m_composedHits, composedStart);
        m_anyCandidateText = m_anyFoldedHit || anyComposed;
    }
}

bool LibrarySearchQuery::titleHolds(qsizetype song) const
{
    return m_index.foldedTitle(song).find(m_folded) != npos;
}

qsizetype LibrarySearchQuery::nextTitleMatch(qsizetype from) const
{
    const qsizetype size = m_list.size();
    if (!m_scanPools) {
        while (from < size && !titleHolds(from))
            ++from;
        return from;
    }
    if (from >= size)
        return size;
    const size_t at = LibrarySearchIndex::find(m_index.foldedTitles(), m_folded, m_index.titleStart(from));
    return at == npos ? size : m_index.songAtTitlePosition(at);
}

qsizetype LibrarySearchQuery::nextMatchingSong(qsizetype from)
{
    const qsizetype size = m_list.size();
    if (m_folded.empty() || from >= size)
        return size;
    // The title match found for an earlier start is still the next one when it lies ahead.
    if (m_titleMatch < from || from < m_titleFrom) {
        m_titleMatch = nextTitleMatch(from);
        m_titleFrom = from;
    }
    if (m_anyFoldedHit) {
        for (qsizetype song = from; song < m_titleMatch; ++song) {
            if (foldedHolds(m_list.artistId(song)))
                return song;
        }
    }
    return m_titleMatch;
}

bool LibrarySearchQuery::isAlbumCandidate(qsizetype song) const
{
    return foldedHolds(m_list.albumId(song)) || composedHolds(m_list.artistId(song))
        || composedHolds(m_list.albumArtistId(song));
}

qsizetype LibrarySearchQuery::nextAlbumCandidate(qsizetype from) const
{
    const qsizetype size = m_list.size();
    if (!m_anyCandidateText)
        return size;
    for (qsizetype song = from; song < size; ++song) {
        if (isAlbumCandidate(song))
            return song;
    }
    return size;
}
