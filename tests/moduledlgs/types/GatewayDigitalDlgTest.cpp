// The gateway dialog, the digital module sheet and the data-logger row of the
// dispatch, opened from the main view on the simulated bus.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <fstream>

#include "bus/CanLog.h"
#include "bus/CcpMaster.h"
#include "bus/ReceiveThread.h"
#include "candrv/VirtualCanBus.h"
#include "common/TestPaths.h"
#include "grid/GridParts.h"
#include "logger/qt/VanDrelModuleDlg.h"
#include "model/GlobalSettings.h"
#include "moduledlgs/DigitalModuleProp.h"
#include "moduledlgs/GatewayModuleDlg.h"
#include "moduledlgs/ModuleDlgDispatch.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "modulegrids/DigitalGrids.h"
#include "modulegrids/GatewayGrid.h"
#include "widgets/DialogControls.h"

namespace {

using namespace moduledlgs_test;

// Serial numbers, not row indexes: Select, Sim, Module and FindModuleBySerial all take them. The
// 40 reappears in the expected dialog title and the 31 at the end of the expected error text.
constexpr int kDigital = 31;
constexpr int kGateway = 40;

// Shared fixture for dialogs that are driven from inside. A script passed to OpenSheet or
// OpenGateway runs while the dialog is open, and the test checks what is left in the document, the
// simulated module or the recorded boxes after it has closed.
class GatewayDigitalDlgTest : public ModuleDlgViewTest {
protected:
    // The start mode is a program-wide variable that one test sets to 1. It goes back to 0 here so
    // that the next test does not open its dialogs in that mode.
    void TearDown() override
    {
        g_nStartMode = 0;
        ModuleDlgViewTest::TearDown();
    }
    // Runs `script` in the digital sheet opened with button 1009.
    void OpenSheet(std::function<void(CTAV_Digital_Prop&)> script)
    {
        Select(kDigital);
        // An ASSERT inside the lambda leaves only the lambda. This flag carries the outcome
        // outwards: if no dialog opened, or one of another type, it stays false and the check
        // after OpenWith fails instead of the test passing with its script never run.
        bool opened = false;
        OpenWith([&](QDialog& d) {
            auto* sheet = qobject_cast<CTAV_Digital_Prop*>(&d);
            ASSERT_NE(sheet, nullptr);
            opened = true;
            script(*sheet);
        });
        EXPECT_TRUE(opened);
    }
    // Counterpart of OpenSheet for the gateway: it selects serial number 40, checks the type of
    // the dialog that opens and runs the script in it. By the time this returns the dialog is
    // closed, so a script must copy out whatever is to be checked later.
    void OpenGateway(std::function<void(CGatewayModuleDlg&)> script)
    {
        Select(kGateway);
        bool opened = false;
        OpenWith([&](QDialog& d) {
            auto* dlg = qobject_cast<CGatewayModuleDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            opened = true;
            script(*dlg);
        });
        EXPECT_TRUE(opened);
    }
    // Compares byte for byte, line ends included. A file that cannot be opened counts as
    // different, so a missing golden file fails the test.
    bool SameFile(const QString& saved, const char* golden)
    {
        QFile a(saved);
        QFile b(TestDataQ("/moduledlgs/") + QString::fromUtf8(golden));
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
            return false;
        return a.readAll() == b.readAll();
    }
};

// ---- rows the module does not keep ----

// "Gateway4" keeps 4 rules and "Nastiku16" no output: the grids mark the
// other rows, and one line under the grid says why.
TEST_F(GatewayDigitalDlgTest, RowsBehindTheModulesTableAreMarkedWithANote)
{
    const QString note = QString::fromLatin1(kFileOnlyRowsNote);
    // With 4 rules kept, rows 0 to 3 must be unmarked and every row from 4 on marked.
    OpenGateway([&](CGatewayModuleDlg& d) {
        for (int32_t row = 0; row < CGatewayGrid::kRows; ++row)
            EXPECT_EQ(d.Grid()->IsFileOnlyRow(row), row >= 4) << row;
        auto* label = d.findChild<QLabel*>(QStringLiteral("1405"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), note);
    });
    OpenSheet([&](CTAV_Digital_Prop& sheet) {
        // Both halves of the digital module are checked: its inputs are all kept, so no input row
        // is marked, while every output row is.
        EXPECT_FALSE(g_pDigitalInGrid->HasFileOnlyRows());
        for (int32_t row = 0; row < g_pDigitalOutGrid->GetRowCount(); ++row)
            EXPECT_TRUE(g_pDigitalOutGrid->IsFileOnlyRow(row)) << row;
        // The note is looked up below page 1, the outputs page, because only the grid there has
        // marked rows.
        auto* label = sheet.Page(1)->findChild<QLabel*>(QStringLiteral("file_only_note"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), note);
    });
}

// ---- gateway ----

TEST_F(GatewayDigitalDlgTest, GatewayOpensOnTheMainFrameWithReadingAndCycleTimer)
{
    // Has to be set before the dialog opens, since the live timer is expected to have taken its
    // interval of 25 from it by the time the script runs.
    g_GlobalSettings.cycleTime = 25;
    QWidget* parent = nullptr;
    OpenGateway([&](CGatewayModuleDlg& d) {
        // Read while the dialog exists; the comparison with the main frame follows after it has
        // closed.
        parent = d.parentWidget();
        EXPECT_TRUE(IsReceiveThreadAlive());
        EXPECT_EQ(MeasuredModuleIndex(), FindModuleBySerial(kGateway));
        EXPECT_EQ(d.ModuleKind(), 9);
        EXPECT_EQ(d.LiveTimer()->interval(), 25);
        EXPECT_EQ(g_pGatewayGrid, d.Grid());
        EXPECT_FALSE(d.findChild<QWidget*>(QStringLiteral("1366"))->isVisible());
        // The button is not merely hidden but absent. Start mode 1 is what brings it in, as
        // GatewayCalibrationButtonInStartModeOneDoesNothing shows.
        EXPECT_EQ(Button(d, IDC_MODDLG_CALIBRATE), nullptr);
        // No live column: a tick repaints nothing and changes nothing.
        d.LiveTick();
        EXPECT_EQ(Cell(*d.Grid(), CGatewayGrid::kColName, 0), QStringLiteral("Weiter"));
    });
    EXPECT_EQ(parent, theApp->GetMainFrame());
    // Comparing the whole list also proves that exactly one dialog was executed. The title joins
    // designation, serial number and user name.
    EXPECT_EQ(dialogs.execTitles, QStringList{QStringLiteral("Gateway4 - SerNr. 40 - Umsetzer")});
    EXPECT_FALSE(IsReceiveThreadAlive());
    // The program-wide pointer must be cleared on closing, or code that uses it later would reach
    // a grid that no longer exists.
    EXPECT_EQ(g_pGatewayGrid, nullptr);
}

// Writing, unlike applying, leaves the dialog open. The edit must arrive in the simulated module
// and mark the document modified, and online reading must run again by the time the click returns.
TEST_F(GatewayDigitalDlgTest, GatewayWriteChangesTheModuleAndRestartsReading)
{
    sim::SimCcpModule* sim40 = Sim(kGateway);
    ASSERT_NE(sim40, nullptr);
    OpenGateway([&](CGatewayModuleDlg& d) {
        d.Grid()->SetCellText(CGatewayGrid::kColName, 0, QStringLiteral("Umleitung"));
        Button(d, IDC_MODDLG_WRITE)->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(IsReceiveThreadAlive());
        EXPECT_EQ(d.ModuleKind(), 9);
    });
    // Adds one failure per box with its text, which tells more than a bare check for an empty
    // list.
    for (const auto& b : prompts.Boxes())
        ADD_FAILURE() << "unexpected box: " << b.text;
    EXPECT_EQ(SimChannelName(*sim40, 0, 9), "Umleitung");
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
}

// Runs a refused and an accepted name through the same steps. "2_Bus", which begins with a digit,
// must leave the dialog open, raise a box and change nothing; "Bus_B" must close it silently and
// reach the document.
TEST_F(GatewayDigitalDlgTest, GatewayApplyChecksNamesFirst)
{
    struct Case {
        const char* name;
        bool closes;
    };
    for (const Case c : {Case{"2_Bus", false}, Case{"Bus_B", true}}) {
        // Both cases share one fixture, so the box of the refused name has to be cleared before
        // the accepted one is checked for having none. The modified flag is reset for the same
        // reason.
        prompts.Clear();
        theApp->GetDocument()->SetModifiedFlag(false);
        bool visible = true;
        OpenGateway([&](CGatewayModuleDlg& d) {
            d.Grid()->SetCellText(CGatewayGrid::kColName, 0, QString::fromUtf8(c.name));
            Button(d, IDC_MODDLG_APPLY)->click();
            visible = d.isVisible();
        });
        EXPECT_EQ(!visible, c.closes) << c.name;
        EXPECT_EQ(prompts.Boxes().empty(), c.closes) << c.name;
        // "Weiter" is the name from the loaded file. The expectation depends on the refused case
        // coming first: after "Bus_B" has been applied, the stored name would no longer be
        // "Weiter".
        EXPECT_EQ(Module(kGateway).ChannelTable().Channel(0).GetName(), c.closes ? c.name : "Weiter") << c.name;
        EXPECT_EQ(theApp->GetDocument()->IsModified(), c.closes) << c.name;
    }
}

TEST_F(GatewayDigitalDlgTest, GatewayCalibrationButtonInStartModeOneDoesNothing)
{
    // Must come before the dialog opens, because the mode decides whether the button is there at
    // all. TearDown sets it back.
    g_nStartMode = 1;
    OpenGateway([&](CGatewayModuleDlg& d) {
        QPushButton* calibrate = Button(d, IDC_MODDLG_CALIBRATE);
        ASSERT_NE(calibrate, nullptr);
        // Same size, left of "Einstellungen schreiben" by 200 px or more, not overlapping it.
        const QRect write = Button(d, IDC_MODDLG_WRITE)->geometry();
        EXPECT_EQ(calibrate->size(), write.size());
        EXPECT_EQ(calibrate->y(), write.y());
        // Measured from left edge to left edge, so the distance includes the calibration button's
        // own width. The next check compares its right edge and rules out an overlap.
        EXPECT_GE(write.left() - calibrate->x(), 200);
        EXPECT_LT(calibrate->geometry().right(), write.left());
        calibrate->click();
        EXPECT_TRUE(d.isVisible());
    });
    EXPECT_TRUE(prompts.Boxes().empty());
    EXPECT_FALSE(theApp->GetDocument()->IsModified());
}

// ---- digital sheet ----

TEST_F(GatewayDigitalDlgTest, DigitalSheetHasBothGridsAndItsOwnButtons)
{
    // Set to a value other than 1000 so that the timer check below can tell whether the sheet
    // follows this setting.
    g_GlobalSettings.cycleTime = 25;
    OpenSheet([&](CTAV_Digital_Prop& sheet) {
        EXPECT_NE(g_pDigitalInGrid, nullptr);
        EXPECT_NE(g_pDigitalOutGrid, nullptr);
        EXPECT_TRUE(IsReceiveThreadAlive());
        EXPECT_EQ(MeasuredModuleIndex(), FindModuleBySerial(kDigital));
        auto* in = qobject_cast<CTAV_Digital_Konf_Ein*>(sheet.Page(0));
        ASSERT_NE(in, nullptr);
        // The input page keeps its own period of 1000 although the cycle time is 25; the gateway
        // dialog takes the 25.
        EXPECT_EQ(in->LiveTimer()->interval(), 1000);
        EXPECT_EQ(sheet.Tabs()->tabText(0), QStringLiteral("Digital_Modul_Eingang"));
        EXPECT_EQ(sheet.Tabs()->tabText(1), QStringLiteral("Digital_Modul_Ausgang"));
        // Titled as the other module dialogs, never with the program's name.
        const CModule& m = Module(kDigital);
        EXPECT_EQ(sheet.windowTitle(), QString::fromLatin1(m.GetDesignation().c_str()) + QStringLiteral(" - SerNr. ") +
                                           QString::fromLatin1(m.GetSerialNumberText().c_str()) +
                                           QStringLiteral(" - ") + QString::fromLatin1(m.GetUserName().c_str()));
        // The standard OK button still exists in the sheet but is hidden; the sheet's own three
        // buttons take its place.
        EXPECT_FALSE(Button(sheet, kIdOk)->isVisible());
        QPushButton* apply = Button(sheet, IDC_DIGITAL_APPLY);
        QPushButton* write = Button(sheet, IDC_DIGITAL_WRITE);
        QPushButton* cancel = Button(sheet, kIdCancel);
        ASSERT_TRUE(apply && write && cancel);
        EXPECT_EQ(apply->text(), QStringLiteral("Einstellungen übernehmen"));
        EXPECT_EQ(cancel->text(), QStringLiteral("Abbrechen"));
        const QRect tabs = sheet.Tabs()->geometry();
        // Fixes the order from left to right as apply, cancel, write. The outer two line up with
        // the edges of the tabs and the strict comparisons below keep the three from overlapping.
        EXPECT_EQ(apply->geometry().left(), tabs.left());
        EXPECT_EQ(write->geometry().right(), tabs.right());
        EXPECT_LT(apply->geometry().right(), cancel->geometry().left());
        EXPECT_LT(cancel->geometry().right(), write->geometry().left());
        // A button narrower than its size hint would cut off its text.
        EXPECT_GE(apply->width(), apply->sizeHint().width());
    });
    EXPECT_FALSE(IsReceiveThreadAlive());
    EXPECT_EQ(g_pDigitalInGrid, nullptr);
    EXPECT_EQ(g_pDigitalOutGrid, nullptr);
}

TEST_F(GatewayDigitalDlgTest, DigitalDisplayShowsTheSimulatedSwitchState)
{
    // Makes the simulated module report input 0 as switched on. The sequence has the single value
    // 1, so the display has one value to settle on.
    frames = std::make_unique<sim::SimLiveFrames>(*Sim(kDigital));
    frames->SetChannelSequence(0, {1});
    QString shown;
    OpenSheet([&](CTAV_Digital_Prop&) {
        // Bounded only so that a broken build cannot hang.
        for (int i = 0; i < 500 && shown != QStringLiteral("1"); ++i) {
            // A frame has to be received and decoded, and the cell refreshed, before the text
            // changes. Sending, waiting and reading are therefore repeated, and the loop ends as
            // soon as the cell shows "1".
            frames->SendFrames();
            Wait(10);
            shown = Cell(*g_pDigitalInGrid, CDigitalInGrid::kColDisplay, 0);
        }
    });
    EXPECT_EQ(shown, QStringLiteral("1"));
}

// A left-button press or release at a point of a widget.
void LeftButton(QWidget* w, QEvent::Type type, QPoint at)
{
    // Qt reports in the held buttons the state after the event, so a release of the left button no
    // longer lists it while a press does.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack and its effect can
    // be checked straight after the call.
    QApplication::sendEvent(w, &e);
}

// Gives the point to click in a column's heading, in the coordinates of the heading window. The
// check is an EXPECT because GoogleTest's ASSERT cannot be used in a function that returns a
// value.
QPoint HeadingCentre(CCellGrid& grid, int32_t col)
{
    GridRect rc;
    EXPECT_EQ(grid.GetColumnHeadingWnd()->GetHeadingCellRect(col, -1, &rc), 0);
    return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// Clicks the heading of the inverted column and follows the frame on two paths: a second port on
// the virtual bus counts it, and the protocol log must hold exactly one line for it.
TEST_F(GatewayDigitalDlgTest, ReleaseOverInvertiertSendsOneFrameOnTheOutputsIdentifier)
{
    // The test's own protocol log: suites running beside it replace the one in the working folder.
    ResetCanLog(Path("CCP_Protokoll.log").toStdString());
    // Opened before the sheet, so that it is already listening when the first click comes.
    candrv::VirtualPort listener(0);
    // Each call empties the listener's queue and throws away frames with other identifiers, so a
    // count covers just the time since the call before. Matching frames must also be standard ones
    // with eight zero bytes.
    auto framesOn = [&](uint32_t id) {
        int n = 0;
        candrv::VirtualFrame f;
        while (listener.Receive(f)) {
            if (f.id == id) {
                ++n;
                EXPECT_FALSE(f.extended);
                EXPECT_EQ(f.dlc, 8);
                for (int i = 0; i < 8; ++i)
                    EXPECT_EQ(f.data[i], 0) << i;
            }
        }
        return n;
    };
    OpenSheet([&](CTAV_Digital_Prop& sheet) {
        sheet.Tabs()->setCurrentIndex(1);
        CDigitalOutGrid& out = *g_pDigitalOutGrid;
        // The identifier the row shows, an edit not yet applied included.
        out.SetCellText(CDigitalOutGrid::kColId, 0, out.FormatIdentifier(CDigitalOutGrid::kColId, 0x1A5));
        // Builds the message without sending it; the count of 0 after the press below covers this
        // call too.
        const CanTxMessage frame = out.InvertedHeadingFrame();
        EXPECT_EQ(frame.id, 0x1A5u);
        EXPECT_EQ(frame.length, 8);
        QWidget* heading = out.GetColumnHeadingWnd();
        const QPoint at = HeadingCentre(out, CDigitalOutGrid::kColInverted);
        LeftButton(heading, QEvent::MouseButtonPress, at);
        EXPECT_EQ(framesOn(0x1A5), 0); // pressing sends nothing
        LeftButton(heading, QEvent::MouseButtonRelease, at);
        EXPECT_EQ(framesOn(0x1A5), 1);
        // The other headings send nothing.
        const QPoint name = HeadingCentre(out, CDigitalOutGrid::kColName);
        // Press and release are checked together here: one count of 0 after both is enough, since
        // the queue was emptied before.
        LeftButton(heading, QEvent::MouseButtonPress, name);
        LeftButton(heading, QEvent::MouseButtonRelease, name);
        EXPECT_EQ(framesOn(0x1A5), 0);
        // A cell that holds no identifier falls back to the record's, and a
        // 29-bit identifier goes out as an extended frame.
        Module(kDigital).ChannelTable().Channel(16).SetCanId(0x12345);
        // Channel 16 is the record behind output row 0, as the inputs take channels 0 to 15.
        // Emptying the cell leaves that record as the only source of an identifier.
        out.SetCellText(CDigitalOutGrid::kColId, 0, QString());
        // 0x12345 is above 0x7FF, the largest 11-bit identifier, so the top bit is set to mark an
        // extended frame: 0x80000000 | 0x12345 = 0x80012345.
        EXPECT_EQ(out.InvertedHeadingFrame().id, 0x80012345u);
    });
    std::ifstream log(CanLogPath());
    std::string line;
    int logged = 0;
    // The whole line must match, and each match adds 1. The headings were released twice but only
    // one release sends, hence the expected total of 1.
    while (std::getline(log, line))
        logged += line == "Frame gesendet: ID 1A5, DLC 8, 00 00 00 00 00 00 00 00";
    EXPECT_EQ(logged, 1);
}

// The outputs page is never brought to the front here. Its edit must be transferred all the same,
// so applying may not depend on a page having been shown.
TEST_F(GatewayDigitalDlgTest, DigitalApplyRightAfterOpeningTransfersBothGrids)
{
    // Neither Accepted (1) nor Rejected (0), so a script that never ran cannot look like a result.
    int result = -1;
    OpenSheet([&](CTAV_Digital_Prop& sheet) {
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
        g_pDigitalInGrid->SetCellText(CDigitalInGrid::kColName, 0, QStringLiteral("Endschalter"));
        g_pDigitalOutGrid->SetCellText(CDigitalOutGrid::kColName, 0, QStringLiteral("Hupe"));
        Button(sheet, IDC_DIGITAL_APPLY)->click();
        result = sheet.result();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    for (const auto& b : prompts.Boxes())
        ADD_FAILURE() << "unexpected box: " << b.text;
    EXPECT_EQ(Module(kDigital).ChannelTable().Channel(0).GetName(), "Endschalter");
    // Output row r belongs to channel 16 + r, so row 0 is channel 16.
    EXPECT_EQ(Module(kDigital).ChannelTable().Channel(16).GetName(), "Hupe");
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
    ASSERT_TRUE(theApp->GetDocument()->OnSaveDocument(Path("cfg/saved.vdr")));
    // The golden file contains both names entered above; changing either of them here means
    // changing that file as well.
    EXPECT_TRUE(SameFile(Path("cfg/saved.vdr"), "applied_digital.vdr"));
}

// The bad name sits on the outputs page while the inputs page is in front, so the check has to
// cover both grids. A refusal raises one box, keeps the typed text in the cell for correction and
// leaves the document untouched.
TEST_F(GatewayDigitalDlgTest, DigitalApplyWithABadNameKeepsTheSheetOpen)
{
    OpenSheet([&](CTAV_Digital_Prop& sheet) {
        g_pDigitalOutGrid->SetCellText(CDigitalOutGrid::kColName, 1, QStringLiteral("Rot-Licht"));
        Button(sheet, IDC_DIGITAL_APPLY)->click();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(Cell(*g_pDigitalOutGrid, CDigitalOutGrid::kColName, 1), QStringLiteral("Rot-Licht"));
    });
    EXPECT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(Module(kDigital).ChannelTable().Channel(17).GetName(), "Rot-Licht");
    EXPECT_FALSE(theApp->GetDocument()->IsModified());
}

TEST_F(GatewayDigitalDlgTest, DigitalWriteChangesTheModuleAndRestartsReading)
{
    sim::SimCcpModule* sim31 = Sim(kDigital);
    ASSERT_NE(sim31, nullptr);
    OpenSheet([&](CTAV_Digital_Prop& sheet) {
        g_pDigitalInGrid->SetCellText(CDigitalInGrid::kColName, 1, QStringLiteral("Notaus"));
        Button(sheet, IDC_DIGITAL_WRITE)->click();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_TRUE(IsReceiveThreadAlive());
        // The test sends no live frames of its own, yet after the restart channel 0 must have the
        // text "0".
        EXPECT_EQ(CModuleGrid::LiveText(Module(kDigital), 0), QStringLiteral("0"));
    });
    for (const auto& b : prompts.Boxes())
        ADD_FAILURE() << "unexpected box: " << b.text;
    // Read from the simulated module itself, which proves that the name went over the bus and not
    // only into the document.
    EXPECT_EQ(SimChannelName(*sim31, 1, 6), "Notaus");
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
}

TEST_F(GatewayDigitalDlgTest, DigitalWriteToASilentModuleIsReportedAndReadingRestarts)
{
    // Set before the sheet opens, so the module gives no answer to the write.
    Sim(kDigital)->Faults().silent = true;
    OpenSheet([&](CTAV_Digital_Prop& sheet) {
        g_pDigitalInGrid->SetCellText(CDigitalInGrid::kColName, 0, QStringLiteral("Neu"));
        Button(sheet, IDC_DIGITAL_WRITE)->click();
        EXPECT_TRUE(IsReceiveThreadAlive());
        EXPECT_TRUE(sheet.isVisible());
    });
    // Stops the test before the first box is indexed in an empty list.
    ASSERT_FALSE(prompts.Boxes().empty());
    // The message is the program's own string with the module's serial number appended. Only the
    // first box is checked; others may follow.
    EXPECT_EQ(prompts.Boxes()[0].text, AppString(61244) + "31");
    // The new name is in the document although the module never answered, so a failed write does
    // not take the edit back.
    EXPECT_EQ(Module(kDigital).ChannelTable().Channel(0).GetName(), "Neu");
}

// ---- every module dialog ----

// Notes, at every download into the module, whether the receive thread runs.
class ThreadAtWrites {
public:
    // The hook in place is remembered before it is replaced and is called from the new one, so
    // whatever it did for the module goes on while this object watches.
    explicit ThreadAtWrites(sim::SimCcpModule& module) : m_module(module), m_previous(module.GetWriteHook())
    {
        module.SetWriteHook([this](sim::SimCcpModule& m, uint32_t address, uint32_t length) {
            aliveAtBusWork.push_back(IsReceiveThreadAlive());
            if (m_previous)
                m_previous(m, address, length);
        });
    }
    // The installed hook points to this object, so it has to be taken out before the object is
    // gone. The module must outlive the watcher.
    ~ThreadAtWrites() { m_module.SetWriteHook(m_previous); }
    // A copy would not be the object the hook points to, and its destructor would put the old hook
    // back too early.
    ThreadAtWrites(const ThreadAtWrites&) = delete;
    ThreadAtWrites& operator=(const ThreadAtWrites&) = delete;

    // One entry per download, in order; true means the receive thread was running at that moment.
    std::vector<bool> aliveAtBusWork;

private:
    sim::SimCcpModule& m_module;
    sim::SimCcpModule::WriteHook m_previous;
};

TEST_F(GatewayDigitalDlgTest, ModulesAreWrittenOnlyWhileOnlineReadingIsStopped)
{
    // Serial number and write button for an analog module, the gateway and the digital sheet,
    // which has a button identifier of its own.
    const std::pair<int, int> cases[] = {
        {12, IDC_MODDLG_WRITE}, {kGateway, IDC_MODDLG_WRITE}, {kDigital, IDC_DIGITAL_WRITE}};
    for (const auto& [serial, write] : cases) {
        Select(serial);
        // Lives outside the script so that its entries can still be read after the dialog has
        // closed.
        ThreadAtWrites watch(*Sim(serial));
        OpenWith([&](QDialog& d) {
            // Reading has to run before the click, otherwise finding it stopped during the write
            // would prove nothing.
            ASSERT_TRUE(IsReceiveThreadAlive());
            Button(d, write)->click();
            EXPECT_TRUE(IsReceiveThreadAlive()) << serial;
        });
        // Without a single recorded download the loop below would pass without checking anything.
        EXPECT_FALSE(watch.aliveAtBusWork.empty()) << serial;
        for (bool alive : watch.aliveAtBusWork)
            EXPECT_FALSE(alive) << serial;
    }
}

// ---- what the dialogs applied comes back from the file ----

TEST_F(GatewayDigitalDlgTest, AppliedOutputsAndGatewayRulesComeBackAfterSaveAndReopen)
{
    OpenSheet([&](CTAV_Digital_Prop& sheet) {
        g_pDigitalOutGrid->SetCellText(CDigitalOutGrid::kColName, 5, QStringLiteral("Luefter"));
        g_pDigitalOutGrid->SetCellText(CDigitalOutGrid::kColBitOffset, 15, QStringLiteral("47"));
        Button(sheet, IDC_DIGITAL_APPLY)->click();
    });
    OpenGateway([&](CGatewayModuleDlg& d) {
        // Row 9 lies behind the 4 rules the module keeps, so after reopening its values can only
        // have come from the file.
        d.Grid()->SetCellText(CGatewayGrid::kColName, 9, QStringLiteral("Umleitung_10"));
        d.Grid()->SetCellText(CGatewayGrid::kColIdOut, 9, QStringLiteral("1234"));
        d.Grid()->SetCellText(CGatewayGrid::kColOn, CGatewayGrid::kRepeaterRow, QStringLiteral("1"));
        Button(d, IDC_MODDLG_APPLY)->click();
    });
    for (const auto& b : prompts.Boxes())
        ADD_FAILURE() << "unexpected box: " << b.text;
    ASSERT_TRUE(theApp->GetDocument()->OnSaveDocument(Path("cfg/saved.vdr")));

    // Reopened, the dialogs show what was applied.
    theApp->GetDocument()->SetModifiedFlag(false);
    ASSERT_TRUE(theApp->GetDocument()->OpenDocumentFile(Path("cfg/saved.vdr")));
    prompts.Clear();
    OpenSheet([&](CTAV_Digital_Prop&) {
        EXPECT_EQ(Cell(*g_pDigitalOutGrid, CDigitalOutGrid::kColName, 5), QStringLiteral("Luefter"));
        EXPECT_EQ(Cell(*g_pDigitalOutGrid, CDigitalOutGrid::kColBitOffset, 15), QStringLiteral("47"));
        // Rows that were not edited are checked too: output row 0 and gateway row 15 must still
        // show their numbered names, "Ausgang_1" and "Regel_16".
        EXPECT_EQ(Cell(*g_pDigitalOutGrid, CDigitalOutGrid::kColName, 0), QStringLiteral("Ausgang_1"));
    });
    OpenGateway([&](CGatewayModuleDlg& d) {
        EXPECT_EQ(Cell(*d.Grid(), CGatewayGrid::kColName, 9), QStringLiteral("Umleitung_10"));
        EXPECT_EQ(Cell(*d.Grid(), CGatewayGrid::kColIdOut, 9), QStringLiteral("1234"));
        EXPECT_EQ(Cell(*d.Grid(), CGatewayGrid::kColOn, CGatewayGrid::kRepeaterRow), QStringLiteral("1"));
        EXPECT_EQ(Cell(*d.Grid(), CGatewayGrid::kColName, 15), QStringLiteral("Regel_16"));
    });
    // And a second save of the reopened file is the same file.
    ASSERT_TRUE(theApp->GetDocument()->OnSaveDocument(Path("cfg/again.vdr")));
    // Comparing two saves catches values that loading alters or drops, even in places the cell
    // checks above do not look at.
    QFile a(Path("cfg/saved.vdr")), b(Path("cfg/again.vdr"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

// ---- data logger ----

TEST_F(GatewayDigitalDlgTest, VanDrelRowOpensTheLoggerDialogOnTheMainFrame)
{
    Select(12);
    // The designation decides which dialog opens, so renaming this analog module is enough to make
    // its row lead to the logger dialog.
    Analog().SetDesignation("VanDrel");
    QWidget* parent = nullptr;
    bool logger = false;
    OpenWith([&](QDialog& d) {
        logger = qobject_cast<CVanDrelModuleDlg*>(&d) != nullptr;
        parent = d.parentWidget();
        // Leaves without applying, so the two checks on the modified flags show that opening and
        // cancelling change nothing.
        d.reject();
    });
    EXPECT_TRUE(logger);
    EXPECT_EQ(parent, theApp->GetMainFrame());
    EXPECT_FALSE(theApp->GetDocument()->IsModified());
    EXPECT_FALSE(theApp->GetDocument()->IsLoggerModified());
    // OK marks the document modified as logger data.
    OpenWith([&](QDialog& d) { static_cast<CVanDrelModuleDlg&>(d).ApplyButton()->click(); });
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
    EXPECT_TRUE(theApp->GetDocument()->IsLoggerModified());
}

} // namespace
