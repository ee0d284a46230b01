// Live values in the module dialogs: every simulated module of the demo sends
// its measurement frames while its dialog reads online; after each period on
// the fake clock every "Anzeige" cell shows what the module's last frame
// carries, decoded as the program decodes that module kind, and the values move.
#include <QCheckBox>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "SimBus.h"
#include "SimModuleLive.h"
#include "bus/LiveValues.h"
#include "bus/ReceiveThread.h"
#include "common/ColumnWidthCheck.h"
#include "common/TestPaths.h"
#include "model/ModuleKinds.h"
#include "moduledlgs/DigitalModuleProp.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/CounterGrid.h"
#include "modulegrids/DigitalGrids.h"
#include "modulegrids/DmsGrid.h"
#include "modulegrids/ExtCounterGrid.h"
#include "modulegrids/FlowRateGrid.h"
#include "modulegrids/GatewayGrid.h"
#include "modulegrids/ModuleGrid.h"
#include "modulegrids/ProgramGridTransfer.h"
#include "modulegrids/Pt100Grid.h"
#include "modulegrids/SensorGrid.h"
#include "modulegrids/ThermoGrid.h"
#include "modulegrids/UniversalGrid.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"

namespace {

using moduledlgs_test::Wait;

using gridtest::LiveColumn;

// The program-wide pointers of the module dialogs' grids, by name; all null
// while no dialog is open.
std::map<std::string, const CModuleGrid*> ProgramWideGrids()
{
    return {{"Analog", g_pAnalogGrid},         {"ExtCounter", g_pExtCounterGrid},
            {"Counter", g_pCounterGrid},       {"Dms", g_pDmsGrid},
            {"Gateway", g_pGatewayGrid},       {"MixAnalog", g_pMixAnalogGrid},
            {"MixCounter", g_pMixCounterGrid}, {"Pt100", g_pPt100Grid},
            {"Sensor", g_pSensorGrid},         {"FlowRate", g_pFlowRateGrid},
            {"Thermo", g_pThermoGrid},         {"Universal", g_pUniversalGrid},
            {"DigitalIn", g_pDigitalInGrid},   {"DigitalOut", g_pDigitalOutGrid}};
}

std::map<std::string, const CModuleGrid*> NoGrids()
{
    std::map<std::string, const CModuleGrid*> none = ProgramWideGrids();
    for (auto& [name, grid] : none)
        grid = nullptr;
    return none;
}

class LiveValuesDlgTest : public moduledlgs_test::ModuleDlgViewTest {
protected:
    // The demo "make run" shows: a module of every kind with a dialog.
    QString SourceFile() const override { return TestDataQ("/moduledlgs/demo.vdr"); }
    // The text the program makes of channel n of a sent frame, and the electrical value it reads.
    static QString Expected(uint16_t kind, const LiveModulePlan& plan, int n, const sim::SimModuleLive::Sent& sent,
                            double& electrical)
    {
        CCanFrame frame;
        frame.tag = 1;
        frame.id = sent.id;
        frame.length = 8;
        std::memcpy(frame.data, sent.data, 8);
        double physical = 0.0;
        int32_t raw = 0;
        if (DecodeChannelValue(kind, frame, physical, electrical, raw, plan, n) != 1)
            return QStringLiteral("(not decoded)");
        char text[CLiveValue::kTextSize] = {};
        StoreChannelValue(kind, physical, plan, n, text, sizeof text, nullptr, -1);
        return platform::ToQString(std::string(text));
    }

