#include "search/LibraryAlbumSongs.h"

#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"

#include <algorithm>

LibraryAlbumSongs::LibraryAlbumSongs(const LibrarySongList &songs, const QString &title, const QString &artistName,
                                     quint64 disc)
    : m_songs(songs)
    , m_titleKey(songs.searchIndex().keyIdOf(title, songs.texts()))
    , m_artistKey(songs.searchIndex().keyIdOf(artistName, songs.texts()))
    , m_anyArtist(LibrarySearchIndex::isCompilationName(artistName))
    , m_disc(std::max<quint64>(disc, 1)) // an album from elsewhere may name no disc (0): the first
{
}

LibraryAlbumSongs::LibraryAlbumSongs(const LibrarySongList &songs, Id titleKey, Id artistKey, const QString &artistName,
                                     quint64 disc)
    : m_songs(songs)
    , m_titleKey(titleKey)
    , m_artistKey(artistKey)
    , m_anyArtist(LibrarySearchIndex::isCompilationName(artistName))
    , m_disc(disc)
{
}

bool LibraryAlbumSongs::holds(qsizetype song) const
{
    const LibrarySearchIndex &index = m_songs.searchIndex();
    if (!m_titleKey || index.keyId(m_songs.albumId(song)) != *m_titleKey)
        return false;
    if (LibrarySearchStage::discNumber(m_songs.discNumber(song)) != m_disc)
        return false;
    if (m_anyArtist)
        return true;
    return m_artistKey
        && (index.keyId(m_songs.artistId(song)) == *m_artistKey || index.keyId(m_songs.albumArtistId(song)) == *m_artistKey);
}

std::span<const qint32> LibraryAlbumSongs::titleGroup() const
{
    return m_songs.searchIndex().albumGroup(*m_titleKey);
}

void LibraryAlbumSongs::sortByTrackNumber(std::vector<qsizetype> &held) const
{
    std::stable_sort(held.begin(), held.end(),
                     [this](qsizetype a, qsizetype b) { return m_songs.trackNumber(a) < m_songs.trackNumber(b); });
}
