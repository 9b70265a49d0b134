#include "search/LibrarySongListCache.h"

LibrarySongListCache::LibrarySongListCache(Loader loader)
    : m_loader(std::move(loader))
{
}

std::shared_ptr<const LibrarySongList> LibrarySongListCache::songList() const
{
    if (std::shared_ptr<const LibrarySongList> list = m_list.load(std::memory_order_acquire))
        return list;
    // The first readers: one loads, the others wait for it here and find its list.
    const std::lock_guard lock(m_loadMutex);
    if (std::shared_ptr<const LibrarySongList> list = m_list.load(std::memory_order_acquire))
        return list;
    std::shared_ptr<const LibrarySongList> list = m_loader ? m_loader() : nullptr;
    if (!list)
        list = std::make_shared<const LibrarySongList>();
    m_list.store(list, std::memory_order_release);
    return list;
}

void LibrarySongListCache::setLoader(Loader loader)
{
    const std::lock_guard lock(m_loadMutex);
    m_loader = std::move(loader);
    m_list.store(nullptr, std::memory_order_release);
}
