// The thermocouple, universal, PT100 and mixed analog/counter dialogs opened
// from the main view on simulated modules: one table over their dispatch rows
// for what they share (opening, live display, apply and save, write, bad
// names, the start-mode-1 button), then what each does of its own.
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QPaintEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "SimLiveFrames.h"
#include "app/KonfigViewForm.h"
#include "app/TAV_KonfigDoc.h"
#include "bus/LiveValues.h"
#include "candrv/StandIns.h"
#include "common/TestPaths.h"
#include "grid/GridCell.h"
#include "grid/GridParts.h"
#include "model/Configuration.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "moduledlgs/MixModuleDlg.h"
#include "moduledlgs/ModuleDlgDispatch.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "moduledlgs/Pt100ModuleDlg.h"
#include "moduledlgs/ThermoModuleDlg.h"
#include "moduledlgs/UniversalModuleDlg.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/CounterGrid.h"
#include "modulegrids/ModuleGrid.h"
#include "modulegrids/UniversalGrid.h"
#include "platform/qt/QtText.h"
#include "widgets/DialogControls.h"
#include "widgets/ResizableDlg.h"

namespace {

// Where a live value shows: the grid (0 upper, 1 lower), its row and the
// "Anzeige" column, and the channel the simulated module sends it on.
struct LiveCell {
    int grid;
    int row;
    int col;
    // Counted over the whole module, not per grid: the mixed module's lower grid starts at channel
    // 4, so its row 0 listens on channel 4 while the upper grid's row 0 listens on channel 0.
    int channel;
};

// One row describes one dialog; every ModuleTypeDlgRowTest runs once per row, so a check added
// there has to hold for all of them.
struct DlgCase {
    const char* key; // dispatch row
    int serial;
    const char* className;
    std::vector<LiveCell> live;
    int applyId;
    int writeId;
    int calibrateId;
    // Least distance in pixels between the left edges of the "Justierung" button and the write
    // button. The start-mode test takes a larger distance when the write button is too wide for
    // it.
    int calibrateShift;
    const char* golden; // the module's saved section after renaming channel 1 and applying
};

// gtest finds this by argument lookup when it prints a parameter; without it a failing case would
// be listed as a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const DlgCase& c)
{
    return os << c.key;
}

// The keys double as test name suffixes, so they have to be unique and may hold only letters,
// digits and underscores. The mixed module is the one row with two live cells, one for each of its
// grids.
const DlgCase kModuleTypeDlgCases[] = {
    {"Dobrix",
     27,
     "CThermoModuleDlg",
     {{0, 0, 9, 0}},
     IDC_THERMO_APPLY,
     IDC_THERMO_WRITE,
     IDC_THERMO_SERVICE,
     200,
     "applied_thermo.section"},
    {"Universal7",
     44,
     "CUniversalModuleDlg",
     {{0, 0, 12, 0}},
     IDC_UNIVERSAL_APPLY,
     IDC_UNIVERSAL_WRITE,
     IDC_UNIVERSAL_CALIBRATE,
     200,
     "applied_universal.section"},
    {"PT100",
     48,
     "CPt100ModuleDlg",
     {{0, 0, 8, 0}},
     IDC_PT100_APPLY,
     IDC_PT100_WRITE,
     IDC_PT100_CALIBRATE,
     159,
     "applied_pt100.section"},
    {"MixQuv4Wmb4",
     52,
     "CMixModuleDlg",
     {{0, 0, 17, 0}, {1, 0, 14, 4}},
     IDC_MIX_APPLY,
     IDC_MIX_WRITE,
     IDC_MIX_CALIBRATE,
     200,
     "applied_mix.section"},
};

// Records the regions the grid's cell area paints.
class PaintSpy : public QObject {
public:
    // The filter goes away with the spy, since Qt drops a destroyed filter object by itself; the
    // spy may therefore live for one pass of a loop while the grid lives on.
    explicit PaintSpy(QWidget* area) { area->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Regions add up over several paint events, so a caller that wants the effect of a single
        // step must empty the member just before that step.
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        // Returning false passes the event on, so the area still paints as it would without the
        // spy.
        return false;
    }
    // Union of everything painted since the last reset, in the coordinates of the cell area.
    QRegion painted;
};

// The dialog's grids from top to bottom.
std::vector<CModuleGrid*> Grids(QDialog& d)
{
    std::vector<CModuleGrid*> grids;
    // Looks at direct children only; a grid nested in another widget would not be found.
    for (QObject* o : d.children())
        if (auto* g = dynamic_cast<CModuleGrid*>(o))
            grids.push_back(g);
    // Children come in the order they were added to the dialog, which need not be the order on
    // screen. Sorting by the top edge makes index 0 the upper grid and index 1 the lower one,
    // which LiveCell::grid relies on.
    std::sort(grids.begin(), grids.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return grids;
}

// The module's section of a saved configuration, up to the next section.
QByteArray Section(const QByteArray& file, int serial)
{
    // The underscore after the number closes it: without it a search for serial 5 would also hit
    // the section of serial 52.
    const qsizetype start = file.indexOf("[MODUL_" + QByteArray::number(serial) + "_");
    if (start < 0)
        return {};
    // The end is the line break before the next section head, and the +1 keeps that break. With
    // start 100 and the break at 180, mid() takes 81 bytes, 100 to 180. In the last section
    // nothing is found and -1 takes the rest of the file.
    const qsizetype end = file.indexOf("\n[", start);
    return file.mid(start, end < 0 ? -1 : end + 1 - start);
}

using moduledlgs_test::kChannelRecordSize;
using moduledlgs_test::Wait;

class ModuleTypeDlgTest : public moduledlgs_test::ModuleDlgViewTest {
protected:
    void SetUp() override
    {
        ModuleDlgViewTest::SetUp();
        // A fixed work area keeps the thermocouple dialog's height independent of the screen the
        // tests run on. It is set before any dialog opens; a test that needs another height
        // replaces it.
        CThermoModuleDlg::SetWorkAreaHeightSource([] { return 1000; });
    }
    void TearDown() override
    {
        // The start mode and the height source are not members of the fixture and would carry over
        // into the next test.
        g_nStartMode = 0;
        CThermoModuleDlg::SetWorkAreaHeightSource(nullptr);
        ModuleDlgViewTest::TearDown();
    }
    // Opens the selected module's dialog with button 1009; fails when none opens.
    void OpenChecked(std::function<void(QDialog&)> script)
    {
        // The script holds the expectations, so a dialog that never opens would leave a test
        // passing with nothing checked. This flag turns that into a failure.
        bool ran = false;
        OpenWith([&ran, script](QDialog& d) {
            ran = true;
            script(d);
        });
        EXPECT_TRUE(ran) << "no dialog opened";
        // A script still queued here would refer to the local flag after it is gone and would run
        // on the next dialog, so the queue is emptied.
        dialogs.execScripts.clear();
    }
};

class ModuleTypeDlgRowTest : public ModuleTypeDlgTest, public ::testing::WithParamInterface<DlgCase> {};

TEST_P(ModuleTypeDlgRowTest, ChannelSettingsOpensTheDialogWithOnlineReading)
{
    const DlgCase& c = GetParam();
    Select(c.serial);
    QString className;
    OpenChecked([&](QDialog& d) {
        className = QString::fromLatin1(d.metaObject()->className());
        // Checked inside the script, while the dialog is open; the same check after OpenChecked
        // has to give false, so the thread must run with the dialog and end with it.
        EXPECT_TRUE(IsReceiveThreadAlive());
        EXPECT_EQ(Button(d, c.calibrateId), nullptr); // only in start mode 1
    });
    EXPECT_EQ(className, QString::fromLatin1(c.className));
    const CModule& m = Module(c.serial);
    // Comparing the whole list also proves that exactly one dialog ran. For serial 27 the title
    // reads designation, " - SerNr. 27 - ", user name.
    EXPECT_EQ(dialogs.execTitles, QStringList{platform::ToQString(m.GetDesignation() + " - SerNr. " +
                                                                  std::to_string(c.serial) + " - " + m.GetUserName())});
    EXPECT_FALSE(IsReceiveThreadAlive());
}

TEST_P(ModuleTypeDlgRowTest, TickRepaintsTheDisplayColumnWithTheNewValue)
{
    const DlgCase& c = GetParam();
    Select(c.serial);
    frames = std::make_unique<sim::SimLiveFrames>(*Sim(c.serial));
    // One constant raw value other than zero, so that the displayed text can be told from the "0"
    // or the blank shown before the first frame arrives.
    for (const LiveCell& cell : c.live)
        frames->SetChannelSequence(cell.channel, {0x4321});
    OpenChecked([&](QDialog& d) {
        auto& dlg = static_cast<CModuleDlg&>(d);
        // With the timer running, a tick of its own could paint between the reset of the spy and
        // the checks.
        dlg.LiveTimer()->stop(); // ticks by hand below
        const std::vector<CModuleGrid*> grids = Grids(d);
        for (const LiveCell& cell : c.live) {
            CModuleGrid& grid = *grids.at(static_cast<size_t>(cell.grid));
            // Scrolls to two columns before the live one, so that the column left of it is in view
            // too. For column 9 the view starts at 7. Were column 8 scrolled out, the check that
            // it is not repainted would pass without meaning anything.
            grid.SetLeftColumn(std::max(0, cell.col - 2)); // the column in view
            // The wait comes before the spy exists, so painting caused by the scrolling and done
            // during the wait is not recorded.
            Wait(1);
            PaintSpy spy(grid.findChild<CGridCellArea*>());
            // Bounded only so that a broken build cannot hang.
            const auto waiting = [&] {
                const QString text = Cell(grid, cell.col, cell.row);
                return text.isEmpty() || text == QStringLiteral("0");
            };
            // Each round sends frames, gives the receiving side time to take them in and only then
            // ticks, since the tick can show only what has arrived. It ends as soon as the cell
            // holds something other than blank or "0".
            for (int i = 0; i < 300; ++i) {
                frames->SendFrames();
                Wait(2);
                spy.painted = QRegion();
                dlg.LiveTick();
                if (!waiting())
                    break;
            }
            // The tick that first shows a longer value may widen its column and
            // so repaint every cell; the next one repaints the live column alone.
            spy.painted = QRegion();
            // No wait follows, so the cell must already be painted when the tick returns; a
            // repaint merely queued for later would fail the check below.
            dlg.LiveTick();
            const QString shown = Cell(grid, cell.col, cell.row);
            EXPECT_NE(shown, QStringLiteral("0")) << "column " << cell.col;
            EXPECT_FALSE(shown.isEmpty()) << "column " << cell.col;
            GridRect live, name;
            grid.GetCellRect(cell.col, cell.row, &live);
            grid.GetCellRect(cell.col - 1, cell.row, &name);
            // The centres of the cells are compared, not their full rectangles, so a shared border
            // line painted along with the live cell does not count as repainting its neighbour.
            EXPECT_TRUE(spy.painted.contains(live.ToQRect().center())) << "column " << cell.col;
            EXPECT_FALSE(spy.painted.contains(name.ToQRect().center())) << "column " << cell.col - 1;
        }
    });
}

TEST_P(ModuleTypeDlgRowTest, ApplyMarksModifiedAndSaveWritesTheRenamedChannel)
{
    const DlgCase& c = GetParam();
    Select(c.serial);
    // Neither Accepted (1) nor Rejected (0), so a script that never reached the assignment cannot
    // look like a result.
    int result = -1;
    OpenChecked([&](QDialog& d) {
        // Column 2 holds the channel name, and row 0 of the upper grid is channel 0 in every row
        // of the table.
        Grids(d).front()->SetCellText(2, 0, QStringLiteral("Umbenannt"));
        Button(d, c.applyId)->click();
        result = d.result();
    });
    // Apply is expected to ask nothing here; each box that did appear is reported with its text,
    // which tells more than a count.
    for (const auto& b : prompts.Boxes())
        ADD_FAILURE() << "unexpected box: " << b.text;
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
    EXPECT_EQ(Module(c.serial).ChannelTable().Channel(0).GetName(), "Umbenannt");
    ASSERT_TRUE(theApp->GetDocument()->OnSaveDocument(Path("cfg/saved.vdr")));
    const QByteArray golden = ReadFile(TestDataQ("/moduledlgs/") + QString::fromLatin1(c.golden));
    // Section() returns nothing for a missing section. If the expected file were missing too, two
    // empty arrays would compare equal and the test would pass.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(Section(ReadFile(Path("cfg/saved.vdr")), c.serial), golden);
}

TEST_P(ModuleTypeDlgRowTest, WriteReachesTheModuleAndRestartsOnlineReading)
{
    const DlgCase& c = GetParam();
    Select(c.serial);
    bool open = false;
    OpenChecked([&](QDialog& d) {
        Grids(d).front()->SetCellText(2, 0, QStringLiteral("Geschrieben"));
        // Unlike apply, write leaves the dialog open, so both the visibility and the running
        // thread are read inside the script, after the click.
        Button(d, c.writeId)->click();
        open = d.isVisible();
        EXPECT_TRUE(IsReceiveThreadAlive());
    });
    EXPECT_TRUE(open);
    // Read back from the simulated module, not from the configuration, which shows that the name
    // went over the bus side as well.
    EXPECT_EQ(SimChannelName(*Sim(c.serial), 0, 11), "Geschrieben");
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
}

TEST_P(ModuleTypeDlgRowTest, BadChannelNameKeepsTheDialogOpenAndTheRecord)
{
    const DlgCase& c = GetParam();
    Select(c.serial);
    const std::string before = Module(c.serial).ChannelTable().Channel(0).GetName();
    OpenChecked([&](QDialog& d) {
        for (CModuleGrid* grid : Grids(d)) {
            // Emptied for each grid; otherwise the box raised for the upper grid would satisfy the
            // check for the lower one.
            prompts.Clear();
            const QString old = Cell(*grid, 2, 0);
            grid->SetCellText(2, 0, QStringLiteral("Oel temp"));
            Button(d, c.applyId)->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_FALSE(prompts.Boxes().empty());
            // The old name goes back before the next grid's turn. In the mixed dialog a bad name
            // left in the upper grid could cause the refusal that the lower grid is meant to
            // cause.
            grid->SetCellText(2, 0, old);
        }
    });
    EXPECT_EQ(Module(c.serial).ChannelTable().Channel(0).GetName(), before);
    EXPECT_FALSE(theApp->GetDocument()->IsModified());
}

TEST_P(ModuleTypeDlgRowTest, StartModeOneOffersJustierungLeftOfWrite)
{
    const DlgCase& c = GetParam();
    Select(c.serial);
    // Set before the dialog opens, because the button has to be there when the script starts;
    // TearDown puts the mode back to 0.
    g_nStartMode = 1;
    OpenChecked([&](QDialog& d) {
        QPushButton* calibrate = Button(d, c.calibrateId);
        ASSERT_NE(calibrate, nullptr);
        EXPECT_EQ(calibrate->text(), QStringLiteral("Justierung"));
        // Same size; further left only where the write button is wider than the shift.
        const QRect write = Button(d, c.writeId)->geometry();
        // With a shift of 159, a write button 120 wide gives max(159, 130) = 159, while one 170
        // wide gives 180, which leaves a gap of 10 between the two.
        EXPECT_EQ(calibrate->geometry(), write.translated(-std::max(c.calibrateShift, write.width() + 10), 0));
        EXPECT_FALSE(calibrate->geometry().intersects(write));
        calibrate->click(); // nothing behind it yet
        EXPECT_TRUE(d.isVisible());
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, ModuleTypeDlgRowTest, ::testing::ValuesIn(kModuleTypeDlgCases),
                         [](const ::testing::TestParamInfo<DlgCase>& info) { return std::string(info.param.key); });

// ---- the thermocouple dialog ----

// Not 80 % of the work area: that left some 400 px empty below eight channels.
TEST_F(ModuleTypeDlgTest, ThermoOpensAsHighAsItsRowsWithinTheWorkArea)
{
    Select(27);
    // The large area leaves room for all rows, so the dialog may not grow past them; the small one
    // cuts the dialog off at 200, which leaves the grid 120 and makes it scroll.
    for (int area : {1000, 200}) {
        CThermoModuleDlg::SetWorkAreaHeightSource([area] { return area; });
        OpenChecked([&](QDialog& d) {
            CModuleGrid& grid = *Grids(d).front();
            EXPECT_EQ(grid.height(), d.height() - 80) << area;
            const int rows = grid.GetNeededRect().height();
            if (area == 1000) {
                EXPECT_FALSE(grid.GetVScrollBar()->isVisible());
                // The horizontal scroll bar's height is allowed on top of the rows; anything
                // beyond that would be empty space below the last channel.
                EXPECT_LE(grid.height(), rows + grid.GetHScrollHeight());
            } else {
                EXPECT_EQ(d.height(), 200);
                EXPECT_TRUE(grid.GetVScrollBar()->isVisible());
            }
        });
    }
}

TEST_F(ModuleTypeDlgTest, ThermoButtonsFollowTheBottomAndTheGridFillsTheWindow)
{
    Select(27);
    OpenChecked([&](QDialog& d) {
        std::map<int, QRect> before;
        // The element type is spelled out because a plain braced list is deduced only when all its
        // items have one type.
        for (int id : std::initializer_list<int>{IDC_THERMO_APPLY, IDC_THERMO_WRITE, IDC_THERMO_HELP, kIdCancel})
            before[id] = Button(d, id)->geometry();
        d.resize(d.width() + 100, d.height() + 100);
        // The window grows by 100 both ways, yet the buttons move down only: they keep their
        // distance to the bottom and to the left edge.
        for (const auto& [id, rect] : before)
            EXPECT_EQ(Button(d, id)->geometry(), rect.translated(0, 100)) << id;
        EXPECT_EQ(Grids(d).front()->size(), QSize(d.width() - 20, d.height() - 80));
    });
}

TEST_F(ModuleTypeDlgTest, ThermoWith32InTheDesignationGetsTheWideLayout)
{
    Select(27);
    // Changed before opening, since the dialog is expected to choose its layout and its row count
    // from the designation.
    Module(27).SetDesignation("DobrixBox32");
    OpenChecked([&](QDialog& d) {
        EXPECT_EQ(d.width(), DluRect(7, 7, 493, 225).width() + 30); // the grid's width plus 30
        CModuleGrid& grid = *Grids(d).front();
        EXPECT_EQ(grid.size(), QSize(d.width() - 20, d.height() - 80));
        EXPECT_EQ(grid.GetRowCount(), 32);
    });
}

// ---- the universal dialog ----

TEST_F(ModuleTypeDlgTest, UniversalHexShowsTheSignExtendedWordUntilAWrite)
{
    Select(44);
    frames = std::make_unique<sim::SimLiveFrames>(*Sim(44));
    // The top bit is set, so the extension is visible: 0x8001 as a signed 16-bit value is -32767,
    // which in 32 bits is FFFF8001. Without sign extension the text would be 00008001.
    frames->SetChannelSequence(0, {0x8001});
    OpenChecked([&](QDialog& d) {
        auto& dlg = static_cast<CUniversalModuleDlg&>(d);
        // The check box is looked up by its object name, which is the control's number written as
        // text.
        auto* hex = d.findChild<QCheckBox*>(QString::number(IDC_UNIVERSAL_HEX));
        hex->click();
        EXPECT_EQ(dlg.ModuleKind(), kLiveRawWord);
        QString shown;
        // Nothing here calls LiveTick, so the dialog's own timer has to bring the value into the
        // cell. The blank at the end belongs to the expected text.
        for (int i = 0; i < 300 && shown != QStringLiteral("FFFF8001 "); ++i) {
            frames->SendFrames();
            Wait(2);
            shown = Cell(*dlg.Grid(), CUniversalGrid::kColDisplay, 0);
        }
        EXPECT_EQ(shown, QStringLiteral("FFFF8001 "));
        Button(d, IDC_UNIVERSAL_WRITE)->click();
        // Scaled values again, though the box still shows the hexadecimal choice.
        EXPECT_EQ(dlg.ModuleKind(), kLiveAnalogRange);
        EXPECT_TRUE(hex->isChecked());
    });
}

TEST_F(ModuleTypeDlgTest, UniversalResizingLeavesEveryControlInPlace)
{
    Select(44);
    OpenChecked([&](QDialog& d) {
        std::map<QWidget*, QRect> before;
        // Takes only visible children that have an object name; unnamed helper widgets are left
        // out of the comparison.
        for (QObject* o : d.children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible() && w->objectName() != QString())
                before[w] = w->geometry();
        // With an empty map the loop below would check nothing and the test would pass.
        ASSERT_FALSE(before.empty());
        d.resize(d.width() + 120, d.height() + 80);
        for (const auto& [w, rect] : before)
            EXPECT_EQ(w->geometry(), rect) << w->objectName().toStdString();
    });
}

// ---- the mixed dialog ----

TEST_F(ModuleTypeDlgTest, MixedApplyOfTheCounterGridChangesOnlyTheCounterChannels)
{
    Select(52);
    CModuleChannelTable& table = Module(52).ChannelTable();
    // The raw records of channels 0 to 3, the analog ones. Comparing bytes catches a change in any
    // field, not just in those that have a getter tested here.
    const std::vector<uint8_t> analogBefore(table.RecordData(), table.RecordData() + 4 * kChannelRecordSize);
    OpenChecked([&](QDialog& d) {
        auto& dlg = static_cast<CMixModuleDlg&>(d);
        EXPECT_EQ(dlg.CounterGrid()->GetRowCount(), 4);
        EXPECT_EQ(Cell(*dlg.CounterGrid(), 2, 0), QStringLiteral("Drehzahl_1"));
        // Row 1 of the counter grid is channel 4 + 1 = 5. Writing to the row number itself would
        // hit channel 1, which is why that channel's name is checked afterwards as well.
        dlg.CounterGrid()->SetCellText(2, 1, QStringLiteral("Luefter"));
        Button(d, IDC_MIX_APPLY)->click();
    });
    const std::vector<uint8_t> analogAfter(table.RecordData(), table.RecordData() + 4 * kChannelRecordSize);
    EXPECT_EQ(analogAfter, analogBefore);
    EXPECT_EQ(table.Channel(5).GetName(), "Luefter");
    EXPECT_EQ(table.Channel(1).GetName(), "Analog_2");
    EXPECT_EQ(table.GetChannelType(5), 3);
}

TEST_F(ModuleTypeDlgTest, MixedWithAGridMissingTransfersNothingAndSaysSo)
{
    Select(52);
    OpenChecked([&](QDialog& d) {
        auto& dlg = static_cast<CMixModuleDlg&>(d);
        dlg.CounterGrid()->SetCellText(2, 0, QStringLiteral("Verloren"));
        // Only the global pointer is cleared; the dialog and its grid stay alive, and the pointer
        // is put back before the script ends so that closing the dialog finds it set.
        CCounterGrid* counter = g_pMixCounterGrid;
        g_pMixCounterGrid = nullptr;
        Button(d, IDC_MIX_APPLY)->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(prompts.Boxes().size(), 1u);
        EXPECT_NE(prompts.Boxes()[0].text.find("Raster"), std::string::npos);
        // The transfer itself refuses as well.
        EXPECT_FALSE(g_pGridTransfer->GridToModule(kMixGridTypeCode, FindModuleBySerial(52), nullptr));
        g_pMixCounterGrid = counter;
    });
    // Row 0 of the counter grid is channel 4, so this is the record that the edited text would
    // have reached.
    EXPECT_EQ(Module(52).ChannelTable().Channel(4).GetName(), "Drehzahl_1");
    EXPECT_FALSE(theApp->GetDocument()->IsModified());
}

TEST_F(ModuleTypeDlgTest, MixedLaysItsGridsOutOnEveryResize)
{
    Select(52);
    OpenChecked([&](QDialog& d) {
        d.resize(d.width() + 200, d.height() + 100);
        const std::vector<CModuleGrid*> grids = Grids(d);
        // Only the width follows the window, with 12 pixels left free on each side. Tops and
        // heights stay fixed although the window has become 100 higher.
        EXPECT_EQ(grids[0]->geometry(), QRect(12, 10, d.width() - 24, 140));
        EXPECT_EQ(grids[1]->geometry(), QRect(12, 200, d.width() - 24, 140));
    });
}

// Every column of both grids, the live values ("Anzeige") last, shows without
// scrolling sideways: at the size the dialog opens with and when made wider.
TEST_F(ModuleTypeDlgTest, MixedShowsEveryColumnWithTheLiveValues)
{
    Select(52);
    OpenChecked([&](QDialog& d) {
        // The first pass adds nothing and so checks the opening size; the second widens the same
        // dialog by 300.
        for (int wider : {0, 300}) {
            d.resize(d.width() + wider, d.height());
            const std::vector<CModuleGrid*> grids = Grids(d);
            ASSERT_EQ(grids.size(), 2u);
            for (CModuleGrid* grid : grids) {
                const int32_t live = grid->GetColumnCount() - 1;
                QString heading;
                // Row -1 addresses the heading. Checking its text makes sure that the last column
                // really is the live one before its width is judged.
                grid->GetCellText(live, -1, &heading);
                ASSERT_EQ(heading, QStringLiteral("Anzeige"));
                // A column squeezed to almost nothing would still let the sum below fit, so the
                // live column needs a minimum width of its own.
                EXPECT_GT(grid->GetColumnWidth(live), 20) << wider;
                int columns = 0;
                for (int32_t col = 0; col < grid->GetColumnCount(); ++col)
                    columns += grid->GetColumnWidth(col);
                EXPECT_LE(columns, grid->GetCellArea()->width()) << wider;
                // Without this a grid reaching past the window's edge could hold all its columns
                // and still not show them.
                EXPECT_TRUE(d.rect().contains(grid->geometry())) << wider;
            }
        }
    });
}

// A mixed sensor module: both grids and the buttons drawn together, kind 6,
// no "Justierung"; the window keeps its size and its places.
TEST_F(ModuleTypeDlgTest, MixedSensorGetsTheCompactLayout)
{
    Select(52);
    Module(52).SetDesignation("MixQuv4Wmb4Sensor");
    // In start mode 1 the normal mixed layout has the "Justierung" button, so its absence below is
    // due to the sensor designation and not to the mode.
    g_nStartMode = 1;
    OpenChecked([&](QDialog& d) {
        auto& dlg = static_cast<CMixModuleDlg&>(d);
        EXPECT_EQ(dlg.ModuleKind(), kLiveSensor);
        EXPECT_EQ(Button(d, IDC_MIX_CALIBRATE), nullptr);
        const QRect client(QPoint(0, 0), d.size());
        const QRect analog = dlg.AnalogGrid()->geometry();
        const QRect counter = dlg.CounterGrid()->geometry();
        EXPECT_LT(analog.bottom(), counter.top());
        EXPECT_EQ(counter.left(), analog.left());
        EXPECT_EQ(counter.width(), analog.width());
        for (CModuleGrid* grid :
             {static_cast<CModuleGrid*>(dlg.AnalogGrid()), static_cast<CModuleGrid*>(dlg.CounterGrid())}) {
            EXPECT_TRUE(client.contains(grid->geometry()));
            // Every row in view above the horizontal scroll bar.
            EXPECT_GE(grid->height(), grid->GetNeededRect().height() + grid->GetHScrollHeight());
        }
        // Smaller than the template's window.
        EXPECT_LT(d.height(), DluRect(0, 0, 596, 254).height());
        std::map<int, QRect> buttons;
        for (int id : {int{IDC_MIX_APPLY}, int{kIdCancel}, int{IDC_MIX_WRITE}, int{IDC_MIX_HELP}}) {
            buttons[id] = Button(d, id)->geometry();
            EXPECT_TRUE(client.contains(buttons[id])) << id;
            // QRect::bottom() is top + height - 1, so the +1 on both sides gives the true edges. A
            // counter grid at 200 with height 140 ends at 340, and the buttons must then end at
            // 370.
            EXPECT_EQ(buttons[id].bottom() + 1, counter.bottom() + 1 + 30) << id;
        }
        // A resize event with an unchanged size runs the layout a second time. The grids must land
        // where they were, so the layout may not build on its own previous result or fall back to
        // the wide one.
        QResizeEvent again(d.size(), d.size());
        QApplication::sendEvent(&d, &again);
        EXPECT_EQ(dlg.AnalogGrid()->geometry(), analog);
        EXPECT_EQ(dlg.CounterGrid()->geometry(), counter);
        // Saves a picture of the layout for viewing, only when the variable names a directory; the
        // checks do not depend on it.
        if (const char* dir = std::getenv("MODULE_DLG_PNG"))
            d.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/mix_sensor.png"));
    });
}

// On a screen narrower than the compact layout's grids need, the window stays
// on it: the grids give up the width and scroll sideways, every row in view.
TEST_F(ModuleTypeDlgTest, MixedSensorStaysOnANarrowScreen)
{
    constexpr QSize kScreen(900, 700);
    // The screen size has to be in place before the dialog opens and fits itself to it. The source
    // is not tied to the fixture, so the test clears it at its end.
    SetScreenRoomSource([] { return kScreen; });
    Select(52);
    Module(52).SetDesignation("MixQuv4Wmb4Sensor");
    OpenChecked([&](QDialog& d) {
        auto& dlg = static_cast<CMixModuleDlg&>(d);
        EXPECT_LE(d.width(), kScreen.width());
        const QRect client(QPoint(0, 0), d.size());
        for (CModuleGrid* grid :
             {static_cast<CModuleGrid*>(dlg.AnalogGrid()), static_cast<CModuleGrid*>(dlg.CounterGrid())}) {
            EXPECT_TRUE(client.contains(grid->geometry()));
            EXPECT_GE(grid->height(), grid->GetNeededRect().height() + grid->GetHScrollHeight());
        }
    });
    SetScreenRoomSource(nullptr);
}

// The counter rows are channels 4-7 of the mixed module: an identifier or a
// bit offset entered on a counter row is checked for overlaps as that channel.
// (Of the mixed modules only a sensor designation takes part in the check.)
struct CounterOverlapCase {
    const char* name;
    bool identifier; // else a bit-offset choice
    int row;
    int choice; // identifier, or bit-offset list position
    // What the grid's handler returns: 1 in the case where the entry is kept, 0 in the case where
    // it is refused.
    int verdict;
    // Channels are counted from 1 in the report, so row 2, which is index 6, appears as "Kanal 7
    // ". The blank at the end keeps a longer number with the same first digit from matching.
    const char* report; // the channel pair the report names
};

class MixedCounterOverlap : public ModuleTypeDlgTest, public ::testing::WithParamInterface<CounterOverlapCase> {};

TEST_P(MixedCounterOverlap, IsCheckedOnTheCounterChannel)
{
    const CounterOverlapCase& c = GetParam();
    Select(52);
    Module(52).SetDesignation("MixQuv4Wmb4Sensor");
    g_pConfiguration->SetCheckForInput(1);
    OpenChecked([&](QDialog& d) {
        CCounterGrid& grid = *static_cast<CMixModuleDlg&>(d).CounterGrid();
        // Edits go to the grid's working copy and not to the module, so the checks read the
        // records there.
        const CModuleChannelTable& work = grid.GetWorkingCopy()->ChannelTable();
        const std::vector<uint8_t> analog(work.RecordData(), work.RecordData() + 4 * kChannelRecordSize);
        const int channel = 4 + c.row;
        // A copy, not a reference, so it still holds the old bit offset after the edit has been
        // tried.
        const CModuleChannel before = work.Channel(channel);
        // The answer has to be queued first, because the question comes up inside the call below.
        // The bit-offset case queues none.
        if (c.identifier)
            prompts.ScriptAnswer(platform::IDNO); // keep the entered identifier
        // The two kinds of entry take different ways in: a typed identifier goes through the
        // cell's verification as text, a bit offset through the list's selection event as a
        // position.
        const int verdict = c.identifier ? grid.VerifyCellEdit(CModuleGrid::kIdentifier, CCounterGrid::kColId, c.row,
                                                               QString::number(c.choice), 0)
                                         : grid.HandleCommonCellTypeEvent(CModuleGrid::kBitOffset, 0, 1, c.row,
                                                                          CCellGrid::EvListSelChanged, c.choice);
        EXPECT_EQ(verdict, c.verdict);
        ASSERT_EQ(prompts.Boxes().size(), 1u);
        EXPECT_NE(prompts.Boxes()[0].text.find(c.report), std::string::npos) << prompts.Boxes()[0].text;
        // The analog channels of the working copy are untouched.
        EXPECT_EQ(std::vector<uint8_t>(work.RecordData(), work.RecordData() + 4 * kChannelRecordSize), analog);
        if (c.identifier) {
            EXPECT_EQ(work.Channel(channel).GetCanId(), c.choice);
        } else {
            EXPECT_EQ(work.Channel(channel).GetBitOffset(), before.GetBitOffset()); // refused
            EXPECT_EQ(Cell(grid, CCounterGrid::kColBitOffset, c.row), QString::number(before.GetBitOffset()));
        }
    });
}

// Traced through the test: row 2 edits channel index 6 and expects "Kanal 7 " with the identifier
// kept; row 0 edits index 4 and expects "Kanal 5 " with the old offset still in the record and in
// the cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixedCounterOverlap,
    ::testing::Values(
        // Counter 3 (channel 7, 32 bits from 32) onto the analog identifier: meets analog channel 3.
        CounterOverlapCase{"Identifier", true, 2, 1300, 1, "Kanal 7 "},
        // Counter 1 (channel 5, 32 bits) moved to bit 16 meets counter 2 there.
        CounterOverlapCase{"BitOffset", false, 0, 1, 0, "Kanal 5 "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
