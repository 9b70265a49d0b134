#pragma once

#include <cstddef>

// Hints to the system's memory manager about large buffers.
namespace MemoryAdvice {

// Asks for the whole 2 MB pages inside [data, data + bytes) to be backed by huge pages where
// the system offers them on request (transparent huge pages in "madvise" mode), so that
// filling a large pool the first time takes one page fault per 2 MB instead of one per 4 KB.
// Memory never touched stays unbacked all the same. A hint only: nothing changes where the
// system has no such pages or refuses.
void preferHugePages(const void *data, size_t bytes);

// Blocks of this many bytes or more are mapped of their own once reuseLargeBlocks() has run,
// and handed back to the system as soon as they are freed, on whatever thread: a large buffer
// that must not outlive its use in memory (a pass's songs, let go as they are handed out) is
// made of blocks this large.
constexpr size_t kMappedBlockBytes = 4 * 1024 * 1024;

// Keeps the blocks of up to a few megabytes (album art and the link messages that carry it,
// page images, downloads) in the allocator's heap when they are freed, instead of handing each
// back to the system and mapping it afresh for the next one: on virtual machines every fresh
// page then costs a page fault, which made one 300 KiB album-art message take milliseconds.
// Called once at start, before other threads run.
void reuseLargeBlocks();

} // namespace MemoryAdvice
