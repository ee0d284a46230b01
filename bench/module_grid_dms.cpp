// The strain-gauge grid of a 16-channel module: filling its rows from the
// module record and transferring them back into the working copy, as the
// dialog does on every refill and on every write.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFrame>
#include <cstring>
#include <memory>

#include "model/Configuration.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "model/ShellServices.h"
#include "modulegrids/DmsGrid.h"
#include "platform/PromptHooks.h"

namespace {

// Times one round trip of the strain-gauge grid: rows loaded from the module, then stored to the
// working copy. The benchmark sets the global configuration, transfer and grid pointers to its own
// local objects before the loop and clears them afterwards, so none is left pointing at a
// destroyed object. The grid is built once, outside the timing.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_module_grid_dms";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void BM_DmsGridFillAndTransfer16(benchmark::State& state)
{
    App();
    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    CConfiguration config;
    g_pConfiguration = &config;
    uint8_t ident[48] = {};
    // The five characters go in without a terminator; the zeroed buffer supplies it.
    std::memcpy(ident + 32, "DMS16", 5);
    auto module = std::make_unique<CModule>(ident, sizeof ident, 77, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    module->SetDesignation("DMS16");
    for (int n = 0; n < 16; ++n) {
        CModuleChannel& ch = module->ChannelTable().Channel(n);
        ch.SetName("Dehnung_" + std::to_string(n));
        ch.SetFlags(0x13);
        ch.SetRangeCode(100);
        ch.SetInputMode(5);
        ch.SetSensorSupply(50);
        ch.SetSampleRateCode(6);
        ch.SetScale(0.125);
    }
    config.AddModule(std::move(module), false);
    // The module was added last, so its index is the count less one.
    shell.selectedModule = config.GetModuleCount() - 1;
    CGridTransfer transfer;
    g_pGridTransfer = &transfer;
    {
        QWidget dialog;
        dialog.resize(1200, 500);
        auto* placeholder = new QFrame(&dialog);
        // AttachToDialogItem below is given the same number, so the two must be changed together.
        placeholder->setProperty("controlId", 1000);
        placeholder->setGeometry(0, 0, 1200, 500);
        auto* grid = new CDmsGrid();
        grid->AttachToDialogItem(&dialog, 1000);
        g_pDmsGrid = grid;
        for (auto _ : state) {
            grid->LoadFromModule(nullptr);
            benchmark::DoNotOptimize(grid->StoreToWorkingCopy());
        }
        // Cleared before the dialog is destroyed at the end of this block.
        g_pDmsGrid = nullptr;
    }
    g_pGridTransfer = nullptr;
    g_pConfiguration = nullptr;
    // Counts channels, not passes: 1,000 passes are reported as 16,000 items.
    state.SetItemsProcessed(state.iterations() * 16);
}

} // namespace

BENCHMARK(BM_DmsGridFillAndTransfer16)->Unit(benchmark::kMicrosecond);
