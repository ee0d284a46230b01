#pragma once
// Counters the benchmarks print beside the time.
#include <benchmark/benchmark.h>

// Time per item (row, frame, MB ...), so that growth with the size shows at a glance.
inline void CountPerItem(benchmark::State& state, const char* name, double items)
{
    state.counters[name] =
        benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

inline void CountPerModule(benchmark::State& state, int modules)
{
    CountPerItem(state, "per_module", modules);
}

// Protocol wait on the fake clock per iteration, in seconds: what a user waits
// for on a real bus, next to the processor time the benchmark measures.
inline void CountWaitSeconds(benchmark::State& state, double waitedMs)
{
    state.counters["bus_wait_s"] = benchmark::Counter(waitedMs / 1000.0, benchmark::Counter::kAvgIterations);
}
