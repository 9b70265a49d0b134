#pragma once

#include "platform/MemoryAdvice.h"

#include <benchmark/benchmark.h>

// The body of a benchmark program's main(), once its Qt application object exists (the code
// measured hands work to the main thread or starts processes, without running an event loop):
// runs the benchmarks the command line selects, under the program's own allocator settings.
// 1 for an argument Google Benchmark does not know.
inline int runBenchmarks(int argc, char **argv)
{
    MemoryAdvice::reuseLargeBlocks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
