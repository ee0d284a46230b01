// One request and its answer over the virtual bus with 100 to 1,600
// simulated second-family modules on the channel: a master's port sends a
// CONNECT to one module after the other, the module answers into the port.
// per_frame shows whether a frame costs more with more nodes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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

} // namespace
