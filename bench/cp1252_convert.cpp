/*
 * Times converting 4096 non-ASCII CP1252 bytes, each becoming two in UTF-8, with throughput
 * counted in input bytes.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Cp1252.h"

static void BM_Cp1252ToUtf8(benchmark::State& state)
{
    std::string text(4096, '\xE4');
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Cp1252ToUtf8(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_Cp1252ToUtf8);
