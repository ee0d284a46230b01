// The live-value decoder: frames per second through OnChannelFrame for a
// 16-channel analog module whose frames carry four channels each (the
// receive thread must keep up with far more than a 1 Mbit/s bus carries).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bus/LiveValues.h"
#include "model/Module.h"

namespace {

std::unique_ptr<CModule> MakeModule()
{
    const char type[] = "Quvena16";
    std::vector<uint8_t> ident(48, 0);
    std::memcpy(ident.data() + 32, type, sizeof type - 1);
    auto module =
        std::make_unique<CModule>(ident.data(), ident.size(), 1234, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    module->SetDesignation(type);
    for (int n = 0; n < 16; ++n) {
        CModuleChannel& rec = module->ChannelTable().Channel(n);
        rec.SetCanId(0x100 + n / 4);
        rec.SetBitOffset(static_cast<uint16_t>(16 * (n % 4)));
        rec.SetRangeCode(17);
        rec.SetFlags(0x01);
        rec.SetScale(1.5);
        rec.SetOffset(0.25);
        rec.SetUnit("V");
    }
    return module;
}

void BM_DecodeFrame(benchmark::State& state)
{
    const uint16_t kind = static_cast<uint16_t>(state.range(0));
    auto module = MakeModule();
    LiveModulePlan plan;
    plan.Capture(*module, 0, {}, false);
    CCcpMaster master;
    SetupAveraging(master, static_cast<int32_t>(state.range(1)), module->GetChannelCount(), nullptr);
    std::vector<CCanFrame> frames(64);
    for (size_t i = 0; i < frames.size(); ++i) {
        CCanFrame& f = frames[i];
        f.tag = 1;
        f.id = 0x100 + static_cast<uint32_t>(i % 4);
        f.length = 8;
        for (int b = 0; b < 8; ++b)
            f.data[b] = static_cast<uint8_t>(i * 37 + b * 11);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OnChannelFrame(master, kind, &frames[i], plan));
        i = (i + 1) % frames.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

} // namespace

// kind 0 (analog, 3 decimals) and 5 (temperature); averaging 1 and 8.
BENCHMARK(BM_DecodeFrame)->Args({0, 1})->Args({0, 8})->Args({5, 1});
