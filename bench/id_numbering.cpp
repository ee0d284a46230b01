// Numbering the CAN identifiers and checking them for overlaps over 200
// modules of 32 channels each.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "common/RecordingPrompts.h"
#include "model/CanIdNumbering.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "platform/PromptHooks.h"

namespace {

struct Fixture {
    // Declared before config, so it is constructed first and destroyed last, and outlives the
    // configuration.
    platform::RecordingPrompts prompts;
    std::unique_ptr<CConfiguration> config;

    explicit Fixture(int modules)
    {
        g_GlobalSettings.activeCanHardware = 6;
        config = std::make_unique<CConfiguration>();
        // A plain pointer beside the owning config; it is set before the modules are added and
        // stays valid only as long as the fixture.
        g_pConfiguration = config.get();
        for (int m = 0; m < modules; ++m) {
            uint8_t ident[48] = {};
            std::memcpy(ident + 32, "Dobrix32", 8);
            // The third argument differs per module: 200 modules get 1000 to 1199.
            config->AddModule(std::make_unique<CModule>(ident, sizeof ident, 1000 + m, 0, kProtocolCcp, kTransportCan,
                                                        nullptr, nullptr),
                              false);
        }
        g_nIdSelectionMode = 3;
        g_nIdMode = 1;
        g_nIdStartValue = 1;
    }
    // The destructor body runs before the members are destroyed, so the global is null by the time
    // config is freed. The other globals keep their values.
    ~Fixture() { g_pConfiguration = nullptr; }
};

void BM_AssignCanIds(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(AssignCanIds());
}
BENCHMARK(BM_AssignCanIds)->Arg(200)->Unit(benchmark::kMicrosecond);

// No conflict: every pair of channels is compared.
void BM_CheckIdOverlaps(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    // Numbered once outside the timed loop, so that the check alone is measured, over identifiers
    // already assigned.
    AssignCanIds();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.config->CheckIdOverlaps(-1, true, nullptr, -1));
}
BENCHMARK(BM_CheckIdOverlaps)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
