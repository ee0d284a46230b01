// One live-display tick of a 16-channel analog dialog: the live texts copied
// from the working copy into the record and the "Anzeige" column redrawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <cstring>

#include "app/ConfigurationAccess.h"
#include "grid/GridParts.h"
#include "model/Configuration.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "model/ShellServices.h"
#include "moduledlgs/qt/AnalogModuleDlg.h"
#include "modulegrids/AnalogGrid.h"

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

void BM_LiveDisplayTick(benchmark::State& state)
{
    App();
    RecordingShellServices shell;
    CGridTransfer transfer;
    g_pGridTransfer = &transfer;
    appconfig::EnsureConfiguration();
    const std::string designation = "Quvena16p";
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, designation.data(), designation.size());
    auto module =
        std::make_unique<CModule>(ident, sizeof ident, 1234, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    module->SetDesignation(designation);
    module->Header().SetVersion(1300);
    g_pConfiguration->AddModule(std::move(module), false);
    shell.selectedModule = 0;
    {
        CAnalogModuleDlg dialog(0, QStringLiteral("Quvena16p"), QStringLiteral("Bank"), QStringLiteral("1234"), 1);
        CAnalogGrid& grid = *dialog.Grid();
        CModuleChannelTable& work = grid.MeasuredRecord()->ChannelTable();
        CGridCellArea* area = grid.GetCellArea();
        QImage image(area->size(), QImage::Format_RGB32);
        int tick = 0;
        for (auto _ : state) {
            for (int n = 0; n < 16; ++n) {
                CLiveValue v = work.GetLiveValue(n);
                v.SetText(std::to_string(tick + n));
                work.SetLiveValue(n, v);
            }
            dialog.LiveTick();
            QPainter p(&image);
            area->RedrawList().AddRange(CAnalogGrid::kColDisplay, 0, CAnalogGrid::kColDisplay, 15);
            area->DrawCells(&p);
            ++tick;
        }
    }
    appconfig::DestroyConfiguration();
    g_pGridTransfer = nullptr;
}

} // namespace

BENCHMARK(BM_LiveDisplayTick)->Unit(benchmark::kMicrosecond);
