// Fuzz target of the music library file's reader: the input is a library file without its
// checksum, which is put after it, so that every input reaches the reader's checks of the
// file's structure; any check of MusicFolderCacheFuzzChecks that fails stops the run, besides
// crashes, reads out of bounds, leaks and undefined behaviour.

#include "support/MusicFolderCacheFuzzChecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString failure = MusicFolderCacheFuzzChecks::failure(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "music folder cache fuzz target: %s\n", qPrintable(failure));
        std::abort();
    }
    return 0;
}
