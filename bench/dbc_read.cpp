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
#include "logger/RecordedSignalFill.h"
#include "logger/VanDrelConfig.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Cp1252Literal.h"

namespace {

struct DbcFile {
    std::string path;
    size_t bytes = 0;
    size_t signalCount = 0;
};

// A vehicle database as such files come: messages of 4 to 19 signals sent by
// one control unit and received by several, then the comments, attributes
// and value tables that most signals have.
std::string VehicleDbcText(size_t targetBytes, size_t& signalCount)
{
    std::string t = "VERSION \"\"\r\n\r\nNS_ :\r\n\tNS_DESC_\r\n\tCM_\r\n\tBA_DEF_\r\n\tBA_\r\n\tVAL_\r\n\r\n"
                    "BS_:\r\n\r\nBU_: Motorsteuerung Getriebesteuerung Bremsensteuerung Kombiinstrument Logger\r\n\r\n";
    static const char* const kSenders[] = {"Motorsteuerung", "Getriebesteuerung", "Bremsensteuerung"};
    static const char* const kQuantities[] = {"Drehzahl", "Temperatur", "Druck",  "Geschwindigkeit",
                                              "Spannung", "Fuellstand", "Zustand"};
    static const char* const kUnits[] = {"rpm", "°C"_cp, "bar", "km/h", "V", "%", ""};
    std::string tail =
        "BA_DEF_ BO_  \"GenMsgCycleTime\" INT 0 65535;\r\nBA_DEF_ SG_  \"GenSigStartValue\" INT 0 "
        "2147483647;\r\nBA_DEF_DEF_  \"GenMsgCycleTime\" 100;\r\nBA_DEF_DEF_  \"GenSigStartValue\" 0;\r\n";
    signalCount = 0;
    for (int m = 0; t.size() + tail.size() < targetBytes; ++m) {
        const bool extended = m % 3 == 0;
        const uint32_t id = extended ? 0x80000000u + 0x18F00000u + static_cast<uint32_t>(m) : 0x100u + m % 0x6FF;
        const std::string ids = std::to_string(id);
        const std::string message = std::string(kSenders[m % 3]).substr(0, 6) + "_Status_" + std::to_string(m);
        t += "BO_ " + ids + " " + message + ": 8 " + kSenders[m % 3] + "\r\n";
        tail += "CM_ BO_ " + ids + " \"Zyklische Statusbotschaft " + std::to_string(m) + "\";\r\n";
        tail += "BA_ \"GenMsgCycleTime\" BO_ " + ids + " " + std::to_string(10 * (1 + m % 10)) + ";\r\n";
        const int signals = 4 + m % 16;
        for (int s = 0; s < signals; ++s) {
            const int q = (m + s) % 7;
            const std::string name = std::string(kQuantities[q]) + "_" + std::to_string(s) + "_" + message;
            const int length = s % 4 == 0 ? 16 : s % 4 == 1 ? 8 : s % 4 == 2 ? 4 : 1;
            t += " SG_ " + name + (s == 0 && m % 10 == 0 ? " M" : "") + " : " + std::to_string((s * 4) % 64) + "|" +
                 std::to_string(length) + "@" + (s % 2 ? "0+" : "1-") + " (0.125,-40) [-40|8151.875] \"" + kUnits[q] +
                 "\" Kombiinstrument,Logger\r\n";
            ++signalCount;
            if (s % 5 < 3)
                tail += "CM_ SG_ " + ids + " " + name + " \"" + kQuantities[q] + " laut Lastenheft, Kanal " +
                        std::to_string(s) + "\";\r\n";
            tail += "BA_ \"GenSigStartValue\" SG_ " + ids + " " + name + " 0;\r\n";
            if (length == 4)
                tail += "VAL_ " + ids + " " + name + " 3 \"Fehler\" 2 \"Aktiv\" 1 \"Bereit\" 0 \"Aus\" ;\r\n";
        }
        t += "\r\n";
    }
    return t + tail;
}

// Dense: the signal lines of many messages and nothing else, each signal
// about 70 bytes, as a large vehicle database repeated under fresh
// identifiers and names gives.
std::string DenseDbcText(size_t targetBytes, size_t& signalCount)
{
    std::string t = "VERSION \"\"\r\n\r\nNS_ :\r\n\r\nBS_:\r\n\r\nBU_: Motor Getriebe Bremse Logger\r\n\r\n";
    static const char* const kSenders[] = {"Motor", "Getriebe", "Bremse"};
    static const char* const kQuantities[] = {"Drz", "Temp", "Druck", "Gschw", "Spg", "Fuell", "Zst"};
    signalCount = 0;
    for (int m = 0; t.size() < targetBytes; ++m) {
        const uint32_t id = 0x80000000u + 0x10000000u + static_cast<uint32_t>(m);
        t += "BO_ " + std::to_string(id) + " M" + std::to_string(m) + ": 64 " + kSenders[m % 3] + "\r\n";
        const int signals = 8 + m % 40;
        for (int s = 0; s < signals; ++s) {
            t += " SG_ " + std::string(kQuantities[(m + s) % 7]) + std::to_string(s) + "_" + std::to_string(m) + " : " +
                 std::to_string((s * 8) % 256) + "|8@1+ (0.5,-40) [-40|87.5] \"\" Logger\r\n";
            ++signalCount;
        }
        t += "\r\n";
    }
    return t;
}

// One message whose name is 100,000 characters long, with 20,000 short
// signals (0.9 MB): every signal's name begins with that name, which the
// records keep once.
std::string LongMessageNameDbcText(size_t& signalCount)
{
    std::string t = "VERSION \"\"\r\n\r\nBS_:\r\n\r\nBU_: Logger\r\n\r\n";
    t += "BO_ 256 " + std::string(100000, 'N') + ": 8 Logger\r\n";
    for (signalCount = 0; signalCount < 20000; ++signalCount)
        t += " SG_ S" + std::to_string(signalCount) + " : " + std::to_string(signalCount % 64) +
             "|1@1+ (1,0) [0|1] \"\" Logger\r\n";
    return t;
}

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

// Runs `read` in a process of its own, forked for every iteration before
// anything was read: page faults of the first touch and the allocator's
// growth count, as they do for a user. `read` answers whether all was read.
// What this process holds in memory now, in bytes.
size_t ResidentBytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

template <class Read> void TimeInFreshProcess(benchmark::State& state, const Read& read)
{
    double peakMb = 0;
    auto* childPeakMb =
        static_cast<double*>(mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    for (auto _ : state) {
        // The heap the earlier cases freed goes back to the system: else the
        // child would write into the parent's pages (a copy per page, which
        // a fresh process never pays) ...
        malloc_trim(0);
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            // ... and allocates as a fresh process does, large blocks mapped.
            mallopt(M_MMAP_THRESHOLD, 128 << 10);
            mallopt(M_TRIM_THRESHOLD, 128 << 10);
            const double before = static_cast<double>(ResidentBytes());
            const bool ok = read();
            // Its peak beyond what it held when it began.
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            *childPeakMb = (static_cast<double>(usage.ru_maxrss) * 1024.0 - before) / (1 << 20);
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("file not read whole");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peakMb = std::max(peakMb, *childPeakMb);
    }
    state.counters["peak_MB"] = peakMb;
    munmap(childPeakMb, sizeof(double));
}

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
// signals decoded by a fresh read of the file for each bus). In a fresh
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
