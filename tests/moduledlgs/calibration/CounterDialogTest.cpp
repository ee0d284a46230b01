// The counter module dialog in the running program on the simulated bus
// (a bench configuration with a "Wembrok8"): opened from the module list,
// live values in the display column, apply and write, and "Justierung" in
// start mode 1 with a cancelled start dialog.
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include "SimLiveFrames.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/SimulatedBusAppTest.h"
#include "app/TAV_KonfigDoc.h"
#include "candrv/StandIns.h"
#include "common/PicturesForALook.h"
#include "common/TestPaths.h"
#include "grid/GridCell.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "moduledlgs/AnalogModuleDlg.h"
#include "moduledlgs/CounterModuleDlg.h"
#include "modulegrids/CounterGrid.h"

namespace {

// Opens module dialogs from the module list of the running program, with simulated modules
// answering on the bus. A test queues a script and clicks the channel settings button; the script
// acts on the dialog while it is open, and the lines after OpenWith see what it left behind.
// Results are checked in the grid, in the configuration and in the memory of the simulated module.
// A dialog opened from within a script needs its own script queued before the click that opens it.
constexpr int kStation = 22;

// Runs an event loop for the given time instead of sleeping, so timers and queued events of the
// program are still handled.
void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class CounterDialogTest : public SimulatedBusAppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        StartOnSimulatedBus(TestDataQ("/calibration/bench.vdr"), kStation);
        // The bus owns the modules, so only a plain pointer is kept. Without a module of this
        // station the set-up stops at the assertion below.
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
            if (m->Config().station == kStation)
                counter = m;
        ASSERT_NE(counter, nullptr);
        prompts.Clear();
    }
    void TearDown() override
    {
        // The frame sender was built on the simulated module, so it goes before the base class
        // takes the bus down.
        frames.reset();
        SimulatedBusAppTest::TearDown();
    }

    void OpenWith(std::function<void(QDialog&)> script)
    {
        // Must be queued before the click, because the click opens the dialog and runs the script
        // before it returns.
        dialogs.execScripts.push_back(std::move(script));
        view->Button(IDC_CHANNEL_SETTINGS)->click();
    }
    // Controls are found by their decimal id as object name; a missing button gives null, which
    // the tests use to check that it is absent.
    static QPushButton* Button(QDialog& d, int id) { return d.findChild<QPushButton*>(QString::number(id)); }
    static QString Cell(CCounterGrid& grid, int col, int row)
    {
        CGridCell cell;
        grid.ReadCellForDisplay(col, row, &cell);
        return cell.GetTextPtr() ? *cell.GetTextPtr() : QString();
    }
    // Looked up by serial number on each call, so no reference from before a dialog run is reused.
    CModule& Counter() { return *g_pConfiguration->GetModule(FindModuleBySerial(kStation)); }

    sim::SimCcpModule* counter = nullptr;
    std::unique_ptr<sim::SimLiveFrames> frames;
};

TEST_F(CounterDialogTest, OpensFromTheListWithLiveValues)
{
    frames = std::make_unique<sim::SimLiveFrames>(*counter);
    frames->SetChannelSequence(0, {1234});
    bool isCounter = false;
    QString shown;
    OpenWith([&](QDialog& d) {
        auto* dlg = qobject_cast<CCounterModuleDlg*>(&d);
        isCounter = dlg != nullptr;
        // Leaves the script only; the check of isCounter after the dialog fails the test in that
        // case.
        if (!dlg)
            return;
        EXPECT_EQ(Button(d, 2010), nullptr); // only in start mode 1
        EXPECT_EQ(g_pCounterGrid, dlg->Grid());
        // Sends frames and looks again until the display shows something other than empty or "0",
        // for at most 500 rounds of 10 ms, about five seconds. Running out of rounds is caught by
        // the checks after the dialog.
        for (int i = 0; i < 500 && (shown.isEmpty() || shown == QStringLiteral("0")); ++i) {
            frames->SendFrames();
            Wait(10);
            shown = Cell(*dlg->Grid(), CCounterGrid::kColDisplay, 0);
        }
    });
    EXPECT_TRUE(isCounter);
    EXPECT_EQ(dialogs.execTitles, QStringList{QStringLiteral("Wembrok8 - SerNr. 22 - Drehzahl")});
    EXPECT_NE(shown, QStringLiteral("0"));
    EXPECT_FALSE(shown.isEmpty());
    // The global grid pointer is set only while the dialog is open, and must not be left pointing
    // at a closed one.
    EXPECT_EQ(g_pCounterGrid, nullptr);
}

