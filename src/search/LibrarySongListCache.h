#pragma once

#include "search/LibrarySongList.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Loads the library song list once, on the thread of its first reader. Readers that arrive
// on other threads while the load runs wait for it, and every reader receives the same
// list; after the load the list is handed out without a lock. A failed load gives the empty
// list, which is kept like any other: nothing is tried again during the run.
//
// A copy is a second handle on the same list, loader and load (cheap, any thread): work
// queued on another thread takes one, so that it can wait for the list without the owner
// having to outlive it.
class LibrarySongListCache
{
public:
    using Loader = std::function<std::shared_ptr<const LibrarySongList>()>;

    explicit LibrarySongListCache(Loader loader = &LibrarySongList::loadFromLibrary);

    std::shared_ptr<const LibrarySongList> songList() const;
    // The list when it has been loaded; null while no load has finished. Never waits or
    // loads: for the main thread.
    std::shared_ptr<const LibrarySongList> loadedSongList() const { return d->list.load(std::memory_order_acquire); }

    // Replaces the loader and forgets the list loaded so far: the next reader loads anew
    // (readers keep the list they were given). Waits for a load that runs.
    void setLoader(Loader loader);

private:
    struct State {
        // Guards the loader and the load; readers of a loaded list never take it.
        std::mutex loadMutex;
        Loader loader;
        std::atomic<std::shared_ptr<const LibrarySongList>> list;
    };
    std::shared_ptr<State> d;
};
