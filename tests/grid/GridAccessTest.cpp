/*
 * Checks the data side of CCellGrid: cell access and sizes first, then sorting by a key column,
 * then cut, copy and paste. Cells are addressed column first, then row, and index -1 means the
 * headings. The access tests share a fixture, while the sort and clipboard tests build their own
 * grids, some with an overridden owner hook to see how the grid copes with its answers. The
 * clipboard is shared by the whole process, so tests that depend on its starting state empty it
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>

#include "GridTestSupport.h"

namespace {

// A grid without window, for data operations.
struct DataGrid : ::testing::Test {
    // googletest builds a new fixture for each TEST_F, so counts, sizes and cells set in one test
    // do not reach the next.
    ProbeGrid grid;
};

// Needs a running QApplication, which owns the clipboard; text put there by an earlier test would
// otherwise still be present.
void ClearClipboard()
{
    QApplication::clipboard()->clear();
}

} // namespace

TEST_F(DataGrid, WriteCellRangeAndHeadings)
{
    grid.SetColumnCount(3);
    grid.SetRowCount(4);
    CGridCell c;
    c.SetText(QStringLiteral("x"));
    // With 3 columns and 4 rows the last cell is 2,3, so column 3 and row 4 are each one too far.
    // On the low side -1 is still a heading, and -1,-1 the corner, but -2 is refused.
    EXPECT_EQ(grid.WriteCell(3, 0, &c), 1);
    EXPECT_EQ(grid.WriteCell(0, 4, &c), 1);
    EXPECT_EQ(grid.WriteCell(-2, 0, &c), 1);
    EXPECT_EQ(grid.WriteCell(-1, -1, &c), 0);
    EXPECT_EQ(grid.WriteCell(0, -1, &c), 0);
    CGridCell out;
    EXPECT_EQ(grid.ReadCell(0, -1, &out), 0);
    EXPECT_EQ(*out.GetTextPtr(), QStringLiteral("x"));
    // A marker for the refused read that follows: had that read reset the cell, the colour
    // property would be gone.
    out.SetTextColor(GridRgb(1, 2, 3));
    EXPECT_EQ(grid.ReadCell(3, 0, &out), 1);
    EXPECT_TRUE(out.IsPropertySet(GCP_TEXTCOLOR)); // untouched
}

TEST_F(DataGrid, OnePropertySettersReturn1OutsideAndKeepOtherProperties)
{
    grid.SetColumnCount(3);
    grid.SetRowCount(6);
    EXPECT_EQ(grid.SetCellText(3, 0, QStringLiteral("x")), 1);
    EXPECT_EQ(grid.SetCellText(0, 6, QStringLiteral("x")), 1);
    EXPECT_EQ(grid.SetCellTextColor(2, 5, GridRgb(255, 0, 0)), 0);
    // Colour first, then text: a setter that stored a new cell with nothing but its own property
    // would lose the red here.
    EXPECT_EQ(grid.SetCellText(2, 5, QStringLiteral("x")), 0);
    CGridCell out;
    grid.ReadCell(2, 5, &out);
    EXPECT_EQ(out.GetTextColor(), GridRgb(255, 0, 0));
    EXPECT_EQ(*out.GetTextPtr(), QStringLiteral("x"));
}

// An owner that reads another cell while a cell is stored.
class ReadingStoreGrid : public CCellGrid {
public:
    int count = 0;
    // Both reads run while the setter's cell is on its way into storage. A scratch cell shared by
    // readers and setters would be overwritten at this point.
    void OnStoreCell(int32_t, int32_t, CGridCell*) override
    {
        if (GetCellTextPtr(0, 0) != nullptr)
            ++count;
        GetCellTypeAt(0, 0);
    }
};

TEST(GridAccess, SetterStoresItsOwnCellWhenTheOwnerReadsInOnStoreCell)
{
    ReadingStoreGrid g;
    g.SetColumnCount(2);
    g.SetRowCount(2);
    g.SetCellText(0, 0, QStringLiteral("first"));
    // While this cell is stored, the owner reads "first" from 0,0; with a shared scratch cell, 1,1
    // would end up holding "first" as well.
    g.SetCellText(1, 1, QStringLiteral("second"));
    EXPECT_EQ(TextAt(&g, 1, 1), QStringLiteral("second"));
    EXPECT_EQ(TextAt(&g, 0, 0), QStringLiteral("first"));
}

TEST_F(DataGrid, DroppedRowsAndColumnsLoseTheirCells)
{
    FillTable(&grid, 3, 3);
    grid.SetCellText(2, -1, QStringLiteral("title"));
    // Shrinking and growing back must give empty rows. Cells that were merely hidden would show up
    // again.
    grid.SetRowCount(1);
    grid.SetRowCount(3);
    EXPECT_EQ(TextAt(&grid, 0, 2), QString());
    EXPECT_EQ(TextAt(&grid, 0, 0), QStringLiteral("0,0"));
    // Column 2 also takes its heading text "title" with it, which is why row -1 is checked below.
    grid.SetColumnCount(2);
    grid.SetColumnCount(3);
    EXPECT_EQ(TextAt(&grid, 2, 0), QString());
    EXPECT_EQ(TextAt(&grid, 2, -1), QString());
    EXPECT_EQ(TextAt(&grid, 1, 0), QStringLiteral("1,0"));
}

TEST_F(DataGrid, CountsAndCurrentCell)
{
    EXPECT_EQ(grid.SetColumnCount(32001), 1);
    EXPECT_EQ(grid.SetRowCount(-1), 1);
    FillTable(&grid, 3, 3);
    EXPECT_EQ(grid.GetCurrentColumn(), 0);
    EXPECT_EQ(grid.GetCurrentRow(), 0);
    EXPECT_EQ(grid.SetColumnCount(0), 0);
    // Without columns there is no current cell, which shows as -1; a table that gains cells starts
    // at 0,0.
    EXPECT_EQ(grid.GetCurrentColumn(), -1);
    grid.SetColumnCount(3);
    EXPECT_EQ(grid.LockColumns(2), 0);
    // Two columns were locked out of three. With only two left the lock drops to one, so that not
    // every column is locked.
    grid.SetColumnCount(2);
    EXPECT_EQ(grid.GetSheet()->lockedCols, 1);
}

TEST_F(DataGrid, ManyRowsSwitchToOneCommonHeight)
{
    grid.SetColumnCount(1);
    grid.SetRowCount(64001);
    EXPECT_EQ(grid.GetSheet()->uniformRowHeight, 1);
    // In this mode one height serves all rows: setting row 5 changes row 7 too. Row 64001 is one
    // past the last and reports 0.
    grid.SetRowHeight(5, 30);
    EXPECT_EQ(grid.GetRowHeight(7), 30);
    EXPECT_EQ(grid.GetRowHeight(64001), 0);
}

TEST_F(DataGrid, HeadingSizes)
{
    EXPECT_EQ(grid.SetColumnHeadingHeight(1025), 1);
    grid.SetColumnHeadingRows(2);
    grid.SetColumnHeadingRowHeight(-1, 20);
    grid.SetColumnHeadingRowHeight(-2, 10);
    // The heading rows are 20 and 10 high, 30 together. Asking for 60 scales both by two, to 40
    // and 20.
    EXPECT_EQ(grid.SetColumnHeadingHeight(60), 0);
    EXPECT_EQ(grid.GetColumnHeadingRowHeight(-1), 40);
    EXPECT_EQ(grid.GetColumnHeadingRowHeight(-2), 20);
    // Column -1 stands for the row headings. The call returns 1, yet the width takes effect, so
    // the return value alone does not tell whether anything changed.
    EXPECT_EQ(grid.SetColumnWidth(-1, 60), 1);
    EXPECT_EQ(grid.GetRowHeadingWidth(), 60);
}

TEST_F(DataGrid, HeadingAndFitCalculationsSurviveZeroSizes)
{
    EXPECT_EQ(grid.SetColumnWidth(-1, 0), 1);
    EXPECT_EQ(grid.GetRowHeadingWidth(), 0);
    // The old width is 0, so there is no proportion to scale by; the single heading column must
    // take all 40 without a division by zero.
    EXPECT_EQ(grid.SetRowHeadingWidth(40), 0);
    EXPECT_EQ(grid.GetRowHeadingColumnWidth(-1), 40);

    grid.SetColumnHeadingRows(2);
    grid.SetColumnHeadingRowHeight(-1, 0);
    grid.SetColumnHeadingRowHeight(-2, 0);
    EXPECT_EQ(grid.SetColumnHeadingHeight(60), 0);
    // Only the sum is fixed here. How 60 is split between two rows that were both 0 is left open.
    EXPECT_EQ(grid.GetColumnHeadingRowHeight(-1) + grid.GetColumnHeadingRowHeight(-2), 60);

    grid.SetColumnCount(3);
    for (int c = 0; c < 3; ++c)
        grid.SetColumnWidth(c, 0);
    // Set by hand, since this grid has no window to take the width from.
    grid.GetSheet()->cellAreaWidth = 300;
    EXPECT_EQ(grid.FitColumnsToWidth(0, 2), 0);
    EXPECT_EQ(grid.GetColumnWidth(0) + grid.GetColumnWidth(1) + grid.GetColumnWidth(2), 300);
}

TEST_F(DataGrid, FitColumnsToWidthKeepsProportionsAndFillsTheRest)
{
    grid.SetColumnCount(3);
    grid.SetColumnWidth(0, 10);
    grid.SetColumnWidth(1, 20);
    grid.SetColumnWidth(2, 30);
    // The widths 10, 20 and 30 make 60, to be spread over 121. The shares round down to 20, 40 and
    // 60, and the one pixel left over goes to the last column, giving 61.
    grid.GetSheet()->cellAreaWidth = 121;
    grid.FitColumnsToWidth(0, 2);
    EXPECT_EQ(grid.GetColumnWidth(0), 20);
    EXPECT_EQ(grid.GetColumnWidth(1), 40);
    EXPECT_EQ(grid.GetColumnWidth(2), 61);
    EXPECT_EQ(grid.FitColumnsToWidth(-1, 2), 1);
}

TEST_F(DataGrid, InsertDeleteAndMoveColumns)
{
    FillTable(&grid, 4, 3);
    EXPECT_EQ(grid.InsertRow(4), 1);
    // FillTable names each cell "column,row", so after row 0 is gone the top cell reads "0,1".
    EXPECT_EQ(grid.DeleteRow(0), 0);
    EXPECT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(TextAt(&grid, 0, 0), QStringLiteral("0,1"));
    EXPECT_EQ(grid.InsertRow(0), 0);
    EXPECT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(TextAt(&grid, 0, 0), QString());
    // Moving a column onto itself succeeds and changes nothing, whichever value the last argument
    // has.
    EXPECT_EQ(grid.MoveColumn(2, 2, 1), 0);
    EXPECT_EQ(grid.MoveColumn(2, 2, 0), 0);
    // Column 0 goes directly before column 3, so the order 0 1 2 3 becomes 1 2 0 3 and the old
    // column 0 is found at index 2. The texts are read in row 1 because row 0 was just inserted
    // empty.
    EXPECT_EQ(grid.MoveColumn(0, 3, 1), 0);
    EXPECT_EQ(TextAt(&grid, 2, 1), QStringLiteral("0,1"));
    EXPECT_EQ(TextAt(&grid, 0, 1), QStringLiteral("1,1"));
    EXPECT_EQ(grid.MoveColumn(4, 0, 1), 1);
}

// ---- Sorting ------------------------------------------------------------------------------

namespace {

// The numeric values matter: they form the labels "row0" to "row3" that the expected orders use,
// and they give the permutation loop its sorted start.
enum KeyKind { Num9, Text10, Num2, Empty };

// Column 0 holds the key and column 1 a label that travels with the row, so the order can be read
// even where the key is empty.
void PutKey(CCellGrid& g, int row, KeyKind k)
{
    g.SetCellText(1, row, QStringLiteral("row%1").arg(static_cast<int>(k)));
    switch (k) {
    case Num9:
        g.SetCellNumber(0, row, 9);
        break;
    case Text10:
        g.SetCellText(0, row, QStringLiteral("10"));
        break;
    case Num2:
        g.SetCellNumber(0, row, 2);
        break;
    case Empty:
        break;
    }
}

std::vector<QString> Order(CCellGrid& g, int rows)
{
    std::vector<QString> out;
    for (int r = 0; r < rows; ++r)
        out.push_back(TextAt(&g, 1, r));
    return out;
}

} // namespace

TEST(GridSort, MixedNumberAndTextKeysGiveOneOrderWhateverTheInputOrder)
{
    std::vector<KeyKind> keys{Num9, Text10, Num2, Empty};
    // next_permutation reaches all 24 orders only when it starts from the sorted one.
    std::sort(keys.begin(), keys.end());
    // Numbers come first by value (2, 9), then the text "10", then the empty cell. Descending is
    // the exact reverse, as no two keys are equal.
    const std::vector<QString> ascending{"row2", "row0", "row1", "row3"};
    const std::vector<QString> descending{"row3", "row1", "row0", "row2"};
    do {
        CCellGrid g;
        g.SetColumnCount(2);
        g.SetRowCount(4);
        for (int r = 0; r < 4; ++r)
            PutKey(g, r, keys[static_cast<size_t>(r)]);
        EXPECT_EQ(g.SortByColumn(0, 0), 0);
        EXPECT_EQ(Order(g, 4), ascending);
        g.SortByColumn(0, 2);
        EXPECT_EQ(Order(g, 4), descending);
    } while (std::next_permutation(keys.begin(), keys.end()));
}

TEST(GridSort, TextAndNumberColumnsAndStability)
{
    CCellGrid g;
    g.SetColumnCount(2);
    g.SetRowCount(5);
    const char* texts[] = {"b", "", "a", "b", "a"};
    for (int r = 0; r < 5; ++r) {
        // Row 1 gets no key cell at all, rather than one with an empty text.
        if (texts[r][0] != 0)
            g.SetCellText(0, r, QString::fromLatin1(texts[r]));
        g.SetCellText(1, r, QString::number(r));
    }
    g.SortByColumn(0, 0);
    // The two "a" rows, 2 and 4, and the two "b" rows, 0 and 3, keep their order, and the empty
    // key goes last.
    EXPECT_EQ(Order(g, 5), (std::vector<QString>{"2", "4", "0", "3", "1"}));
    g.SortByColumn(0, 2);
    // Not the ascending result reversed, which would be 1 3 0 4 2: equal keys keep their order
    // when descending too.
    EXPECT_EQ(Order(g, 5), (std::vector<QString>{"1", "0", "3", "2", "4"}));

    CCellGrid n;
    n.SetColumnCount(2);
    n.SetRowCount(2);
    n.SetCellText(0, 0, QStringLiteral("10"));
    n.SetCellText(0, 1, QStringLiteral("9"));
    n.SortByColumn(0, 0);
    EXPECT_EQ(TextAt(&n, 0, 0), QStringLiteral("10")); // text: byte-wise
    // The same values as numbers now compare by value, so 9 goes before 10. A number cell's text
    // carries six decimals.
    n.SetCellNumber(0, 0, 10);
    n.SetCellNumber(0, 1, 9);
    n.SortByColumn(0, 0);
    EXPECT_EQ(TextAt(&n, 0, 0), QStringLiteral("9.000000"));
}

TEST(GridSort, HeadingRowsStayInPlace)
{
    CCellGrid g;
    g.SetColumnCount(1);
    g.SetRowCount(2);
    // "zzz" would move if the heading took part in the sort, since it is greater than both keys.
    g.SetCellText(0, -1, QStringLiteral("zzz"));
    g.SetCellText(0, 0, QStringLiteral("b"));
    g.SetCellText(0, 1, QStringLiteral("a"));
    g.SortByColumn(0, 0);
    EXPECT_EQ(TextAt(&g, 0, -1), QStringLiteral("zzz"));
    EXPECT_EQ(TextAt(&g, 0, 0), QStringLiteral("a"));
}

// An owner whose comparison is no order at all must not crash the sort.
class ChaoticCompareGrid : public CCellGrid {
public:
    int n = 0;
    // The answer follows the call count alone, running 0, 1, -1 over and over whatever the cells
    // hold. Handing such a comparison to std::sort would be undefined behaviour.
    int OnCompareCells(const CGridCell*, const CGridCell*, int) override { return (++n % 3) - 1; }
};

TEST(GridSort, ACompareThatIsNoOrderStillEndsWithEveryRow)
{
    ChaoticCompareGrid g;
    g.SetColumnCount(1);
    g.SetRowCount(300);
    for (int r = 0; r < 300; ++r)
        g.SetCellText(0, r, QString::number(r));
    EXPECT_EQ(g.SortByColumn(0, 0), 0);
    // The order itself means nothing here. Sorting the texts read back as numbers must give 0 to
    // 299, which proves that no row was lost or doubled.
    std::vector<int> seen;
    for (int r = 0; r < 300; ++r)
        seen.push_back(TextAt(&g, 0, r).toInt());
    std::sort(seen.begin(), seen.end());
    for (int r = 0; r < 300; ++r)
        EXPECT_EQ(seen[static_cast<size_t>(r)], r);
}

TEST(GridSort, NumberSortUnderGermanLocale)
{
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 missing: run tools/install-deps.sh";
    CCellGrid g;
    g.SetColumnCount(1);
    g.SetRowCount(3);
    // A parser expecting a comma would stop at the point and read 2.5 and 2.25 both as 2; the
    // stable sort would then leave 2.5 on top.
    g.SetCellNumber(0, 0, 2.5);
    g.SetCellNumber(0, 1, 2.25);
    g.SetCellNumber(0, 2, 10);
    g.SortByColumn(0, 0);
    // Read while the German locale is still active, so the texts must show a point there as well.
    const QString first = TextAt(&g, 0, 0), last = TextAt(&g, 0, 2);
    // The locale belongs to the whole process and must be put back before later tests run.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(first, QStringLiteral("2.250000"));
    EXPECT_EQ(last, QStringLiteral("10.000000"));
}

// ---- Clipboard ------------------------------------------------------------------------------

struct PasteCase {
    const char* name;
    int32_t cols, rows;         // table
    int32_t startCol, startRow; // current cell
    const char* text;
    std::vector<std::pair<std::pair<int32_t, int32_t>, const char*>> expect; // cell -> text
    int32_t selMaxCol, selMaxRow;                                            // expected end of the selected range
};

class GridPaste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(GridPaste, WritesFieldsAndSelectsWhatWasReached)
{
    const PasteCase& k = GetParam();
    CCellGrid g;
    g.SetColumnCount(k.cols);
    g.SetRowCount(k.rows);
    // Gives every column a title, so that the check after the paste can show that no field landed
    // in the heading row.
    for (int32_t c = 0; c < k.cols; ++c)
        g.SetCellText(c, -1, QStringLiteral("T%1").arg(c));
    g.EnableMultiSelect(1);
    // A table without rows has no cell to move to.
    if (k.rows > 0)
        g.MoveToCell(k.startCol, k.startRow);
    const QString text = QString::fromLatin1(k.text);
    EXPECT_EQ(g.PasteText(&text), 0);
    for (const auto& [cell, t] : k.expect) {
        EXPECT_EQ(TextAt(&g, cell.first, cell.second), QString::fromLatin1(t))
            << k.name << " at " << cell.first << "," << cell.second;
    }
    for (int32_t c = 0; c < k.cols; ++c)
        EXPECT_EQ(TextAt(&g, c, -1), QStringLiteral("T%1").arg(c)) << k.name;
    // -1 marks a case with no selection to check.
    if (k.selMaxCol >= 0) {
        int32_t c0, r0, c1, r1;
        ASSERT_EQ(g.GetSheet()->selection.GetBounds(&c0, &r0, &c1, &r1), 0) << k.name;
        EXPECT_EQ(c1, k.selMaxCol) << k.name;
        EXPECT_EQ(r1, k.selMaxRow) << k.name;
    }
}

// In "clipped at last cell" the table ends at 1,1, so "b" and "c" find no cell, yet the selection
// ends at 2,2: it covers what the text reached, not what was written. In "trailing line end" the
// final CR LF starts no further row, so the selection stays on 0,0.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridPaste,
    ::testing::Values(
        PasteCase{"crlf", 3, 3, 1, 1, "a\tb\r\nc", {{{1, 1}, "a"}, {{2, 1}, "b"}, {{1, 2}, "c"}}, 2, 2},
        PasteCase{"lone cr and lf", 2, 4, 0, 0, "a\rb\nc", {{{0, 0}, "a"}, {{0, 1}, "b"}, {{0, 2}, "c"}}, 0, 2},
        PasteCase{"trailing line end", 2, 3, 0, 0, "a\r\n", {{{0, 0}, "a"}, {{0, 1}, ""}}, 0, 0},
        PasteCase{"empty fields", 3, 2, 0, 0, "a\t\tc", {{{0, 0}, "a"}, {{1, 0}, ""}, {{2, 0}, "c"}}, 2, 0},
        PasteCase{"clipped at last cell", 2, 2, 1, 1, "a\tb\nc", {{{1, 1}, "a"}, {{0, 1}, ""}, {{0, 0}, ""}}, 2, 2},
        PasteCase{"empty table keeps titles", 3, 0, 0, 0, "x\ty", {}, -1, -1}));

TEST(GridClipboard, CutYieldsTabbedTextAndLeavesColumnDefaults)
{
    ClearClipboard();
    CCellGrid g;
    FillTable(&g, 3, 2);
    CGridCell def;
    def.SetTextColor(GridRgb(0, 0, 255));
    g.SetColumnDefaults(1, &def);
    // The cell's own red covers the column's blue until the cut removes the cell with all its
    // properties; then the blue default shows again.
    g.SetCellTextColor(1, 0, GridRgb(255, 0, 0));
    g.EnableMultiSelect(1);
    g.SelectRange(0, 0, 1, 0);
    EXPECT_EQ(g.CutSelection(), 0);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("0,0\t1,0"));
    EXPECT_EQ(TextAt(&g, 0, 0), QString());
    CGridCell shown;
    g.ReadCellForDisplay(1, 0, &shown);
    EXPECT_EQ(shown.GetTextColor(), GridRgb(0, 0, 255));
    EXPECT_EQ(TextAt(&g, 2, 0), QStringLiteral("2,0"));
}

TEST(GridClipboard, CutOnAnEmptyTableLeavesTheTitles)
{
    CCellGrid g;
    g.SetColumnCount(3);
    g.SetCellText(0, -1, QStringLiteral("Kanal"));
    // With columns but no rows, the cut must not fall back on row -1.
    g.CutSelection();
    EXPECT_EQ(TextAt(&g, 0, -1), QStringLiteral("Kanal"));
}

TEST(GridClipboard, CopyOfRowsSeparatesRowsWithLineFeed)
{
    ClearClipboard();
    CCellGrid g;
    FillTable(&g, 2, 3);
    g.EnableMultiSelect(1);
    // The arguments are first column, first row, last column, last row: columns 0 to 1 of rows 1
    // to 2. The copied text has no line feed after its last row.
    g.SelectRange(0, 1, 1, 2);
    g.CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("0,1\t1,1\n0,2\t1,2"));
}

TEST(GridClipboard, EmptyClipboardPastesNothing)
{
    ClearClipboard();
    CCellGrid g;
    FillTable(&g, 1, 1);
    EXPECT_EQ(g.PasteFromClipboard(), 1);
    EXPECT_EQ(TextAt(&g, 0, 0), QStringLiteral("0,0"));
}

// Paste respects read-only cells, masks and the owner's edit checks.
class CheckingGrid : public CCellGrid {
public:
    // Returning 0 rejects the text and leaves the cell as it was; only "bad" in column 2 is
    // refused.
    int OnEndCellEdit(int32_t col, int32_t, QWidget*, const QString& text, int) override
    {
        return !(col == 2 && text == "bad");
    }
};

TEST(GridClipboard, PasteRespectsReadOnlyMasksAndOwnerChecks)
{
    CheckingGrid g;
    FillTable(&g, 4, 1);
    CGridCell ro;
    ro.SetReadOnly(1);
    g.SetColumnDefaults(0, &ro);
    CGridCell masked;
    masked.SetMask(QStringLiteral("00"));
    g.SetColumnDefaults(1, &masked);
    // One field for each rule. Column 0 is read-only by its column default, column 1 takes two
    // digits only, so "1a23" loses the "a" and the surplus 3 and becomes "12", the owner refuses
    // column 2, and column 3 accepts its text.
    const QString text = QStringLiteral("x\t1a23\tbad\tok");
    g.PasteText(&text);
    EXPECT_EQ(TextAt(&g, 0, 0), QStringLiteral("0,0"));
    EXPECT_EQ(TextAt(&g, 1, 0), QStringLiteral("12"));
    EXPECT_EQ(TextAt(&g, 2, 0), QStringLiteral("2,0"));
    EXPECT_EQ(TextAt(&g, 3, 0), QStringLiteral("ok"));
}

TEST(GridClipboard, CutLeavesReadOnlyCellsInPlace)
{
    CCellGrid g;
    FillTable(&g, 2, 1);
    CGridCell ro;
    ro.SetReadOnly(1);
    g.SetColumnDefaults(1, &ro);
    g.EnableMultiSelect(1);
    g.SelectRange(0, 0, 1, 0);
    g.CutSelection();
    // The read-only cell is still copied to the clipboard; it is only kept from being cleared.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("0,0\t1,0"));
    EXPECT_EQ(TextAt(&g, 0, 0), QString());
    EXPECT_EQ(TextAt(&g, 1, 0), QStringLiteral("1,0"));
}
