// Sorting 100,000 rows by one column, already in order and reversed.
#include <benchmark/benchmark.h>

#include "grid/CellGrid.h"

#include <QApplication>
#include <cstdlib>

namespace {

QApplication& App()
{
    // QApplication holds on to argc and argv, so they are static like the application itself.
    static int argc = 1;
    static char name[] = "bench_grid_sort";
    static char* argv[] = {name, nullptr};
    // Has to precede the construction of app; the 0 keeps a platform already set in the
    // environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

void BM_GridSortByColumn(benchmark::State& state)
{
    App();
    const int32_t rows = 100000;
    const bool reversed = state.range(0) != 0;
    CCellGrid grid;
    grid.SetColumnCount(2);
    grid.SetRowCount(rows);
    for (auto _ : state) {
        // Refilled untimed, or later runs would sort what the last one left. Reversed, row 0 gets
        // 100000 and the last row 1.
        state.PauseTiming();
        for (int32_t r = 0; r < rows; ++r)
            grid.SetCellNumber(0, r, reversed ? rows - r : r);
        state.ResumeTiming();
        grid.SortByColumn(0, 0);
    }
}

} // namespace

BENCHMARK(BM_GridSortByColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
