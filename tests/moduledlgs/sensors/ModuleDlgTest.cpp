// Module dialogs opened from the main view on the simulated bus: dispatch by
// designation, live display, apply, write, and the layout arithmetic.
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "bus/ModuleBus.h"
#include "candrv/StandIns.h"
#include "common/RecordingPrompts.h"
#include "common/TestPaths.h"
#include "grid/GridCell.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "moduledlgs/AnalogModuleDlg.h"
#include "moduledlgs/IdStartValueDlg.h"
#include "moduledlgs/ModuleDlgDispatch.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "moduledlgs/ModuleLayout.h"
#include "modulegrids/AnalogGrid.h"
#include "platform/qt/QtText.h"

namespace {

using namespace moduledlgs_test;

// ---- layout arithmetic ----

TEST(ModuleLayoutTest, GridsStackByPlaceholderIdAndAreStretchedToTheMinimum)
{
    ModuleLayoutInput in;
    in.grids[1366] = QRect(14, 264, 900, 200);
    in.grids[1033] = QRect(14, 12, 600, 100);
    const ModuleLayout out = ArrangeModuleControls(in);
    // 1033 first: 600 x 100 becomes 800 x 150, moved by 10, 10.
    EXPECT_EQ(out.gridRects.at(1033), QRect(24, 22, 800, 150));
    // 1366 below by 150 + 10, counted from its own place.
    EXPECT_EQ(out.gridRects.at(1366), QRect(24, 264 + 160 + 10, 900, 200));
    EXPECT_EQ(out.window.width(), 900 + 10 + 20);
    EXPECT_EQ(out.window.height(), 160 + 210 + 20 + 20);
}

TEST(ModuleLayoutTest, MissingGridHidesItsBoxAndEmptyDialogIsTwentyByForty)
{
    ModuleLayoutInput in;
    in.grids[1366] = std::nullopt;
    in.frame = QMargins(4, 30, 4, 4);
    const ModuleLayout out = ArrangeModuleControls(in);
    EXPECT_EQ(out.hidden, std::vector<int>{1366});
    EXPECT_TRUE(out.gridRects.empty());
    // Window size, frame included, keeping the frame's top-left corner.
    EXPECT_EQ(out.window, QRect(-4, -30, 20, 40));
}

// A screen too small for the grid: the rows still show, the columns scroll;
// a screen too short: the tallest grid gives up the height, never below 150.
TEST(ModuleLayoutTest, WithinTheScreenAGridKeepsItsRowsAndGivesUpColumnsFirst)
{
    ModuleLayoutInput in;
    in.grids[1033] = QRect(14, 12, 1290, 200);
    in.buttonRow = {QRect(10, 0, 80, 30)};
    in.frame = QMargins(4, 30, 4, 4);
    const ModuleLayout whole = ArrangeModuleControlsWithin(in, QSize(1600, 1000), 17);
    EXPECT_EQ(whole.gridRects.at(1033), ArrangeModuleControls(in).gridRects.at(1033));

    const ModuleLayout narrow = ArrangeModuleControlsWithin(in, QSize(1270, 1000), 17);
    const QSize client = narrow.window.size().shrunkBy(in.frame);
    EXPECT_EQ(client.width(), 1270);
    EXPECT_EQ(narrow.gridRects.at(1033).height(), 200 + 17);
    EXPECT_EQ(narrow.buttonRow[0].top(), 200 + 17 + 10 + 20); // the buttons move down with it

    const ModuleLayout low = ArrangeModuleControlsWithin(in, QSize(1600, 250), 17);
    EXPECT_EQ(low.window.size().shrunkBy(in.frame).height(), 250);
    EXPECT_EQ(low.gridRects.at(1033).height(), 200 - (whole.window.height() - 34 - 250));
    const ModuleLayout tiny = ArrangeModuleControlsWithin(in, QSize(1600, 100), 17);
    EXPECT_EQ(tiny.gridRects.at(1033).height(), 150);
    // An empty room bounds nothing.
    EXPECT_EQ(ArrangeModuleControlsWithin(in, QSize(), 17).window, ArrangeModuleControls(in).window);

    // Below it a grid that fits the room: it keeps its width and all its
    // columns; only the wider one scrolls.
    in.grids[1366] = QRect(14, 12, 900, 200);
    const ModuleLayout two = ArrangeModuleControlsWithin(in, QSize(1270, 1000), 17);
    EXPECT_EQ(two.window.size().shrunkBy(in.frame).width(), 1270);
    EXPECT_EQ(two.gridRects.at(1366).size(), QSize(900, 200));
    EXPECT_EQ(two.gridRects.at(1033).width(), narrow.gridRects.at(1033).width());
    EXPECT_EQ(two.gridRects.at(1033).height(), 200 + 17);
}

TEST(ModuleLayoutTest, RowsShareATopLineAndTakeTwiceTheirTallestControl)
{
    ModuleLayoutInput in;
    in.rows = {{QRect(10, 500, 60, 14), QRect(90, 3, 60, 15)}};
    in.buttonRow = {QRect(10, 0, 80, 20)};
    const ModuleLayout out = ArrangeModuleControls(in);
    EXPECT_EQ(out.rows[0][0], QRect(10, 20, 60, 14));
    EXPECT_EQ(out.rows[0][1], QRect(90, 20, 60, 15));
    EXPECT_EQ(out.buttonRow[0].top(), 20 + 30 + 20);
    // Wider than nothing: the window reaches past the rightmost control.
    EXPECT_EQ(out.window.width(), 150 + 10);
    EXPECT_EQ(out.window.height(), 70 + 40 + 20);
}

// The template's button row reaches past the grids (each at least 800 px):
// its gaps shrink first, then its buttons towards their texts; the room for
// "Justierung" left of the write button stays when asked, and one standing
// there keeps its distance. A grid as wide as the buttons keeps their places.
TEST(ModuleLayoutTest, ButtonRowPacksToTheGridsWidth)
{
    ModuleLayoutInput in;
    in.grids[1033] = QRect(14, 12, 540, 300);
    // Write, apply, cancel, help at their template places (the row ends at 1012).
    in.buttonRow = {QRect(654, 0, 234, 26), QRect(14, 0, 184, 26), QRect(224, 0, 148, 26), QRect(912, 0, 100, 26)};
    in.buttonLeast = {160, 170, 80, 60};
    in.slotButton = 0;
    in.slotShift = 200;
    const auto gapBeforeWrite = [](const ModuleLayout& out) {
        return out.buttonRow[0].left() - (out.buttonRow[2].right() + 1);
    };

    // The grid is stretched to 800 px; the row ends where it does (800 + 10
    // from the left). The gaps have room enough: they shrink, the buttons keep
    // their widths.
    const ModuleLayout packed = ArrangeModuleControls(in);
    EXPECT_EQ(packed.gridRects.at(1033).width(), 800);
    EXPECT_EQ(packed.buttonRow[3].right() + 1, 820);
    EXPECT_EQ(packed.buttonRow[1].left(), 14);
    EXPECT_GE(packed.buttonRow[2].left(), packed.buttonRow[1].right() + 1 + 10);
    EXPECT_GE(gapBeforeWrite(packed), 10);
    EXPECT_LT(gapBeforeWrite(packed), 654 - 372);
    for (size_t i = 0; i < in.buttonRow.size(); ++i)
        EXPECT_EQ(packed.buttonRow[i].width(), in.buttonRow[i].width()) << i;
    EXPECT_EQ(packed.window.width(), 830);

    // The room for "Justierung" (write's template width + 2 gaps) stays, and
    // the row still ends with the grid.
    in.reserveSlot = true;
    const ModuleLayout reserved = ArrangeModuleControls(in);
    EXPECT_GE(gapBeforeWrite(reserved), 234 + 10 + 10);
    EXPECT_EQ(reserved.buttonRow[3].right() + 1, 820);
    EXPECT_EQ(reserved.window.width(), 830);
    EXPECT_EQ(reserved.gridRects.at(1033).width(), 800);

    // Wider buttons: the gaps go to 10 px first, then the buttons shrink,
    // none below its text.
    ModuleLayoutInput wider = in;
    wider.reserveSlot = false;
    wider.buttonRow = {QRect(754, 0, 334, 26), QRect(14, 0, 284, 26), QRect(324, 0, 248, 26), QRect(1112, 0, 100, 26)};
    const ModuleLayout shrunk = ArrangeModuleControls(wider);
    EXPECT_EQ(shrunk.buttonRow[3].right() + 1, 820);
    EXPECT_EQ(shrunk.buttonRow[2].left(), shrunk.buttonRow[1].right() + 1 + 10);
    EXPECT_EQ(gapBeforeWrite(shrunk), 10);
    for (size_t i = 0; i < wider.buttonRow.size(); ++i) {
        EXPECT_GE(shrunk.buttonRow[i].width(), wider.buttonLeast[i]) << i;
        EXPECT_LT(shrunk.buttonRow[i].width(), wider.buttonRow[i].width()) << i;
    }

    // Buttons that need more than the grids even at their texts: the row at
    // its least, the window as wide as that row, the grid at its 800 px.
    in.reserveSlot = false;
    ModuleLayoutInput wideButtons = in;
    wideButtons.buttonRow = {QRect(754, 0, 334, 26), QRect(14, 0, 284, 26), QRect(324, 0, 248, 26),
                             QRect(1112, 0, 100, 26)};
    wideButtons.buttonLeast = {334, 284, 248, 100};
    const ModuleLayout tight = ArrangeModuleControls(wideButtons);
    const int leastRow = 14 + 284 + 248 + 334 + 100 + 3 * 10;
    EXPECT_EQ(tight.buttonRow[3].right() + 1, leastRow);
    EXPECT_EQ(tight.window.width(), leastRow + 10);
    EXPECT_EQ(tight.gridRects.at(1033).width(), 800);

    // "Justierung" stands in the slot already: it stays 200 px left of write.
    ModuleLayoutInput taken = in;
    taken.buttonRow = {QRect(654, 0, 150, 26), QRect(14, 0, 184, 26), QRect(224, 0, 148, 26), QRect(912, 0, 100, 26),
                       QRect(454, 0, 150, 26)};
    taken.buttonLeast = {100, 170, 80, 60, 100};
    const ModuleLayout standing = ArrangeModuleControls(taken);
    EXPECT_EQ(standing.buttonRow[0].left() - standing.buttonRow[4].left(), 200);
    EXPECT_EQ(standing.buttonRow[4].width(), 150);

    // A grid wider than the template's row: nothing moves.
    in.grids[1033] = QRect(14, 12, 1300, 300);
    const ModuleLayout wide = ArrangeModuleControls(in);
    for (size_t i = 0; i < in.buttonRow.size(); ++i)
        EXPECT_EQ(wide.buttonRow[i].topLeft().x(), in.buttonRow[i].left()) << i;
}

TEST(ModuleDlgTest, LiveDisplayPeriodIsAtLeastOneMillisecond)
{
    const std::pair<int64_t, int> cases[] = {{25, 25}, {10, 10}, {0, 1}, {-5, 1}, {int64_t{1} << 40, INT_MAX}};
    for (const auto& [cycle, period] : cases)
        EXPECT_EQ(LiveDisplayPeriod(cycle), period) << cycle;
}

TEST(ModuleDlgTest, DispatchRowsMatchIndependently)
{
    auto keys = [](const std::string& d) {
        std::vector<std::string> k;
        for (const ModuleDlgRow* row : MatchModuleDialogs(d))
            k.push_back(row->substrings.front());
        return k;
    };
    EXPECT_EQ(keys("Quvena8"), std::vector<std::string>{"Quvena"});
    EXPECT_EQ(keys("Nastiku16"), std::vector<std::string>{"Nastiku"});
    EXPECT_EQ(keys("SensorKQ_FlowRate"), (std::vector<std::string>{"SensorKQ", "FlowRate"}));
    EXPECT_EQ(keys("DRK73"), std::vector<std::string>{"SensorKQ"});
    EXPECT_TRUE(keys("XYZ").empty());
    EXPECT_TRUE(keys("quvena8").empty()); // case-sensitive
}

// ---- the dialogs in the running program ----

TEST_F(ModuleDlgViewTest, ChannelSettingsOpensTheAnalogDialogOnTheMainFrame)
{
    Select(12);
    bool analog = false;
    QWidget* parent = nullptr;
    OpenWith([&](QDialog& d) {
        analog = qobject_cast<CAnalogModuleDlg*>(&d) != nullptr;
        parent = d.parentWidget();
        EXPECT_TRUE(IsReceiveThreadAlive());
        EXPECT_EQ(Button(d, IDC_MODDLG_CALIBRATE), nullptr); // only in start mode 1
        EXPECT_FALSE(d.findChild<QWidget*>(QStringLiteral("1366"))->isVisible());
    });
    EXPECT_TRUE(analog);
    EXPECT_EQ(parent, theApp->GetMainFrame());
    EXPECT_EQ(dialogs.execTitles, QStringList{QStringLiteral("Quvena8 - SerNr. 12 - Pruefstand links")});
    // Closing stops online reading.
    EXPECT_FALSE(IsReceiveThreadAlive());
    EXPECT_EQ(g_pAnalogGrid, nullptr);
}

TEST_F(ModuleDlgViewTest, AnalogDisplayShowsTheSimulatedLiveValues)
{
    Select(12);
    frames = std::make_unique<sim::SimLiveFrames>(*sim12);
    frames->SetChannelSequence(0, {0x4000});
    QString shown;
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CAnalogModuleDlg&>(d);
        // Bounded only so that a broken build cannot hang.
        for (int i = 0; i < 500 && (shown.isEmpty() || shown == QStringLiteral("0")); ++i) {
            frames->SendFrames();
            Wait(10);
            shown = Cell(*dlg.Grid(), CAnalogGrid::kColDisplay, 0);
        }
    });
    EXPECT_NE(shown, QStringLiteral("0"));
    EXPECT_FALSE(shown.isEmpty());
}

