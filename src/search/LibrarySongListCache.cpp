/*
 * Publishes the list through an atomic pointer that is checked without the mutex first and again
 * under it.
 */
#include "search/LibrarySongListCache.h"

LibrarySongListCache::LibrarySongListCache(Loader loader)
    : d(std::make_shared<State>())
{
    d->loader = std::move(loader);
}

std::shared_ptr<const LibrarySongList> LibrarySongListCache::songList() const
{
    if (std::shared_ptr<const LibrarySongList> list = d->list.load(std::memory_order_acquire))
        return list;
    // The first readers: one loads, the others wait for it here and find its list.
    const std::lock_guard lock(d->loadMutex);
    if (std::shared_ptr<const LibrarySongList> list = d->list.load(std::memory_order_acquire))
        return list;
    // Runs with loadMutex held, so a loader must not call songList() or setLoader() on this cache.
    std::shared_ptr<const LibrarySongList> list = d->loader ? d->loader() : nullptr;
    // Null in d->list means "not loaded", so a null result becomes an empty list.
    if (!list)
        list = std::make_shared<const LibrarySongList>();
    d->list.store(list, std::memory_order_release);
    return list;
}

void LibrarySongListCache::setLoader(Loader loader)
{
    const std::lock_guard lock(d->loadMutex);
    d->loader = std::move(loader);
    // Cleared under the mutex, so no running load can store the old loader's list afterwards.
    d->list.store(nullptr, std::memory_order_release);
}
