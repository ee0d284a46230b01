/*
 * Checks the behaviour that CModuleGrid gives its derived grids: edit checks, the decimal and hex
 * identifier column, live display, column stretching and the way into the working copy. Most tests
 * take a KindsGrid that the fixture has opened in a dialog on the selected module, drive one edit,
 * key or cell event, and compare the verdict, the cell text, the recorded message boxes and the
 * working copy. A verdict of 1 accepts an edit; 0 refuses it or leaves it open with a changed
 * text. The tests share the global configuration, transfer object and identifier base, so the
 * dialog is built after the base fixture's set-up and destroyed before its tear-down.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <string>

#include "app/AppTestSupport.h"
#include "grid/GridTestSupport.h"
#include "model/GlobalSettings.h"
#include "modulegrids/ModuleGrid.h"
#include "modulegrids/ModuleGridTestSupport.h"
#include "modulegrids/TwoPointScaleDlg.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

// A grid of the base's column kinds: 0 on/off, 1 name, 2 comment,
// 3 identifier, 4 a number (the channel offset), filled from the working copy.
class KindsGrid : public CModuleGrid {
public:
    // Read back by the analog map slot, which the fixture fills with a map of these columns.
    explicit KindsGrid(int module) : CModuleGrid(module) { SetTransfer(TransferGrid::Analog); }
    using CModuleGrid::OnColumnHeadingLButton;
    using CModuleGrid::OnEditKey;
    using CModuleGrid::OnGridKeyDown;

    // The headings are written before Fill so that the identifier column already names its base
    // when the rows are formatted. IdentifierHeading picks that base from the global idHex, which
    // therefore has to be set before the dialog is built.
    void OnInitGrid() override
    {
        InitCommonLayout(GetLiveModule()->GetChannelCount(), 5);
        SetCellText(0, -1, QStringLiteral("ON"));
        SetCellText(1, -1, QStringLiteral("Kanalname"));
        SetCellText(2, -1, QStringLiteral("Kommentar"));
        SetCellText(3, -1, IdentifierHeading());
        SetCellText(4, -1, QStringLiteral("Offset"));
        for (int32_t c = 0; c < 5; ++c)
            SetColumnWidth(c, 60);
        Fill();
    }
    // Reads the working copy and not the live module, so the cells start equal to what
    // StoreToWorkingCopy writes back to. Each row's on/off cell gets "1", whatever the channel's
    // type is.
    void Fill()
    {
        const CModuleChannelTable& t = GetWorkingCopy()->ChannelTable();
        for (int32_t row = 0; row < GetRowCount(); ++row) {
            SetCellText(0, row, QStringLiteral("1"));
            SetCellText(1, row, platform::ToQString(t.Channel(row).GetName()));
            SetCellText(2, row, platform::ToQString(t.GetComment(row)));
            SetCellText(3, row, FormatIdentifier(3, t.Channel(row).GetCanId()));
            SetCellText(4, row, platform::ToQString(platform::FormatDouble15(t.Channel(row).GetOffset())));
        }
    }
    // Columns 0 to 3 equal their kind numbers. Column 4 must not return its own index, because
    // kind 4 is the bit offset; it reports kOther and is marked as a number by IsNumericCell
    // instead.
    int GetColumnKind(int32_t col) const override { return col <= 3 ? col : kOther; }
    bool IsNumericCell(int32_t col, int32_t) const override { return col == 4; }

    QString Text(int32_t col, int32_t row) { return CellTextOf(this, col, row); }
    int Edit(int32_t col, int32_t row, const QString& text) { return EditCell(this, col, row, text); }
};

class ModuleGridTest : public ModuleGridFixture {
protected:
    // The base set-up loads the configuration and finds `first`, which the grid's constructor
    // needs. idHex is reset before the dialog exists, so each test begins with a decimal
    // identifier column.
    void SetUp() override
    {
        ModuleGridFixture::SetUp();
        g_GlobalSettings.idHex = 0;
        host = std::make_unique<GridDialog<KindsGrid>>(400, 300, false, first);
        grid = host->grid;
        transfer->SetMap(TransferGrid::Analog, &transfertest::NameCommentIdOffsetMap);
    }
    // The dialog goes first, while the configuration and the transfer object that its grid works
    // with still exist; the base tear-down destroys the configuration.
    void TearDown() override
    {
        host.reset();
        g_GlobalSettings.idHex = 0;
        ModuleGridFixture::TearDown();
    }

    std::unique_ptr<GridDialog<KindsGrid>> host;
    // Not owned: it points into `host` and has to be fetched again whenever `host` is rebuilt.
    KindsGrid* grid = nullptr;
};

TEST_F(ModuleGridTest, WorkingCopyIsACopyOfTheSelectedModule)
{
    ASSERT_NE(grid->GetLiveModule(), nullptr);
    EXPECT_EQ(grid->GetLiveModule(), Module(first));
    ASSERT_NE(grid->GetWorkingCopy(), nullptr);
    // The working copy has to be a record of its own; if it were the live one, edits would reach
    // the module before they are applied.
    EXPECT_NE(grid->GetWorkingCopy(), Module(first));
    EXPECT_EQ(grid->GetRowCount(), 8);
    EXPECT_EQ(grid->GetOwnMaskedEdit()->property("controlId").toInt(), CModuleGrid::kMaskedEditId);
}

TEST_F(ModuleGridTest, StoreWithoutEditsLeavesTheChannelTableEqual)
{
    CModuleChannelTable& work = grid->GetWorkingCopy()->ChannelTable();
    // Holds the records of the whole table, not just the eight rows shown, so a store that
    // disturbs a channel beyond the grid is noticed too. Comments are not taken from these bytes
    // and are compared one by one.
    uint8_t before[CModuleChannel::kSize * CModuleChannelTable::kChannels];
    std::memcpy(before, work.RecordData(), sizeof before);
    std::string comments[8];
    for (int n = 0; n < 8; ++n)
        comments[n] = work.GetComment(n);

    ASSERT_TRUE(grid->StoreToWorkingCopy());
    EXPECT_EQ(std::memcmp(before, work.RecordData(), sizeof before), 0);
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(work.GetComment(n), comments[n]);
    // The literal is split after \xFC because a hex escape takes in every hex digit that follows,
    // and the "be" of "ber" would be read as part of it.
    EXPECT_EQ(work.Channel(0).GetName(), "Druck \xFC"
                                         "ber Boden");
}

TEST_F(ModuleGridTest, WithoutTransferObjectNothingIsStored)
{
    // Only the global pointer is cleared; the fixture's `transfer` still owns the object.
    g_pGridTransfer = nullptr;
    EXPECT_FALSE(grid->StoreToWorkingCopy());
}

// One refused entry and the box it raises. With hexHeading the identifier column is switched to
// hex before the edit. `message` is read only when messageId is 0 and may otherwise be null.
struct BadEntry {
    int32_t col;
    bool hexHeading;
    std::string text;
    uint32_t messageId; // string-table id of the message, 0: `message`
    const char* message;
};

class BadInput : public ModuleGridTest, public ::testing::WithParamInterface<BadEntry> {};

TEST_P(BadInput, IsRefusedWithItsMessageAndTheCellKeepsItsValue)
{
    const BadEntry& e = GetParam();
    if (e.hexHeading)
        grid->SetCellText(3, -1, platform::ToQString(platform::LoadStringResource(61217)));
    const QString old = grid->Text(e.col, 1);

    // A refused edit stays open, so it is cancelled before the cell is read; the comparison with
    // `old` then shows that the refused text never reached the cell.
    EXPECT_EQ(grid->Edit(e.col, 1, platform::ToQString(e.text)), 0);
    grid->CancelCellEdit();

    const std::string expected = e.messageId ? platform::LoadStringResource(e.messageId) : std::string(e.message);
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], expected);
    EXPECT_EQ(grid->Text(e.col, 1), old);
}

// Both texts name the same limits: 2030 is 7EE, 1639 is 667 and 2017 is 7E1 in hex. They are
// compared character by character, including the blank before the comma in the hex text. The test
// parameters keep pointers into these strings, so they need static lifetime.
const std::string kRangeDec = "Erlaubter Bereich ist 1-2030,reserviert sind 1639 und 2017";
const std::string kRangeHex = "Erlaubter Bereich ist 1-7EE ,reserviert sind 667 und 7E1";

// Many entries lie just past a limit: 32 characters for a name, 128 for a comment, 12 for an
// identifier. Two identifiers fit the 11 characters but overflow 32 bits: 4294967297 is 2^32 + 1
// and would pass as 1 if cut off, and hex 100000007EE would pass as 7EE. Four hundred nines exceed
// the range of a double and have to be refused like "inf".
INSTANTIATE_TEST_SUITE_P(
    Cells, BadInput,
    ::testing::Values(
        BadEntry{1, false, "Druck links", 61236, nullptr},
        BadEntry{1, false,
                 "Dr\xFC"
                 "ck",
                 61236, nullptr},
        BadEntry{1, false, "2Druck", 61334, nullptr}, BadEntry{1, false, std::string(32, 'a'), 61335, nullptr},
        BadEntry{1, false, "a-b", 61236, nullptr}, BadEntry{2, false, std::string(128, 'k'), 0, "Maximal 127 Zeichen"},
        BadEntry{3, false, "0", 0, kRangeDec.c_str()}, BadEntry{3, false, "2031", 0, kRangeDec.c_str()},
        BadEntry{3, false, "1639", 0, kRangeDec.c_str()}, BadEntry{3, false, "2017", 0, kRangeDec.c_str()},
        BadEntry{3, true, "667", 0, kRangeHex.c_str()}, BadEntry{3, true, "7EF", 0, kRangeHex.c_str()},
        BadEntry{3, true, "100000007EE", 0, kRangeHex.c_str()}, BadEntry{3, false, "04294967297", 0, kRangeDec.c_str()},
        BadEntry{3, false, "", 0, kRangeDec.c_str()}, BadEntry{3, false, "123456789012", 0, "Maximal 11 Zeichen"},
        BadEntry{4, false, "2**3", 61713, nullptr}, BadEntry{4, false, "1,5", 61321, nullptr},
        BadEntry{4, false, "inf", 61713, nullptr}, BadEntry{4, false, "", 61713, nullptr},
        BadEntry{4, false, std::string(400, '9'), 61713, nullptr}));

// The counterpart of BadInput at the accepted side of the limits: 31 characters for a name, 127
// for a comment, and 2030 or 7EE for an identifier. An empty name passes, whereas an empty
// identifier or number does not.
TEST_F(ModuleGridTest, GoodEntriesPass)
{
    EXPECT_EQ(grid->Edit(1, 1, QStringLiteral("Druck_2")), 1);
    EXPECT_EQ(grid->Edit(1, 2, QString()), 1);
    EXPECT_EQ(grid->Edit(1, 3, QString(31, QLatin1Char('a'))), 1);
    EXPECT_EQ(grid->Edit(2, 1, QString(127, QLatin1Char('k'))), 1);
    EXPECT_EQ(grid->Edit(3, 1, QStringLiteral("2030")), 1);
    grid->SetCellText(3, -1, platform::ToQString(platform::LoadStringResource(61217)));
    EXPECT_EQ(grid->Edit(3, 2, QStringLiteral("7EE")), 1);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(grid->Text(3, 2), QStringLiteral("7EE"));
}

// An expression shows its result in the still open edit, as the grid shows
// stored values (no "2.500000"); ending the edit again accepts it. A number
// typed as the grid would show it is taken at once. A comma turns into a
// point after the message.
TEST_F(ModuleGridTest, NumberEntriesShowTheirValueFirst)
{
    struct Row {
        const char* typed;
        const char* shown;
    };
    // The shown text has just the digits needed to read back the same double: 2.50 shrinks to 2.5,
    // while 0.1+0.2 needs all 17 digits to stay distinct from 0.3. "2.50" is no expression, but it
    // differs from its shown form and so waits for a second ending as well.
    const Row rows[] = {{"2*3", "6"},
                        {"1/10000000", "1e-07"},
                        {"2.50", "2.5"},
                        {"1/3", "0.3333333333333333"},
                        {"0.1+0.2", "0.30000000000000004"}};
    for (const Row& r : rows) {
        EXPECT_EQ(grid->Edit(4, 2, QString::fromLatin1(r.typed)), 0) << r.typed;
        auto* edit = dynamic_cast<CGridEditBase*>(grid->GetActiveEdit());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->EditText(), QString::fromLatin1(r.shown)) << r.typed;
        // Ends the same edit again with the text it now shows. That text is already in the grid's
        // own form, so nothing is left to replace and the verdict is 1.
        EXPECT_EQ(grid->FinishCellEdit(edit->EditText(), 0, 0, 4, 2), 1);
        EXPECT_EQ(grid->Text(4, 2), QString::fromLatin1(r.shown));
    }
    for (const char* typed : {"2.5", "7", "0.00012345"}) {
        EXPECT_EQ(grid->Edit(4, 2, QString::fromLatin1(typed)), 1) << typed;
        EXPECT_FALSE(grid->IsEditing()) << typed;
    }
    EXPECT_EQ(grid->Edit(4, 2, QStringLiteral("1,5")), 0);
    auto* edit = dynamic_cast<CGridEditBase*>(grid->GetActiveEdit());
    EXPECT_EQ(edit->EditText(), QStringLiteral("1.5"));
    // Compares every box since the set-up, so it also proves that the expressions and plain
    // numbers above raised none.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{platform::LoadStringResource(61321)});
    // A number the evaluator does not read but that is one stays as typed.
    grid->CancelCellEdit();
    EXPECT_EQ(grid->Edit(4, 2, QStringLiteral("1e3")), 1);
}

// OnEditKey answers 1 to let a key through and 0 to swallow it. The letter 'a' is refused under
// the decimal heading although it is a hex digit, and 'F' passes once the heading is the hex one.
TEST_F(ModuleGridTest, IdentifierKeysFollowTheHeading)
{
    uint32_t key = 'g';
    EXPECT_EQ(grid->OnEditKey(3, 0, nullptr, &key), 0);
    key = 'a';
    EXPECT_EQ(grid->OnEditKey(3, 0, nullptr, &key), 0);
    key = '7';
    EXPECT_EQ(grid->OnEditKey(3, 0, nullptr, &key), 1);
    // Character 8 is the backspace, which has to pass although it is no digit, or a typing error
    // could not be deleted.
    key = 8;
    EXPECT_EQ(grid->OnEditKey(3, 0, nullptr, &key), 1);
    // Column 1 is a name, so the digit filter must not touch it.
    key = 'x';
    EXPECT_EQ(grid->OnEditKey(1, 0, nullptr, &key), 1);
    grid->SetCellText(3, -1, platform::ToQString(platform::LoadStringResource(61217)));
    key = 'F';
    EXPECT_EQ(grid->OnEditKey(3, 0, nullptr, &key), 1);
    key = 'g';
    EXPECT_EQ(grid->OnEditKey(3, 0, nullptr, &key), 0);
    // Two refusals under the decimal heading and one under the hex heading, each with the text of
    // its own base; the keys let through add no box.
    const std::vector<std::string> expected = {platform::LoadStringResource(61238), platform::LoadStringResource(61238),
                                               platform::LoadStringResource(61237)};
    EXPECT_EQ(BoxTexts(), expected);
}

// The third argument is 1 for the press and 0 for the release. A release rewrites the heading and
// converts the cells: 1001 is 3 * 256 + 233, hex 3E9, and the next release must give back exactly
// 1001.
TEST_F(ModuleGridTest, HeadingReleaseSwitchesTheIdentifierBaseBackAndForth)
{
    EXPECT_EQ(grid->Text(3, 0), QStringLiteral("1001"));
    grid->OnColumnHeadingLButton(3, -1, 1, nullptr, nullptr, 0); // the press does nothing
    EXPECT_EQ(grid->Text(3, 0), QStringLiteral("1001"));
    grid->OnColumnHeadingLButton(3, -1, 0, nullptr, nullptr, 0);
    EXPECT_EQ(grid->Text(3, -1), platform::ToQString(platform::LoadStringResource(61217)));
    EXPECT_EQ(grid->Text(3, 0), QStringLiteral("3E9"));
    grid->OnColumnHeadingLButton(3, -1, 0, nullptr, nullptr, 0);
    EXPECT_EQ(grid->Text(3, -1), platform::ToQString(platform::LoadStringResource(61208)));
    EXPECT_EQ(grid->Text(3, 0), QStringLiteral("1001"));
    // A column whose heading names no base is left alone.
    grid->SetCellText(3, -1, QStringLiteral("Identifier"));
    grid->OnColumnHeadingLButton(3, -1, 0, nullptr, nullptr, 0);
    EXPECT_EQ(grid->Text(3, 0), QStringLiteral("1001"));
    // Other columns do not switch.
    grid->OnColumnHeadingLButton(1, -1, 0, nullptr, nullptr, 0);
    EXPECT_EQ(grid->Text(1, -1), QStringLiteral("Kanalname"));
}

// The flow grid's first column is the channel name. A grid laid out so, with
// its on/off box second: the base finds that box by its kind, never by its
// place, for the live display, for a row switched off and for editing.
class NameFirstGrid : public CModuleGrid {
public:
    enum : int32_t { kColName = 0, kColOn = 1, kColDisplay = 2 };
    explicit NameFirstGrid(int module) : CModuleGrid(module) {}
    using CModuleGrid::DisplayText;
    using CModuleGrid::IsRowOn;
    using CModuleGrid::OnBeginCellEdit;
    using CModuleGrid::SetRowCellsEnabled;

    void OnInitGrid() override
    {
        InitCommonLayout(2, 3);
        ApplyColumnSpecs(*this, {NameColumn(80),
                                 {.heading = QStringLiteral("ON"), .type = kCheckBox, .width = 30},
                                 {.heading = QStringLiteral("Anzeige"), .readOnly = true}});
        for (int32_t row = 0; row < 2; ++row) {
            SetCellText(kColName, row, QStringLiteral("Name%1").arg(row));
            SetCellText(kColOn, row, row == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }
    // Names the on/off column first and the name column second, the reverse of their places in the
    // grid. The display column is in neither slot, so it is not taken for one of these kinds.
    int GetColumnKind(int32_t col) const override { return ColumnKindMap{kColOn, kColName}.KindOf(col); }
    QString Text(int32_t col, int32_t row) { return CellTextOf(this, col, row); }
};

TEST_F(ModuleGridTest, OnOffBoxIsFoundByItsKindNotInColumnZero)
{
    // The values go into the live module because DisplayText is handed that record. Both channels
    // get the same text, so the "0" expected for row 1 can come only from its cleared on/off box.
    CModuleChannelTable& table = Module(first)->ChannelTable();
    for (int n = 0; n < 2; ++n) {
        CLiveValue value = table.GetLiveValue(n);
        value.SetText("12.5 V");
        table.SetLiveValue(n, value);
    }
    GridDialog<NameFirstGrid> named(400, 200, false, first);
    NameFirstGrid* g = named.grid;
    EXPECT_TRUE(g->IsRowOn(0));
    EXPECT_FALSE(g->IsRowOn(1));
    EXPECT_EQ(g->DisplayText(*Module(first), 0).toStdString(), "12.5 V");
    // Row 1 is off, so its live text is hidden behind "0".
    EXPECT_EQ(g->DisplayText(*Module(first), 1).toStdString(), "0");
    // The on/off box is typed into in the grid's masked edit, the display is not.
    QWidget* edit = nullptr;
    g->OnBeginCellEdit(NameFirstGrid::kColOn, 0, &edit);
    EXPECT_EQ(edit, g->GetOwnMaskedEdit());
    // Reset to null because a column without an edit leaves the pointer as it was; the masked edit
    // from the call before would otherwise still be in it.
    edit = nullptr;
    g->OnBeginCellEdit(NameFirstGrid::kColDisplay, 0, &edit);
    EXPECT_EQ(edit, nullptr);
    // Switching the row off clears its box and keeps its name.
    g->SetRowCellsEnabled(0, false, 3);
    EXPECT_EQ(g->Text(NameFirstGrid::kColName, 0).toStdString(), "Name0");
    EXPECT_EQ(g->Text(NameFirstGrid::kColOn, 0).toStdString(), "0");
}

TEST_F(ModuleGridTest, HexHeadingAtSetUpFillsHex)
{
    // The base is chosen while the grid is being initialised, so a changed idHex needs a new
    // dialog. `grid` dangles from here until it is fetched again below.
    host.reset();
    g_GlobalSettings.idHex = 1;
    host = std::make_unique<GridDialog<KindsGrid>>(400, 300, false, first);
    grid = host->grid;
    EXPECT_EQ(grid->Text(3, -1), platform::ToQString(platform::LoadStringResource(61217)));
    EXPECT_EQ(grid->Text(3, 0), QStringLiteral("3E9"));
    // Storing must read "3E9" in the base named by the heading; the channel then still holds 1001.
    EXPECT_TRUE(grid->StoreToWorkingCopy());
    EXPECT_EQ(grid->GetWorkingCopy()->ChannelTable().Channel(0).GetCanId(), 1001);
}

TEST_F(ModuleGridTest, NameCheckReportsEveryBadRowInOneBox)
{
    // Replaces the names from the file first, since "Druck \xFC…" has a blank and an umlaut and
    // would be reported as well. The numbers in the box are the zero-based row indexes, in
    // ascending order.
    for (int32_t row = 0; row < grid->GetRowCount(); ++row)
        grid->SetCellText(1, row, QStringLiteral("K%1").arg(row));
    grid->SetCellText(1, 1, QStringLiteral("1abc"));
    grid->SetCellText(1, 4, QStringLiteral("a b"));
    EXPECT_EQ(grid->CheckChannelNames(1), 0);
    const std::string expected = "Line 1; Namensfehler: " + platform::LoadStringResource(61334) + "\n" +
                                 "Line 4; Namensfehler: " + platform::LoadStringResource(61236) + "\n";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{expected});
    grid->SetCellText(1, 1, QStringLiteral("abc"));
    grid->SetCellText(1, 4, QStringLiteral("a_b"));
    prompts.Clear();
    EXPECT_EQ(grid->CheckChannelNames(1), 1);
    EXPECT_TRUE(BoxTexts().empty());
}

// Paste and Delete pass no edit check, so apply checks identifiers and numbers.
TEST_F(ModuleGridTest, ApplyCheckFindsPastedAndDeletedCells)
{
    EXPECT_TRUE(grid->CheckCellsBeforeApply());
    // SetCellText writes past the edit checks, just as a paste does. The four cells cover an
    // identifier out of range, a text that is no number, an emptied cell and a decimal comma.
    grid->SetCellText(3, 2, QStringLiteral("9999"));
    grid->SetCellText(4, 5, QStringLiteral("abc"));
    grid->ClearCellData(4, 6);
    grid->SetCellText(4, 7, QStringLiteral("2,5")); // as an edit refuses it, not read as 2
    EXPECT_FALSE(grid->CheckCellsBeforeApply());
    const auto boxes = BoxTexts();
    // All bad cells share one box, so each line is searched for within it rather than compared
    // with the whole text.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Zeile 2, Identifier (dec): " + kRangeDec), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Zeile 5, Offset: Geben Sie bitte eine Zahl ein."), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Zeile 6, Offset: "), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Zeile 7, Offset: " + platform::LoadStringResource(61321)), std::string::npos) << boxes[0];
}

TEST_F(ModuleGridTest, DeleteKeyClearsEvenReadOnlyCells)
{
    CGridCell cell;
    cell.SetText(QStringLiteral("x"));
    cell.SetReadOnly(1);
    grid->WriteCell(2, 3, &cell);
    // The key acts on the current cell, so the cursor has to stand on the read-only cell first.
    grid->MoveToCell(2, 3);
    uint32_t key = VK_DELETE;
    grid->OnGridKeyDown(&key, 0);
    EXPECT_EQ(grid->Text(2, 3), QString());
}

TEST_F(ModuleGridTest, ReadOnlyColourIsTheShadedGreyWhateverTheCellHeld)
{
    CGridCell cell;
    // The cell starts with another background of its own, which shows that the colour is replaced
    // even when one was set, and that the text survives.
    cell.SetBackColor(kDisabledCellColor);
    cell.SetText(QStringLiteral("x"));
    grid->SetCellReadOnlyColour(&cell);
    ASSERT_TRUE(cell.IsPropertySet(GCP_BACKCOLOR));
    EXPECT_EQ(cell.GetBackColor(), GridRgb(200, 200, 200));
    EXPECT_EQ(*cell.GetTextPtr(), QStringLiteral("x"));
}

// The stored widths 10, 30, 0, 0 and 60 add up to 100, so each is a percentage of the cell area.
// UpdateColumnWidthArray has to run after the widths are set, as the fit works from the stored
// ones.
TEST_F(ModuleGridTest, ColumnsStretchInTheStoredProportions)
{
    grid->SetColumnWidth(0, 10);
    grid->SetColumnWidth(1, 30);
    grid->SetColumnWidth(2, 0);
    grid->SetColumnWidth(3, 0);
    grid->SetColumnWidth(4, 60);
    grid->UpdateColumnWidthArray();
    const int32_t area = grid->GetCellArea()->width();
    EXPECT_EQ(grid->FitColumnsByStoredWidths(0, 4), 0);
    // Repeats the calculation in float and in this order; another order could round differently
    // and miss by a pixel after truncation.
    EXPECT_EQ(grid->GetColumnWidth(0), static_cast<int32_t>(static_cast<float>(area) / 100.0f * 10.0f));
    EXPECT_EQ(grid->GetColumnWidth(2), 0);
    int32_t sum = 0;
    for (int32_t c = 0; c < 5; ++c)
        sum += grid->GetColumnWidth(c);
    // Truncated shares alone fall short: an area of 399 gives 39 + 119 + 239 = 397. The remaining
    // pixels must be given to a column, or a gap would stay at the edge.
    EXPECT_EQ(sum, area);
    // Only hidden columns: nothing changes.
    EXPECT_EQ(grid->FitColumnsByStoredWidths(2, 3), 1);
    EXPECT_EQ(grid->GetColumnWidth(2), 0);
    // Columns 5 and 6 do not exist; the answer is 1, as for a range of hidden columns.
    EXPECT_EQ(grid->FitColumnsByStoredWidths(5, 6), 1);
}

TEST_F(ModuleGridTest, LiveTextsGoFromTheWorkingCopyToTheLiveRecord)
{
    // Fills the whole table although the grid shows eight rows. Channel 31, checked below, proves
    // that the copy runs over the channels and not over the rows.
    for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
        CLiveValue v;
        v.SetText("W" + std::to_string(n));
        v.SetText2("E" + std::to_string(n));
        v.value = n;
        grid->GetWorkingCopy()->ChannelTable().SetLiveValue(n, v);
    }
    grid->CopyChannelTextsToModule();
    const CModuleChannelTable& live = Module(first)->ChannelTable();
    EXPECT_EQ(live.GetLiveValue(31).GetText(), "W31");
    EXPECT_EQ(live.GetLiveValue(7).GetText2(), "E7");
    EXPECT_EQ(live.GetLiveValue(7).value, 7.0);
    EXPECT_EQ(CModuleGrid::LiveText(*Module(first), 3), QStringLiteral("W3"));
}

// With the check on input, an identifier whose bits overlap another channel
// on the same identifier is questioned; Yes (change the value) refuses the edit.
TEST_F(ModuleGridTest, IdentifierOverlapIsQuestionedOnInput)
{
    CModuleChannelTable& work = grid->GetWorkingCopy()->ChannelTable();
    work.Channel(2).SetBitOffset(16); // channel 1 sends 1001 at bit 16
    struct Case {
        uint8_t checkOnInput;
        int answer;
        int verdict;
        int32_t stored;
        size_t boxes;
    };
    // Yes refuses the edit and keeps 1003; No accepts it and writes 1001 to the working copy at
    // once. With the check off the edit is accepted unasked, but the working copy keeps 1003.
    const Case cases[] = {{1, platform::IDYES, 0, 1003, 1}, {1, platform::IDNO, 1, 1001, 1}, {0, 0, 1, 1003, 0}};
    for (const Case& c : cases) {
        // The No case leaves 1001 behind, so each case starts again from 1003.
        work.Channel(2).SetCanId(1003);
        prompts.Clear();
        g_pConfiguration->SetCheckForInput(c.checkOnInput);
        if (c.answer)
            prompts.ScriptAnswer(c.answer);
        EXPECT_EQ(grid->Edit(3, 2, QStringLiteral("1001")), c.verdict);
        grid->CancelCellEdit();
        EXPECT_EQ(work.Channel(2).GetCanId(), c.stored);
        const auto boxes = prompts.Boxes();
        ASSERT_EQ(boxes.size(), c.boxes);
        if (c.boxes) {
            // The low four bits of a box type hold its set of buttons; icon and default button lie
            // above them.
            EXPECT_EQ(boxes[0].type & 0xF, platform::MB_YESNO);
            EXPECT_NE(boxes[0].text.find(platform::LoadStringResource(61424)), std::string::npos);
        }
    }
}

TEST_F(ModuleGridTest, OverlappingBitOffsetChoiceIsRefused)
{
    g_pConfiguration->SetCheckForInput(1);
    CModuleChannelTable& work = grid->GetWorkingCopy()->ChannelTable();
    // Channel 2 now shares the identifier 1001 with channel 1, which lies at bit 16. Choices count
    // in steps of 16 bits: index 1 meets channel 1 and is refused, index 2 is the present 32, and
    // index 3 moves the channel to 48.
    work.Channel(2).SetCanId(1001);
    grid->SetCellText(1, 2, QStringLiteral("32"));
    // Bit offset column: kind 4 in column 1 for this check.
    EXPECT_EQ(grid->HandleCommonCellTypeEvent(CModuleGrid::kBitOffset, 0, 1, 2, CCellGrid::EvListSelChanged, 1), 0);
    EXPECT_EQ(work.Channel(2).GetBitOffset(), 32);
    EXPECT_EQ(grid->Text(1, 2), QStringLiteral("32"));
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    // Only an OK button: unlike the identifier overlap, this choice cannot be kept by an answer.
    EXPECT_EQ(prompts.Boxes()[0].type & 0xF, platform::MB_OK);
    // A free place is taken.
    prompts.Clear();
    EXPECT_EQ(grid->HandleCommonCellTypeEvent(CModuleGrid::kBitOffset, 0, 1, 2, CCellGrid::EvListSelChanged, 2), 1);
    EXPECT_EQ(work.Channel(2).GetBitOffset(), 32);
    EXPECT_EQ(grid->HandleCommonCellTypeEvent(CModuleGrid::kBitOffset, 0, 1, 2, CCellGrid::EvListSelChanged, 3), 1);
    EXPECT_EQ(work.Channel(2).GetBitOffset(), 48);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(ModuleGridTest, OnOffBoxSetsTheChannelTypeOnlyWithTheCheckOnInput)
{
    CModuleChannelTable& work = grid->GetWorkingCopy()->ChannelTable();
    // The event is accepted either way, but without the check on input the working copy's type
    // must stay equal to the live one. With it, switching on stores the second argument, here 2,
    // and switching off stores 0.
    EXPECT_EQ(grid->HandleCommonCellTypeEvent(CModuleGrid::kOnOff, 2, 2, 5, CCellGrid::EvCheckToggled, 1), 1);
    EXPECT_EQ(work.GetChannelType(5), Module(first)->ChannelTable().GetChannelType(5));
    g_pConfiguration->SetCheckForInput(1);
    EXPECT_EQ(grid->HandleCommonCellTypeEvent(CModuleGrid::kOnOff, 2, 2, 5, CCellGrid::EvCheckToggled, 1), 1);
    EXPECT_EQ(work.GetChannelType(5), 2);
    EXPECT_EQ(grid->HandleCommonCellTypeEvent(CModuleGrid::kOnOff, 2, 2, 5, CCellGrid::EvCheckToggled, 0), 1);
    EXPECT_EQ(work.GetChannelType(5), 0);
}

// Popup 1005's road: the grid goes into the working copy, the dialog runs on
// it, and OK stores the scaling of the two points there.
TEST_F(ModuleGridTest, TwoPointScalingRunsOnTheWorkingCopy)
{
    FakeAppDialogs dialogs;
    // The pointer refers to a local object and is cleared after the run, before `dialogs` goes out
    // of scope.
    SetAppDialogs(&dialogs);
    // Gives channel 1 an offset other than 0 on its way in, so the 0 expected below has to come
    // from the dialog.
    grid->SetCellText(4, 1, QStringLiteral("7.5"));
    dialogs.execScripts.push_back(&EnterPointsOneThreeTenThirty);
    EXPECT_TRUE(grid->RunTwoPointScaling(1, 0));
    SetAppDialogs(nullptr);
    const CModuleChannel& ch = grid->GetWorkingCopy()->ChannelTable().Channel(1);
    // The scale is (30 - 10) / (3 - 1) = 10 and the offset 10 - 1 * 10 = 0.
    EXPECT_DOUBLE_EQ(ch.GetScale(), 10.0);
    EXPECT_DOUBLE_EQ(ch.GetOffset(), 0.0);
    EXPECT_EQ(dialogs.execTitles, QStringList{QStringLiteral("Zweipunktskalierung")});
    // The live record is not touched.
    EXPECT_DOUBLE_EQ(Module(first)->ChannelTable().Channel(1).GetScale(), 2.0);
}

// Uses no fixture, so no configuration is loaded and index 3 leads to no module. The calls must
// then return without touching a record.
TEST(ModuleGridWithoutModule, HasNoRecords)
{
    // No configuration: neither live record nor working copy, and nothing is stored.
    CModuleGrid grid(3);
    EXPECT_EQ(grid.GetLiveModule(), nullptr);
    EXPECT_EQ(grid.GetWorkingCopy(), nullptr);
    EXPECT_FALSE(grid.StoreToWorkingCopy());
    grid.CopyChannelTextsToModule();
    EXPECT_FALSE(grid.RunTwoPointScaling(0, 0));
}

} // namespace
