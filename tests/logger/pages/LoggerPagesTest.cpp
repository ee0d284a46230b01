// Single pages of the data-logger dialog: the bus page's fields, the signal
// page's recordings and search, and the recorded-signal grid's commands.
#include <QLabel>

#include "LoggerPagesSupport.h"
#include "logger/qt/AlarmLimitsDlg.h"
#include "logger/qt/SignalSearchDlg.h"

using namespace loggertest;

namespace {

// One row of the table: the text typed into both wake edits and the number the settings must hold
// after the page is left.
struct WakeCase {
    const char* text;
    int32_t stored;
};

// Each table row runs in a fresh fixture, so the settings and the dialog start anew and no wake
// value carries over from the row before.
class WakeId : public LoggerDialogTest, public ::testing::WithParamInterface<WakeCase> {};

// The text goes in through the dialog's own page for bus 0, and OnKillActive() carries it into the
// working settings, where identifier and mask must come out alike.
TEST_P(WakeId, IsReadAsHexadecimalAndBoundedTo7FFFFFFF)
{
    CVanDrelChannel* p = Dialog().BusPage(0);
    p->WakeOn()->setChecked(true);
    // Wake-up has to be "Ein" before this, because the box is refused while it is "Aus". click()
    // is used since setChecked() would not emit clicked().
    p->Extended()->click();
    p->WakeId()->setText(QString::fromLatin1(GetParam().text));
    p->WakeIdMask()->setText(QString::fromLatin1(GetParam().text));
    ASSERT_TRUE(p->OnKillActive());
    EXPECT_EQ(working.can[0].wakeId, GetParam().stored);
    EXPECT_EQ(working.can[0].wakeIdMask, GetParam().stored);
    // 11 stands for wake-up on with the extended box ticked; with the box cleared the page stores
    // 1, as the next test shows.
    EXPECT_EQ(working.can[0].wakeOnCanMode, 11);
}

// The prefix is optional: "1a0" and "0x1A0" both give 416. 80000000 is one above the largest
// int32_t, and FFFFFFFF would turn into -1 if simply converted, so both end at 7FFFFFFF. Text that
// is no hexadecimal number gives 0, and the page can still be left.
INSTANTIATE_TEST_SUITE_P(Table, WakeId,
                         ::testing::Values(WakeCase{"1a0", 0x1A0}, WakeCase{"0x1A0", 0x1A0},
                                           WakeCase{"80000000", 0x7FFFFFFF}, WakeCase{"FFFFFFFF", 0x7FFFFFFF},
                                           WakeCase{"zz", 0}));

// These pages stand alone, without the dialog: SetBusData() ties each one to the entries of bus 1
// in the working settings, and OnKillActive() writes back to them.
TEST_F(LoggerDialogTest, BusPageShowsAndStoresRatesWakeModesAndFormats)
{
    // The stored rate before, the index then selected in the list (-1 for no selection), and the
    // rate stored after leaving the page.
    struct Rate {
        int32_t stored;
        int shown;
        int32_t after;
    };
    // 1234 is not in the list, so nothing is selected and the value survives untouched. 20 selects
    // entry 3 and comes back as 500, so showing and leaving the page changes it. 83 and 1000
    // return as they were.
    for (const Rate r : {Rate{1234, -1, 1234}, Rate{20, 3, 500}, Rate{83, 0, 83}, Rate{1000, 4, 1000}}) {
        working.can[1].baud = r.stored;
        // A new page for each rate keeps the selection of the previous one from hiding a missing
        // one.
        CVanDrelChannel page;
        page.SetBusData(working.busFiles[1], working.busSignals[1], working.can[1]);
        EXPECT_EQ(page.BitRate()->currentIndex(), r.shown) << r.stored;
        ASSERT_TRUE(page.OnKillActive());
        EXPECT_EQ(working.can[1].baud, r.after) << r.stored;
    }
    // Mode 11 with identifier 0x1A0 shows "1a0", "Ein" and the extended box with its fields.
    working.can[1].wakeOnCanMode = 11;
    working.can[1].wakeId = 0x1A0;
    CVanDrelChannel page;
    page.SetBusData(working.busFiles[1], working.busSignals[1], working.can[1]);
    // The identifier is shown in lower case and without a prefix, in a form the page also reads
    // back.
    EXPECT_EQ(page.WakeId()->text(), QStringLiteral("1a0"));
    EXPECT_TRUE(page.WakeOn()->isChecked());
    EXPECT_TRUE(page.Extended()->isChecked());
    EXPECT_TRUE(page.WakeData()->isEnabled());
    // Unchecking the extended box zeroes the wake conditions; "Aus" refuses the box.
    page.Extended()->click();
    // setText() works even on a disabled edit, so this puts in a value that must be dropped
    // because the box is no longer ticked.
    page.WakeData()->setText(QStringLiteral("FF"));
    ASSERT_TRUE(page.OnKillActive());
    // Only the extended part of mode 11 goes; wake-up itself stays on.
    EXPECT_EQ(working.can[1].wakeOnCanMode, 1);
    EXPECT_EQ(working.can[1].wakeId, 0);
    EXPECT_EQ(working.can[1].wakeData, 0.0);
    page.WakeOff()->click();
    page.Extended()->click();
    // The page takes the tick back itself and gives the reason in a message box.
    EXPECT_FALSE(page.Extended()->isChecked());
    EXPECT_EQ(Texts().back(), "Kann nur bei eingeschalteten WOC Ein oder NML aktiviert werden!");
}

// File format 2 is shown as "Vector ASC". Turning raw data off disables the list, and leaving the
// page then stores format 1 instead of keeping the 2.
TEST_F(LoggerDialogTest, SignalPageRawDataAndFileFormat)
{
    working.can[0].raw = 1;
    working.can[0].fileFormat = 2;
    CTAV_Vandrel_Can* page = Dialog().SignalPage(0);
    page->OnSetActive();
    EXPECT_TRUE(page->RawData()->isChecked());
    EXPECT_EQ(page->Format()->currentText(), QStringLiteral("Vector ASC"));
    page->RawData()->click();
    EXPECT_FALSE(page->Format()->isEnabled());
    ASSERT_TRUE(page->OnKillActive());
    EXPECT_EQ(working.can[0].raw, 0);
    EXPECT_EQ(working.can[0].fileFormat, 1);
}

// The signal page of bus 0 with bus.dbc and other.dbc read.
class SignalPageTest : public LoggerDialogTest {
protected:
    // The base set-up comes first, as it installs the scripted dialogs that LoadDbc() needs for
    // the file name. Both files are read before the signal page is shown. If the ASSERT fails,
    // googletest skips the test body, so the null pointers below are not used.
    void SetUp() override
    {
        LoggerDialogTest::SetUp();
        LoadDbc(0, "bus.dbc");
        LoadDbc(0, "other.dbc");
        ASSERT_TRUE(Dialog().Sheet()->SetActivePage(1));
        page = Dialog().SignalPage(0);
        grid = page->Grid();
    }
    // Joins the first two columns with a dot, in row order, which gives the names in the form
    // AddRecording() takes, such as "M1.Temp1".
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> out;
        for (int32_t r = 0; r < grid->GetRowCount(); ++r)
            out.push_back(platform::FromQString(grid->Text(0, r) + "." + grid->Text(1, r)));
        return out;
    }
    // Drops the old selection first, so that a following delete meets just these rows, over their
    // full width.
    void SelectRows(int32_t first, int32_t last)
    {
        grid->ClearSelection();
        grid->SelectRange(0, first, CVanDrelGridTimeRecord::ColumnCount - 1, last);
    }

