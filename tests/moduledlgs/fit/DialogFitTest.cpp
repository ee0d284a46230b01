// Every module dialog of the demo set-ups, the thermo service dialog and its
// adjustment window, opened from the main view as a user does on a screen of
// 1600 x 1000 and of 1280 x 800: each grid shows all its rows (and, where the
// screen has room, all its columns) without a scroll bar, is no taller than
// its rows, and the dialog stays on the screen and can be enlarged.
#include <QLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

#include "bus/LiveValues.h"
#include "bus/ReceiveThread.h"
#include "common/ColumnWidthCheck.h"
#include "grid/GridParts.h"
#include "model/GlobalSettings.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "moduledlgs/ThermoAutoAdjustDlg.h"
#include "moduledlgs/ThermoModuleDlg.h"
#include "moduledlgs/ThermoServiceDlg.h"
#include "modulegrids/ModuleGrid.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/ResizableDlg.h"

namespace {

using moduledlgs_test::Wait;

struct FitCase {
    const char* demo;
    QSize screen;
    const char* name;
};

const FitCase kCases[] = {
    {"moduledlgs/demo.vdr", QSize(1600, 1000), "Rich1600"},
    {"moduledlgs/demo.vdr", QSize(1280, 800), "Rich1280"},
    {"demo.vdr", QSize(1600, 1000), "Small1600"},
    {"demo.vdr", QSize(1280, 800), "Small1280"},
};

// The least height the module dialogs give a grid, however few its rows.
constexpr int kLeastGridHeight = 150;

// What the grid's headings, columns and rows take together.
QSize Needed(const CCellGrid& grid)
{
    QSize size(grid.GetRowHeadingWidth(), grid.GetColumnHeadingHeight());
    for (int32_t c = 0; c < grid.GetColumnCount(); ++c)
        size.rwidth() += grid.GetColumnWidth(c);
    for (int32_t r = 0; r < grid.GetRowCount(); ++r)
        size.rheight() += grid.GetRowHeight(r);
    return size;
}

// The values a channel's range can give, as the live column shows them: the
// ends of the physical range its raw form carries (scaled by the program's
// decoder), values evenly spread over it and values spread over every
// magnitude of either sign inside it. A float or 64-bit count bounds nothing:
// those are taken down to -1e8 (eight whole digits).
QStringList RangeTexts(uint16_t kind, const LiveModulePlan& plan, int n)
{
    double lo = 0.0, hi = 0.0;
    if (!ChannelElectricalRange(kind, plan, n, lo, hi))
        return {};
    const auto physical = [&](double electrical) {
        CCanFrame frame;
        frame.id = plan.channels[static_cast<size_t>(n)].id;
        frame.length = 8;
        EXPECT_TRUE(EncodeChannelValue(kind, plan, n, electrical, frame.data));
        double value = 0.0, unscaled = 0.0;
        int32_t raw = 0;
        EXPECT_EQ(DecodeChannelValue(kind, frame, value, unscaled, raw, plan, n), 1);
        return value;
    };
    double a = physical(lo), b = physical(hi);
    if (a > b)
        std::swap(a, b);
    if (kind == kLiveFloat || kind == kLiveInt64)
        a = std::max(a, -1e8);
    std::vector<double> values{a, b};
    for (int i = 1; i < 1000; ++i)
        values.push_back(a + (b - a) * i / 1000.0);
    const double top = std::log10(std::max({std::fabs(a), std::fabs(b), 1e-4}));
    for (int i = 0; i <= 400; ++i)
        for (double sign : {1.0, -1.0})
            values.push_back(sign * std::pow(10.0, -4.0 + (top + 4.0) * i / 400.0));
    QStringList texts;
    for (double v : values) {
        if (v < a || v > b)
            continue;
        char text[CLiveValue::kTextSize] = {};
        StoreChannelValue(kind, v, plan, n, text, sizeof text, nullptr, -1);
        texts << platform::ToQString(std::string(text));
    }
    texts.removeDuplicates();
    return texts;
}

class DialogFitTest : public moduledlgs_test::ModuleDlgViewTest, public ::testing::WithParamInterface<FitCase> {
protected:
    QString SourceFile() const override { return TestDataQ("/") + QLatin1String(GetParam().demo); }
    void SetUp() override
    {
        const QSize screen = GetParam().screen;
        SetScreenRoomSource([screen] { return screen; });
        ModuleDlgViewTest::SetUp();
    }
    void TearDown() override
    {
        g_nStartMode = 0;
        ModuleDlgViewTest::TearDown();
        SetScreenRoomSource(nullptr);
    }

