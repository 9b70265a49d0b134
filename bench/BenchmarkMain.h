#pragma once

#include "platform/MemoryAdvice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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

// Runs `step` once per iteration and reports the 95th percentile of one step (counter "p95_ms")
// besides the mean.
template <typename Step>
void measureWithP95(benchmark::State &state, Step step)
{
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
}
