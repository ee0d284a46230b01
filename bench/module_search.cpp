// "Suchen" over a set-up of 400 records of both families (the mixed set-up:
// first-family modules in the search's station range, second-family records
// at their own identifiers, as a search leaves them), with 0 %, 50 % or
// 100 % of the modules unplugged. Every unplugged record is asked once more
// by its family's search; what that costs shows in bus_wait_s (the protocol
// wait on the fake clock, what a user waits on a real bus) and in the
// requests the master sent, per search and per module.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "SimBus.h"
#include "bench_counters.h"
#include "bus/ModuleBus.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "common/RecordingPrompts.h"
#include "config_bench_data.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "platform/Clock.h"
#include "platform/PromptHooks.h"
#include "sim_bench_bus.h"

namespace {

// The set-up's modules with every `step`-th of them left out (step 0: all
// kept), written as a file the simulated bus is built from; `plugged` is
// their number.
std::string WritePluggedModules(const std::string& path, int unpluggedPercent, int& pluggedCount)
{
    const std::string out = path + ".plugged.vdr";
    CConfiguration plugged(path);
    const int count = plugged.GetModuleCount();
    for (int i = count - 1; i >= 0; --i) {
        const bool unplugged = unpluggedPercent >= 100 || (unpluggedPercent > 0 && i % (100 / unpluggedPercent) == 0);
        if (unplugged)
            plugged.RemoveModule(i);
    }
    plugged.SaveAs(out);
    pluggedCount = plugged.GetModuleCount();
    return out;
}

void BM_SearchModules(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    const int unpluggedPercent = static_cast<int>(state.range(1));
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    platform::RecordingPrompts prompts; // the search's end message
    candrv::VirtualCanBus::ResetAll();
    const std::string path = WriteMixedConfiguration(modules);
    int pluggedCount = 0;
    const std::string simPath = WritePluggedModules(path, unpluggedPercent, pluggedCount);
    const std::string setupText = "vectorxl:sim=" + simPath;
    std::unique_ptr<CConfiguration> config;
    CModuleBus* bus = OpenOnSimulatedBus(state, path, setupText, modules, config);
    // The first family's stations in the search's range; the second
    // family's records at the identifiers a search gives them.
    int32_t first = 0x7FFFFFFF, last = 0;
    for (int i = 0; i < config->GetModuleCount(); ++i) {
        CModule& m = *config->GetModule(i);
        if (m.GetProtocolType() == kProtocolCcp) {
            first = std::min(first, m.GetSerialNumber());
            last = std::max(last, m.GetSerialNumber());
        } else if (CXcpCanAddress* a = m.GetXcpAddress()) {
            a->masterToSlaveId = CModule::kXcpMasterIdBase + static_cast<uint32_t>(m.GetSerialNumber());
            a->slaveToMasterId = 0x14000000u + static_cast<uint32_t>(m.GetSerialNumber());
        }
    }
    g_GlobalSettings.searchModulStartId = first;
    g_GlobalSettings.searchModulEndId = last;
    g_GlobalSettings.ccpSearchEnabled = 1;

    // Requests of the master: first-family commands and second-family
    // commands and slave searches.
    int64_t requests = 0;
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter([&requests](candrv::VirtualFrame& f) {
        if ((!f.extended && f.id == g_GlobalSettings.croId) || (f.extended && f.id < 0x14000000u))
            ++requests;
        return false;
    });
    double waitedMs = 0;
    for (auto _ : state) {
        if (!bus)
            break;
        const uint64_t before = clock.NowMs();
        bus->SearchModules();
        waitedMs += static_cast<double>(clock.NowMs() - before);
    }
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);
    int found = 0;
    for (int i = 0; i < config->GetModuleCount(); ++i)
        found += config->GetModule(i)->IsFoundOnBus() == 1 ? 1 : 0;
    if (found != pluggedCount || config->GetModuleCount() != modules)
        state.SkipWithError(("found " + std::to_string(found) + " modules").c_str());
    CountWaitSeconds(state, waitedMs);
    CountPerModule(state, modules);
    state.counters["requests"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
    state.counters["bus_wait_per_module_ms"] =
        benchmark::Counter(waitedMs / modules, benchmark::Counter::kAvgIterations);
    CloseSimulatedBus(config);
    std::filesystem::remove(path);
    std::filesystem::remove(simPath);
}

// 400 records with none, half and all of their modules unplugged; 100 for
// the growth per record.
BENCHMARK(BM_SearchModules)
    ->Args({100, 50})
    ->Args({400, 0})
    ->Args({400, 50})
    ->Args({400, 100})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
