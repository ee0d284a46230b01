// Preview and apply of a measurement-point plan of 160 to 40,000 rows (20 and
// 320 eight-channel modules, and the long plans): the plan read through its
// filter file into grid rows, each row assigned to one of rows / 8 modules,
// and the rows written into them.
// per_row shows whether a row costs more in a longer plan. BM_PlanApplyKinds
// writes rows onto every channel of modules of the kinds whose rows the
// channel rules decide one by one (universal, digital word, strain gauge,
// PT100, counter): the rules of a module are looked up once for all its rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_counters.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/TypedDesignation.h"
#include "planimport/PlanApply.h"
#include "planimport/PlanImport.h"
#include "planimport/PlanRows.h"

namespace {

struct PlanFiles {
    std::string plan;
    std::string config;
};

// A folder of this run's own for the plan files, removed when the run ends:
// two runs at once (a comparison of two builds) keep off each other's files,
// and no name in the shared temporary folder is one another user could make
// first.
const std::string& PlanFolder()
{
    static const struct Folder {
        Folder()
        {
            std::string pattern = std::string(P_tmpdir) + "/morvalink_bench_plan_XXXXXX";
            if (mkdtemp(pattern.data()))
                path = pattern;
        }
        ~Folder()
        {
            if (!path.empty())
                std::filesystem::remove_all(path);
        }
        std::string path;
    } folder;
    return folder.path;
}

PlanFiles Files(int rows)
{
    PlanFiles f;
    const std::string base = PlanFolder() + "/plan_" + std::to_string(rows);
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
    for (int i = 0; i < rows; ++i) {
        plan << "Kanal_" << i << ';' << 100 + i % 1500 << ';' << (i % 3 == 0 ? "10V" : "Quvena8(0/3,5)") << ";100;bar;"
             << i % 7 << ";1.5;Quvena8;" << 1000 + i / 8 << ";0;" << i % 8 + 1 << "\r\n";
    }
    return f;
}

// A configuration of the rows' modules (eight rows to a module).
void MakeModules(int rows)
{
    delete g_pConfiguration;
    g_pConfiguration = new CConfiguration();
    for (int m = 0; m < rows / 8; ++m)
        CreateModulesFromDesignation("Quvena8", "", 1000 + m, 0);
}

void BM_PlanPreview(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    MakeModules(rows);
    const PlanFiles f = Files(rows);
    for (auto _ : state) {
        CPlanImport import;
        benchmark::DoNotOptimize(import.Run(f.plan, f.config));
        if (import.GetRows().size() != static_cast<size_t>(rows) ||
            import.GetRows().back().cells[kPlanModule].empty()) {
            state.SkipWithError("rows not read or not assigned");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
    CountPerItem(state, "per_row", rows);
    std::remove(f.plan.c_str());
    std::remove(f.config.c_str());
}

void BM_PlanApply(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    MakeModules(rows);
    const PlanFiles f = Files(rows);
    CPlanImport import;
    import.Run(f.plan, f.config);
    PlanApplyOptions options;
    options.identifierHex = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(ApplyPlanRows(import.GetRows(), options));
    state.SetItemsProcessed(state.iterations() * rows);
    CountPerItem(state, "per_row", rows);
    std::remove(f.plan.c_str());
    std::remove(f.config.c_str());
}

// Rows naming every channel of `modules` modules of each kind: name, comment,
// unit, and input 1 of the digital word its identifier.
void BM_PlanApplyKinds(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    delete g_pConfiguration;
    g_pConfiguration = new CConfiguration();
    std::vector<PlanRow> rows;
    const char* const kinds[] = {"Universal7", "Nastiku16", "DMS8", "PT100_8", "Wembrok8", "Quvena8"};
    for (int m = 0; m < modules; ++m) {
        for (int32_t k = 0; k < static_cast<int32_t>(std::size(kinds)); ++k) {
            const int32_t serial = 5000 + m * 10 + k;
            CreateModulesFromDesignation(kinds[k], "", serial, 0);
            const CModule& module = *g_pConfiguration->GetModule(g_pConfiguration->GetModuleCount() - 1);
            for (int channel = 1; channel <= module.GetChannelCount() && channel <= 16; ++channel) {
                PlanRow row;
                row.cells[kPlanModule] = PlanModuleText(module);
                row.cells[kPlanNumber] = std::to_string(channel);
                row.cells[kPlanName] = "K" + std::to_string(serial) + "_" + std::to_string(channel);
                row.cells[kPlanComment] = "Plan";
                if (channel == 1)
                    row.cells[kPlanIdentifier] = std::to_string(100 + m % 1000);
                rows.push_back(row);
            }
        }
    }
    PlanApplyOptions options;
    options.identifierHex = false;
    for (auto _ : state) {
        if (ApplyPlanRows(rows, options) != 0) {
            state.SkipWithError("plan refused");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
    CountPerItem(state, "per_row", static_cast<double>(rows.size()));
}

} // namespace

// 20 to 320 modules of eight rows, and the long plans.
BENCHMARK(BM_PlanPreview)->Arg(160)->Arg(2560)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanApply)->Arg(160)->Arg(2560)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanApplyKinds)->Arg(10)->Arg(80)->Unit(benchmark::kMillisecond);
