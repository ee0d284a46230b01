// Loading a configuration of 200 and 400 modules with 32 channels each.
#include <benchmark/benchmark.h>

#include "bench_counters.h"
#include "config_bench_data.h"
#include "model/Configuration.h"

// The file is generated once up front; an iteration covers constructing the configuration, the
// count check and its destruction.
static void BM_ConfigurationLoad(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    const std::string path = WriteGeneratedConfiguration(modules);
    for (auto _ : state) {
        CConfiguration cfg(path);
        // A load that dropped modules would otherwise pass for a fast one.
        if (cfg.GetModuleCount() != modules)
            state.SkipWithError("wrong module count");
        benchmark::DoNotOptimize(cfg.GetModuleCount());
    }
    // Gives the oN fit its N, so the reported coefficient is time per module.
    state.SetComplexityN(modules);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ConfigurationLoad)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Mixed module kinds at 100, 400 and 1600 modules; per_module shows the growth.
static void BM_ConfigurationLoadMixed(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    // This text has already been through one load and save, untimed, so the loop reads what the
    // program itself writes.
    const std::string path = WriteMixedConfiguration(modules);
    for (auto _ : state) {
        CConfiguration cfg(path);
        if (cfg.GetModuleCount() != modules)
            state.SkipWithError("wrong module count");
        benchmark::DoNotOptimize(cfg.GetModuleCount());
    }
    // Time divided by modules: 10 iterations of 1600 modules in 8 s give 0.5 ms. A steady figure
    // across the sizes means linear growth.
    CountPerModule(state, modules);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ConfigurationLoadMixed)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);
