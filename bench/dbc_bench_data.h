#pragma once
// DBC texts the reading benchmarks generate: a vehicle database (sparse),
// signal lines only (dense), one message with a very long name; and a way to
// time a piece of work in a fresh process, as a user meets it.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Cp1252Literal.h"

namespace benchdbc {

// A vehicle database as such files come: messages of 4 to 19 signals sent by
// one control unit and received by several, then the comments, attributes
// and value tables that most signals have.
inline std::string VehicleDbcText(size_t targetBytes, size_t& signalCount)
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
inline std::string DenseDbcText(size_t targetBytes, size_t& signalCount)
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
inline std::string LongMessageNameDbcText(size_t& signalCount)
{
    std::string t = "VERSION \"\"\r\n\r\nBS_:\r\n\r\nBU_: Logger\r\n\r\n";
    t += "BO_ 256 " + std::string(100000, 'N') + ": 8 Logger\r\n";
    for (signalCount = 0; signalCount < 20000; ++signalCount)
        t += " SG_ S" + std::to_string(signalCount) + " : " + std::to_string(signalCount % 64) +
             "|1@1+ (1,0) [0|1] \"\" Logger\r\n";
    return t;
}

// What this process holds in memory now, in bytes.
inline size_t ResidentBytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// What one piece of work in a fresh process took.
struct FreshRun {
    bool ok = false;
    double seconds = 0;     // from the fork to the child's end
    double workSeconds = 0; // the work alone
    double cpuSeconds = 0;  // processor time of the work (its waits for the disk left out)
    double peakMb = 0;      // the child's peak memory beyond what it held before the work
};

// Runs `work` in a process of its own, forked before anything was done:
// page faults of the first touch and the allocator's growth count, as they
// do for a user. `prepare` runs first in the child, neither timed nor in the
// peak (the peak counts from what the child holds once it is done). Both
// answer whether all went well.
template <class Prepare, class Work> FreshRun RunInFreshProcess(const Prepare& prepare, const Work& work)
{
    struct Shared {
        double seconds;
        double cpuSeconds;
        double peakMb;
    };
    auto* shared =
        static_cast<Shared*>(mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    // The heap the earlier cases freed goes back to the system: else the
    // child would write into the parent's pages (a copy per page, which a
    // fresh process never pays) ...
    malloc_trim(0);
    const auto forked = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // ... and allocates as a fresh process does, large blocks mapped.
        mallopt(M_MMAP_THRESHOLD, 128 << 10);
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
        if (!prepare())
            _exit(1);
        // The peak from here on: the high-water mark reset to what is held now.
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const double before = static_cast<double>(ResidentBytes());
        auto cpu = [] {
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
        };
        const double cpuStart = cpu();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        shared->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        shared->cpuSeconds = cpu() - cpuStart;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        shared->peakMb = (static_cast<double>(usage.ru_maxrss) * 1024.0 - before) / (1 << 20);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    FreshRun run;
    run.ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - forked).count();
    run.workSeconds = shared->seconds;
    run.cpuSeconds = shared->cpuSeconds;
    run.peakMb = shared->peakMb;
    munmap(shared, sizeof(Shared));
    return run;
}

template <class Work> FreshRun RunInFreshProcess(const Work& work)
{
    return RunInFreshProcess([] { return true; }, work);
}

// Times `work` in a fresh process for every iteration, after `prepare`
// (neither timed nor in the peak); its largest peak goes to peak_MB.
template <class Prepare, class Work>
void TimeInFreshProcess(benchmark::State& state, const Prepare& prepare, const Work& work)
{
    double peakMb = 0;
    for (auto _ : state) {
        const FreshRun run = RunInFreshProcess(prepare, work);
        if (!run.ok) {
            state.SkipWithError("work in a fresh process failed");
            break;
        }
        state.SetIterationTime(run.workSeconds);
        peakMb = std::max(peakMb, run.peakMb);
    }
    state.counters["peak_MB"] = peakMb;
}

// Times `read` in a fresh process for every iteration, the process's start
// and end included; its largest peak goes to peak_MB.
template <class Read> void TimeInFreshProcess(benchmark::State& state, const Read& read)
{
    double peakMb = 0;
    for (auto _ : state) {
        const FreshRun run = RunInFreshProcess(read);
        if (!run.ok) {
            state.SkipWithError("file not read whole");
            break;
        }
        state.SetIterationTime(run.seconds);
        peakMb = std::max(peakMb, run.peakMb);
    }
    state.counters["peak_MB"] = peakMb;
}

} // namespace benchdbc
