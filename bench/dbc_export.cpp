// DBC export of a large configuration: 400 modules of 32 channels each
// (target: well under 0.2 s for the whole text).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_counters.h"
#include "config_bench_data.h"
#include "dbc/DbcExport.h"
#include "dbc/DbcFileFrame.h"
#include "model/Configuration.h"
#include "model/Module.h"

namespace {

std::vector<dbc::DbcModuleView> LargeConfiguration()
{
    const char* kinds[] = {"Analog32", "Quvena32", "PT100_32", "Dobrix32", "Nastiku32", "Wembrok32"};
    std::vector<dbc::DbcModuleView> modules(400);
    for (size_t m = 0; m < modules.size(); ++m) {
        dbc::DbcModuleView& mod = modules[m];
        mod.designation = kinds[m % 6];
        mod.serialText = std::to_string(10000 + m);
        mod.fullDesignation = "ZEB_" + mod.designation;
        mod.byteOrder = m % 2 ? 1 : 0;
        for (int c = 0; c < dbc::kDbcChannelCount; ++c) {
            dbc::DbcChannelView& ch = mod.channels[static_cast<size_t>(c)];
            ch.name = "Kanal_" + std::to_string(c + 1);
            ch.identifier = static_cast<uint32_t>(0x100 + m * 8 + c / 4);
            ch.bitOffset = static_cast<uint16_t>(16 * (c % 4));
            ch.rangeCode = static_cast<uint8_t>(17 + c % 4);
            ch.typeCode = static_cast<uint8_t>(c % 8);
            ch.flags = 1;
            ch.scale = 0.001 * (c + 1);
            ch.offset = c % 3;
            ch.unit = "V";
            ch.comment = "Messstelle " + std::to_string(c + 1);
        }
    }
    return modules;
}

void BM_DbcText400Modules(benchmark::State& state)
{
    std::vector<dbc::DbcModuleView> modules = LargeConfiguration();
    dbc::DbcFrameSettings settings;
    settings.speedDbc = 1;
    settings.gpsDbc = 2;
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::string> list;
        std::string text = dbc::BuildDbcText(modules, settings, list, nullptr, "");
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DbcText400Modules)->Unit(benchmark::kMillisecond);

// Every channel of a module in one message: 400 modules of 32 rows sharing
// their module's identifier, two bits each (range 0), the rows packed side by
// side or, range 1, every row on the bits of the next (a set-up from before
// the dialog refused that), so that each row but the last is left out with a
// note. per_row shows what one row of a message costs.
void BM_DbcTextRowsOfOneMessage(benchmark::State& state)
{
    std::vector<dbc::DbcModuleView> modules = LargeConfiguration();
    const bool overlapping = state.range(0) != 0;
    for (size_t m = 0; m < modules.size(); ++m)
        for (int c = 0; c < dbc::kDbcChannelCount; ++c) {
            dbc::DbcChannelView& ch = modules[m].channels[static_cast<size_t>(c)];
            ch.identifier = static_cast<uint32_t>(0x100 + m);
            ch.bitLength = 2;
            ch.bitOffset = static_cast<uint16_t>(overlapping ? c : 2 * c);
        }
    dbc::DbcFrameSettings settings;
    for (auto _ : state) {
        std::vector<std::string> list;
        std::string overwritten;
        std::string text =
            dbc::BuildDbcText(modules, settings, list, nullptr, "", nullptr, nullptr, nullptr, &overwritten);
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(overwritten);
    }
    CountPerItem(state, "per_row", static_cast<double>(modules.size()) * dbc::kDbcChannelCount);
}
BENCHMARK(BM_DbcTextRowsOfOneMessage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole export as the save runs it: snapshots of the module records and
// the atomic write of the file.
void BM_DbcExportFile400Modules(benchmark::State& state)
{
    CConfiguration config;
    std::vector<dbc::DbcModuleView> views = LargeConfiguration();
    for (const dbc::DbcModuleView& v : views) {
        uint8_t id[48] = {};
        v.designation.copy(reinterpret_cast<char*>(id) + 32, 16);
        auto m = std::make_unique<CModule>(id, sizeof id, std::stoi(v.serialText), 0, kProtocolCcp, kTransportCan,
                                           nullptr, nullptr);
        m->Header().SetByteOrder(v.byteOrder);
        for (int c = 0; c < dbc::kDbcChannelCount; ++c) {
            const dbc::DbcChannelView& ch = v.channels[static_cast<size_t>(c)];
            CModuleChannel& rec = m->ChannelTable().Channel(c);
            rec.SetName(ch.name);
            rec.SetCanId(static_cast<int32_t>(ch.identifier));
            rec.SetBitOffset(ch.bitOffset);
            rec.SetRangeCode(ch.rangeCode);
            rec.SetInputMode(ch.typeCode);
            rec.SetFlags(ch.flags);
            rec.SetScale(ch.scale);
            rec.SetOffset(ch.offset);
            rec.SetUnit(ch.unit);
            m->ChannelTable().SetComment(c, ch.comment);
        }
        config.AddModule(std::move(m), false);
    }
    std::string path = (std::filesystem::temp_directory_path() / "bench_dbc_export.dbc").string();
    for (auto _ : state) {
        dbc::DbcExportResult r = dbc::ExportDbcFile(config, path);
        benchmark::DoNotOptimize(r);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_DbcExportFile400Modules)->Unit(benchmark::kMillisecond);

// The whole export of a loaded configuration of mixed module kinds at 100,
// 400 and 1600 modules; per_module shows the growth.
void BM_DbcExportMixed(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    const std::string source = WriteMixedConfiguration(modules);
    CConfiguration config(source);
    if (config.GetModuleCount() != modules)
        state.SkipWithError("wrong module count");
    const std::string path = source + ".dbc";
    for (auto _ : state) {
        dbc::DbcExportResult r = dbc::ExportDbcFile(config, path);
        if (r.status == dbc::DbcExportStatus::Failed)
            state.SkipWithError("export failed");
        benchmark::DoNotOptimize(r);
    }
    CountPerModule(state, modules);
    std::remove(path.c_str());
    std::remove(source.c_str());
}
BENCHMARK(BM_DbcExportMixed)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);

} // namespace
