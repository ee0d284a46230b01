// The save of a large set-up whose data loggers share one DBC file: 400
// modules, of them 1 or 40 data loggers, each recording four signals of the
// same 1 MB vehicle database on each of two buses. The configuration file
// and every logger's vandrel.cfg are written, the recorded signals decoded
// from the DBC file first, as the program's save does. Time and peak memory
// of the save in a fresh process (the set-up loaded there first, neither
// timed nor in the peak); BM_SaveLoggersRatio runs 1 and 40 loggers in turn and reports the
// ratios of time and peak memory (goal: each within 1.5). cpu_ratio is the
// ratio of the processor time alone: 40 loggers write 40 vandrel.cfg more,
// each flushed to the disk and put in place, and those waits for the disk
// grow with the loggers whatever the save computes (with TMPDIR on a folder
// in memory, /dev/shm, time_ratio shows the work without them).
//
// BM_SaveLoggersOnce runs one load and save in this process and nothing
// else, for timing the whole program from outside:
//   bench_logger_save --benchmark_filter='BM_SaveLoggersOnce/loggers:40$'
// (the files are written by the first run and kept in the temporary folder).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config_bench_data.h"
#include "dbc/DbcDatabase.h"
#include "dbc_bench_data.h"
#include "logger/RecordedSignalFill.h"
#include "logger/VanDrelConfig.h"
#include "model/Configuration.h"
#include "platform/files/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kModules = 400;

fs::path Folder()
{
    return fs::temp_directory_path() / "morvalink_bench_logger_save";
}

// The shared DBC file and four of its signals' names, spread over the file.
const std::vector<std::string>& RecordedNames()
{
    static const std::vector<std::string> names = [] {
        fs::create_directories(Folder());
        const fs::path dbc = Folder() / "shared.dbc";
        size_t signalCount = 0;
        const std::string text = benchdbc::VehicleDbcText(size_t{1} << 20, signalCount);
        if (!fs::exists(dbc) || fs::file_size(dbc) != text.size())
            std::ofstream(dbc, std::ios::binary) << text;
        CDbcDatabase reader(nullptr, {});
        DbcSignalList signals;
        reader.ParseFile(text, "shared.dbc", signals);
        std::vector<std::string> out;
        for (size_t i = 1; i <= 4; ++i)
            out.push_back(signals[i * signals.size() / 5].signalName.str());
        return out;
    }();
    return names;
}

// 400 modules, `loggers` of them data loggers (one after every tenth other
// module, the rest at the end), written once.
std::string SetupFile(int loggers)
{
    const fs::path path = Folder() / ("setup_" + std::to_string(loggers) + ".vdr");
    // Written by an earlier run: a whole-program timing counts only the load and save.
    if (fs::exists(path) && fs::exists(Folder() / "shared.dbc"))
        return path.string();
    const std::vector<std::string>& names = RecordedNames();
    std::string text = GenerateMixedConfigurationText(kModules - loggers);
    for (int l = 0; l < loggers; ++l) {
        const std::string serial = std::to_string(70000 + l);
        text += "\r\n[MODUL_" + serial + "_ZEB_VanDrel]\r\nMODUL_NAME = VanDrel\r\nMODUL_VERSIONSNUMMER = " + serial +
                "\r\n";
        for (int bus = 1; bus <= 2; ++bus) {
            const std::string can = std::to_string(bus);
            text += "LOG_DBC_FILE_CAN" + can + "_COUNT = 1\r\nLOG_DBC_FILE_CAN" + can + "_1 = shared.dbc\r\n";
            text += "LOG_DBC_CAN" + can + "_SIGNAL_COUNT = " + std::to_string(names.size()) + "\r\n";
            for (size_t i = 0; i < names.size(); ++i) {
                const std::string key = "LOG_DBC_CAN" + can + "_SIGNAL" + std::to_string(i + 1);
                text += key + "_NAME = " + names[i] + "\r\n" + key + "_LOGING = 1\r\n";
            }
        }
    }
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// The save as the program runs it: signals decoded, configuration file and
// vandrel.cfg written as one set of files, put in place together. True when
// all went well.
bool Save(CConfiguration& configuration, int loggers)
{
    const fs::path out = Folder() / ("out_" + std::to_string(loggers));
    fs::create_directories(out);
    const std::string saved = (out / "setup.vdr").string();
    platform::AtomicFileBatch files;
    const std::string report = FillRecordedSignals(configuration, {}, Folder().string());
    const VanDrelExportResult written = ExportVanDrelConfigs(configuration, saved);
    return report.empty() && written.ok && configuration.SaveAs(saved) && files.Commit();
}

// Loads the set-up into `configuration` in a fresh process, before the
// save is timed. The configuration stays: a process ends without taking it
// apart.
auto Loader(const std::string& setup, CConfiguration*& configuration)
{
    return [&setup, &configuration] {
        configuration = new CConfiguration(setup);
        return configuration->GetModuleCount() == kModules;
    };
}

benchdbc::FreshRun SaveInFreshProcess(const std::string& setup, int loggers)
{
    CConfiguration* configuration = nullptr;
    return benchdbc::RunInFreshProcess(Loader(setup, configuration), [&] { return Save(*configuration, loggers); });
}

void Loggers(benchmark::internal::Benchmark* b)
{
    b->ArgName("loggers")->Arg(1)->Arg(40);
}

void BM_SaveLoggersFreshProcess(benchmark::State& state)
{
    const int loggers = static_cast<int>(state.range(0));
    const std::string setup = SetupFile(loggers);
    CConfiguration* configuration = nullptr;
    benchdbc::TimeInFreshProcess(state, Loader(setup, configuration), [&] { return Save(*configuration, loggers); });
}
BENCHMARK(BM_SaveLoggersFreshProcess)->Apply(Loggers)->UseManualTime()->Unit(benchmark::kMillisecond);

// 1 and 40 loggers in turn, the ratios of the medians.
void BM_SaveLoggersRatio(benchmark::State& state)
{
    const std::string one = SetupFile(1);
    const std::string forty = SetupFile(40);
    std::vector<double> times, cpus, peaks;
    for (auto _ : state) {
        const benchdbc::FreshRun a = SaveInFreshProcess(one, 1);
        const benchdbc::FreshRun b = SaveInFreshProcess(forty, 40);
        if (!a.ok || !b.ok) {
            state.SkipWithError("save failed");
            break;
        }
        times.push_back(b.workSeconds / a.workSeconds);
        cpus.push_back(b.cpuSeconds / std::max(a.cpuSeconds, 1e-6));
        peaks.push_back(b.peakMb / std::max(a.peakMb, 0.001));
        state.SetIterationTime(a.workSeconds + b.workSeconds);
    }
    auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.counters["time_ratio"] = median(times);
    state.counters["peak_ratio"] = median(peaks);
    state.counters["cpu_ratio"] = median(cpus);
}
BENCHMARK(BM_SaveLoggersRatio)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// One load and save in this process, for the whole program's figures.
void BM_SaveLoggersOnce(benchmark::State& state)
{
    const int loggers = static_cast<int>(state.range(0));
    const std::string setup = SetupFile(loggers);
    for (auto _ : state) {
        CConfiguration configuration(setup);
        if (!Save(configuration, loggers)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveLoggersOnce)->Apply(Loggers)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
