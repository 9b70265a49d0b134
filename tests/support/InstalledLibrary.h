#pragma once

#include "players/LoadedLibrary.h"
#include "search/LibrarySongList.h"
#include "search/LibrarySongListCache.h"
#include "search/LoadedLibrarySongs.h"

#include <memory>

// The library the local player reads (LoadedLibrary), installed as the search layer installs
// it at start, but over a song list of its own that a test loads again whenever it has
// written a new library (a program's search controller loads its list once per run). The
// library installed before comes back when this goes.
class InstalledLibrary
{
public:
    InstalledLibrary()
        : m_previous(LoadedLibrary::installed())
    {
        LoadedLibrary::install(m_view);
    }
    ~InstalledLibrary() { LoadedLibrary::install(m_previous); }
    InstalledLibrary(const InstalledLibrary &) = delete;
    InstalledLibrary &operator=(const InstalledLibrary &) = delete;

    // Loads the library the user defaults name now, on this thread, as the search layer's
    // load at start does.
    void reload()
    {
        m_songs.setLoader(&LibrarySongList::loadFromLibrary);
        m_songs.songList();
    }
    // Forgets the list: the next reader loads it with `loader` (a look-up on its own queue,
    // or a search), as while the library's first read still runs.
    void setLoader(LibrarySongListCache::Loader loader) { m_songs.setLoader(std::move(loader)); }

private:
    std::shared_ptr<const LoadedLibrary> m_previous;
    LibrarySongListCache m_songs;
    std::shared_ptr<LoadedLibrarySongs> m_view = std::make_shared<LoadedLibrarySongs>(m_songs);
};