    // Both pointers are borrowed: the page is reached through the dialog and the grid through the
    // page, so they must not be deleted here.
    CTAV_Vandrel_Can* page = nullptr;
    CVanDrelGridTimeRecord* grid = nullptr;
};

TEST_F(SignalPageTest, FurtherRecordingsGetTheSmallestFreeNumberAndKeepTheirSettings)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(page->AddRecording("M1.Temp1"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"M1.Temp1", "M1.Temp1#1", "M1.Temp1#2"}));
    // The timeout marks the "#2" recording, so that it can be recognised when it moves from row 2
    // to row 1.
    grid->SetText(CVanDrelGridTimeRecord::ColTimeout, 2, QStringLiteral("30s"));
    // "#1" deleted, one more inserted: "#1" again, never a second "#2".
    SelectRows(1, 1);
    grid->OnPopupMenuCommand(0, 1, CCellGrid::CellArea, CVanDrelGridTimeRecord::CmdDelete);
    // With the plain name and "#2" in use, 1 is the smallest free number. The new row goes to the
    // end, so the rows are not sorted by number.
    ASSERT_TRUE(page->AddRecording("M1.Temp1"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"M1.Temp1", "M1.Temp1#2", "M1.Temp1#1"}));
    EXPECT_FALSE(page->AddRecording("Signale.Temp1")); // no such signal: no row
    // Leaving the page stores the rows and showing it again reads them back; order, names and the
    // timeout must survive both ways.
    ASSERT_TRUE(page->OnKillActive());
    page->OnSetActive();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"M1.Temp1", "M1.Temp1#2", "M1.Temp1#1"}));
    EXPECT_EQ(grid->Text(CVanDrelGridTimeRecord::ColTimeout, 1), QStringLiteral("30s"));
    int copies = 0;
    // rfind() with position 0 is a test for a prefix. The plain "M1.Temp1" has no "#" and is not
    // counted, which leaves "#2" and "#1".
    for (const DbcSignal& s : working.busSignals[0])
        copies += s.signalName.rfind("M1.Temp1#", 0) == 0;
    EXPECT_EQ(copies, 2);
    // A record is found by its exact name, with its position in the list.
    DbcSignal found;
    const std::optional<std::size_t> at = grid->FindSignalNode("M1.Temp1#2", &found);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(working.busSignals[0][*at].signalName, "M1.Temp1#2");
    EXPECT_EQ(found.signalName, "M1.Temp1#2");
    // Neither a mere prefix nor a different case is a match. The record pointer may be null when
    // only the position is wanted.
    EXPECT_FALSE(grid->FindSignalNode("M1.Temp1#", nullptr).has_value());
    EXPECT_FALSE(grid->FindSignalNode("m1.temp1#2", nullptr).has_value());
}

