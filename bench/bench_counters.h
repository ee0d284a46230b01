#pragma once
// Counters the benchmarks print beside the time.
#include <benchmark/benchmark.h>

// Time per module, so that growth with the module count shows at a glance.
inline void CountPerModule(benchmark::State& state, int modules)
{
    state.counters["per_module"] = benchmark::Counter(
        modules, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Protocol wait on the fake clock per iteration, in seconds: what a user waits
// for on a real bus, next to the processor time the benchmark measures.
inline void CountWaitSeconds(benchmark::State& state, double waitedMs)
{
    state.counters["bus_wait_s"] = benchmark::Counter(waitedMs / 1000.0, benchmark::Counter::kAvgIterations);
}
