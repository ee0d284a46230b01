// The receive thread end to end: a simulated module sends its measurement
// frames over the virtual bus, the Vector XL stand-in delivers them, the
// thread decodes them into the live slots. Frames per second from the send
// to the last decoded value.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "SimCcpModule.h"
#include "SimLiveFrames.h"
#include "bus/CanBackends.h"
#include "bus/CcpMaster.h"
#include "bus/ReceiveThread.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"

namespace {

constexpr uint16_t kTemperature = 5;

// Waits until `done` holds; false after 20 s (a broken build must not hang).
template <typename Done> bool WaitFor(Done done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

void BM_ReceiveThreadEndToEnd(benchmark::State& state)
{
    const int rounds = static_cast<int>(state.range(0));
    candrv::VirtualCanBus::ResetAll();
    candrv::StandInSetup setup;
    setup.vectorXl.present = true;
    candrv::SetStandInSetup(setup);
    g_GlobalSettings = GlobalSettings{};
    CanBackendSettings settings;
    settings.activeCanHardware = 6;
    ChooseCanBackend(settings);
    if (ActiveCanBackend() != CanBackendKind::VectorXl) {
        state.SkipWithError("no Vector XL stand-in");
        return;
    }
    sim::SimCcpConfig config;
    config.station = 42;
    config.designation = "Dobrix32";
    sim::SimCcpModule module(config);
    sim::SimLiveFrames frames(module);
    std::vector<uint8_t> ident(48, 0);
    std::memcpy(ident.data() + 32, "Dobrix32", 8);
    CModule record(ident.data(), ident.size(), 42, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    record.SetDesignation("Dobrix32");
    {
        std::lock_guard<std::recursive_mutex> lock(module.Mutex());
        module.Memory().Read(config.channelAddress, record.ChannelTable().RecordData(), 32 * 76);
    }
    CCcpMaster master;
    master.m_measuredModule = &record;
    g_RxDispatchEnabled = 1;
    uint16_t kind = kTemperature;
    const uint64_t passes = ReceiveThreadPasses();
    if (StartMeasurement(master, &kind, 1, false, nullptr) != 0 ||
        !WaitFor([&] { return ReceiveThreadPasses() > passes || !IsReceiveThreadAlive(); })) {
        state.SkipWithError("receive thread did not start");
        return;
    }

    uint16_t marker = 1;
    const uint64_t sentBefore = frames.FramesSent();
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r)
            frames.SendFrames();
        // The last round carries a new value: the thread has decoded all once it shows.
        marker = static_cast<uint16_t>(marker % 0x7FFF + 1);
        frames.SetChannelSequence(0, {marker});
        frames.SendFrames();
        if (!WaitFor([&] { return record.ChannelTable().GetLiveValue(0).raw == marker; })) {
            state.SkipWithError("frames not decoded");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames.FramesSent() - sentBefore));
    StopMeasurement();
    CloseCanBackends();
    candrv::ResetStandIns();
    candrv::VirtualCanBus::ResetAll();
}

// Rounds of one frame per identifier of the module's 32 channels (8 frames).
BENCHMARK(BM_ReceiveThreadEndToEnd)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
