// Reading a DBC file against reading its lines with std::getline, in one
// process, the two in turn for 9 rounds: the reader should cost at most 3
// times the line scan (ratio: the median of the rounds' ratios, ratio_max
// the worst). first_ratio: the first read in a fresh process against the
// first line scan in one (goal: within 5); mem_ratio: that read's peak memory against the
// file's size (goal: within 2.5), which counts the program's own code as it
// first comes into memory (about 0.3 MB); mem_ratio_data: the same read in a
// process that has read a small file before, so that only what the records
// and their texts take counts. The shapes: a dense 10 MB file of signal
// lines, 50,000 messages of two signals, one message with a name of
// 100,000 characters and 20,000 signals (1 MB), and messages and signals
// whose names are 100,000 characters long. Times are the thread's processor
// time, page faults included.
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbc/DbcDatabase.h"
#include "dbc_bench_data.h"

namespace {

namespace fs = std::filesystem;

// 50,000 messages of two short signals each.
std::string ManyMessagesDbcText(size_t& signalCount)
{
    std::string t = "VERSION \"\"\r\n\r\nBS_:\r\n\r\nBU_: Motor Logger\r\n\r\n";
    signalCount = 0;
    for (int m = 0; m < 50000; ++m) {
        const std::string n = std::to_string(m);
        t += "BO_ " + std::to_string(0x80000000u + static_cast<uint32_t>(m)) + " Botschaft_" + n + ": 8 Motor\r\n";
        for (int s = 0; s < 2; ++s) {
            t += " SG_ Wert" + std::to_string(s) + "_" + n + " : " + std::to_string(s * 8) +
                 "|8@1+ (0.5,0) [0|127.5] \"V\" Logger\r\n";
            ++signalCount;
        }
        t += "\r\n";
    }
    return t;
}

// 10 messages of 8 signals, every name 100,000 characters long (9 MB).
std::string LongNamesDbcText(size_t& signalCount)
{
    std::string t = "VERSION \"\"\r\n\r\nBS_:\r\n\r\nBU_: Logger\r\n\r\n";
    signalCount = 0;
    for (int m = 0; m < 10; ++m) {
        const std::string n = std::to_string(m);
        t += "BO_ " + std::to_string(256 + m) + " " + std::string(100000 - n.size(), 'M') + n + ": 8 Logger\r\n";
        for (int s = 0; s < 8; ++s) {
            const std::string sn = n + "_" + std::to_string(s);
            t += " SG_ " + std::string(100000 - sn.size(), 'S') + sn + " : " + std::to_string(s * 8) +
                 "|8@1+ (1,0) [0|255] \"\" Logger\r\n";
            ++signalCount;
        }
        t += "\r\n";
    }
    return t;
}

enum Shape { kDense10, kManyMessages, kLongMessageName, kLongNames };

struct ShapeFile {
    std::string path;
    size_t bytes = 0;
    size_t signalCount = 0;
};

const ShapeFile& FileOf(int shape)
{
    static ShapeFile files[4];
    ShapeFile& f = files[shape];
    if (f.path.empty()) {
        static const char* const kNames[] = {"dense10", "messages50k", "longname", "longnames"};
        std::string text;
        switch (shape) {
        case kDense10:
            text = benchdbc::DenseDbcText(size_t{10} << 20, f.signalCount);
            break;
        case kManyMessages:
            text = ManyMessagesDbcText(f.signalCount);
            break;
        case kLongMessageName:
            text = benchdbc::LongMessageNameDbcText(f.signalCount);
            break;
        default:
            text = LongNamesDbcText(f.signalCount);
            break;
        }
        f.path = (fs::temp_directory_path() / (std::string("morvalink_ratio_") + kNames[shape] + ".dbc")).string();
        std::ofstream(f.path, std::ios::binary) << text;
        f.bytes = text.size();
    }
    return f;
}

// Processor time of this thread (its page faults included): on a busy
// machine the ratios stay what they are, where the wall clock would count
// the other programs' turns.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double LineScanSeconds(const std::string& path)
{
    const double start = ThreadSeconds();
    std::ifstream in(path, std::ios::binary);
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line))
        ++lines;
    benchmark::DoNotOptimize(lines);
    return ThreadSeconds() - start;
}

