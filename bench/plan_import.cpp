// Preview and apply of a measurement-point plan of 2,000 rows: the plan read
// through its filter file into grid rows, and the rows written into 250
// eight-channel modules.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "dbc/PlanApply.h"
#include "dbc/PlanImport.h"
#include "model/Configuration.h"
#include "model/TypedDesignation.h"

namespace {

constexpr int kRows = 2000;
constexpr int kModules = kRows / 8;

struct PlanFiles {
    std::string plan;
    std::string config;
};

const PlanFiles& Files()
{
    static const PlanFiles files = [] {
        PlanFiles f;
        const std::string base = std::string(P_tmpdir) + "/morvalink_bench_plan";
        f.plan = base + ".txt";
        f.config = base + ".mpc";
        std::ofstream config(f.config, std::ios::binary);
        config << "<filecfg> StartRow=2 Separator1=; IdentifierFormat=dec </filecfg>\n"
                  "<module> <type> pos=8 </type> <serial> pos=9 </serial> <product> pos=10 </product> </module>\n"
                  "<channel> <name> pos=1 </name> <identifier> pos=2 </identifier> <range> pos=3 range10V=10V "
                  "</range> <samplerate> pos=4 </samplerate> <unit> pos=5 </unit> <offset> pos=6 </offset> "
                  "<scale> pos=7 </scale> <number> pos=11 </number> </channel>\n";
        std::ofstream plan(f.plan, std::ios::binary);
        plan << "Name;Id;Bereich;Rate;Einheit;Offset;Skala;Typ;Serie;Produkt;Kanal\r\n";
        for (int i = 0; i < kRows; ++i) {
            plan << "Kanal_" << i << ';' << 100 + i % 1500 << ';' << (i % 3 == 0 ? "10V" : "Quvena8(0/3,5)")
                 << ";100;bar;" << i % 7 << ";1.5;Quvena8;" << 1000 + i / 8 << ";0;" << i % 8 + 1 << "\r\n";
        }
        return f;
    }();
    return files;
}

void EnsureModules()
{
    if (g_pConfiguration != nullptr)
        return;
    g_pConfiguration = new CConfiguration();
    for (int m = 0; m < kModules; ++m)
        CreateModulesFromDesignation("Quvena8", "", 1000 + m, 0);
}

void BM_PlanPreview(benchmark::State& state)
{
    EnsureModules();
    const PlanFiles& f = Files();
    for (auto _ : state) {
        CPlanImport import;
        benchmark::DoNotOptimize(import.Run(f.plan, f.config));
        benchmark::DoNotOptimize(import.GetRows().size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PlanApply(benchmark::State& state)
{
    EnsureModules();
    CPlanImport import;
    import.Run(Files().plan, Files().config);
    PlanApplyOptions options;
    options.identifierHex = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(ApplyPlanRows(import.GetRows(), options));
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(BM_PlanPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanApply)->Unit(benchmark::kMillisecond);
