#include "search/LibrarySongListCache.h"

LibrarySongListCache::LibrarySongListCache(Loader loader)
    : m_loader(std::move(loader))
{
}

std::shared_ptr<const LibrarySongList> LibrarySongListCache::songList() const
{
    // call_once makes the one load happen-before every return, on every thread.
    std::call_once(m_once, [this] {
        std::shared_ptr<const LibrarySongList> list = m_loader ? m_loader() : nullptr;
        m_list = list ? std::move(list) : std::make_shared<const LibrarySongList>();
    });
    return m_list;
}
