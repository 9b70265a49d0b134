/*
 * Hands out a loader whose calls wait on a condition variable until release() or the time bound.
 * The counters, the flags and the list live in one State, and the mutex guards what changes after
 * construction.
 */
#include "support/HeldLibraryLoader.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

struct HeldLibraryLoader::State {
    std::shared_ptr<const LibrarySongList> list;
    std::chrono::milliseconds bound;
    std::mutex mutex;
    std::condition_variable released;
    bool isReleased = false;
    bool gaveUp = false;
    int started = 0;
};

HeldLibraryLoader::HeldLibraryLoader(std::shared_ptr<const LibrarySongList> list, int boundMs)
    : d(std::make_shared<State>())
{
    d->list = std::move(list);
    d->bound = std::chrono::milliseconds(boundMs);
}

HeldLibraryLoader::~HeldLibraryLoader()
{
    release();
}

LibrarySongListCache::Loader HeldLibraryLoader::loader() const
{
    // Captures the state and not `this`, so a load still waiting at destruction keeps what it
    // uses.
    return [state = d] {
        std::unique_lock lock(state->mutex);
        ++state->started;
        // The predicate is tested before waiting, so a load begun after release() does not block.
        if (!state->released.wait_for(lock, state->bound, [&] { return state->isReleased; }))
            state->gaveUp = true;
        return state->list;
    };
}

void HeldLibraryLoader::release()
{
    {
        const std::lock_guard lock(d->mutex);
        d->isReleased = true;
    }
    d->released.notify_all();
}

int HeldLibraryLoader::loadsStarted() const
{
    const std::lock_guard lock(d->mutex);
    return d->started;
}

bool HeldLibraryLoader::gaveUp() const
{
    const std::lock_guard lock(d->mutex);
    return d->gaveUp;
}
