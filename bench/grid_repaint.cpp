// One full repaint of the visible cells of a 100,000 x 10 grid, with the view
// at the last rows (the cost must not grow with the row count).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "grid/CellGrid.h"
#include "grid/GridParts.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_grid_repaint";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

void BM_GridRepaintVisible(benchmark::State& state)
{
    App();
    const int32_t rows = static_cast<int32_t>(state.range(0));
    CCellGrid grid;
    grid.resize(800, 600);
    grid.CreateParts();
    grid.SetColumnCount(10);
    grid.SetRowCount(rows);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < 10; ++c)
            grid.SetCellText(c, r, QStringLiteral("%1/%2").arg(c).arg(r));
    }
    grid.MoveToRow(rows - 1);
    CGridCellArea* area = grid.GetCellArea();
    QImage image(area->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        area->RedrawList().AddRange(0, 0, grid.GetColumnCount(), grid.GetRowCount());
        area->DrawCells(&p);
    }
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(BM_GridRepaintVisible)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
