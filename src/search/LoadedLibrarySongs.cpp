#include "search/LoadedLibrarySongs.h"

#include "search/LibrarySongListCache.h"

#include <vector>

namespace {

// The ids of the list's texts that equal `text` ignoring case (as the local player has
// always compared them: QString's case-insensitive comparison): each distinct text is
// compared once, and then the songs by id.
std::vector<bool> matchingTexts(const LibraryTextTable &texts, const QString &text)
{
    std::vector<bool> matches(size_t(texts.size()), false);
    for (qsizetype id = 0; id < texts.size(); ++id)
        matches[size_t(id)] = texts.view(LibraryTextTable::Id(id)).compare(text, Qt::CaseInsensitive) == 0;
    return matches;
}

bool matches(const std::vector<bool> &texts, LibraryTextTable::Id id, const QString &text)
{
    // A song without the text has it empty.
    return id == LibraryTextTable::kNull ? text.isEmpty() : texts[id];
}

QList<MusicLibraryItem> songsMatching(const LibrarySongList &list, const QString *trackName, const QString &albumName,
                                      const QString &artistName)
{
    const std::vector<bool> albums = matchingTexts(list.texts(), albumName);
    const std::vector<bool> artists = matchingTexts(list.texts(), artistName);
    QList<MusicLibraryItem> songs;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!matches(albums, list.albumId(i), albumName) || !matches(artists, list.artistId(i), artistName))
            continue;
        if (trackName && list.titleView(i).compare(*trackName, Qt::CaseInsensitive) != 0)
            continue;
        songs.append(list.song(i));
    }
    return songs;
}

} // namespace

std::optional<QString> LoadedLibrarySongs::persistentIDOfFile(const QString &address) const
{
    const std::shared_ptr<const LibrarySongList> list = m_songs.loadedSongList();
    if (!list)
        return std::nullopt;
    const std::optional<qsizetype> song = list->songOfFile(address);
    if (!song)
        return std::nullopt;
    return MusicLibraryItem::formatPersistentID(list->persistentID(*song));
}

QList<MusicLibraryItem> LoadedLibrarySongs::albumSongs(const QString &albumName, const QString &artistName) const
{
    return songsMatching(*m_songs.songList(), nullptr, albumName, artistName);
}

QList<MusicLibraryItem> LoadedLibrarySongs::trackSongs(const QString &trackName, const QString &albumName,
                                                       const QString &artistName) const
{
    return songsMatching(*m_songs.songList(), &trackName, albumName, artistName);
}
