// Reading a large DBC file into the logger's signal records (a generated
// 10 MB file of 2,000 messages with 30,000 signals; aim: under 0.1 s), and
// merging 30,000 recorded signals with a fresh read of it.
#include <benchmark/benchmark.h>

#include <string>

#include "dbc/DbcDatabase.h"

namespace {

const std::string& LargeDbc()
{
    static const std::string text = [] {
        std::string t = "VERSION \"\"\r\n\r\nNS_ :\r\n\tCM_\r\n\r\nBS_:\r\n\r\nBU_: ECU LOGGER\r\n\r\n";
        std::string comments;
        for (int m = 0; m < 2000; ++m) {
            const std::string id = std::to_string(m % 2 ? 0x80000000u + 0x18FF0000u + m : 0x100u + m);
            t += "BO_ " + id + " Message_" + std::to_string(m) + ": 8 ECU\r\n";
            for (int s = 0; s < 15; ++s) {
                const std::string name = "Signal_" + std::to_string(m) + "_" + std::to_string(s);
                t += " SG_ " + name +
                     (s == 0  ? " M"
                      : s < 4 ? " m" + std::to_string(s)
                              : "") +
                     " : " + std::to_string(4 * s) + "|16@" + (s % 2 ? "1-" : "0+") +
                     " (0.0015259,-40) [-40|210] \"\xB0"
                     "C\" LOGGER,ECU\r\n";
                comments += "CM_ SG_ " + id + " " + name + " \"" + std::string(160, 'c') + "\";\r\n";
                comments += "VAL_ " + id + " " + name + " 2 \"Zwei\" 1 \"Eins\" 0 \"Null\" ;\r\n";
            }
            t += "\r\n";
        }
        return t + comments;
    }();
    return text;
}

void BM_ParseLargeDbc(benchmark::State& state)
{
    const std::string& text = LargeDbc();
    for (auto _ : state) {
        CDbcDatabase db(nullptr, {});
        DbcSignalList out;
        out.reserve(30000);
        db.ParseFile(text, "/data/large.dbc", out);
        benchmark::DoNotOptimize(out.data());
        if (out.size() != 30000)
            state.SkipWithError("wrong signal count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseLargeDbc)->Unit(benchmark::kMillisecond);

void BM_RefreshLargeBus(benchmark::State& state)
{
    CDbcDatabase reader(nullptr, {});
    DbcSignalList fresh;
    reader.ParseFile(LargeDbc(), "/data/large.dbc", fresh);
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

} // namespace