TEST_F(ModuleDlgViewTest, WriteChangesTheModuleAndRestartsOnlineReading)
{
    Select(12);
    bool stillOpen = false;
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CAnalogModuleDlg&>(d);
        dlg.Grid()->SetCellText(2, 0, QStringLiteral("Kuehlwasser"));
        Button(d, IDC_MODDLG_WRITE)->click();
        stillOpen = d.isVisible();
        EXPECT_TRUE(IsReceiveThreadAlive());
        EXPECT_EQ(CModuleGrid::LiveText(Analog(), 0), QStringLiteral("0"));
    });
    EXPECT_TRUE(stillOpen);
    const std::vector<uint8_t> name = sim12->Memory().Bytes(kChannelBase, 11);
    EXPECT_EQ(std::string(name.begin(), name.end()), "Kuehlwasser");
    // The write changed the record: the document is modified though the dialog was cancelled.
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
}

// The rich demo set-up, whose analog module keeps extended channel parameters.
class RichDemoDlgTest : public ModuleDlgViewTest {
protected:
    QString SourceFile() const override { return TestDataQ("/moduledlgs/demo.vdr"); }
};

// The sensor offset and factor the analog grid shows are the channel's, also
// where they are neutral: "Schreiben" sends them to a module that held others,
// "Lesen" after the record was cleared brings back what the dialog showed, and
// the saved file keeps them.
TEST_F(RichDemoDlgTest, WriteSendsTheSensorValuesTheAnalogGridShowsAndTheFileKeepsThem)
{
    ASSERT_TRUE(Analog().IsCcpAnalogPlain());
    // As read from a file that left them off: neutral and not marked as the channel's.
    for (int n = 0; n < 8; ++n) {
        Analog().ChannelTable().SensorParams(n) = CSensorParams{0, 1.0f};
        Analog().ChannelTable().SetExtendedParamsFlag(n, 0);
    }
    constexpr uint32_t kExtendedParameters = 0x00FC0000; // the simulated module's blocks, 8 bytes per channel
    const CSensorParams held{77, 2.5f};
    for (uint32_t n = 0; n < 8; ++n)
        sim12->Memory().Write(kExtendedParameters + n * sizeof held, reinterpret_cast<const uint8_t*>(&held),
                              sizeof held);
    Select(12);
    QString offset, factor;
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CAnalogModuleDlg&>(d);
        offset = Cell(*dlg.Grid(), CAnalogGrid::kColSensorOffset, 0);
        factor = Cell(*dlg.Grid(), CAnalogGrid::kColSensorFactor, 0);
        Button(d, IDC_MODDLG_WRITE)->click();
    });
    EXPECT_EQ(offset, QStringLiteral("0"));
    EXPECT_EQ(factor, QStringLiteral("1"));
    for (uint32_t n = 0; n < 8; ++n) {
        CSensorParams sent;
        sim12->Memory().Read(kExtendedParameters + n * sizeof sent, reinterpret_cast<uint8_t*>(&sent), sizeof sent);
        EXPECT_EQ(sent.offset, 0) << n;
        EXPECT_EQ(sent.gain, 1.0f) << n;
    }

    // The file keeps what the dialog applied.
    ASSERT_TRUE(theApp->GetDocument()->OnSaveDocument(Path("cfg/saved.vdr")));
    QFile saved(Path("cfg/saved.vdr"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray section = saved.readAll();
    section = section.mid(section.indexOf("[MODUL_12_"));
    section = section.left(section.indexOf("\r\n["));
    for (int n = 1; n <= 8; ++n) {
        const QByteArray k = QByteArray::number(n);
        EXPECT_TRUE(section.contains("EXTENDED_PARAMETERS_ACTIVATED_" + k + " = 1\r\n")) << n;
        EXPECT_TRUE(section.contains("SENSOR_OFFSET_" + k + " = 0\r\n")) << n;
        EXPECT_TRUE(section.contains("SENSOR_GAIN_" + k + " = 1\r\n")) << n;
    }

    // Cleared and read again, the record holds what the dialog showed.
    const int index = FindModuleBySerial(12);
    for (int n = 0; n < 8; ++n) {
        Analog().ChannelTable().SensorParams(n) = held;
        Analog().ChannelTable().SetExtendedParamsFlag(n, 0);
    }
    ASSERT_EQ(ModuleBusOf(g_pConfiguration)->ReadModuleConfiguration(index, 0), 1);
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(Analog().ChannelTable().SensorParams(n).offset, 0) << n;
        EXPECT_EQ(Analog().ChannelTable().SensorParams(n).gain, 1.0f) << n;
        EXPECT_EQ(Analog().ChannelTable().GetExtendedParamsFlag(n), 1) << n;
    }
}

