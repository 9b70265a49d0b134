#include "platform/MemoryAdvice.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>

namespace MemoryAdvice {

void preferHugePages(const void *data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    if (data && end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void reuseLargeBlocks()
{
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    // Larger blocks (the library's pools) are still mapped of their own; up to 16 MB of free
    // heap is kept before any is returned.
    mallopt(M_MMAP_THRESHOLD, int(kMappedBlockBytes));
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

} // namespace MemoryAdvice