TEST_F(SignalPageTest, DeletingAPlainRowStopsRecordingAndAFurtherRowLeavesTheList)
{
    page->AddRecording("M1.Speed");
    page->AddRecording("M1.Speed");
    // Storing and showing again first makes the delete work on recordings that are already in the
    // settings, not just on new rows.
    ASSERT_TRUE(page->OnKillActive());
    page->OnSetActive();
    ASSERT_EQ(grid->GetRowCount(), 2);
    SelectRows(0, 1);
    // The command is given row 0 but removes both selected rows.
    grid->OnPopupMenuCommand(1, 0, CCellGrid::CellArea, CVanDrelGridTimeRecord::CmdDelete);
    EXPECT_EQ(grid->GetRowCount(), 0);
    ASSERT_TRUE(page->OnKillActive());
    int speed = 0;
    for (const DbcSignal& s : working.busSignals[0])
        if (s.signalName.rfind("M1.Speed", 0) == 0) {
            ++speed;
            EXPECT_EQ(s.selected, 0);
            EXPECT_EQ(s.logging, 0);
        }
    // The plain record is the signal from the .dbc file, so it stays with its recording switched
    // off; "M1.Speed#1" existed only as a recording and is gone.
    EXPECT_EQ(speed, 1);
}

TEST_F(SignalPageTest, FindNextWalksTheFirstFileOnlyAndRestartsAfterNothingFound)
{
    page->SearchText() = "Temp";
    // The insert callback is a dummy, as this test only searches.
    CSignalSearchDlg search(page->Tree(), page->SearchText(), [](const std::string&) { return true; });
    search.TextEdit()->setText(QStringLiteral("Temp"));
    // Gives an empty text when the tree has no current item, so a failed search shows up as a
    // failed comparison and not as a null access.
    auto current = [&] { return page->Tree()->currentItem() ? page->Tree()->currentItem()->text(0) : QString(); };
    search.OnSearch();
    EXPECT_EQ(current(), QStringLiteral("Temp1"));
    search.OnSearch();
    EXPECT_EQ(current(), QStringLiteral("Temp2"));
    search.OnSearch(); // Temp3 stands in the second file only
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Kein Signal(e) gefunden"}));
    // After the message the search starts over, so the same text finds the first match again.
    search.OnSearch();
    EXPECT_EQ(current(), QStringLiteral("Temp1"));

    // F3 from the top-level item "dbc-Files" starts again at the beginning.
    page->Tree()->setCurrentItem(page->FilesItem());
    page->OnFindNext();
    EXPECT_EQ(current(), QStringLiteral("Temp1"));
    page->OnFindNext();
    EXPECT_EQ(current(), QStringLiteral("Temp2"));
    page->Tree()->setCurrentItem(page->SignalsItem());
    page->OnFindNext();
    EXPECT_EQ(current(), QStringLiteral("Temp1"));
}

