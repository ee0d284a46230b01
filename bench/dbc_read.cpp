// Reading a DBC file from disk into the logger's signal records, as a user
// waits for it: a vehicle database of 1 MB and 10 MB (messages and signals,
// comments, attributes and value tables: sparse), and one of signal lines
// only, about 70 bytes a signal (dense), written into a temporary folder.
// Beside it, reading the same file's lines and nothing more: the reader
// should stay close to that. per_MB shows the growth with the size. The
// bus page's reload of a bus runs once more in a fresh process per read, as
// a user opening the dialog meets it: its memory not yet touched. Last,
// merging the recorded signals of a bus with a fresh read of the 10 MB file.
// A third file holds one message with a name of 100,000 characters and 20,000
// signals (0.9 MB): what its signals' names cost shows in the fresh
// process's peak memory (peak_MB), for the read and for a save whose logger
// uses the file on two buses.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_counters.h"
#include "dbc/DbcDatabase.h"
#include "dbc_bench_data.h"
#include "logger/RecordedSignalFill.h"
#include "logger/VanDrelConfig.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Cp1252Literal.h"

namespace {

using namespace benchdbc;

struct DbcFile {
    std::string path;
    size_t bytes = 0;
    size_t signalCount = 0;
};

enum Density { kSparse = 0, kDense = 1, kLongMessageName = 2 };
const char* const kDensityNames[] = {"", "_dense", "_longname"};

const DbcFile& FileOf(int megabytes, int density = kSparse)
{
    static std::map<std::pair<int, int>, DbcFile> files;
    DbcFile& f = files[{megabytes, density}];
    if (f.path.empty()) {
        const size_t bytes = static_cast<size_t>(megabytes) << 20;
        const std::string text = density == kLongMessageName ? LongMessageNameDbcText(f.signalCount)
                                 : density == kDense         ? DenseDbcText(bytes, f.signalCount)
                                                             : VehicleDbcText(bytes, f.signalCount);
        f.path = (std::filesystem::temp_directory_path() /
                  ("morvalink_bench_" + std::to_string(megabytes) + "mb" + kDensityNames[density] + ".dbc"))
                     .string();
        std::ofstream(f.path, std::ios::binary) << text;
        f.bytes = text.size();
    }
    return f;
}

void CountPerMegabyte(benchmark::State& state, const DbcFile& f)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes));
    CountPerItem(state, "per_MB", static_cast<double>(f.bytes) / (1 << 20));
    state.counters["signals"] = static_cast<double>(f.signalCount);
}

// Size in MB and density of the files the cases read.
void Files(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"MB", "dense"});
    for (int density : {kSparse, kDense})
        for (int mb : {1, 10})
            b->Args({mb, density});
    b->Args({1, kLongMessageName});
}

void BM_ReadDbcFile(benchmark::State& state)
{
    const DbcFile& f = FileOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        CDbcDatabase db(nullptr, {});
        DbcSignalList out;
        if (!db.ReadFile(f.path, out) || out.size() != f.signalCount) {
            state.SkipWithError("file not read whole");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        // The read is done here; dropping the records is no part of it.
        state.PauseTiming();
        out = DbcSignalList();
        state.ResumeTiming();
    }
    CountPerMegabyte(state, f);
}
BENCHMARK(BM_ReadDbcFile)->Apply(Files)->Unit(benchmark::kMillisecond);

