// The signal page of a data-logger bus filled from a bus of 30,000 signals
// (tree and recorded-signal grid), a search through the whole tree, the
// calculated-signals page with 1,000 records and a table of 256 pairs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <array>
#include <string>

#include "dbc/qt/CheckTreeCtrl.h"
#include "logger/qt/SignalSearchDlg.h"
#include "logger/qt/TAV_VanDrel_Can.h"
#include "logger/qt/VanDrelCalcSignals.h"
#include "logger/qt/VanDrelCalcTable.h"
#include "logger/qt/VanDrelGridTimeRecord.h"

namespace {

// Times filling the signal page, searching its tree, filling the calculated-signals page and
// editing a table, all on data built in memory. Each benchmark calls App first, because Qt needs
// its application object before a widget is created. The two signal benchmarks hand a Bus to the
// page through SetBusData and then activate the page, while the calculated pages take local
// vectors through SetData. The data is built outside the timed loops, and a check in each loop
// reports a wrong result as an error.
QApplication& App()
{
    // QApplication keeps a reference to argc and uses argv for its whole life, so these must be
    // static.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Qt picks its platform plugin when the application is constructed, so this has to come
        // first. It replaces a value already in the environment.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

struct Bus {
    DbcFileRefList files{{"/data/large.dbc", "large.dbc", 0}};
    DbcSignalList signalList;
    LogCanSettings settings;
    std::vector<LogChannelTrigger> triggers;
    std::vector<LogTimeGroup> groups{{"G1", 0, 0, "", "", 1.0}};

    Bus()
    {
        // 2,000 messages of 15 signals; every tenth signal recorded.
        for (int m = 0; m < 2000; ++m)
            for (int s = 0; s < 15; ++s) {
                DbcSignal sig;
                sig.filePath = "/data/large.dbc";
                sig.messageName = "Message_" + std::to_string(m);
                sig.signalName = sig.messageName + ".Signal_" + std::to_string(m) + "_" + std::to_string(s);
                sig.messageId = 0x100 + m;
                sig.bitLength = 16;
                sig.factor = 1.0f;
                // The running number decides: message 0 has signals 0 and 10 recorded, message 1
                // only signal 5 (number 20). Of 30,000 signals 3,000 are recorded, the row count
                // BM_SignalPageShown expects.
                sig.selected = (m * 15 + s) % 10 == 0;
                sig.logging = sig.selected;
                sig.index = m * 15 + s;
                signalList.push_back(sig);
            }
    }
};

void BM_SignalPageShown(benchmark::State& state)
{
    App();
    Bus bus;
    CTAV_Vandrel_Can page;
    page.SetBusData(bus.files, bus.signalList, bus.settings, bus.triggers, bus.groups);
    for (auto _ : state) {
        page.OnSetActive();
        benchmark::DoNotOptimize(page.Grid()->GetRowCount());
        if (page.Grid()->GetRowCount() != 3000)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_SignalPageShown)->Unit(benchmark::kMillisecond);

void BM_FindNextThroughTheTree(benchmark::State& state)
{
    App();
    Bus bus;
    CTAV_Vandrel_Can page;
    page.SetBusData(bus.files, bus.signalList, bus.settings, bus.triggers, bus.groups);
    // Activated once outside the timed loop, so that the loop measures the search alone.
    page.OnSetActive();
    std::string remembered;
    CSignalSearchDlg search(page.Tree(), remembered, [](const std::string&) { return false; });
    for (auto _ : state) {
        // The last signal of the last message: the walk passes every signal.
        const bool found = search.FindNext("Signal_1999_14", nullptr, nullptr);
        if (!found)
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_FindNextThroughTheTree)->Unit(benchmark::kMillisecond);

void BM_CalcSignalsPageFilled(benchmark::State& state)
{
    App();
    std::vector<LogCalcChannel> channels(1000);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i].name = "Calc_" + std::to_string(i);
        channels[i].formula = "Message_1.Signal_1_1*" + std::to_string(i);
        channels[i].updateRate = 10.0;
        channels[i].timeGroup = "G1";
        channels[i].alarmOn = 0x11;
    }
    std::vector<LogCalcTable> tables;
    std::vector<LogTimeGroup> groups{{"G1", 0, 0, "", "", 1.0}};
    // One default list per bus, so the signal named in the formulas is not supplied here.
    std::array<DbcSignalList, kLoggerBusCount> busSignals;
    CVanDrelProppageCalcSignals page;
    page.SetData(channels, tables, groups, busSignals);
    for (auto _ : state) {
        page.OnSetActive();
        page.FillGrid();
        // Leaving the page is part of the timed pass, and the rows are counted only afterwards.
        benchmark::DoNotOptimize(page.OnKillActive());
        if (page.Grid()->GetRowCount() != 1000)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_CalcSignalsPageFilled)->Unit(benchmark::kMillisecond);

void BM_CalcTableOf256PairsOpenedAndStored(benchmark::State& state)
{
    App();
    std::vector<LogCalcTable> tables(1);
    tables[0].name = "T";
    for (int i = 0; i < 256; ++i)
        tables[0].points.emplace_back(i * 0.5, i * 2.0);
    CVanDrelProppageCalcTable page;
    // The page works with the local vector, whose pairs run from (0, 0) to (127.5, 510) and are
    // counted again after each OK.
    page.SetData(tables);
    page.List()->topLevelItem(0)->setSelected(true);
    for (auto _ : state) {
        page.OnEdit();
        page.OnTableOK();
        if (tables[0].points.size() != 256)
            state.SkipWithError("pairs lost");
    }
}
BENCHMARK(BM_CalcTableOf256PairsOpenedAndStored)->Unit(benchmark::kMillisecond);

} // namespace
