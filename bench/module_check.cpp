// CheckAllModules over 400 modules of mixed kinds, absent from the bus and
// answering (simulated on it). The protocol's waits run on the fake clock:
// bus_wait_s is what a user waits on a real bus, printed beside the processor
// time the benchmark measures.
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
#include "platform/Clock.h"

namespace {

void BM_CheckAllModules(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    const bool answering = state.range(1) != 0;
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    candrv::VirtualCanBus::ResetAll();
    const std::string path = WriteMixedConfiguration(modules);
    const std::string setupText = answering ? "vectorxl:sim=" + path : std::string("vectorxl");
    candrv::SetStandInSetup(candrv::ParseCanEnvironment(setupText.c_str()));
    if (!sim::AttachSimulatedModulesFromEnvironment().empty())
        state.SkipWithError("simulated modules not attached");
    g_GlobalSettings = GlobalSettings{};
    InstallModuleBusFactory();
    auto config = std::make_unique<CConfiguration>(path);
    g_pConfiguration = config.get();
    CModuleBus* bus = ModuleBusOf(config.get());
    if (!bus || config->GetModuleCount() != modules)
        state.SkipWithError("configuration not loaded");
    // As the program's open does: the second-family sessions first.
    if (bus)
        bus->ConnectAllXcp(0);

    double waitedMs = 0;
    for (auto _ : state) {
        if (!bus)
            break;
        const uint64_t before = clock.NowMs();
        bus->CheckAllModules(0);
        waitedMs += static_cast<double>(clock.NowMs() - before);
    }
    CountWaitSeconds(state, waitedMs);
    CountPerModule(state, modules);
    config.reset();
    g_pConfiguration = nullptr;
    SetModuleBusFactory(nullptr);
    CloseCanBackends();
    sim::SimBus::Instance().Clear();
    candrv::ResetStandIns();
    candrv::VirtualCanBus::ResetAll();
    std::filesystem::remove(path);
}

// 400 modules absent (each costs its full pause) and answering. Answering,
// the processor time includes the simulated modules' own work on the bus.
BENCHMARK(BM_CheckAllModules)->Args({400, 0})->Args({400, 1})->Unit(benchmark::kMillisecond);

}  // namespace