TEST_F(ModuleDlgViewTest, WriteToASilentModuleIsReportedAndReadingRestarts)
{
    Select(12);
    sim12->Faults().silent = true;
    OpenWith([&](QDialog& d) {
        static_cast<CAnalogModuleDlg&>(d).Grid()->SetCellText(2, 0, QStringLiteral("Neu"));
        Button(d, IDC_MODDLG_WRITE)->click();
        EXPECT_TRUE(IsReceiveThreadAlive());
        EXPECT_TRUE(d.isVisible());
    });
    ASSERT_FALSE(prompts.Boxes().empty());
    EXPECT_EQ(prompts.Boxes()[0].text, AppString(61244) + "12");
    EXPECT_EQ(Analog().ChannelTable().Channel(0).GetName(), "Neu");
}

TEST_F(ModuleDlgViewTest, BadChannelNameKeepsTheDialogOpenWithItsEntries)
{
    Select(12);
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CAnalogModuleDlg&>(d);
        dlg.Grid()->SetCellText(2, 0, QStringLiteral("Oel temp"));
        Button(d, IDC_MODDLG_APPLY)->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Cell(*dlg.Grid(), 2, 0), QStringLiteral("Oel temp"));
    });
    EXPECT_FALSE(prompts.Boxes().empty());
    EXPECT_EQ(Analog().ChannelTable().Channel(0).GetName(), "Oeltemperatur");
    EXPECT_FALSE(theApp->GetDocument()->IsModified());
}