    // Fake time for every thread (the fixture's moves on only with the test's
    // own waits): the receive thread's waits move it on as well.
    platform::FakeClock clock{1000};
    platform::ScopedClock scopedClock{clock};
};

TEST_F(LiveValuesDlgTest, EveryDialogShowsTheValuesItsModuleSends)
{
    sim::SimBus& bus = sim::SimBus::Instance();
    std::set<uint16_t> kinds;
    for (int index = 0; index < g_pConfiguration->GetModuleCount(); ++index) {
        CModule& module = *g_pConfiguration->GetModule(index);
        const int serial = module.GetSerialNumber();
        const uint16_t kind = LiveDecodeKindFor(module.GetDesignation());
        if (kind == kLiveNone || kind == kLiveRawWord2)
            continue; // no live display
        SCOPED_TRACE(module.GetDesignation());
        const sim::SimModuleLive* live = bus.LiveFramesOf(serial);
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(live->Kind(), kind);
        Select(serial);
        EXPECT_EQ(bus.PumpLiveFrames(), 0); // silent while nothing reads online
        int checked = 0;
        bool moved = false;
        bool shownMoved = false;
        bool scaledToConstant = true; // every channel's gain 0: its cell cannot move
        std::map<int, QString> lastShown;
        OpenWith([&](QDialog& d) {
            auto* dlg = dynamic_cast<CModuleDlg*>(&d);
            if (dlg) {
                EXPECT_EQ(dlg->ModuleKind(), kind);
                dlg->LiveTimer()->stop(); // ticked by hand below
            } else {
                // The digital sheet measures its inputs as digital words.
                ASSERT_NE(dynamic_cast<CTAV_Digital_Prop*>(&d), nullptr);
                EXPECT_EQ(kind, kLiveDigital);
            }
            LiveModulePlan plan;
            plan.Capture(module, index, GetAnalogChannelParams(index), g_RxForceSiUnits.load());
            std::map<int, double> lastSent;
            // The receive thread's waits move the fake clock on as well: the
            // module's time is given, so that what it sends does not depend on them.
            const uint64_t start = clock.NowMs();
            // The live column keeps the width it opened with, whatever the values.
            std::map<CModuleGrid*, int32_t> liveWidths;
            for (CModuleGrid* grid : d.findChildren<CModuleGrid*>())
                if (const int col = LiveColumn(*grid); col >= 0)
                    liveWidths[grid] = grid->GetColumnWidth(col);
            for (int period = 0; period < 5; ++period) {
                ASSERT_GT(bus.PumpLiveFrames(start + 1000u * static_cast<uint64_t>(period)), 0);
                for (CModuleGrid* grid : d.findChildren<CModuleGrid*>()) {
                    const int col = LiveColumn(*grid);
                    if (col < 0)
                        continue;
                    for (int row = 0; row < grid->GetRowCount(); ++row) {
                        const int n = grid->RowChannel(row);
                        const sim::SimModuleLive::Sent sent = live->LastSent(n);
                        if (!sent.valid)
                            continue; // an inactive channel
                        double electrical = 0.0;
                        const QString expected = Expected(kind, plan, n, sent, electrical);
                        double lo = 0.0, hi = 0.0;
                        ASSERT_TRUE(ChannelElectricalRange(kind, plan, n, lo, hi));
                        const double count = hi - lo > 1e6 ? 1.0 : (hi - lo) / 65535.0;
                        EXPECT_NEAR(electrical, sent.electrical, count + 1e-6) << "channel " << n;
                        // The receive thread decodes on its own; bounded only so that a broken build cannot hang.
                        QString shown;
                        for (int i = 0; i < 2000 && shown != expected; ++i) {
                            if (dlg)
                                dlg->LiveTick();
                            Wait(1);
                            shown = Cell(*grid, col, row);
                        }
                        EXPECT_EQ(shown, expected) << "channel " << n << " period " << period;
                        if (kind == kLiveFloat) {
                            // The flow-rate module's volume flow, sent in m^3/s and shown in l/min:
                            // what a turbine on a test bench measures, not hundreds of thousands.
                            EXPECT_GT(sent.electrical, 0.0);
                            EXPECT_LT(sent.electrical, 0.01);
                            const double litres = platform::ParseLeadingDouble(platform::FromQString(shown));
                            EXPECT_LT(litres, 600.0) << shown.toStdString();
                        }
                        // What moves is what the module measures; the cell follows it through
                        // the channel's scaling (which a sparse demo section may leave at 0).
                        if (lastSent.count(n) && lastSent[n] != sent.electrical)
                            moved = true;
                        lastSent[n] = sent.electrical;
                        if (lastShown.count(n) && lastShown[n] != shown)
                            shownMoved = true;
                        lastShown[n] = shown;
                        const bool unscaled = kind == kLiveThermo || kind == kLiveDigital || kind == kLiveTemperature;
                        if (unscaled || plan.channels[static_cast<size_t>(n)].gain != 0.0)
                            scaledToConstant = false;
                        ++checked;
                    }
                    // Every other text shows whole; the live column does not follow its values.
                    if (dlg)
                        dlg->LiveTick();
                    std::vector<std::string> cut = gridtest::CutColumns(*grid, module.GetDesignation());
                    const std::string liveColumn = " column " + std::to_string(col);
                    std::erase_if(cut, [&](const std::string& c) { return c.ends_with(liveColumn); });
                    EXPECT_EQ(cut, std::vector<std::string>{}) << "period " << period;
                    EXPECT_EQ(grid->GetColumnWidth(col), liveWidths[grid]) << "period " << period;
                }
            }
        });
        // Closed while the module still sends: decoding is off and no
        // program-wide pointer names one of its deleted grids.
        EXPECT_EQ(g_RxDispatchEnabled.load(), 0);
        EXPECT_EQ(ProgramWideGrids(), NoGrids());
        EXPECT_GT(checked, 0);
        EXPECT_TRUE(moved);
        EXPECT_TRUE(shownMoved || scaledToConstant);
        EXPECT_FALSE(IsReceiveThreadAlive());
        EXPECT_EQ(bus.PumpLiveFrames(), 0);
        kinds.insert(kind);
    }
    // The demo holds a module of each of these kinds.
    for (uint16_t k : {kLiveAnalog, kLiveThermo, kLiveDigital, kLiveAnalogRange, kLiveTemperature, kLiveSensor,
                       kLiveStrainGauge, kLiveFlow, kLiveFloat})
        EXPECT_EQ(kinds.count(k), 1u) << k;
}

TEST_F(LiveValuesDlgTest, AModuleClaimedByAnotherSenderStaysSilent)
{
    sim::SimBus& bus = sim::SimBus::Instance();
    Select(12);
    OpenWith([&](QDialog&) {
        clock.Advance(1000);
        ASSERT_GT(bus.PumpLiveFrames(), 0);
        const uint64_t before = bus.LiveFramesOf(12)->LastSent(0).atMs;
        bus.ClaimLiveFrames(sim12, true);
        clock.Advance(1000);
        EXPECT_GT(bus.PumpLiveFrames(), 0); // the other modules go on
        EXPECT_EQ(bus.LiveFramesOf(12)->LastSent(0).atMs, before);
        bus.ClaimLiveFrames(sim12, false);
        clock.Advance(1000);
        bus.PumpLiveFrames();
        EXPECT_GT(bus.LiveFramesOf(12)->LastSent(0).atMs, before);
    });
}

} // namespace