TEST_F(SignalPageTest, SearchInsertAddsARowThroughThePage)
{
    // The dialog adds no row itself; it hands the name to the callback, here the page's
    // AddRecording(), which numbers a repeated signal.
    CSignalSearchDlg search(page->Tree(), page->SearchText(),
                            [this](const std::string& n) { return page->AddRecording(n); });
    search.TextEdit()->setText(QStringLiteral("Speed"));
    search.OnSearch();
    // The insert uses the signal the search has just found, so OnSearch() has to come first. The
    // second insert gives the "#1" recording.
    search.OnInsert();
    search.OnInsert();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"M1.Speed", "M1.Speed#1"}));
    // A new recording logs on events and has no alarms.
    EXPECT_EQ(grid->Text(CVanDrelGridTimeRecord::ColLogging, 0), QStringLiteral("Event"));
    EXPECT_EQ(grid->Text(CVanDrelGridTimeRecord::ColAlarmMin, 1), QStringLiteral("Aus"));
    ASSERT_TRUE(page->OnKillActive());
    for (const DbcSignal& s : working.busSignals[0])
        if (s.signalName.rfind("M1.Speed", 0) == 0) {
            // Under this mask the alarm test finds 0x01 for a lower limit alone; zero means that
            // no limit is switched on.
            EXPECT_EQ(s.alarmOn & 0x11, 0);
        }
}

TEST_F(SignalPageTest, AlarmChangeShowsTheSignalsValueRangeAndStoresTheLimits)
{
    page->AddRecording("M1.Temp1"); // unsigned 8 bits, 0.5, 10, V
    page->AddRecording("M2.Temp2"); // signed 8 bits, 1, 0
    QString low, high;
    // The script runs while the menu command below has the dialog open, so low and high are filled
    // by the time the command returns.
    dialogs.execScripts.push_back([&](QDialog& dlg) {
        auto& a = static_cast<CAlarmLimitsDlg&>(dlg);
        low = a.PhysicalMinimumEdit()->text();
        high = a.PhysicalMaximumEdit()->text();
        EXPECT_FALSE(a.MinimumEdit()->isEnabled());
        // The edit is locked until its box is ticked, so the limit can only be typed after this
        // click.
        a.MinimumCheck()->click();
        a.MinimumEdit()->setText(QStringLiteral("inf"));
        a.accept(); // refused: stays open
        EXPECT_TRUE(a.isVisible());
        a.MinimumEdit()->setText(QStringLiteral("12.5"));
        a.accept();
    });
    grid->OnPopupMenuCommand(CVanDrelGridTimeRecord::ColAlarmMin, 0, CCellGrid::CellArea,
                             CVanDrelGridTimeRecord::CmdChangeAlarm);
    // Raw 0 to 255 with factor 0.5 and offset 10: 0 * 0.5 + 10 = 10 and 255 * 0.5 + 10 = 137.5,
    // followed by the unit.
    EXPECT_EQ(low, QStringLiteral("10.00 V"));
    EXPECT_EQ(high, QStringLiteral("137.50 V"));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Geben Sie bitte eine Zahl ein."}));
    EXPECT_EQ(grid->Text(CVanDrelGridTimeRecord::ColAlarmMin, 0), QStringLiteral("12.500000 V"));
    EXPECT_EQ(grid->Text(CVanDrelGridTimeRecord::ColAlarmMax, 0), QStringLiteral("Aus"));

    dialogs.execScripts.push_back([&](QDialog& dlg) {
        auto& a = static_cast<CAlarmLimitsDlg&>(dlg);
        low = a.PhysicalMinimumEdit()->text();
        high = a.PhysicalMaximumEdit()->text();
    });
    grid->OnPopupMenuCommand(CVanDrelGridTimeRecord::ColAlarmMax, 1, CCellGrid::CellArea,
                             CVanDrelGridTimeRecord::CmdChangeAlarm);
    // Signed 8 bits with factor 1 and offset 0 run from -128 to 127. The signal has no unit, so
    // the text ends in the separating space.
    EXPECT_EQ(low, QStringLiteral("-128.00 "));
    EXPECT_EQ(high, QStringLiteral("127.00 "));

    ASSERT_TRUE(page->OnKillActive());
    int found = page->FindSignal("M1.Temp1");
    // The index has to be checked before the cast, which would turn a negative result into a huge
    // position.
    ASSERT_GE(found, 0);
    const DbcSignal& s = working.busSignals[0][static_cast<std::size_t>(found)];
    // Only the lower limit was ticked, so the upper one's bit must stay clear.
    EXPECT_EQ(s.alarmOn & 0x11, 0x01);
    EXPECT_FLOAT_EQ(s.displayMin, 12.5f);
}

