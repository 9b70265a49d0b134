// Fuzz target of the link's receiving side: one connection's bytes, cut into pieces as the
// input says, go through the frame reader, the decoder and the dispatcher's entry; any check
// of LinkFuzzChecks that fails stops the run, besides crashes, leaks and undefined behaviour.

#include "support/LinkFuzzChecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString failure =
        LinkFuzzChecks::failure(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "link fuzz target: %s\n", qPrintable(failure));
        std::abort();
    }
    return 0;
}
