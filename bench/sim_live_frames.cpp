// The simulated modules' measurement frames of a demo run: what one round of
// a module costs (values, encoding, sending over the virtual bus to a driver
// port), per module, for set-ups of 1 to 32 modules with 32 active channels
// each, four to a frame. The program pumps every 10 ms, so a round must stay
// far below that for the largest set-up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "SimBus.h"
#include "bench_counters.h"
#include "candrv/VirtualCanBus.h"
#include "platform/Clock.h"

namespace {

// `modules` analog modules of 32 channels at 1 kHz (sent at the bounded 100 a second).
std::string WriteSetup(int modules)
{
    std::string text = "[TAV_KONF]\r\nMODUL_ADRESSE = 81b00\r\nKANAL_ADRESSE = 81c00\r\n";
    for (int m = 1; m <= modules; ++m) {
        const std::string serial = std::to_string(m);
        text += "[MODUL_" + serial + "_Quvena32]\r\nMODUL_NAME = Quvena32\r\nMODUL_VERSIONSNUMMER = " + serial +
                "\r\nPRODUCT_NUMBER = 0\r\nMEASCALIBPROTOCOLTYPE = 1\r\nTRANSPORTLAYERTYPE = 1\r\nVERSION = 3\r\n";
        for (int n = 1; n <= 32; ++n) {
            const std::string k = std::to_string(n);
            text += "IDENTIFIER_" + k + " = " + std::to_string(0x100 + 8 * m + (n - 1) / 4) + "\r\nBITOFFSET_" + k +
                    " = " + std::to_string(16 * ((n - 1) % 4)) + "\r\nOUT_" + k + " = 1\r\nSAMPL_" + k +
                    " = 10\r\nRANGE_" + k + " = 17\r\nSKALIERUNG_" + k + " = 1\r\nOFFSET_" + k + " = 0\r\n";
        }
    }
    char path[] = "/tmp/morvalink_bench_live_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0)
        close(fd);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void BM_SimLiveRound(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    candrv::VirtualCanBus::ResetAll();
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    const std::string path = WriteSetup(modules);
    sim::SimBus& bus = sim::SimBus::Instance();
    std::string error;
    if (!bus.LoadConfigurationFile(path, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<sim::SimModuleLive*> senders;
    for (int m = 1; m <= modules; ++m)
        senders.push_back(bus.LiveFramesOf(m));
    candrv::VirtualPort port(0); // the driver's queue
    candrv::VirtualFrame frame;
    int64_t frames = 0;
    for (auto _ : state) {
        clock.Advance(10);
        for (sim::SimModuleLive* live : senders)
            frames += live->Pump(clock.NowMs());
        while (port.Receive(frame))
            benchmark::DoNotOptimize(frame);
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    CountPerModule(state, modules);
    bus.Clear();
    std::remove(path.c_str());
}
BENCHMARK(BM_SimLiveRound)->Arg(1)->Arg(8)->Arg(32);

} // namespace