    // The thermocouple module selected, in service mode ("Justierung" shows).
    bool SelectThermoInServiceMode()
    {
        g_nStartMode = 1;
        for (int index = 0; index < g_pConfiguration->GetModuleCount(); ++index) {
            const CModule& module = *g_pConfiguration->GetModule(index);
            if (module.GetDesignation().find("Dobrix") != std::string::npos) {
                Select(module.GetSerialNumber());
                return true;
            }
        }
        return false;
    }

    // The dialog as the program runs it: on the screen, every grid whole.
    void CheckFits(QDialog& d, const std::string& what)
    {
        SCOPED_TRACE(what);
        const QSize screen = GetParam().screen;
        EXPECT_LE(d.width(), screen.width());
        EXPECT_LE(d.height(), screen.height());
        // The live display ticks (a value may widen its column) before the look.
        if (auto* module = qobject_cast<CModuleDlg*>(&d))
            for (int i = 0; i < 3; ++i)
                module->LiveTick();
        Wait(1);
        const QLatin1String kind(d.metaObject()->className());
        const bool keepsTemplatePlaces =
            kind == QLatin1String("CUniversalModuleDlg") || kind == QLatin1String("CMixModuleDlg");
        const auto checkGrids = [&] {
            for (CCellGrid* grid : d.findChildren<CCellGrid*>()) {
                if (!grid->isVisible())
                    continue;
                const std::string name = what + " " + grid->metaObject()->className();
                const QSize needed = Needed(*grid);
                const bool columnsFit = needed.width() <= screen.width() - 40;
                EXPECT_FALSE(grid->GetVScrollBar()->isVisible()) << name << ": a channel row behind a scroll bar";
                if (columnsFit) {
                    EXPECT_FALSE(grid->GetHScrollBar()->isVisible()) << name << ": a column behind a scroll bar";
                }
                const int bar = grid->GetHScrollBar()->isVisible() ? grid->GetHScrollHeight() : 0;
                // The universal and mixed dialogs keep their templates' places (a
                // check box on the grid's place; two grids of 140 px); no more
                // than some 130 px spare below their rows.
                if (!keepsTemplatePlaces) {
                    EXPECT_LE(grid->height(), std::max(needed.height() + bar, kLeastGridHeight) + 4)
                        << name << ": taller than its rows";
                }
                EXPECT_TRUE(d.rect().contains(grid->geometry())) << name;
            }
        };
        checkGrids();
        for (QTabWidget* tabs : d.findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                Wait(1);
                checkGrids();
            }
        }
    }

    // Each visible live column ("Anzeige") of the dialog shows every value
    // its rows' channels can give whole; returns how many it checked.
    static int CheckLiveColumns(QDialog& d, const std::string& name)
    {
        SCOPED_TRACE(name);
        Wait(1);
        // What the receive thread decodes the module's frames with.
        LiveModulePlan plan;
        uint16_t kind = 0;
        if (!MeasuredPlan(plan, kind))
            return 0;
        int columns = 0;
        for (CModuleGrid* grid : d.findChildren<CModuleGrid*>()) {
            const int32_t col = gridtest::LiveColumn(*grid);
            if (col < 0 || !grid->isVisible())
                continue;
            ++columns;
            std::vector<QStringList> textsByRow;
            for (int32_t row = 0; row < grid->GetRowCount(); ++row)
                textsByRow.push_back(RangeTexts(kind, plan, grid->RowChannel(row)));
            EXPECT_EQ(gridtest::CutTexts(*grid, col, textsByRow, name + " " + grid->metaObject()->className()),
                      std::vector<std::string>{});
        }
        return columns;
    }

