// The bus work of opening a set-up (the second-family sessions connected,
// then every module checked, in one locate pass, as the document's open does)
// with every module of the mixed set-up answering on the simulated bus, timed
// on the real clock against the protocol's own waits: the same calls on the
// fake clock, whose time is only what the protocol waits (time-outs, pauses).
// open_over_waits is the ratio a user feels; the per-module figures show
// growth with the count. Two ways of waiting for an answer in one run:
// polling (the driver event looked at in 1-ms sleeps, as before: every
// sleep's overshoot counts, a hundred times per time-out) and blocking (the
// wait ends when the answer comes or the time is up).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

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

enum WaitKind { kPolling = 0, kBlocking = 1 };

// The real steady clock, installed: waits through it poll in 1-ms sleeps.
class PollingRealClock : public platform::IClock {
public:
    uint64_t NowMs() override
    {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Opens the set-up at `path` on a fresh simulated bus; the modules found.
int OpenOnBus(const std::string& path)
{
    candrv::VirtualCanBus::ResetAll();
    candrv::SetStandInSetup(candrv::ParseCanEnvironment(("vectorxl:sim=" + path).c_str()));
    int found = -1;
    if (sim::AttachSimulatedModulesFromEnvironment().empty()) {
        g_GlobalSettings = GlobalSettings{};
        InstallModuleBusFactory();
        auto config = std::make_unique<CConfiguration>(path);
        g_pConfiguration = config.get();
        if (CModuleBus* bus = ModuleBusOf(config.get())) {
            bus->BeginLocatePass();
            bus->ConnectAllXcp(0);
            bus->CheckAllModules(0);
            bus->EndLocatePass();
            found = 0;
            for (int i = 0; i < config->GetModuleCount(); ++i)
                found += config->GetModule(i)->IsFoundOnBus() == 1 ? 1 : 0;
        }
        CloseSimulatedBus(config);
        return found;
    }
    sim::SimBus::Instance().Clear();
    candrv::ResetStandIns();
    candrv::VirtualCanBus::ResetAll();
    return found;
}

void BM_OpenSetupOnBus(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    const auto kind = static_cast<WaitKind>(state.range(1));
    const std::string path = WriteMixedConfiguration(modules);
    // The protocol's waits: the same calls on the fake clock.
    double waitsMs = 0;
    {
        platform::FakeClock fake;
        platform::ScopedClock scoped(fake);
        const uint64_t start = fake.NowMs();
        if (OpenOnBus(path) != modules)
            state.SkipWithError("not every module found on the fake clock");
        waitsMs = static_cast<double>(fake.NowMs() - start);
    }
    PollingRealClock polling;
    double openMs = 0;
    for (auto _ : state) {
        if (kind == kPolling)
            platform::SetClock(&polling);
        const auto start = std::chrono::steady_clock::now();
        const int found = OpenOnBus(path);
        const auto end = std::chrono::steady_clock::now();
        platform::SetClock(nullptr);
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        state.SetIterationTime(ms / 1000.0);
        openMs += ms;
        if (found != modules)
            state.SkipWithError("not every module found on the real clock");
    }
    const double runs = static_cast<double>(state.iterations());
    CountWaitSeconds(state, waitsMs * runs);
    state.counters["open_s"] = benchmark::Counter(openMs / 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["open_over_waits"] = waitsMs > 0 ? openMs / runs / waitsMs : 0;
    state.counters["open_ms_per_module"] = openMs / runs / modules;
    state.counters["waits_ms_per_module"] = waitsMs / modules;
    std::filesystem::remove(path);
}

// 100 and 400 modules (a quarter of them second-family), each way of waiting
// once: a run takes seconds of real bus time.
BENCHMARK(BM_OpenSetupOnBus)
    ->Args({100, kPolling})
    ->Args({100, kBlocking})
    ->Args({400, kPolling})
    ->Args({400, kBlocking})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
