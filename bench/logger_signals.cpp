// The signal page of a data-logger bus filled from a bus of 30,000 signals
// (tree and recorded-signal grid), and a search through the whole tree.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "dbc/qt/CheckTreeCtrl.h"
#include "logger/qt/SignalSearchDlg.h"
#include "logger/qt/TAV_Vandrel_Can.h"
#include "logger/qt/VanDrelGridTimeRecord.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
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

} // namespace
