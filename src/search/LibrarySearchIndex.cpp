/*
 * Builds the flat text pools a library search scans and the tables that turn a hit or a name back
 * into songs. Titles go into one folded pool, text table entries into a folded and a composed one;
 * parallel start offsets mark where each entry begins. The order of calls matters: reserve, then
 * addTitle for each song, then build, which closes the title offsets, numbers the keys and groups
 * songs by album key. After that the const look-ups only read these members, and terms must go
 * through comparisonForm to be comparable with the pools.
 */
#include "search/LibrarySearchIndex.h"

#include "model/StringHelpers.h"
#include "platform/MemoryAdvice.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"

#include <QHash>
#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool isAscii(QStringView text)
{
    // ORs all units together and tests once at the end: a unit of 0x80 or above leaves a high bit
    // set, as 0x61 | 0xE9 = 0xE9 does. Empty text counts as ASCII.
    char16_t seen = 0;
    for (const QChar c : text)
        seen |= c.unicode();
    return seen < 0x80;
}

// Appends `text` with every code point replaced by its simple case folding: what a
// case-insensitive comparison of QString compares.
void appendFolded(std::u16string &out, QStringView text)
{
    const size_t start = out.size();
    const auto size = size_t(text.size());
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    // Folding keeps the length but for the odd letter beyond the Basic Multilingual Plane.
    out.resize(start + size);
    char16_t *folded = out.data() + start;
    size_t written = 0;
    for (size_t i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c < 0x80) {
            // The subtraction wraps in 16 bits, so one test picks out A to Z: 'C' gives 2 and
            // becomes 'c', while '1' wraps to 65520 and stays.
            folded[written++] = char16_t(c + (char16_t(c - u'A') < 26 ? 32 : 0));
            continue;
        }
        char32_t codePoint = c;
        // A valid surrogate pair is folded as one code point; a lone surrogate goes through as a
        // single unit.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            codePoint = QChar::surrogateToUcs4(c, units[i + 1]);
            ++i;
        }
        const char32_t foldedPoint = QChar::toCaseFolded(codePoint);
        const size_t needed = written + (QChar::requiresSurrogates(foldedPoint) ? 2 : 1);
        if (start + needed > out.size()) {
            out.resize(start + needed + (size - i));
            // The resize may have moved the buffer, so the old pointer can't be used any more.
            folded = out.data() + start;
        }
        if (QChar::requiresSurrogates(foldedPoint)) {
            folded[written++] = QChar::highSurrogate(foldedPoint);
            folded[written++] = QChar::lowSurrogate(foldedPoint);
        } else {
            folded[written++] = char16_t(foldedPoint);
        }
    }
    // Drops units reserved but not written; what `out` held before `start` stays, which lets the
    // pools grow by appending.
    out.resize(start + written);
}

void appendView(std::u16string &out, QStringView text)
{
    out.append(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
}

// Gives equal texts one id, in order of first appearance.
class IdTable
{
public:
    LibrarySearchIndex::Id id(const QString &text)
    {
        const auto it = m_ids.constFind(text);
        if (it != m_ids.constEnd())
            return it.value();
        // The size before insertion is the next id, so ids run 0, 1, 2 without gaps and can index
        // arrays sized by size().
        const auto id = LibrarySearchIndex::Id(m_ids.size());
        m_ids.insert(text, id);
        return id;
    }
    qsizetype size() const { return m_ids.size(); }

private:
    QHash<QString, LibrarySearchIndex::Id> m_ids;
};

// The form texts equal ignoring case share (StringHelpers::caseInsensitiveKey); for ASCII
// text, its folded form, which is the same and costs no normalisation.
QString keyForm(const QString &text)
{
    if (!isAscii(text))
        return StringHelpers::caseInsensitiveKey(text);
    std::u16string folded;
    appendFolded(folded, text);
    return QString::fromUtf16(folded.data(), qsizetype(folded.size()));
}

quint32 keyHash(const QString &key)
{
    // The seed is fixed because build and keyIdOf must get the same hash for a key. Different keys
    // may share these 32 bits, so a match still needs the keys compared.
    return quint32(qHash(key, 0));
}

// With starts {0, 4, 9}, position 3 belongs to entry 0 and positions 4 to 8 to entry 1. The
// closing 9 is left out of the search, so it can't become an owner.
template <typename Starts>
size_t ownerOf(const Starts &starts, size_t position)
{
    // starts is ascending and ends with the pool's size: the owner is the last start <= position.
    return size_t(std::upper_bound(starts.begin(), starts.end() - 1, quint32(position)) - starts.begin()) - 1;
}

} // namespace

