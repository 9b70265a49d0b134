#pragma once

#include "players/LoadedLibrary.h"

class LibrarySongListCache;

// The players layer's view of the library song list the search layer loads (LoadedLibrary),
// over the list cache that loads it: one list for the search, the play-key look-ups and the
// local player. The cache must outlive this object.
class LoadedLibrarySongs : public LoadedLibrary
{
public:
    explicit LoadedLibrarySongs(const LibrarySongListCache &songs)
        : m_songs(songs)
    {
    }

    std::optional<QString> persistentIDOfFile(const QString &address) const override;
    QList<MusicLibraryItem> albumSongs(const QString &albumName, const QString &artistName) const override;
    QList<MusicLibraryItem> trackSongs(const QString &trackName, const QString &albumName,
                                       const QString &artistName) const override;

private:
    const LibrarySongListCache &m_songs;
};