bool ReadWhole(const ShapeFile& f, DbcSignalList& out)
{
    CDbcDatabase db(nullptr, {});
    return db.ReadFile(f.path, out) && out.size() == f.signalCount;
}

struct FirstRun {
    bool ok = false;
    double seconds = 0; // processor time of the work
    double peakMb = 0;
};

// `work` as the first thing a fresh process does.
template <class Work> FirstRun FirstInProcess(const Work& work)
{
    auto* seconds =
        static_cast<double*>(mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    const benchdbc::FreshRun run = benchdbc::RunInFreshProcess([&] {
        const double start = ThreadSeconds();
        const bool ok = work();
        *seconds = ThreadSeconds() - start;
        return ok;
    });
    FirstRun first{run.ok, *seconds, run.peakMb};
    munmap(seconds, sizeof(double));
    return first;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_DbcReadAgainstLineScan(benchmark::State& state)
{
    const ShapeFile& f = FileOf(static_cast<int>(state.range(0)));
    std::vector<double> scans, ratios;
    for (auto _ : state) {
        const double scan = LineScanSeconds(f.path);
        DbcSignalList out;
        const double start = ThreadSeconds();
        const bool ok = ReadWhole(f, out);
        const double read = ThreadSeconds() - start;
        if (!ok) {
            state.SkipWithError("file not read whole");
            return;
        }
        state.SetIterationTime(read);
        scans.push_back(scan);
        ratios.push_back(read / scan);
    }
    // The first read of a process against the first line scan of one: each
    // touches its memory for the first time.
    const FirstRun read = FirstInProcess([&] {
        // The records stay, as they do for a user.
        auto* out = new DbcSignalList;
        return ReadWhole(f, *out);
    });
    const FirstRun scan = FirstInProcess([&] { return LineScanSeconds(f.path) > 0; });
    // The reader's code paths already run once: a small text parsed first.
    const benchdbc::FreshRun warm = benchdbc::RunInFreshProcess(
        [] {
            CDbcDatabase db(nullptr, {});
            DbcSignalList few;
            db.ParseFile("BO_ 256 Warm: 8 X\n SG_ A : 0|8@1+ (0.5,-40) [0|1] \"V\" X\n", "warm.dbc", few);
            return few.size() == 1;
        },
        [&] {
            auto* out = new DbcSignalList;
            return ReadWhole(f, *out);
        });
    if (!read.ok || !scan.ok || !warm.ok) {
        state.SkipWithError("first read failed");
        return;
    }
    const double firstSeconds = read.seconds;
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["first_ratio"] = firstSeconds / scan.seconds;
    state.counters["mem_ratio"] = read.peakMb * (1 << 20) / static_cast<double>(f.bytes);
    state.counters["mem_ratio_data"] = warm.peakMb * (1 << 20) / static_cast<double>(f.bytes);
    state.counters["scan_ms"] = Median(scans) * 1e3;
    state.counters["first_scan_ms"] = scan.seconds * 1e3;
    state.counters["first_ms"] = firstSeconds * 1e3;
    state.counters["MB"] = static_cast<double>(f.bytes) / (1 << 20);
}
BENCHMARK(BM_DbcReadAgainstLineScan)
    ->ArgName("shape")
    ->DenseRange(kDense10, kLongNames)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The files go with the benchmark program.
struct RemoveFiles {
    ~RemoveFiles()
    {
        for (const char* name : {"dense10", "messages50k", "longname", "longnames"})
            fs::remove(fs::temp_directory_path() / (std::string("morvalink_ratio_") + name + ".dbc"));
    }
} g_removeFiles;

} // namespace
