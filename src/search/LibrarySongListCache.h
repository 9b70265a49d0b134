#pragma once

#include "search/LibrarySongList.h"

#include <functional>
#include <memory>
#include <mutex>

// Loads the library song list once, on the thread of its first reader. Readers that arrive
// on other threads while the load runs wait for it, and every reader receives the same
// list; after the load the list is handed out without a lock. A failed load gives the empty
// list, which is kept like any other: nothing is tried again during the run.
class LibrarySongListCache
{
public:
    using Loader = std::function<std::shared_ptr<const LibrarySongList>()>;

    explicit LibrarySongListCache(Loader loader = &LibrarySongList::loadFromLibrary);

    std::shared_ptr<const LibrarySongList> songList() const;

    // Replaces the loader. Only before the first reader: once a load has begun, it is the
    // list of the run.
    void setLoader(Loader loader) { m_loader = std::move(loader); }

private:
    Loader m_loader;
    mutable std::once_flag m_once;
    mutable std::shared_ptr<const LibrarySongList> m_list;
};
