/*
 * Tests CGridMemoryDataSource first alone, then behind a live grid. Cells are addressed column
 * first, then row, with -1 for headings, and storage grows only as far as cells are written. The
 * early tests therefore tell a position that is stored but empty from one that was never stored.
 * The search table runs FindFirst and FindNext over a fixed set of texts. The grid tests check
 * that grid columns keep following their data columns, and that sources outlive the grid they were
 * registered with.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <vector>

#include "GridTestSupport.h"
#include "grid/GridDataSource.h"

namespace {

// Returns the cell by value; callers keep it in a variable because SetCell takes a pointer.
CGridCell Text(const char* t)
{
    CGridCell c;
    c.SetText(QString::fromLatin1(t));
    return c;
}

} // namespace

TEST(GridMemoryDataSource, WritingCreatesNodesReadingMissingCellsAnswers1)
{
    CGridMemoryDataSource ds;
    CGridCell a = Text("a");
    EXPECT_EQ(ds.SetCell(5, 3, &a), 0);
    CGridCell out;
    // Row 1 exists because row 3 was written, but it holds no cells, so the read answers 1.
    EXPECT_EQ(ds.GetCell(2, 1, &out), 1);
    EXPECT_EQ(ds.GetCell(5, 3, &out), 0);
    EXPECT_EQ(*out.GetTextPtr(), QStringLiteral("a"));
    // Row 3 has cell nodes 0..5: a never-written cell between them clears with 0;
    // rows 0..2 have no cell nodes, rows past 3 no row nodes.
    EXPECT_EQ(ds.ClearCell(2, 3), 0);
    EXPECT_EQ(ds.ClearCell(2, 1), 1);
    EXPECT_EQ(ds.ClearCell(2, 9), 1);
    // The highest row written is 3, so rows 0..3 are stored, which makes 4. The reads and the
    // failed clears added none.
    EXPECT_EQ(ds.StoredRowCount(), 4);
}

TEST(GridMemoryDataSource, HeadingCellsLiveBeforeRowAndColumnZero)
{
    CGridMemoryDataSource ds;
    CGridCell h = Text("title"), d = Text("data");
    ds.SetCell(0, 0, &d);
    // The heading is written after the data cell on purpose: making room before index 0 must not
    // shift what already sits at (0, 0).
    ds.SetCell(-1, -1, &h);
    CGridCell out;
    ASSERT_EQ(ds.GetCell(-1, -1, &out), 0);
    EXPECT_EQ(*out.GetTextPtr(), QStringLiteral("title"));
    ASSERT_EQ(ds.GetCell(0, 0, &out), 0);
    EXPECT_EQ(*out.GetTextPtr(), QStringLiteral("data"));
}

TEST(GridMemoryDataSource, InsertAndDeleteRows)
{
    CGridMemoryDataSource ds;
    for (int r = 0; r < 4; ++r) {
        CGridCell c = Text(std::to_string(r).c_str());
        ds.SetCell(0, r, &c);
    }
    // Past the end the two differ: inserting at 7 is refused with 1, while deleting row 7 answers
    // 0 and changes nothing.
    EXPECT_EQ(ds.InsertRow(7), 1);
    EXPECT_EQ(ds.DeleteRow(7), 0);
    // Leaves "0", "2", "3", so row 1 now reads "2". The insert at 0 below then pushes "0" down to
    // row 1 and leaves row 0 without cells.
    EXPECT_EQ(ds.DeleteRow(1), 0);
    CGridCell out;
    ASSERT_EQ(ds.GetCell(0, 1, &out), 0);
    EXPECT_EQ(*out.GetTextPtr(), QStringLiteral("2"));
    EXPECT_EQ(ds.InsertRow(0), 0);
    EXPECT_EQ(ds.GetCell(0, 0, &out), 1);
    ASSERT_EQ(ds.GetCell(0, 1, &out), 0);
    EXPECT_EQ(*out.GetTextPtr(), QStringLiteral("0"));
}

TEST(GridMemoryDataSource, PrevNonBlankColumnSkipsEmptyCells)
{
    CGridMemoryDataSource ds;
    CGridCell a = Text("a"), e = Text("");
    ds.SetCell(1, 0, &a);
    ds.SetCell(3, 0, &e);
    int32_t col = 4;
    // The search begins left of the given column: from 4 it passes column 3, whose text is empty,
    // and column 2, which was never written, and stops at 1. Starting at 1 finds nothing, although
    // column 1 itself holds "a".
    EXPECT_EQ(ds.GetPrevNonBlankColumn(&col, 0), 0);
    EXPECT_EQ(col, 1);
    col = 1;
    EXPECT_EQ(ds.GetPrevNonBlankColumn(&col, 0), 1);
    col = 3;
    EXPECT_EQ(ds.GetPrevNonBlankColumn(&col, 5), 1);
}

TEST(GridMemoryDataSource, ColumnsInsertDeleteAndClearAll)
{
    CGridMemoryDataSource ds;
    int32_t col = 0, row = 0;
    const QString a = QStringLiteral("a");
    // Nothing stored: the column operations answer 1, the last row index 0.
    EXPECT_EQ(ds.InsertColumn(0), 1);
    EXPECT_EQ(ds.DeleteColumn(0), 1);
    EXPECT_EQ(ds.GetRowCount(), 0);
    EXPECT_EQ(ds.AppendColumn(), 0);
    EXPECT_EQ(ds.FindFirst(&a, &col, &row, 0), 1);
    // Rows 0..2 hold "c,r" in columns 0..2, row 3 only column 0.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            CGridCell cell = Text(QStringLiteral("%1,%2").arg(c).arg(r).toLatin1().constData());
            ds.SetCell(c, r, &cell);
        }
    }
    // Row 3 is shorter than the others, so the insert at column 1 meets a row that ends before it.
    CGridCell short3 = Text("0,3");
    ds.SetCell(0, 3, &short3);
    EXPECT_EQ(ds.GetRowCount(), 3); // the last row's index, not the number of rows
    // "-" stands for any cell that GetCell does not deliver, so it cannot tell an empty node from
    // a missing one; the ClearCell checks below do that.
    auto at = [&](int32_t c, int32_t r) {
        CGridCell out;
        return ds.GetCell(c, r, &out) == 0 ? *out.GetTextPtr() : QStringLiteral("-");
    };
    ASSERT_EQ(ds.InsertColumn(1), 0);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(at(0, r), QStringLiteral("0,%1").arg(r));
        EXPECT_EQ(at(1, r), QStringLiteral("-")); // the new, empty column
        EXPECT_EQ(at(2, r), QStringLiteral("1,%1").arg(r));
        EXPECT_EQ(at(3, r), QStringLiteral("2,%1").arg(r));
    }
    EXPECT_EQ(at(0, 3), QStringLiteral("0,3"));
    EXPECT_EQ(ds.ClearCell(1, 3), 1); // a row that did not reach the column got no node
    ASSERT_EQ(ds.DeleteColumn(1), 0);
    EXPECT_EQ(at(1, 2), QStringLiteral("1,2"));
    // Deleting a row's last position leaves it there, empty.
    ASSERT_EQ(ds.DeleteColumn(2), 0);
    EXPECT_EQ(at(2, 0), QStringLiteral("-"));
    // The 0 shows that the node is still there, although the read above found nothing in it.
    EXPECT_EQ(ds.ClearCell(2, 0), 0);
    EXPECT_EQ(at(1, 0), QStringLiteral("1,0"));
    ASSERT_EQ(ds.ClearAll(), 0);
    EXPECT_EQ(ds.GetRowCount(), 0);
    EXPECT_EQ(at(0, 0), QStringLiteral("-"));
    // GetRowCount alone would not prove the clearing, since it also answers 0 when a single row is
    // left.
    EXPECT_EQ(ds.StoredRowCount(), 0);
}

// As the cases show, the flags are bits: 1 matches the whole text, 2 respects case, 4 goes by
// columns and 8 goes backwards. col and row are compared only when result is 0.
struct FindCase {
    const char* name;
    const char* text;
    int flags;
    int steps; // FindFirst, then FindNext steps - 1 times
    int32_t col, row;
    int result;
};

class GridMemoryDataSourceFind : public ::testing::TestWithParam<FindCase> {};

// Table:       col 0    col 1     col 2
//      row 0   "Alpha"  "beta"    ""
//      row 1   "gamma"  "ALPHA"   "alphabet"
TEST_P(GridMemoryDataSourceFind, SearchesTheStoredTexts)
{
    const FindCase& k = GetParam();
    CGridMemoryDataSource ds;
    // Indexed row first, the reverse of SetCell's column, row order.
    const char* texts[2][3] = {{"Alpha", "beta", ""}, {"gamma", "ALPHA", "alphabet"}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            CGridCell cell = Text(texts[r][c]);
            ds.SetCell(c, r, &cell);
        }
    }
    CGridCell heading = Text("alpha"); // heading cells are never found
    ds.SetCell(-1, -1, &heading);
    const QString text = QString::fromLatin1(k.text);
    int32_t col = -1, row = -1;
    // FindNext goes on from the position the previous call left in col and row, so both variables
    // must be passed on unchanged. Only the last step's result is checked.
    int result = ds.FindFirst(&text, &col, &row, k.flags);
    for (int i = 1; i < k.steps; ++i)
        result = ds.FindNext(&text, &col, &row, k.flags);
    EXPECT_EQ(result, k.result) << k.name;
    if (k.result == 0) {
        EXPECT_EQ(col, k.col) << k.name;
        EXPECT_EQ(row, k.row) << k.name;
    }
}

// For "alpha" by rows the hits are (0,0), (1,1) and (2,1), and the fourth step is back at (0,0).
// Flag 2 leaves only "alphabet", because "Alpha" and "ALPHA" differ in case.
INSTANTIATE_TEST_SUITE_P(Cases, GridMemoryDataSourceFind,
                         ::testing::Values(FindCase{"first part match, any case", "alpha", 0, 1, 0, 0, 0},
                                           FindCase{"next by rows", "alpha", 0, 2, 1, 1, 0},
                                           FindCase{"third by rows", "alpha", 0, 3, 2, 1, 0},
                                           FindCase{"wraps to the start", "alpha", 0, 4, 0, 0, 0},
                                           FindCase{"whole text", "alpha", 1, 2, 1, 1, 0},
                                           FindCase{"case-sensitive", "alpha", 2, 1, 2, 1, 0},
                                           FindCase{"by columns", "alpha", 4, 2, 1, 1, 0},
                                           FindCase{"backwards from the end", "alpha", 8, 1, 2, 1, 0},
                                           FindCase{"backwards step", "alpha", 8, 2, 1, 1, 0},
                                           FindCase{"nothing matches", "delta", 0, 1, 0, 0, 1},
                                           FindCase{"next without a match", "delta", 0, 2, 0, 0, 1}),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "next by rows" becomes "next_by_rows". Case names must
                             // still differ after that replacement.
                             std::string n = info.param.name;
                             for (char& c : n)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

TEST(GridDataSourceInGrid, ColumnOperationsKeepWhatTheGridColumnsShow)
{
    GridDialog<> d(400, 200, false);
    ProbeGrid* g = d.grid;
    FillTable(g, 3, 2);
    CGridDataSource* ds = g->GetSheet()->dataSource;
    ASSERT_NE(ds, nullptr);
    // An empty data column comes in before column 1; the grid columns from
    // there on follow their cells, so the grid shows what it showed.
    ASSERT_EQ(ds->InsertColumn(1), 0);
    EXPECT_EQ(g->ToDataColumn(0), 0);
    EXPECT_EQ(g->ToDataColumn(1), 2);
    EXPECT_EQ(g->ToDataColumn(2), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(TextAt(g, c, 1), QStringLiteral("%1,1").arg(c));
    CGridCell out;
    // The new data column 1 is empty, and none of the three grid columns shows it.
    EXPECT_EQ(ds->GetCell(1, 1, &out), 1);
    ASSERT_EQ(ds->DeleteColumn(1), 0);
    EXPECT_EQ(g->ToDataColumn(1), 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(TextAt(g, c, 0), QStringLiteral("%1,0").arg(c));
    // After a column move the number is looked up among the grid columns:
    // data column 2 is shown by grid column 1, so the empty column goes there.
    ASSERT_EQ(g->MoveColumn(2, 1, 1), 0);
    ASSERT_EQ(g->ToDataColumn(1), 2);
    ASSERT_EQ(ds->InsertColumn(2), 0);
    EXPECT_EQ(ds->GetCell(1, 0, &out), 1);
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("0,0"));
    EXPECT_EQ(TextAt(g, 1, 0), QStringLiteral("2,0"));
    EXPECT_EQ(TextAt(g, 2, 0), QStringLiteral("1,0"));
    // Sorting by one column is sorting by that one key (2: descending).
    ASSERT_EQ(ds->SortByColumn(g->ToDataColumn(0), 2), 0);
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("0,1"));
    EXPECT_EQ(TextAt(g, 2, 0), QStringLiteral("1,1"));
}

TEST(GridDataSourceInGrid, AddDataSourceRegistersFromOneAndLetsGoWithTheGrid)
{
    // Declared outside the inner block so that the sources outlive the dialog and its grid. The
    // vector owns them; the grid only refers to them.
    std::vector<std::unique_ptr<CGridMemoryDataSource>> sources;
    {
        GridDialog<> d(400, 200, false);
        // A null source gets -1 and uses up no number, so the first real one still becomes 1.
        EXPECT_EQ(d.grid->AddDataSource(nullptr), -1);
        for (int i = 1; i <= 20; ++i) {
            sources.push_back(std::make_unique<CGridMemoryDataSource>());
            EXPECT_EQ(sources.back()->GetId(), -1);
            ASSERT_EQ(d.grid->AddDataSource(sources.back().get()), i); // past 15 as well
            EXPECT_EQ(sources.back()->GetId(), i);
            EXPECT_EQ(sources.back()->GetGrid(), d.grid);
        }
    }
    // The grid is gone here, so a pointer still held by a source would dangle.
    for (const auto& s : sources)
        EXPECT_EQ(s->GetGrid(), nullptr);
}