    // A module dialog is as wide as its widest grid (each at least 800 px),
    // or as its buttons side by side at their texts' widths where those need
    // more; not as wide as its template places them (the gateway's 16 rows
    // in a window of 1024).
    static void CheckNoWiderThanItsContent(QDialog& d, const std::string& what)
    {
        SCOPED_TRACE(what);
        const QLatin1String kind(d.metaObject()->className());
        // These keep the places of their own templates.
        if (kind == QLatin1String("CUniversalModuleDlg") || kind == QLatin1String("CMixModuleDlg") ||
            kind == QLatin1String("CPt100ModuleDlg"))
            return;
        int widestGrid = 0;
        for (CCellGrid* grid : d.findChildren<CCellGrid*>())
            if (grid->isVisible())
                widestGrid = std::max(widestGrid, grid->x() + std::max(Needed(*grid).width(), 800));
        int buttons = 10;
        for (QPushButton* button : d.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            if (button->isVisible())
                buttons += button->sizeHint().width() + 10;
        constexpr int kMargin = 40; // borders and the gaps at the edges
        EXPECT_LE(d.width(), std::max(widestGrid, buttons) + kMargin)
            << "grids need " << widestGrid << ", buttons " << buttons;
    }

    // As AppDialogs().Exec leaves it, the dialog can be made larger, and its
    // grids take the room (the universal dialog's controls keep their places).
    static void CheckResizable(QDialog& d, const std::string& what)
    {
        SCOPED_TRACE(what);
        FixSizeUnlessResizable(d);
        if (d.layout())
            d.layout()->activate();
        EXPECT_LT(d.minimumWidth(), d.maximumWidth());
        EXPECT_LT(d.minimumHeight(), d.maximumHeight());
        if (QLatin1String(d.metaObject()->className()) == QLatin1String("CUniversalModuleDlg"))
            return;
        std::map<QWidget*, QSize> before;
        for (CCellGrid* grid : d.findChildren<CCellGrid*>())
            if (grid->isVisible())
                before[grid] = grid->size();
        // A page without a grid (the data logger's first): its page stack takes the room.
        if (before.empty())
            for (QStackedWidget* pages : d.findChildren<QStackedWidget*>())
                if (pages->isVisible())
                    before[pages] = pages->size();
        ASSERT_FALSE(before.empty());
        d.resize(d.width() + 100, d.height() + 100);
        if (d.layout())
            d.layout()->activate();
        Wait(1);
        for (const auto& [grid, size] : before)
            EXPECT_GT(grid->width(), size.width()) << grid->metaObject()->className();
        EXPECT_EQ(d.size(), d.size().boundedTo(d.maximumSize()));
    }
};

TEST_P(DialogFitTest, EveryModuleDialogShowsItsWholeGridAndCanBeEnlarged)
{
    int opened = 0;
    for (int index = 0; index < g_pConfiguration->GetModuleCount(); ++index) {
        const CModule& module = *g_pConfiguration->GetModule(index);
        Select(module.GetSerialNumber());
        const std::string name = module.GetDesignation();
        OpenWith([&](QDialog& d) {
            ++opened;
            CheckFits(d, name);
            // The module dialogs with grids and the data logger's pages of
            // grids; the digital sheet keeps the size its page is laid out for.
            const bool logger = QLatin1String(d.metaObject()->className()) == QLatin1String("CVanDrelModuleDlg");
            if (logger) {
                // The size its pages are laid out for, which both screens hold.
                EXPECT_EQ(d.size(), QSize(980, 640)) << name;
            }
            if (qobject_cast<CModuleDlg*>(&d) != nullptr)
                CheckNoWiderThanItsContent(d, name);
            if (qobject_cast<CModuleDlg*>(&d) != nullptr || logger)
                CheckResizable(d, name);
        });
        dialogs.execScripts.clear();
        prompts.Clear();
    }
    EXPECT_GE(opened, 2);
}

// Every module dialog of the demos: the live column ("Anzeige") shows every
// value each channel's range can give whole, decimals and unit, while the
// dialog stays on the screen.
TEST_P(DialogFitTest, LiveColumnShowsEveryValueOfEachChannelsRange)
{
    int columns = 0;
    for (int index = 0; index < g_pConfiguration->GetModuleCount(); ++index) {
        CModule& module = *g_pConfiguration->GetModule(index);
        Select(module.GetSerialNumber());
        const std::string name = module.GetDesignation();
        OpenWith([&](QDialog& d) {
            columns += CheckLiveColumns(d, name);
            EXPECT_LE(d.width(), GetParam().screen.width());
            EXPECT_LE(d.height(), GetParam().screen.height());
        });
        dialogs.execScripts.clear();
        prompts.Clear();
    }
    EXPECT_GE(columns, 4);
}

// The mixed module with a sensor designation opens in its compact layout:
// its window sized to its grids, which hold the live columns at their full
// width, inside the window, and the window on the screen.
TEST_P(DialogFitTest, MixedSensorHoldsItsWholeLiveColumnsInItsWindow)
{
    CModule* mixed = nullptr;
    for (int index = 0; index < g_pConfiguration->GetModuleCount(); ++index)
        if (g_pConfiguration->GetModule(index)->GetDesignation().rfind("MixQuv4Wmb4", 0) == 0)
            mixed = g_pConfiguration->GetModule(index);
    if (mixed == nullptr)
        return; // the small demo has none
    mixed->SetDesignation("MixQuv4Wmb4Sensor");
    // Sensor ranges on every channel: the live values run to five digits and a sign.
    for (int n = 0; n < 8; ++n)
        mixed->ChannelTable().Channel(n).SetUnit("0_-9999p9999_V");
    Select(mixed->GetSerialNumber());
    bool opened = false;
    OpenWith([&](QDialog& d) {
        opened = true;
        CheckFits(d, "MixQuv4Wmb4Sensor");
        EXPECT_EQ(CheckLiveColumns(d, "MixQuv4Wmb4Sensor"), 2);
    });
    EXPECT_TRUE(opened);
}

TEST_P(DialogFitTest, ThermoServiceDialogShowsEveryChannelRow)
{
    ASSERT_TRUE(SelectThermoInServiceMode());
    bool serviceOpened = false;
    dialogs.execScripts.push_back([&](QDialog& service) {
        serviceOpened = true;
        CheckFits(service, "Test und Justierung");
        CheckResizable(service, "Test und Justierung");
    });
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CThermoModuleDlg&>(d);
        dlg.OnService();
    });
    dialogs.execScripts.clear();
    EXPECT_TRUE(serviceOpened);
}