// The yardstick: the file's lines read with std::getline, nothing parsed.
void BM_ReadDbcLines(benchmark::State& state)
{
    const DbcFile& f = FileOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        std::ifstream in(f.path, std::ios::binary);
        std::string line;
        size_t lines = 0;
        while (std::getline(in, line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    CountPerMegabyte(state, f);
}
BENCHMARK(BM_ReadDbcLines)->Apply(Files)->Unit(benchmark::kMillisecond);

// The bus page's reload of a bus holding one DBC file.
void BM_ReloadBusFreshProcess(benchmark::State& state)
{
    const DbcFile& f = FileOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    DbcFileRefList files(1);
    files[0].fullPath = f.path;
    TimeInFreshProcess(state, [&] {
        CDbcDatabase db(nullptr, {});
        // The records stay, as they do for a user: the process ends without
        // taking them apart one by one.
        auto* bus = new DbcSignalList;
        db.ReloadBus(files, *bus);
        return bus->size() == f.signalCount;
    });
    CountPerMegabyte(state, f);
}
BENCHMARK(BM_ReloadBusFreshProcess)->Apply(Files)->UseManualTime()->Unit(benchmark::kMillisecond);

// Its yardstick: the lines' read in a fresh process.
void BM_ReadDbcLinesFreshProcess(benchmark::State& state)
{
    const DbcFile& f = FileOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    TimeInFreshProcess(state, [&] {
        std::ifstream in(f.path, std::ios::binary);
        std::string line;
        size_t lines = 0;
        while (std::getline(in, line))
            ++lines;
        return lines > 0;
    });
    CountPerMegabyte(state, f);
}
BENCHMARK(BM_ReadDbcLinesFreshProcess)->Apply(Files)->UseManualTime()->Unit(benchmark::kMillisecond);

// The save of a set-up whose data logger records a few signals of one DBC
// file on two buses: the configuration file, the logger's vandrel.cfg (its
// signals decoded from one read of the file for both buses). In a fresh
// process, as a user's save runs it; per case the DBC file of BM_ReadDbcFile.
void BM_SaveLoggerTwoBuses(benchmark::State& state)
{
    const DbcFile& f = FileOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CDbcDatabase reader(nullptr, {});
    DbcSignalList signals;
    reader.ReadFile(f.path, signals);
    // Four signals of the file recorded on each bus, as the user chose them.
    std::vector<std::string> recorded;
    for (size_t i = 1; i <= 4; ++i)
        recorded.push_back(signals[i * signals.size() / 5].signalName.str());
    signals = DbcSignalList();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "morvalink_bench_save";
    std::filesystem::create_directories(dir);
    std::string vdr = "[TAV_KONF]\r\nACTIVE_CAN_HARDWARE = 6\r\n\r\n\r\n[MODUL_70_ZEB_VanDrel]\r\n"
                      "MODUL_NAME = VanDrel\r\nMODUL_VERSIONSNUMMER = 70\r\n";
    for (int bus = 1; bus <= 2; ++bus) {
        const std::string can = std::to_string(bus);
        vdr += "LOG_DBC_FILE_CAN" + can + "_COUNT = 1\r\nLOG_DBC_FILE_CAN" + can + "_1 = " + f.path + "\r\n";
        vdr += "LOG_DBC_CAN" + can + "_SIGNAL_COUNT = 4\r\n";
        for (int i = 1; i <= 4; ++i)
            vdr += "LOG_DBC_CAN" + can + "_SIGNAL" + std::to_string(i) + "_LOGING = 1\r\n";
    }
    std::ofstream((dir / "in.vdr").string(), std::ios::binary) << vdr;
    const std::string saved = (dir / "out.vdr").string();
    TimeInFreshProcess(state, [&] {
        CConfiguration configuration((dir / "in.vdr").string());
        for (int bus = 0; bus < 2; ++bus)
            for (size_t i = 0; i < recorded.size(); ++i)
                configuration.GetModule(0)->Logger().busSignals[static_cast<size_t>(bus)][i].signalName = recorded[i];
        const std::string report = FillRecordedSignals(configuration, {}, dir.string());
        const VanDrelExportResult logger = ExportVanDrelConfigs(configuration, saved);
        return report.empty() && logger.ok && configuration.SaveAs(saved) &&
               std::filesystem::file_size(dir / "vandrel" / "70" / "vandrel.cfg") > 0;
    });
    CountPerMegabyte(state, f);
}
BENCHMARK(BM_SaveLoggerTwoBuses)
    ->ArgNames({"MB", "dense"})
    ->Args({1, kSparse})
    ->Args({1, kLongMessageName})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RefreshLargeBus(benchmark::State& state)
{
    const DbcFile& f = FileOf(10);
    CDbcDatabase reader(nullptr, {});
    DbcSignalList fresh;
    reader.ReadFile(f.path, fresh);
    DbcSignalList recorded;
    for (const DbcSignal& s : fresh) {
        DbcSignal r;
        r.signalName = s.signalName;
        r.selected = 1;
        r.logging = 5;
        recorded.push_back(r);
    }
    for (auto _ : state) {
        state.PauseTiming();
        DbcSignalList bus = recorded;
        DbcSignalList target = fresh;
        state.ResumeTiming();
        CDbcDatabase db(nullptr, {});
        db.RefreshSignals(bus, target);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_RefreshLargeBus)->Unit(benchmark::kMillisecond);

// The allocator keeps what an iteration freed for the next one: otherwise it
// hands the 10 MB file's records back to the system after every iteration
// (but not the 1 MB file's), and the figures would compare page faults.
const bool g_keepMemory = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest the allocator takes
    return true;
}();

// The files go with the benchmark program.
struct RemoveFiles {
    ~RemoveFiles()
    {
        for (int mb : {1, 10})
            for (const char* kind : kDensityNames)
                std::filesystem::remove(std::filesystem::temp_directory_path() /
                                        ("morvalink_bench_" + std::to_string(mb) + "mb" + kind + ".dbc"));
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / "morvalink_bench_save");
    }
} g_removeFiles;

} // namespace
