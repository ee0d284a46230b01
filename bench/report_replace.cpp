// Filling a calibration report: one replacer pass over a 1 MB report that
// holds 200 markers, copied to a new file and in place.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "calibration/TextFileReplacer.h"
#include "common/RecordingPrompts.h"
#include "platform/PromptHooks.h"

namespace {

// The constructor writes the template into a fresh folder and the destructor deletes that folder
// with everything in it, including the Bericht.html that a benchmark puts beside the template.
struct ReportFiles {
    ReportFiles()
    {
        // A writable array, because mkdtemp overwrites the six X in place.
        char dir[] = "/tmp/morvalink_bench_report_XXXXXX";
        folder = mkdtemp(dir);
        templ = folder + "/Vorlage.html";
        std::string text;
        text.reserve(1 << 20);
        const std::string row = "<tr><td>Kanal</td><td>Messwert in mV</td><td>Sollwert</td></tr>\r\n";
        // Integer division: 1048576 / 200 is 5242, and 5242 / 65 bytes per row gives 80 rows, so
        // the whole text stays just under the reserved 1 MiB.
        const size_t rowsPerMarker = (1u << 20) / 200 / row.size();
        for (int m = 0; m < 200; ++m) {
            for (size_t r = 0; r < rowsPerMarker; ++r)
                text += row;
            // m % 20 yields K0 to K19, ten times each. The closing --> keeps a search for K1 from
            // matching K10.
            text += "<td><!--K" + std::to_string(m % 20) + "--></td>\r\n";
        }
        // The temporary stream closes at the end of this statement, so the template is complete on
        // disk before a pass reads it.
        std::ofstream(templ, std::ios::binary) << text;
    }
    ~ReportFiles() { std::filesystem::remove_all(folder); }
    std::string folder;
    std::string templ;
};

// Builds a new replacer per call, so no settings carry over from one pass to the next.
int Pass(const std::string& in, const std::string& out, bool inPlace, const char* search, const char* replace)
{
    CTextFileReplacer r(ReplaceOptions{0, 0, 1, 1, inPlace ? 1 : 0, 0, 0});
    r.SetInputFile(in.c_str());
    r.SetOutputFile(out.c_str());
    r.SetSearchString(search);
    r.SetReplaceString(replace);
    return r.Replace();
}

void BM_ReportReplaceCopied(benchmark::State& state)
{
    platform::RecordingPrompts prompts;
    ReportFiles files;
    const std::string report = files.folder + "/Bericht.html";
    for (auto _ : state)
        benchmark::DoNotOptimize(Pass(files.templ, report, false, "<!--K3-->", "<!--K3-->"));
    state.SetBytesProcessed(int64_t(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_ReportReplaceCopied)->Unit(benchmark::kMillisecond);

void BM_ReportReplaceInPlace(benchmark::State& state)
{
    platform::RecordingPrompts prompts;
    ReportFiles files;
    // The marker stays in the report, so every pass finds its ten occurrences again.
    for (auto _ : state)
        benchmark::DoNotOptimize(Pass(files.templ, "", true, "<!--K7-->", "<!--K7-->"));
    state.SetBytesProcessed(int64_t(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_ReportReplaceInPlace)->Unit(benchmark::kMillisecond);

// A whole report: a copy pass, then one in-place pass per marker kind.
void BM_ReportFillAllMarkers(benchmark::State& state)
{
    platform::RecordingPrompts prompts;
    ReportFiles files;
    const std::string report = files.folder + "/Bericht.html";
    for (auto _ : state) {
        // Starts each iteration again from the unfilled template; otherwise the values of the
        // previous iteration would still stand behind their markers.
        Pass(files.templ, report, false, "<!--K0-->", "<!--K0-->");
        for (int k = 0; k < 20; ++k) {
            const std::string marker = "<!--K" + std::to_string(k) + "-->";
            // The replacement keeps the marker and adds 11 characters behind it, at ten places per
            // pass.
            Pass(report, "", true, marker.c_str(), (marker + " 4.999500 V").c_str());
        }
    }
}
BENCHMARK(BM_ReportFillAllMarkers)->Unit(benchmark::kMillisecond);

} // namespace