TEST_F(ModuleDlgViewTest, ApplyMarksModifiedAndSaveWritesTheEditedChannel)
{
    Select(12);
    int result = -1;
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CAnalogModuleDlg&>(d);
        dlg.Grid()->SetCellText(2, 1, QStringLiteral("Saugrohrdruck"));
        Button(d, IDC_MODDLG_APPLY)->click();
        result = d.result();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(result, QDialog::Accepted);
    for (const auto& b : prompts.Boxes())
        ADD_FAILURE() << "unexpected box: " << b.text;
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
    ASSERT_TRUE(theApp->GetDocument()->OnSaveDocument(Path("cfg/saved.vdr")));
    QFile saved(Path("cfg/saved.vdr"));
    QFile golden(TestDataQ("/moduledlgs/applied.vdr"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), golden.readAll());
}

TEST_F(ModuleDlgViewTest, UnknownDesignationOpensNothingButChecksTheBus)
{
    Select(12);
    Analog().SetDesignation("XYZ");
    const int contacts = Contacts(*sim12);
    view->Button(IDC_CHANNEL_SETTINGS)->click();
    EXPECT_TRUE(dialogs.execTitles.isEmpty());
    ASSERT_EQ(prompts.Boxes().size(), 1u) << "says that the kind has no dialog";
    EXPECT_NE(prompts.Boxes()[0].text.find("\"XYZ\" hat keinen Dialog"), std::string::npos);
    EXPECT_GT(Contacts(*sim12), contacts);
    EXPECT_EQ(view->GetRowCount(), g_pConfiguration->GetModuleCount());
}

