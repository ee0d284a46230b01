// CheckAllModules over the mixed set-up (first-family 32-, 16- and 8-channel
// modules and second-family modules in turn), as the program's open leaves
// it: the second-family sessions connected first. Three cases: no module on
// the bus (each costs its full pause), every module answering (simulated on
// the bus from the same file), and the answering modules plus one absent
// second-family module per four answering ones. The protocol's waits run on
// the fake clock: bus_wait_s is what a user waits on a real bus, printed
// beside the processor time the benchmark measures; the per_module figures
// (time, bus wait, and the open's connect wait) show growth with the count.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "SimBus.h"
#include "bench_counters.h"
#include "bus/CanBackends.h"
#include "bus/ModuleBus.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "config_bench_data.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "platform/Clock.h"
#include "sim_bench_bus.h"

namespace {

enum BusCase { kNoneAnswering = 0, kAllAnswering = 1, kWithAbsent = 2 };

void BM_CheckAllModules(benchmark::State& state)
{
    const int answering = static_cast<int>(state.range(0));
    const auto busCase = static_cast<BusCase>(state.range(1));
    const int absent = busCase == kWithAbsent ? answering / 4 : 0;
    const int modules = answering + absent;
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    candrv::VirtualCanBus::ResetAll();
    const std::string path = WriteMixedConfiguration(answering, absent);
    const std::string simPath = absent ? WriteMixedConfiguration(answering) : path;
    const std::string setupText = busCase == kNoneAnswering ? std::string("vectorxl") : "vectorxl:sim=" + simPath;
    std::unique_ptr<CConfiguration> config;
    CModuleBus* bus = OpenOnSimulatedBus(state, path, setupText, modules, config);
    // As the program's open does: the second-family sessions first.
    const uint64_t connectStart = clock.NowMs();
    if (bus)
        bus->ConnectAllXcp(0);
    const double connectMs = static_cast<double>(clock.NowMs() - connectStart);

    double waitedMs = 0;
    for (auto _ : state) {
        if (!bus)
            break;
        const uint64_t before = clock.NowMs();
        bus->CheckAllModules(0);
        waitedMs += static_cast<double>(clock.NowMs() - before);
    }
    // Every answering module found, no absent one.
    int found = 0;
    for (int i = 0; i < config->GetModuleCount(); ++i)
        found += config->GetModule(i)->IsFoundOnBus() == 1 ? 1 : 0;
    if (found != (busCase == kNoneAnswering ? 0 : answering))
        state.SkipWithError(("found " + std::to_string(found) + " modules").c_str());
    CountWaitSeconds(state, waitedMs);
    CountPerModule(state, modules);
    state.counters["bus_wait_per_module_ms"] =
        benchmark::Counter(waitedMs / modules, benchmark::Counter::kAvgIterations);
    state.counters["connect_wait_per_module_ms"] = connectMs / modules;
    CloseSimulatedBus(config);
    std::filesystem::remove(path);
    std::filesystem::remove(simPath);
}

// 20 and 80 answering modules with and without absent ones; 320 answering
// (three of four first-family modules, all on the shared CRO identifier)
// against 20 for the growth per module; 400 absent and answering as the
// large case.
BENCHMARK(BM_CheckAllModules)
    ->Args({20, kAllAnswering})
    ->Args({80, kAllAnswering})
    ->Args({320, kAllAnswering})
    ->Args({20, kWithAbsent})
    ->Args({80, kWithAbsent})
    ->Args({400, kNoneAnswering})
    ->Args({400, kAllAnswering})
    ->Unit(benchmark::kMillisecond);

} // namespace
