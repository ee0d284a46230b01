// What one checked "Lesen" costs on the simulated bus: the request/answer
// exchanges of an 8-channel analog module over the second family's protocol
// and the commands of a 32-channel module over the first's (counters
// "exchanges" and "commands"), beside the processor time. The protocol's own
// waits run in fake time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "SimCcpModule.h"
#include "SimModuleMemory.h"
#include "SimXcpCommandResponder.h"
#include "SimXcpModule.h"
#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "bus/ModuleBus.h"
#include "bus/XcpSession.h"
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
#include "sim_bench_bus.h"

namespace {

// Fake time, recorded prompts and a configuration with the real module bus.
struct World {
    explicit World(const candrv::StandInSetup& setup, int hardware)
    {
        ResetCanLog(logPath);
        candrv::VirtualCanBus::ResetAll();
        candrv::SetStandInSetup(setup);
        g_GlobalSettings = GlobalSettings{};
        if (hardware)
            g_GlobalSettings.activeCanHardware = hardware;
        InstallModuleBusFactory();
        config = std::make_unique<CConfiguration>();
        g_pConfiguration = config.get();
    }
    ~World()
    {
        CloseSimulatedBus(config);
        // The log is closed and removed: a run leaves no file of its own behind.
        ResetCanLog(logPath);
        std::remove(logPath.c_str());
    }
    // The process id keeps two runs at once off each other's log.
    const std::string logPath = "/tmp/morvalink_bench_read_" + std::to_string(getpid()) + ".log";
    platform::FakeClock clock{1000};
    platform::ScopedClock scoped{clock};
    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    std::unique_ptr<CConfiguration> config;
};

void BM_ReadAnalogXcp8(benchmark::State& state)
{
    candrv::StandInSetup setup;
    setup.kvaser.present = true;
    // The driver stand-in lies in bin/ beside this folder.
    setup.canlibDir = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
    World world(setup, 4);
    sim::SimXcpConfig c;
    c.serial = 6301;
    c.designation = "Quvena8";
    c.productNumber = 730418;
    c.channelCount = 8;
    sim::SimXcpModule module(c);
    sim::SimXcpCommandResponder responder(module);
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, "Quvena8", 7);
    CXcpCanAddress address(module.CommandId(), 0x14000000u + c.serial, kXcpFlagExtendedId, kXcpFlagExtendedId);
    CXcpSlaveInfo slave;
    world.config->AddModule(
        std::make_unique<CModule>(ident, sizeof ident, 6301, 730418, kProtocolXcp, kTransportCan, &address, &slave),
        false);
    world.config->GetModule(0)->SetFoundOnBus(0); // as the search leaves a record it did not find
    CModuleBus& bus = *ModuleBusOf(world.config.get());
    int exchanges = 0;
    for (auto _ : state) {
        const int before = module.AnswersSent();
        if (const int r = bus.ReadModuleConfiguration(0, 0); r != 1) {
            state.SkipWithError(
                ("read failed: " + std::to_string(r) + " after " + std::to_string(module.AnswersSent() - before))
                    .c_str());
            break;
        }
        exchanges = module.AnswersSent() - before;
    }
    state.counters["exchanges"] = exchanges;
}

void BM_ReadCcp32(benchmark::State& state)
{
    candrv::StandInSetup setup;
    setup.peak.present = true;
    World world(setup, 0);
    sim::SimCcpConfig c;
    c.station = 42;
    c.designation = "Dobrix32";
    c.version = 1250;
    c.autoClearFlags = false;
    sim::SimCcpModule module(c);
    sim::SimModuleMemory memory(module);
    memory.StoreImageCrcs();
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, "Dobrix32", 8);
    world.config->AddModule(
        std::make_unique<CModule>(ident, sizeof ident, 42, 0, kProtocolCcp, kTransportCan, nullptr, nullptr), false);
    CModuleBus& bus = *ModuleBusOf(world.config.get());
    int commands = 0;
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter([&](candrv::VirtualFrame& f) {
        commands += f.id == g_GlobalSettings.croId ? 1 : 0;
        return false;
    });
    int perRead = 0;
    for (auto _ : state) {
        const int before = commands;
        if (bus.ReadModuleConfiguration(0, 0) != 1) {
            state.SkipWithError("read failed");
            break;
        }
        perRead = commands - before;
    }
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);
    state.counters["commands"] = perRead;
}

BENCHMARK(BM_ReadAnalogXcp8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCcp32)->Unit(benchmark::kMillisecond);

} // namespace