std::u16string LibrarySearchIndex::comparisonForm(QStringView text, bool respectingCase)
{
    std::u16string form;
    form.reserve(size_t(text.size()));
    if (isAscii(text)) {
        // ASCII text is its own composed form.
        if (respectingCase)
            appendView(form, text);
        else
            appendFolded(form, text);
        return form;
    }
    // Composition comes before folding, as in the pools: E followed by U+0301 becomes É, then é.
    const QString composed = text.toString().normalized(QString::NormalizationForm_C);
    if (respectingCase)
        appendView(form, composed);
    else
        appendFolded(form, composed);
    return form;
}

size_t LibrarySearchIndex::find(std::u16string_view haystack, std::u16string_view needle, size_t from)
{
    const size_t length = needle.size();
    // The length check must come before the subtraction, which would wrap for a haystack shorter
    // than the needle.
    if (length == 0 || haystack.size() < length || from > haystack.size() - length)
        return std::u16string_view::npos;
    const size_t lastStart = haystack.size() - length;
    const char16_t first = needle.front();
    const char16_t last = needle.back();
    const char16_t *data = haystack.data();
    // Both callers have already matched the first and last units, so only those between are left;
    // needles of one or two units have none.
    const size_t middleBytes = length > 2 ? (length - 2) * sizeof(char16_t) : 0;
    auto middleMatches = [&](size_t at) {
        return middleBytes == 0 || std::memcmp(data + at + 1, needle.data() + 1, middleBytes) == 0;
    };
    size_t at = from;
#ifdef __SSE2__
    // Eight candidate starts at a time: a start is worth a full comparison only when both the
    // first and the last code unit of the needle are where they belong.
    const __m128i firsts = _mm_set1_epi16(short(first));
    const __m128i lasts = _mm_set1_epi16(short(last));
    // The bound keeps both loads inside the haystack. With 20 units and a needle of 5, lastStart
    // is 15, the last block starts at 8 and its second load ends at unit 19.
    for (; at + 7 <= lastStart; at += 8) {
        const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + length - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi16(atFirst, firsts), _mm_cmpeq_epi16(atLast, lasts))));
        while (mask) {
            // The mask has two bits per code unit: a match in unit 3 sets bits 6 and 7, so 6 / 2
            // gives 3, and both bits are cleared before the next try. Taking the lowest bit first
            // returns the earliest match.
            const int bit = __builtin_ctz(mask);
            const size_t candidate = at + size_t(bit) / 2;
            if (middleMatches(candidate))
                return candidate;
            mask &= ~(3u << bit);
        }
    }
#endif
    // Tests the starts too few to fill a block of eight, or every start without SSE2.
    for (; at <= lastStart; ++at) {
        if (data[at] == first && data[at + length - 1] == last && middleMatches(at))
            return at;
    }
    return std::u16string_view::npos;
}

void LibrarySearchIndex::reserve(size_t songs, size_t titleUnits)
{
    m_titleStarts.reserve(songs + 1);
    m_foldedTitles.reserve(titleUnits + songs); // each title and its separator
    // Must follow the reservation, since the advice is for that buffer; a pool outgrowing it would
    // move elsewhere.
    MemoryAdvice::preferHugePages(m_foldedTitles.data(), m_foldedTitles.capacity() * sizeof(char16_t));
}

void LibrarySearchIndex::addTitle(const QString &title)
{
    // Titles "Ab" and "C" give the pool a, b, separator, c, separator with starts 0 and 3; build
    // adds the closing 5.
    m_titleStarts.push_back(quint32(m_foldedTitles.size()));
    // A title already composed (nearly all are) comes back from normalized() unchanged and
    // uncopied.
    appendFolded(m_foldedTitles, isAscii(title) ? title : title.normalized(QString::NormalizationForm_C));
    m_foldedTitles.push_back(kSeparator);
}