TEST_F(ModuleDlgViewTest, OutsideTheConfigurationNothingHappens)
{
    const int contacts = Contacts(*sim12);
    OpenModuleSettingsFor(-1);
    OpenModuleSettingsFor(g_pConfiguration->GetModuleCount());
    EXPECT_TRUE(dialogs.execTitles.isEmpty());
    EXPECT_EQ(Contacts(*sim12), contacts);
}

TEST_F(ModuleDlgViewTest, OpeningResetsTheFirstSixteenLiveTexts)
{
    Select(12);
    CModuleChannelTable& table = Analog().ChannelTable();
    for (int n = 0; n < 32; ++n) {
        CLiveValue v = table.GetLiveValue(n);
        v.SetText("7");
        table.SetLiveValue(n, v);
    }
    OpenModuleSettingsFor(FindModuleBySerial(12));
    EXPECT_EQ(table.GetLiveValue(0).GetText(), "0");
    EXPECT_EQ(table.GetLiveValue(15).GetText(), "0");
    EXPECT_EQ(table.GetLiveValue(16).GetText(), "7");
    EXPECT_EQ(table.GetLiveValue(31).GetText(), "7");
}

TEST_F(ModuleDlgViewTest, StartModeOneAddsTheCalibrationButtonLeftOfWrite)
{
    Select(12);
    g_nStartMode = 1;
    OpenWith([&](QDialog& d) {
        QPushButton* calibrate = Button(d, IDC_MODDLG_CALIBRATE);
        ASSERT_NE(calibrate, nullptr);
        EXPECT_EQ(calibrate->text(), QStringLiteral("Justierung"));
        // Same size, left of "Einstellungen schreiben" by 200 px or more, not overlapping it.
        const QRect write = Button(d, IDC_MODDLG_WRITE)->geometry();
        EXPECT_EQ(calibrate->size(), write.size());
        EXPECT_EQ(calibrate->y(), write.y());
        EXPECT_GE(write.left() - calibrate->x(), 200);
        EXPECT_LT(calibrate->geometry().right(), write.left());
    });
    g_nStartMode = 0;
}

