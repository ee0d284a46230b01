// XCP request/answer exchanges against the simulated module, through the
// Vector XL back-end and its stand-in on the virtual bus.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "SimXcpModule.h"
#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "bus/XcpSession.h"
#include "candrv/StandIns.h"

namespace {

struct XcpBench {
    XcpBench()
    {
        ResetCanLog(logPath);
        candrv::StandInSetup setup;
        setup.vectorXl.present = true;
        candrv::SetStandInSetup(setup);
        CanBackendSettings settings;
        settings.activeCanHardware = 1;
        ChooseCanBackend(settings);
        XcpBindBackendDriver(session.Transport(), settings.activeCanHardware);
        address = CXcpCanAddress(module.CommandId(), module.AnswerId(), kXcpFlagExt, kXcpFlagExt);
        connected = session.Connect(kXcpTransportCan, address, slave, 0) == 1;
    }
    ~XcpBench()
    {
        session.BindDriver(kXcpTransportCan, kXcpDriverNone, XcpDriverHandles{});
        CloseCanBackends();
        // The log is closed and removed: a run leaves no file of its own behind.
        ResetCanLog(logPath);
        std::remove(logPath.c_str());
    }
    // The process id keeps two runs at once off each other's log.
    const std::string logPath = "/tmp/morvalink_bench_xcp_" + std::to_string(getpid()) + ".log";
    sim::SimXcpModule module{sim::SimXcpConfig{.serial = 100}};
    CXcpSession session;
    CXcpCanAddress address;
    CXcpSlaveInfo slave;
    bool connected = false;
};

// One GET_STATUS exchange per iteration.
void BM_XcpGetStatus(benchmark::State& state)
{
    XcpBench bench;
    if (!bench.connected) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state) {
        if (bench.session.GetStatus(kXcpTransportCan, bench.address, bench.slave) != 1) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XcpGetStatus);

// A 76-byte channel record upload: SET_MTA and eleven UPLOADs per iteration.
void BM_XcpUploadChannelRecord(benchmark::State& state)
{
    XcpBench bench;
    uint8_t buffer[76];
    for (auto _ : state) {
        if (bench.session.Upload(kXcpTransportCan, bench.address, bench.slave, sim::SimXcpModule::kChannels, 0,
                                 sizeof buffer, buffer) != 1) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_XcpUploadChannelRecord);

} // namespace