// Run it once, after the last addTitle: the pools and m_keyHashes are appended to, not cleared.
void LibrarySearchIndex::build(const LibrarySongList &list)
{
    const LibraryTextTable &texts = list.texts();
    const auto textCount = size_t(texts.size());

    IdTable keys;
    m_keyIds.resize(textCount);
    m_foldedStarts.resize(textCount + 1);
    m_composedStarts.resize(textCount + 1);
    m_keyHashes.reserve(textCount);
    for (size_t id = 0; id < textCount; ++id) {
        const QString text = texts.text(LibraryTextTable::Id(id));
        m_foldedStarts[id] = quint32(m_foldedTexts.size());
        m_composedStarts[id] = quint32(m_composedTexts.size());
        QString key;
        if (isAscii(text)) {
            // Composed already, and its key is its folded form (keyForm).
            const size_t start = m_foldedTexts.size();
            appendFolded(m_foldedTexts, text);
            appendView(m_composedTexts, text);
            // Cut from the pool before the separator is pushed, or the key would include it.
            key = QString::fromUtf16(m_foldedTexts.data() + start, qsizetype(m_foldedTexts.size() - start));
        } else {
            const QString composed = text.normalized(QString::NormalizationForm_C);
            appendFolded(m_foldedTexts, composed);
            appendView(m_composedTexts, composed);
            key = keyForm(text);
        }
        // A grown table means a new key. Later texts with that key share its id, so one hash entry
        // is enough.
        const qsizetype keysBefore = keys.size();
        m_keyIds[id] = keys.id(key);
        if (keys.size() > keysBefore)
            m_keyHashes.emplace_back(keyHash(key), LibraryTextTable::Id(id));
        m_foldedTexts.push_back(kSeparator);
        m_composedTexts.push_back(kSeparator);
    }
    // Closing offsets let the last text's end be worked out like the others.
    m_foldedStarts[textCount] = quint32(m_foldedTexts.size());
    m_composedStarts[textCount] = quint32(m_composedTexts.size());
    // keyIdOf does a binary search by hash and depends on this order.
    std::sort(m_keyHashes.begin(), m_keyHashes.end());
    // These two keys get ids even when no text has them, but then no hash entry, so keyIdOf
    // handles them apart. They must be numbered before the groups are sized and before keyId is
    // asked about an absent text.
    m_emptyKeyId = keys.id(QLatin1String(""));
    const QString compilation = QLatin1String(kCompilationAlbumArtistName);
    m_compilationKeyId = keys.id(keyForm(compilation));

    const auto songCount = size_t(list.size());
    m_titleStarts.push_back(quint32(m_foldedTitles.size()));

    // Songs by the key id of their album title: a counting sort keeps song order in a group.
    m_groupStarts.assign(size_t(keys.size()) + 1, 0);
    // Counts go one slot up so that the running sum yields starts. For album keys 2, 0, 2 of three
    // keys, the counts {0, 1, 0, 2} become {0, 1, 1, 3}, and the songs end up as {1, 0, 2}.
    for (size_t song = 0; song < songCount; ++song)
        ++m_groupStarts[keyId(list.albumId(qsizetype(song))) + 1];
    for (size_t key = 1; key < m_groupStarts.size(); ++key)
        m_groupStarts[key] += m_groupStarts[key - 1];
    m_groupSongs.resize(songCount);
    // A copy serves as write cursors, leaving m_groupStarts intact for albumGroup.
    std::vector<quint32> next(m_groupStarts.begin(), m_groupStarts.end() - 1);
    for (size_t song = 0; song < songCount; ++song)
        m_groupSongs[next[keyId(list.albumId(qsizetype(song)))]++] = qint32(song);
}

std::u16string_view LibrarySearchIndex::foldedTitle(qsizetype song) const
{
    const size_t start = m_titleStarts[size_t(song)];
    // The next start less one leaves out the separator.
    return std::u16string_view(m_foldedTitles).substr(start, m_titleStarts[size_t(song) + 1] - 1 - start);
}

qsizetype LibrarySearchIndex::songAtTitlePosition(size_t position) const
{
    // A separator's position counts as part of the title before it.
    return qsizetype(ownerOf(m_titleStarts, position));
}

std::optional<LibrarySearchIndex::Id> LibrarySearchIndex::keyIdOf(const QString &text,
                                                                  const LibraryTextTable &texts) const
{
    const QString key = keyForm(text);
    if (key.isEmpty())
        return m_emptyKeyId; // also when no song has an empty text
    const quint32 hash = keyHash(key);
    // Text id 0 is the lowest, so the search lands on the first entry with this hash.
    auto it = std::lower_bound(m_keyHashes.begin(), m_keyHashes.end(), std::pair(hash, LibraryTextTable::Id(0)));
    for (; it != m_keyHashes.end() && it->first == hash; ++it) {
        // Stored ids index `texts`, so it must be the table build read.
        if (keyForm(texts.text(it->second)) == key)
            return m_keyIds[it->second];
    }
    if (key == keyForm(QLatin1String(kCompilationAlbumArtistName)))
        return m_compilationKeyId; // no song has the name, yet a compilation's album is called so
    return std::nullopt;
}

std::span<const qint32> LibrarySearchIndex::albumGroup(Id albumKey) const
{
    // The group's end is read from the next slot, so that must exist too; widening first keeps the
    // largest id from wrapping to 0.
    if (size_t(albumKey) + 1 >= m_groupStarts.size())
        return {};
    const size_t start = m_groupStarts[albumKey];
    return std::span<const qint32>(m_groupSongs).subspan(start, m_groupStarts[albumKey + 1] - start);
}
