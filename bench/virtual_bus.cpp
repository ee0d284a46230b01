// One request and its answer over the virtual bus with 100 to 1,600
// simulated second-family modules on the channel: a master's port sends a
// CONNECT to one module after the other, the module answers into the port.
// per_frame shows whether a frame costs more with more nodes. The same with
// first-family modules, which all listen on one shared CRO identifier: a
// CONNECT to the module's station, then an UPLOAD in its session;
// bytes_per_module is the heap a simulated module holds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <vector>

#include "SimCcpModule.h"
#include "SimXcpModule.h"
#include "candrv/VirtualCanBus.h"

namespace {

void BM_VirtualBusRequest(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    candrv::VirtualCanBus::ResetAll();
    std::vector<std::unique_ptr<sim::SimXcpModule>> modules;
    modules.reserve(static_cast<size_t>(nodes));
    for (int n = 0; n < nodes; ++n) {
        sim::SimXcpConfig config;
        config.serial = 1000u + static_cast<uint32_t>(n);
        modules.push_back(std::make_unique<sim::SimXcpModule>(config));
    }
    candrv::VirtualPort master(0);
    candrv::VirtualFrame connect;
    connect.extended = true;
    connect.dlc = 2;
    connect.data[0] = 0xFF; // CONNECT
    candrv::VirtualFrame answer;
    int next = 0;
    for (auto _ : state) {
        sim::SimXcpModule& module = *modules[static_cast<size_t>(next)];
        next = (next + 1) % nodes;
        connect.id = module.CommandId();
        master.Send(connect);
        if (!master.Receive(answer)) {
            state.SkipWithError("no answer");
            break;
        }
        module.ClearRequests();
    }
    // Two frames per iteration: the request and its answer.
    state.counters["per_frame"] =
        benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    master.Detach();
    modules.clear();
    candrv::VirtualCanBus::ResetAll();
}
BENCHMARK(BM_VirtualBusRequest)->Arg(100)->Arg(400)->Arg(1600);

void BM_VirtualBusCcpRequest(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    candrv::VirtualCanBus::ResetAll();
    std::vector<std::unique_ptr<sim::SimCcpModule>> modules;
    modules.reserve(static_cast<size_t>(nodes));
    const size_t heapBefore = mallinfo2().uordblks;
    for (int n = 0; n < nodes; ++n) {
        sim::SimCcpConfig config;
        config.station = static_cast<uint16_t>(1000 + n);
        modules.push_back(std::make_unique<sim::SimCcpModule>(config));
    }
    const size_t heapAfter = mallinfo2().uordblks;
    candrv::VirtualPort master(0);
    candrv::VirtualFrame connect;
    connect.id = sim::SimCcpConfig{}.croId;
    connect.dlc = 8;
    connect.data[0] = 0x01; // CONNECT
    candrv::VirtualFrame upload = connect;
    upload.data[0] = 0x04; // UPLOAD of 4 bytes at the MTA
    upload.data[2] = 4;
    candrv::VirtualFrame answer;
    int next = 0;
    uint8_t counter = 0;
    for (auto _ : state) {
        const uint16_t station = modules[static_cast<size_t>(next)]->Config().station;
        next = (next + 1) % nodes;
        connect.data[1] = counter++;
        connect.data[2] = static_cast<uint8_t>(station);
        connect.data[3] = static_cast<uint8_t>(station >> 8);
        master.Send(connect);
        upload.data[1] = counter++;
        master.Send(upload);
        if (!master.Receive(answer) || !master.Receive(answer) || answer.data[1] != 0) {
            state.SkipWithError("no answer");
            break;
        }
    }
    // Four frames per iteration: two requests and their answers.
    state.counters["per_frame"] =
        benchmark::Counter(4, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_module"] = static_cast<double>(heapAfter - heapBefore) / nodes;
    master.Detach();
    modules.clear();
    candrv::VirtualCanBus::ResetAll();
}
BENCHMARK(BM_VirtualBusCcpRequest)->Arg(100)->Arg(400)->Arg(1600);

} // namespace