// Rows 0 and 1 belong to message M1 and row 2 to M2. Copying the timeout of row 0 within its
// message must reach row 1 and leave row 2 at "Aus".
TEST_F(SignalPageTest, CopyToAllInMessageAndTimeoutTexts)
{
    page->AddRecording("M1.Temp1");
    page->AddRecording("M1.Speed");
    page->AddRecording("M2.Temp2");
    grid->SetText(CVanDrelGridTimeRecord::ColTimeout, 0, QStringLiteral("global"));
    grid->OnPopupMenuCommand(CVanDrelGridTimeRecord::ColTimeout, 0, CCellGrid::CellArea,
                             CVanDrelGridTimeRecord::CmdCopyMessage);
    EXPECT_EQ(grid->Text(CVanDrelGridTimeRecord::ColTimeout, 1), QStringLiteral("global"));
    EXPECT_EQ(grid->Text(CVanDrelGridTimeRecord::ColTimeout, 2), QStringLiteral("Aus"));
    ASSERT_TRUE(page->OnKillActive());
    // "global" is stored as 65535 and "Aus" as 0, while a text such as "5s" is stored as its
    // number of seconds.
    EXPECT_EQ(working.busSignals[0][static_cast<std::size_t>(page->FindSignal("M1.Speed"))].displayTimeout, 65535);
    EXPECT_EQ(working.busSignals[0][static_cast<std::size_t>(page->FindSignal("M2.Temp2"))].displayTimeout, 0);
}

// A module's channel carries its bare name and the identifier as message name.
TEST_F(LoggerDialogTest, ModuleChannelRowKeepsItsSettingsAndCanBeDeleted)
{
    DbcSignal temp;
    temp.filePath = "ZEB1234";
    temp.messageName = "291";
    temp.signalName = "Temp";
    temp.selected = 1;
    temp.logging = 1;
    // The file entry carries the same name as the record's filePath. Both are filled in before
    // Dialog() first builds the pages.
    working.busFiles[0].push_back({"ZEB1234", "ZEB1234", 0});
    working.busSignals[0].push_back(temp);
    CTAV_Vandrel_Can* page = Dialog().SignalPage(0);
    page->OnSetActive();
    CVanDrelGridTimeRecord* grid = page->Grid();
    ASSERT_EQ(grid->GetRowCount(), 1);
    // The first two columns come from messageName and signalName, as this signal name has no dot
    // that could separate them.
    EXPECT_EQ(grid->Text(0, 0), QStringLiteral("291"));
    EXPECT_EQ(grid->Text(1, 0), QStringLiteral("Temp"));
    grid->SetText(CVanDrelGridTimeRecord::ColTimeout, 0, QStringLiteral("5s"));
    ASSERT_TRUE(page->OnKillActive());
    page->OnSetActive();
    EXPECT_EQ(grid->Text(CVanDrelGridTimeRecord::ColTimeout, 0), QStringLiteral("5s"));
    EXPECT_EQ(working.busSignals[0][0].displayTimeout, 5);
    // The recording is asked for as message name, dot and signal name, though the record itself
    // holds just "Temp"; the copy's number is appended to the signal name.
    ASSERT_TRUE(page->AddRecording("291.Temp"));
    EXPECT_EQ(grid->Text(1, 1), QStringLiteral("Temp#1"));
    grid->ClearSelection();
    grid->SelectRange(0, 0, CVanDrelGridTimeRecord::ColumnCount - 1, 1);
    grid->OnPopupMenuCommand(0, 0, CCellGrid::CellArea, CVanDrelGridTimeRecord::CmdDelete);
    ASSERT_TRUE(page->OnKillActive());
    // Both rows were deleted, but only the "#1" copy leaves the list. The channel's own record
    // stays, no longer selected.
    ASSERT_EQ(working.busSignals[0].size(), 1u);
    EXPECT_EQ(working.busSignals[0][0].selected, 0);
}

