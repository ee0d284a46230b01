// CCP command/answer exchanges per second against a simulated module on the
// virtual bus (fake time, so the 5 ms pause after each send costs nothing).
#include <benchmark/benchmark.h>

#include <memory>

#include "SimCcpModule.h"
#include "bus/CanBackends.h"
#include "bus/CcpMaster.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "common/RecordingPrompts.h"
#include "platform/Clock.h"
#include "platform/PromptHooks.h"

namespace {

// Session setup stays outside the loop, so each iteration times one Upload: request, simulated
// answer and check of the result.
void BM_CcpUploadExchange(benchmark::State& state)
{
    // The fake clock is installed before the bus, module and master exist, so that none of them
    // starts out on real time.
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    platform::RecordingPrompts prompts;
    candrv::VirtualCanBus::ResetAll();
    candrv::StandInSetup setup;
    const auto kind = static_cast<CanBackendKind>(state.range(0));
    setup.vectorCan.present = kind == CanBackendKind::VectorCan;
    setup.vectorXl.present = kind == CanBackendKind::VectorXl;
    setup.peak.present = kind == CanBackendKind::Peak;
    candrv::SetStandInSetup(setup);
    CanBackendSettings settings;
    settings.activeCanHardware = 6;
    ChooseCanBackend(settings);
    sim::SimCcpConfig config;
    config.station = 5;
    auto module = std::make_unique<sim::SimCcpModule>(config);

    CCcpMaster master;
    // Station 5 must match config.station. The address is set once: by the CCP standard each
    // upload advances it, so later iterations read further on from the header.
    if (master.Connect(5, 100) != 1 || master.SetMta(0, 0, config.headerAddress) != 1) {
        state.SkipWithError("no session with the simulated module");
        return;
    }
    // Five is the most one CCP answer carries: 8 frame bytes less 3 for packet id, return code and
    // counter.
    uint8_t bytes[5];
    for (auto _ : state) {
        if (master.Upload(5, bytes) != 1) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations()); // one exchange per iteration
    module.reset();
    CloseCanBackends();
    candrv::ResetStandIns();
    candrv::VirtualCanBus::ResetAll();
}

} // namespace

BENCHMARK(BM_CcpUploadExchange)
    ->Arg(static_cast<int>(CanBackendKind::VectorCan))
    ->Arg(static_cast<int>(CanBackendKind::VectorXl))
    ->Arg(static_cast<int>(CanBackendKind::Peak));