// "Automatikjustierung neues Fenster" of the thermo service dialog: the
// window and its least size lie within the screen with "Start" and
// "Schliessen" on it, its grids show their columns, and it can be enlarged.
TEST_P(DialogFitTest, ThermoAutoAdjustWindowFitsTheScreenAndGrows)
{
    ASSERT_TRUE(SelectThermoInServiceMode());
    const QSize screen = GetParam().screen;
    bool adjustOpened = false;
    dialogs.execScripts.push_back([](QDialog& d) { static_cast<CThermoModuleDlg&>(d).OnService(); });
    dialogs.execScripts.push_back([](QDialog& service) {
        QPushButton* button = Button(service, IDC_TS_AUTO_WINDOW);
        ASSERT_NE(button, nullptr);
        button->click();
    });
    dialogs.execScripts.push_back([&](QDialog& d) {
        adjustOpened = true;
        Wait(1);
        EXPECT_LE(d.width(), screen.width());
        EXPECT_LE(d.height(), screen.height());
        EXPECT_LE(d.minimumSizeHint().height(), screen.height());
        for (int id : {IDC_AUTO_START, IDC_AUTO_CLOSE}) {
            QPushButton* button = Button(d, id);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(d.rect().contains(QRect(button->mapTo(&d, QPoint(0, 0)), button->size()))) << id;
        }
        for (CCellGrid* grid : d.findChildren<CCellGrid*>()) {
            EXPECT_TRUE(d.rect().contains(QRect(grid->mapTo(&d, QPoint(0, 0)), grid->size())));
            EXPECT_FALSE(grid->GetHScrollBar()->isVisible()) << "a column behind a scroll bar";
        }
        // Where the screen has room, every channel and point row shows.
        if (screen.height() >= 1000) {
            for (CCellGrid* grid : d.findChildren<CCellGrid*>())
                EXPECT_FALSE(grid->GetVScrollBar()->isVisible()) << "a row behind a scroll bar";
        }
        CheckResizable(d, "Automatikjustierung");
    });
    view->Button(IDC_CHANNEL_SETTINGS)->click();
    dialogs.execScripts.clear();
    EXPECT_TRUE(adjustOpened);
}

