// Saving a configuration of 200 and 400 modules with 32 channels each.
#include <benchmark/benchmark.h>

#include "bench_counters.h"
#include "config_bench_data.h"
#include "model/Configuration.h"

// Loading happens once before the loop; every iteration saves the same unchanged configuration, so
// parsing is not in the figure.
static void BM_ConfigurationSave(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    const std::string path = WriteGeneratedConfiguration(modules);
    CConfiguration cfg(path);
    // A second name keeps the source intact; from the second iteration on, the save meets an
    // existing file.
    const std::string out = path + ".saved";
    for (auto _ : state) {
        if (!cfg.SaveAs(out))
            state.SkipWithError("save failed");
    }
    state.SetComplexityN(modules);
    std::filesystem::remove(path);
    std::filesystem::remove(out);
}
BENCHMARK(BM_ConfigurationSave)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Mixed module kinds at 100, 400 and 1600 modules; per_module shows the growth.
static void BM_ConfigurationSaveMixed(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    const std::string path = WriteMixedConfiguration(modules);
    CConfiguration cfg(path);
    // An error set before the loop keeps its body from running, yet the cleanup below is still
    // reached.
    if (cfg.GetModuleCount() != modules)
        state.SkipWithError("wrong module count");
    const std::string out = path + ".saved";
    for (auto _ : state) {
        if (!cfg.SaveAs(out))
            state.SkipWithError("save failed");
    }
    CountPerModule(state, modules);
    std::filesystem::remove(path);
    // If nothing was saved, remove just returns false for the absent file.
    std::filesystem::remove(out);
}
// Sizes grow fourfold each step, so a quadratic part would show as per_module rising up to four
// times.
BENCHMARK(BM_ConfigurationSaveMixed)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);