TEST_F(CounterDialogTest, ApplyTakesTheGridAndClosesTheDialog)
{
    bool closed = false;
    OpenWith([&](QDialog& d) {
        static_cast<CCounterModuleDlg&>(d).Grid()->SetCellText(2, 0, QStringLiteral("Motor"));
        Button(d, IDC_COUNTERDLG_APPLY)->click();
        // Read inside the script, while the dialog reference is still valid.
        closed = !d.isVisible();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(Counter().ChannelTable().Channel(0).GetName(), "Motor");
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
}

TEST_F(CounterDialogTest, WriteChangesTheModule)
{
    OpenWith([&](QDialog& d) {
        static_cast<CCounterModuleDlg&>(d).Grid()->SetCellText(2, 0, QStringLiteral("Welle"));
        Button(d, IDC_COUNTERDLG_WRITE)->click();
        // Unlike apply, writing leaves the dialog open, and online reading must be running again
        // afterwards.
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(IsReceiveThreadAlive());
    });
    // Reads the simulated module's own memory, five bytes for the five letters, so a name that
    // only reached the configuration would not pass.
    const std::vector<uint8_t> name = counter->Memory().Bytes(0x81C00, 5);
    EXPECT_EQ(std::string(name.begin(), name.end()), "Welle");
}

TEST_F(CounterDialogTest, CalibrationButtonInStartModeOneOpensTheStartDialog)
{
    // Set before the dialog opens, since the button with id 2010 exists only in this mode.
    g_nStartMode = 1;
    QStringList inner;
    OpenWith([&](QDialog& d) {
        QPushButton* calibrate = Button(d, 2010);
        ASSERT_NE(calibrate, nullptr);
        EXPECT_TRUE(SaveGrab(d, "counter_dialog.png"));
        EXPECT_EQ(calibrate->text(), QStringLiteral("Justierung"));
        // The start dialog: its values-only box is disabled; cancelled.
        dialogs.execScripts.push_back([&](QDialog& start) {
            inner << start.windowTitle();
            EXPECT_TRUE(SaveGrab(start, "calibration_start.png"));
            auto* values = start.findChild<QWidget*>(QStringLiteral("1152"));
            ASSERT_NE(values, nullptr);
            EXPECT_FALSE(values->isEnabled());
        });
        // Returns once the start dialog has ended; its script never accepts it.
        calibrate->click();
        // Online reading runs again after the cancelled start.
        EXPECT_TRUE(IsReceiveThreadAlive());
    });
    EXPECT_EQ(inner, QStringList{QStringLiteral("Kalibrierung starten")});
    EXPECT_EQ(Counter().GetSerialNumberText(), "22");
}

TEST_F(CounterDialogTest, AnalogCalibrationButtonOpensTheStartDialogWithValuesOnly)
{
    g_nStartMode = 1;
    // The channel settings button acts on the current row, so the selection moves from the counter
    // to the analog module with serial 12.
    view->Grid()->MoveToRow(view->Grid()->ModuleToRow(FindModuleBySerial(12)));
    bool valuesOnlyEnabled = false;
    OpenWith([&](QDialog& d) {
        ASSERT_NE(qobject_cast<CAnalogModuleDlg*>(&d), nullptr);
        QPushButton* calibrate = Button(d, 2010);
        ASSERT_NE(calibrate, nullptr);
        dialogs.execScripts.push_back([&](QDialog& start) {
            valuesOnlyEnabled = start.findChild<QWidget*>(QStringLiteral("1152"))->isEnabled();
        });
        calibrate->click();
        EXPECT_TRUE(IsReceiveThreadAlive());
    });
    EXPECT_TRUE(valuesOnlyEnabled);
    // The analog dialog and the start dialog, and no further window.
    EXPECT_EQ(dialogs.execTitles.size(), 2);
}

} // namespace