// The widest module dialogs: the strain-gauge dialog (the most columns of
// one grid) and the second-family analog dialog (its counter grid below the
// analog grid). On a screen of 1280 x 800 each stays on the screen with the
// frame a window manager puts around a dialog (a border of 1 px, a caption
// of 20), and every column of every grid shows whole beside the others: no
// horizontal scroll bar, no heading line or list entry cut. The strain-gauge
// module on either protocol (the second-family module shows a channel-kind
// column and per-channel range lists in place of the filter).
struct WideDialogCase {
    const char* name;
    const char* demo;
    int serial;
    int32_t protocol;                         // the strain-gauge module is switched to it
    std::vector<std::vector<int32_t>> hidden; // per grid, top down: the columns the module has no use for
};

class WideDialogFitTest : public moduledlgs_test::ModuleDlgViewTest,
                          public ::testing::WithParamInterface<WideDialogCase> {
protected:
    static constexpr QSize kScreen{1280, 800};
    static constexpr QMargins kFrame{1, 20, 1, 5};
    QString SourceFile() const override { return TestDataQ("/") + QLatin1String(GetParam().demo); }
    void SetUp() override
    {
        SetScreenRoomSource([] { return kScreen.shrunkBy(kFrame); });
        ModuleDlgViewTest::SetUp();
    }
    void TearDown() override
    {
        ModuleDlgViewTest::TearDown();
        SetScreenRoomSource(nullptr);
    }
};

TEST_P(WideDialogFitTest, EveryColumnShowsOnA1280Screen)
{
    CModule& module = Module(GetParam().serial);
    if (module.GetDesignation().find("DMS") != std::string::npos) {
        if (GetParam().protocol == kProtocolXcp) {
            module.SetProductNumber(0x5A0);
            module.SetProtocol(kProtocolXcp, module.GetTransportType(), nullptr, nullptr, true);
        }
        ASSERT_EQ(module.IsXcpDmsModule(), GetParam().protocol == kProtocolXcp);
    }
    ASSERT_EQ(module.UsesXcp(), GetParam().protocol == kProtocolXcp);
    Select(GetParam().serial);
    bool opened = false;
    OpenWith([&](QDialog& d) {
        opened = true;
        Wait(1);
        EXPECT_LE(d.width() + kFrame.left() + kFrame.right(), kScreen.width());
        EXPECT_LE(d.height() + kFrame.top() + kFrame.bottom(), kScreen.height());
        auto grids = d.findChildren<CCellGrid*>();
        std::sort(grids.begin(), grids.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        ASSERT_EQ(static_cast<size_t>(grids.size()), GetParam().hidden.size());
        for (qsizetype g = 0; g < grids.size(); ++g) {
            CCellGrid& grid = *grids[g];
            SCOPED_TRACE("grid " + std::to_string(g + 1));
            EXPECT_TRUE(d.rect().contains(grid.geometry()));
            EXPECT_FALSE(grid.GetHScrollBar()->isVisible()) << "a column behind a scroll bar";
            EXPECT_LE(Needed(grid).width(), grid.width());
            EXPECT_EQ(gridtest::CutColumns(grid, GetParam().name), std::vector<std::string>{});
            // Only the columns the module has no use for are hidden.
            std::vector<int32_t> hidden;
            for (int32_t c = 0; c < grid.GetColumnCount(); ++c)
                if (grid.GetColumnWidth(c) <= 0)
                    hidden.push_back(c);
            EXPECT_EQ(hidden, GetParam().hidden[static_cast<size_t>(g)]);
        }
    });
    dialogs.execScripts.clear();
    EXPECT_TRUE(opened);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, WideDialogFitTest,
    ::testing::Values(WideDialogCase{"DmsCcp", "moduledlgs/demo.vdr", 51, kProtocolCcp, {{2}}},
                      WideDialogCase{"DmsXcp", "moduledlgs/demo.vdr", 51, kProtocolXcp, {{12, 13}}},
                      // The analog grid as for any plain analog module; the counter
                      // grid without type and edge (not a counting product).
                      WideDialogCase{"AnalogXcp", "demo.vdr", 4711, kProtocolXcp, {{7, 8, 9, 11, 12}, {2, 15}}}),
    [](const ::testing::TestParamInfo<WideDialogCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Screens, DialogFitTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

} // namespace