namespace {

// The live timer of every module dialog of the demo when the file's CYCLE_TIME
// is `value`: a number gives that period to all; a value that is no number
// (the loader keeps 10 for the variable) gives the dialogs that name a
// period of their own that period, the others the loaded one.
class CycleTimeOfTheFile : public moduledlgs_test::ModuleDlgViewTest,
                           public ::testing::WithParamInterface<const char*> {
protected:
    QString SourceFile() const override
    {
        QFile demo(TestDataQ("/moduledlgs/demo.vdr"));
        EXPECT_TRUE(demo.open(QIODevice::ReadOnly));
        QByteArray text = demo.readAll();
        EXPECT_TRUE(text.contains("CYCLE_TIME = 10\r\n"));
        text.replace("CYCLE_TIME = 10\r\n", QByteArray("CYCLE_TIME = ") + GetParam() + "\r\n");
        QFile copy(Path("cycle_demo.vdr"));
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(text);
        return copy.fileName();
    }
    static int PeriodWhenNoNumber(const std::string& dialog)
    {
        static const std::map<std::string, int> own = {{"CGatewayModuleDlg", 5000},     {"CThermoModuleDlg", 2000},
                                                       {"CUniversalModuleDlg", 2000},   {"CMixModuleDlg", 2000},
                                                       {"CPt100ModuleDlg", 2000},       {"CSensorModuleDlg", 5000},
                                                       {"CSingleSensorModuleDlg", 5000}};
        const auto it = own.find(dialog);
        return it == own.end() ? 10 : it->second;
    }
};

TEST_P(CycleTimeOfTheFile, GivesEachDialogItsPeriod)
{
    const bool number = std::string(GetParam()) == "25";
    std::set<std::string> dialogs;
    for (int index = 0; index < g_pConfiguration->GetModuleCount(); ++index) {
        CModule& module = *g_pConfiguration->GetModule(index);
        if (IsDataLoggerWord(module.GetDesignation()))
            continue; // its own dialog, no live display
        SCOPED_TRACE(module.GetDesignation());
        Select(module.GetSerialNumber());
        OpenWith([&](QDialog& d) {
            auto* dlg = dynamic_cast<CModuleDlg*>(&d);
            if (!dlg)
                return; // the digital sheet: once a second whatever the file says
            const std::string name = dlg->metaObject()->className();
            dialogs.insert(name);
            EXPECT_EQ(dlg->LiveTimer()->interval(), number ? 25 : PeriodWhenNoNumber(name)) << name;
        });
    }
    // A dialog of each period opened.
    EXPECT_EQ(dialogs.count("CGatewayModuleDlg"), 1u);
    EXPECT_EQ(dialogs.count("CPt100ModuleDlg"), 1u);
    EXPECT_EQ(dialogs.count("CAnalogModuleDlg"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Values, CycleTimeOfTheFile, ::testing::Values("abc", "25"));

} // namespace
