#include "search/LibraryAlbumSongs.h"

#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"

#include <algorithm>
#include <unordered_map>

namespace {

bool hasAlbumArtist(const LibrarySongList &songs, qsizetype song)
{
    // An album artist written empty names no one (an empty Album Artist of a library file).
    return !songs.texts().view(songs.albumArtistId(song)).isEmpty();
}

// Two copies of one recording differ in length by rounding at most (a rip of the same CD by
// another ripper, another encoder's padding); songs that merely share a title differ by more.
constexpr quint32 kCopyLengthToleranceMs = 1000;

bool withinCopyTolerance(quint32 a, quint32 b)
{
    if (a == 0 || b == 0)
        return a == b; // 0: not known
    return (a > b ? a - b : b - a) <= kCopyLengthToleranceMs;
}

// The key of the songs a song can be a copy of: its track number and artist.
quint64 numberAndArtist(const LibrarySongList &songs, qsizetype song)
{
    return (quint64(quint32(songs.trackNumber(song))) << 32) | songs.searchIndex().keyId(songs.artistId(song));
}

} // namespace

LibraryAlbumSongs::LibraryAlbumSongs(const LibrarySongList &songs, const QString &title, const QString &artistName,
                                     quint64 disc)
    : m_songs(songs)
    , m_titleKey(songs.searchIndex().keyIdOf(title, songs.texts()))
    , m_artistKey(songs.searchIndex().keyIdOf(artistName, songs.texts()))
    , m_disc(std::max<quint64>(disc, 1)) // an album from elsewhere may name no disc (0): the first
{
}

LibraryAlbumSongs::LibraryAlbumSongs(const LibrarySongList &songs, Id titleKey, Id artistKey, quint64 disc)
    : m_songs(songs)
    , m_titleKey(titleKey)
    , m_artistKey(artistKey)
    , m_disc(disc)
{
}

LibraryAlbumSongs::Id LibraryAlbumSongs::artistKeyOf(const LibrarySongList &songs, qsizetype song)
{
    const LibrarySearchIndex &index = songs.searchIndex();
    if (hasAlbumArtist(songs, song))
        return index.keyId(songs.albumArtistId(song));
    if (songs.isCompilation(song))
        return index.compilationKeyId();
    return index.keyId(songs.artistId(song));
}

QString LibraryAlbumSongs::artistNameOf(const LibrarySongList &songs, qsizetype song)
{
    if (hasAlbumArtist(songs, song))
        return songs.albumArtist(song);
    if (songs.isCompilation(song))
        return QLatin1String(kCompilationAlbumArtistName);
    return songs.artistName(song);
}

bool LibraryAlbumSongs::holds(qsizetype song) const
{
    const LibrarySearchIndex &index = m_songs.searchIndex();
    return m_titleKey && m_artistKey && index.keyId(m_songs.albumId(song)) == *m_titleKey
        && LibrarySearchStage::discNumber(m_songs.discNumber(song)) == m_disc
        && artistKeyOf(m_songs, song) == *m_artistKey;
}

bool LibraryAlbumSongs::isSameRecording(const LibrarySongList &songs, qsizetype a, qsizetype b)
{
    const LibrarySearchIndex &index = songs.searchIndex();
    return index.keyId(songs.albumId(a)) == index.keyId(songs.albumId(b))
        && LibrarySearchStage::discNumber(songs.discNumber(a)) == LibrarySearchStage::discNumber(songs.discNumber(b))
        && artistKeyOf(songs, a) == artistKeyOf(songs, b) && isCopy(songs, a, b);
}

std::span<const qint32> LibraryAlbumSongs::titleGroup() const
{
    return m_songs.searchIndex().albumGroup(*m_titleKey);
}

bool LibraryAlbumSongs::isCopy(const LibrarySongList &songs, qsizetype a, qsizetype b)
{
    const LibrarySearchIndex &index = songs.searchIndex();
    return songs.trackNumber(a) == songs.trackNumber(b) && index.keyId(songs.artistId(a)) == index.keyId(songs.artistId(b))
        && withinCopyTolerance(songs.totalTime(a), songs.totalTime(b)) && index.foldedTitle(a) == index.foldedTitle(b);
}

void LibraryAlbumSongs::dropSecondCopies(std::vector<qsizetype> &held) const
{
    // The songs kept so far by track number and artist: only those can be a later song's
    // first copy, so an album of thousands of songs is not compared song by song. A song is
    // compared with the songs kept only, so of three takes 0.8 s apart in turn the third,
    // 1.6 s from the first, is kept.
    std::unordered_multimap<quint64, qsizetype> kept;
    kept.reserve(held.size());
    std::erase_if(held, [&](qsizetype song) {
        const quint64 key = numberAndArtist(m_songs, song);
        const auto [first, last] = kept.equal_range(key);
        const bool copy =
            std::any_of(first, last, [&](const auto &entry) { return isCopy(m_songs, entry.second, song); });
        if (!copy)
            kept.emplace(key, song);
        return copy;
    });
}

void LibraryAlbumSongs::sortByTrackNumber(std::vector<qsizetype> &held) const
{
    std::stable_sort(held.begin(), held.end(),
                     [this](qsizetype a, qsizetype b) { return m_songs.trackNumber(a) < m_songs.trackNumber(b); });
}