TEST_F(ModuleDlgViewTest, AutomaticIdentifiersOfTheFirstModuleAskForTheStartValue)
{
    Select(12);
    ASSERT_EQ(FindModuleBySerial(12), 0);
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CAnalogModuleDlg&>(d);
        dialogs.execScripts.push_back([](QDialog& ask) {
            ask.findChild<QLineEdit*>(QStringLiteral("1001"))->setText(QStringLiteral("100"));
            ask.accept();
        });
        dlg.OnIdentifierModeChanged(1);
        EXPECT_EQ(Cell(*dlg.Grid(), 4, 0), QStringLiteral("100"));
        EXPECT_EQ(Cell(*dlg.Grid(), 5, 1), QStringLiteral("16"));
        EXPECT_EQ(Cell(*dlg.Grid(), 4, 4), QStringLiteral("101"));
        EXPECT_EQ(Cell(*dlg.Grid(), 5, 7), QStringLiteral("48"));
    });
}

TEST(IdStartValueDlgTest, AcceptsOnlyOneTo65534)
{
    platform::RecordingPrompts prompts;
    const std::pair<const char*, bool> cases[] = {
        {"1", true}, {"65534", true}, {"0", false}, {"65535", false}, {"abc", false}};
    for (const auto& [text, ok] : cases) {
        CIdStartValueDlg dlg(5);
        dlg.findChild<QLineEdit*>(QStringLiteral("1001"))->setText(QString::fromUtf8(text));
        dlg.accept();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, ok) << text;
        if (ok) {
            EXPECT_EQ(dlg.Value(), QString::fromUtf8(text).toInt());
        }
    }
}

} // namespace
