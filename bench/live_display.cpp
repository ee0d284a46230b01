// One live-display tick of a 16-channel analog dialog (the live texts copied
// from the working copy into the record) and of a 32-channel thermocouple
// dialog: new texts, the tick, and the "Anzeige" column redrawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <cstring>

#include "app/ConfigurationAccess.h"
#include "common/RecordingShellServices.h"
#include "grid/GridParts.h"
#include "model/Configuration.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "moduledlgs/AnalogModuleDlg.h"
#include "moduledlgs/ThermoModuleDlg.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/ProgramGridTransfer.h"
#include "modulegrids/ThermoGrid.h"
#include "platform/ShellServices.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_live_display";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

// A configuration with one first-family module, selected.
void AddSelectedModule(RecordingShellServices& shell, const std::string& designation)
{
    appconfig::EnsureConfiguration();
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, designation.data(), designation.size());
    auto module =
        std::make_unique<CModule>(ident, sizeof ident, 1234, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    module->SetDesignation(designation);
    module->Header().SetVersion(1300);
    g_pConfiguration->AddModule(std::move(module), false);
    shell.selectedModule = 0;
}

// New texts in `table` for `channels` channels, the dialog's tick, and the
// display column's cells drawn.
template <class Dialog>
void RunTicks(benchmark::State& state, Dialog& dialog, CModuleGrid& grid, CModuleChannelTable& table, int channels,
              int32_t displayColumn)
{
    CGridCellArea* area = grid.GetCellArea();
    QImage image(area->size(), QImage::Format_RGB32);
    int tick = 0;
    for (auto _ : state) {
        for (int n = 0; n < channels; ++n) {
            CLiveValue v = table.GetLiveValue(n);
            v.SetText(std::to_string(tick + n));
            table.SetLiveValue(n, v);
        }
        dialog.LiveTick();
        QPainter p(&image);
        area->RedrawList().AddRange(displayColumn, 0, displayColumn, channels - 1);
        area->DrawCells(&p);
        ++tick;
    }
}

// A configuration with the one module `designation`, selected, while `run` runs.
template <class Run> void WithSelectedModule(const std::string& designation, Run run)
{
    App();
    RecordingShellServices shell;
    CProgramGridTransfer transfer;
    g_pGridTransfer = &transfer;
    AddSelectedModule(shell, designation);
    run();
    appconfig::DestroyConfiguration();
    g_pGridTransfer = nullptr;
}

void BM_LiveDisplayTick(benchmark::State& state)
{
    WithSelectedModule("Quvena16p", [&] {
        CAnalogModuleDlg dialog(0, QStringLiteral("Quvena16p"), QStringLiteral("Bank"), QStringLiteral("1234"), 1);
        CAnalogGrid& grid = *dialog.Grid();
        RunTicks(state, dialog, grid, grid.MeasuredRecord()->ChannelTable(), 16, CAnalogGrid::kColDisplay);
    });
}

void BM_ThermoLiveDisplayTick(benchmark::State& state)
{
    WithSelectedModule("DobrixBox128", [&] {
        CThermoModuleDlg dialog(0, QStringLiteral("DobrixBox128"), QStringLiteral("Bank"), QStringLiteral("1234"));
        RunTicks(state, dialog, *dialog.Grid(), g_pConfiguration->GetModule(0)->ChannelTable(), 32,
                 CThermoGrid::kColDisplay);
    });
}

} // namespace

BENCHMARK(BM_LiveDisplayTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThermoLiveDisplayTick)->Unit(benchmark::kMicrosecond);