// Recordings the set-up keeps for signals that no file of the bus defines
// (its DBC file missing): shown, marked and kept, beside the rows of a file
// that is there.
TEST_F(LoggerDialogTest, RecordingsOfSignalsInNoDbcFileAreShownMarkedAndKept)
{
    DbcSignal gone;
    gone.signalName = "Motor.Drehzahl";
    gone.selected = 1;
    gone.logging = 5; // 1Hz
    gone.displayTimeout = 30;
    // Same missing file but not recorded: it must get no row and no count in the note, yet stay in
    // the list.
    DbcSignal unrecorded = gone;
    unrecorded.signalName = "Motor.Last";
    unrecorded.selected = 0;
    working.busFiles[0].push_back({"/nirgends/motor.dbc", "motor.dbc", 0});
    working.busSignals[0] = {gone, unrecorded};
    // The missing file's entries are set before this call, which builds the dialog. The second
    // file supplies a normal row to compare with.
    LoadDbc(0, "other.dbc");
    ASSERT_TRUE(Dialog().Sheet()->SetActivePage(1));
    CTAV_Vandrel_Can* page = Dialog().SignalPage(0);
    ASSERT_TRUE(page->AddRecording("M3.Temp3"));
    ASSERT_TRUE(page->OnKillActive());
    page->OnSetActive();
    CVanDrelGridTimeRecord* grid = page->Grid();
    ASSERT_EQ(grid->GetRowCount(), 2);
    int32_t missingRow = -1;
    for (int32_t r = 0; r < 2; ++r) {
        CGridCell cell;
        grid->ReadCell(CVanDrelGridTimeRecord::ColSignal, r, &cell);
        const bool marked = cell.IsPropertySet(GCP_BACKCOLOR);
        // Checks both directions: the row of the missing signal has a background colour of its
        // own, and the row of M3.Temp3 has none.
        EXPECT_EQ(marked, grid->Text(0, r) == QStringLiteral("Motor")) << r;
        if (marked)
            missingRow = r;
    }
    ASSERT_GE(missingRow, 0);
    EXPECT_EQ(grid->Text(CVanDrelGridTimeRecord::ColSignal, missingRow), QStringLiteral("Drehzahl"));
    EXPECT_EQ(grid->Text(CVanDrelGridTimeRecord::ColLogging, missingRow), QStringLiteral("1Hz"));
    EXPECT_EQ(grid->Text(CVanDrelGridTimeRecord::ColTimeout, missingRow), QStringLiteral("30s"));
    EXPECT_FALSE(page->MissingSignalsNote()->isHidden());
    // The count is 1 and not 2, because Motor.Last is not recorded.
    EXPECT_TRUE(page->MissingSignalsNote()->text().contains(QStringLiteral("1 Signal(e)")))
        << page->MissingSignalsNote()->text().toStdString();

    // Left and shown again: nothing lost, the row's settings written back.
    grid->SetText(CVanDrelGridTimeRecord::ColTimeout, missingRow, QStringLiteral("60s"));
    ASSERT_TRUE(page->OnKillActive());
    // Searches the list anew on each call, since leaving the page may change it and a pointer kept
    // from before could then dangle. Null means that the record is gone.
    const auto recorded = [this](const char* name) -> const DbcSignal* {
        for (const DbcSignal& s : working.busSignals[0])
            if (s.signalName == name)
                return &s;
        return nullptr;
    };
    ASSERT_NE(recorded("Motor.Drehzahl"), nullptr);
    EXPECT_EQ(recorded("Motor.Drehzahl")->selected, 1);
    EXPECT_EQ(recorded("Motor.Drehzahl")->displayTimeout, 60);
    ASSERT_NE(recorded("Motor.Last"), nullptr);
    EXPECT_EQ(recorded("Motor.Last")->selected, 0);

    // Deleted, it is no longer recorded, and the note goes.
    grid->ClearSelection();
    grid->SelectRange(0, missingRow, CVanDrelGridTimeRecord::ColumnCount - 1, missingRow);
    grid->OnPopupMenuCommand(0, missingRow, CCellGrid::CellArea, CVanDrelGridTimeRecord::CmdDelete);
    ASSERT_TRUE(page->OnKillActive());
    page->OnSetActive();
    // The row of M3.Temp3 is the one that remains.
    EXPECT_EQ(grid->GetRowCount(), 1);
    EXPECT_TRUE(page->MissingSignalsNote()->isHidden());
    // The record itself stays in the list with its recording switched off, even though no loaded
    // file defines the signal.
    EXPECT_EQ(recorded("Motor.Drehzahl")->selected, 0);
}

} // namespace
