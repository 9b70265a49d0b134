#pragma once

#include "search/LibrarySongList.h"
#include "search/LibrarySongListCache.h"

#include <memory>

// A library loader (LibrarySongListCache::Loader) that holds every load until the test lets
// it go, as the first read of a large library keeps its readers waiting. The list it hands
// out is read by the test beforehand, so the load that waits touches nothing of the test.
//
// The hold is bounded: a caller that blocks the main thread on the load, so that the test can
// never let it go, is freed after the bound, and gaveUp() tells it happened. The bound is far
// beyond any step a test takes on a loaded machine before it lets go. Letting go is
// also done on destruction; the state is shared with the loader, which may outlive this.
class HeldLibraryLoader
{
public:
    explicit HeldLibraryLoader(std::shared_ptr<const LibrarySongList> list, int boundMs = 30000);
    ~HeldLibraryLoader();
    HeldLibraryLoader(const HeldLibraryLoader &) = delete;
    HeldLibraryLoader &operator=(const HeldLibraryLoader &) = delete;

    LibrarySongListCache::Loader loader() const;
    // Lets the loads go: the one waiting and every later one return at once.
    void release();
    // Loads begun so far (waiting or done).
    int loadsStarted() const;
    // A load reached the bound before release().
    bool gaveUp() const;

private:
    struct State;
    std::shared_ptr<State> d;
};
