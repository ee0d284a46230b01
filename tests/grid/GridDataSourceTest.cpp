#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "grid/GridDataSource.h"

namespace {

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
    EXPECT_EQ(ds.GetCell(2, 1, &out), 1);
    EXPECT_EQ(ds.GetCell(5, 3, &out), 0);
    EXPECT_EQ(*out.GetTextPtr(), QStringLiteral("a"));
    // Row 3 has cell nodes 0..5: a never-written cell between them clears with 0;
    // rows 0..2 have no cell nodes, rows past 3 no row nodes.
    EXPECT_EQ(ds.ClearCell(2, 3), 0);
    EXPECT_EQ(ds.ClearCell(2, 1), 1);
    EXPECT_EQ(ds.ClearCell(2, 9), 1);
    EXPECT_EQ(ds.StoredRowCount(), 4);
}

TEST(GridMemoryDataSource, HeadingCellsLiveBeforeRowAndColumnZero)
{
    CGridMemoryDataSource ds;
    CGridCell h = Text("title"), d = Text("data");
    ds.SetCell(0, 0, &d);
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
    EXPECT_EQ(ds.InsertRow(7), 1);
    EXPECT_EQ(ds.DeleteRow(7), 0);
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
    EXPECT_EQ(ds.GetPrevNonBlankColumn(&col, 0), 0);
    EXPECT_EQ(col, 1);
    col = 1;
    EXPECT_EQ(ds.GetPrevNonBlankColumn(&col, 0), 1);
    col = 3;
    EXPECT_EQ(ds.GetPrevNonBlankColumn(&col, 5), 1);
}
