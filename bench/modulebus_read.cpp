// Reading a 32-channel first-family module (header and 32 channel records)
// from the simulated module over the virtual bus. The protocol's own waits
// run in fake time, so only processor time is measured (target: under 20 ms).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "SimCcpModule.h"
#include "SimModuleMemory.h"
#include "bench_counters.h"
#include "bus/CanBackends.h"
#include "bus/ModuleBus.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "platform/Clock.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"

namespace {

void BM_ReadModule32Channels(benchmark::State& state)
{
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    candrv::VirtualCanBus::ResetAll();
    candrv::StandInSetup setup;
    setup.peak.present = true;
    candrv::SetStandInSetup(setup);
    g_GlobalSettings = GlobalSettings{};
    // The bus layer's CAN back-end control and XCP client; a plain facade.
    InstallModuleBusFactory();
    SetModuleBusFactory([](CConfiguration&) { return std::make_unique<CModuleBus>(); });
    auto config = std::make_unique<CConfiguration>();
    g_pConfiguration = config.get();

    sim::SimCcpConfig c;
    c.station = 42;
    c.designation = "Nastiku32";
    c.autoClearFlags = false;
    sim::SimCcpModule module(c);
    sim::SimModuleMemory memory(module);
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, "Nastiku32", 9);
    config->AddModule(
        std::make_unique<CModule>(ident, sizeof ident, 42, 0, kProtocolCcp, kTransportCan, nullptr, nullptr), false);
    CModuleBus& bus = *ModuleBusOf(config.get());

    double waitedMs = 0;
    for (auto _ : state) {
        const uint64_t before = clock.NowMs();
        if (bus.Ccp().ReadModuleConfiguration(0, 1) != 1) {
            state.SkipWithError("read failed");
            break;
        }
        waitedMs += static_cast<double>(clock.NowMs() - before);
    }
    // The protocol's own waits on the fake clock, beside the processor time.
    CountWaitSeconds(state, waitedMs);
    config.reset();
    g_pConfiguration = nullptr;
    SetModuleBusFactory(nullptr);
    CloseCanBackends();
    candrv::ResetStandIns();
    candrv::VirtualCanBus::ResetAll();
}

BENCHMARK(BM_ReadModule32Channels)->Unit(benchmark::kMillisecond);

} // namespace
