#pragma once

#include "search/LibraryTextTable.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class LibrarySongList;

// What the library search needs to answer a term over a whole song list in well under a
// millisecond: the texts it tests in the forms it tests them, laid out for fast scanning.
// Built once with the song list (build), then only read, from any thread.
//
// The search asks two kinds of question (see LibrarySearchStage):
// - containment ignoring case, the sense of StringHelpers::contains: the term's letters are
//   compared by simple Unicode case folding, on canonically composed (NFC) texts. Each text
//   is kept here already composed and folded, so a term is folded once and then found by an
//   exact search;
// - containment respecting case, on composed texts (plain containment), and equality ignoring
//   case, the sense of StringHelpers::equalsIgnoringCase: texts of the text table equal
//   ignoring case share a key id.
//
// Titles are nearly all different, so they sit in one folded pool in song order, and finding
// the next song whose title holds a term is one scan of that pool from the song's title on.
// Texts that repeat (artists, album artists, albums) are scanned once per term through the
// text table, whatever the number of songs that carry them. Songs are grouped by the key id
// of their album title, so the songs of an album are found without a walk over the list.
class LibrarySearchIndex
{
public:
    using Id = quint32;

    // Room for `songs` titles of `titleUnits` UTF-16 units in all, before addTitle is called.
    void reserve(size_t songs, size_t titleUnits);
    // Adds the title of the next song of the list; the list calls it for every song, in
    // order, while it takes its songs in.
    void addTitle(const QString &title);
    // Indexes the rest of `list`; called by the list once its songs and texts are in place.
    void build(const LibrarySongList &list);

    // The folded title of a song.
    std::u16string_view foldedTitle(qsizetype song) const;
    // The folded pool of every title, in song order, each followed by the separator.
    std::u16string_view foldedTitles() const { return m_foldedTitles; }
    // The song whose title holds pool position `position`.
    qsizetype songAtTitlePosition(size_t position) const;
    // The first position of the song's title in the pool (size() gives the pool's end).
    size_t titleStart(qsizetype song) const { return m_titleStarts[size_t(song)]; }

    // The texts of the text table, folded and composed, each followed by the separator.
    std::u16string_view foldedTexts() const { return m_foldedTexts; }
    std::u16string_view composedTexts() const { return m_composedTexts; }
    // Where a text's folded or composed form starts in its pool (textCount() gives the end).
    size_t foldedStart(LibraryTextTable::Id text) const { return m_foldedStarts[text]; }
    size_t composedStart(LibraryTextTable::Id text) const { return m_composedStarts[text]; }
    qsizetype textCount() const { return qsizetype(m_keyIds.size()); }

    // The key id of a text of the table; an absent text counts as the empty one.
    Id keyId(LibraryTextTable::Id text) const { return text == LibraryTextTable::kNull ? m_emptyKeyId : m_keyIds[text]; }
    // The key id of "Various Artists", the artist of compilation albums.
    Id compilationKeyId() const { return m_compilationKeyId; }

    // The key id of the texts equal to `text` ignoring case; nothing when no text of `texts`
    // (the list's table this index was built from) is, nor the empty text or
    // kCompilationAlbumArtistName. For a look-up by texts from outside the list: a few
    // microseconds (a hash look-up, and the case-folded key of `text` and of a candidate).
    std::optional<Id> keyIdOf(const QString &text, const LibraryTextTable &texts) const;

    // The songs whose album title has key id `albumKey`, in song order.
    std::span<const qint32> albumGroup(Id albumKey) const;

    // Separates the texts of a pool. A term holding it cannot be found by scanning a pool.
    static constexpr char16_t kSeparator = u'\0';

    // The forms the search compares, for a term or any text: canonical composition, then
    // simple case folding of every code point (composed alone for respectingCase).
    static std::u16string comparisonForm(QStringView text, bool respectingCase);
    // The first position at or after `from` where `needle` occurs in `haystack`, code unit by
    // code unit; npos when nowhere (also for an empty needle).
    static size_t find(std::u16string_view haystack, std::u16string_view needle, size_t from = 0);

private:
    std::u16string m_foldedTitles;
    std::vector<quint32> m_titleStarts; // one per song, then the pool's size
    std::u16string m_foldedTexts;
    std::vector<quint32> m_foldedStarts; // one per text, then the pool's size
    std::u16string m_composedTexts;
    std::vector<quint32> m_composedStarts;
    std::vector<Id> m_keyIds;
    // For keyIdOf: a hash of each distinct key with the first text that has it, by hash.
    std::vector<std::pair<quint32, LibraryTextTable::Id>> m_keyHashes;
    Id m_emptyKeyId = 0;
    Id m_compilationKeyId = 0;
    std::vector<quint32> m_groupStarts; // one per album key id, then the number of songs
    std::vector<qint32> m_groupSongs;
};
