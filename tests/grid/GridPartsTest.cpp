/*
 * Drives the grid's heading windows, redraw list, check box and drop list with synthetic mouse and
 * key events, then reads the result from the grid. Positions in the tests rest on the default
 * layout: columns 75 pixels wide, rows 20 high. GridDialog hosts the grid, and its ProbeGrid keeps
 * what the cell types report in lastParam, typeEvents and log for the checks. Heading drags need a
 * hover first, then press, move with the button held, and release. The drop list tests share a
 * fixture whose column 0 offers the same choices in each row.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMouseEvent>

#include "GridTestSupport.h"

namespace {

// Sent directly, so the widget has handled the move when this returns. A move has no causing
// button, so that argument is NoButton; a drag shows only in `buttons`, the ones still held.
void Move(QWidget* w, QPoint p, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Hovers at `from` before pressing, because an edge is armed by the move and not by the press. The
// second move carries the left button, so the heading sees a drag and not another hover.
void Drag(QWidget* w, QPoint from, QPoint to)
{
    Move(w, from);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    Move(w, to, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
}

class SizingGrid : public ProbeGrid {
public:
    // Nonzero refuses sizing for any column; a test can switch it between two moves.
    int refuseColumn = 0;
    int OnQuerySizeColumn(int32_t) override { return refuseColumn ? 0 : 1; }
};

} // namespace

// Column 0 ends at x = 75. At 72 the pointer is three pixels away and nothing arms; at 73 it is
// two away and the edge arms.
TEST(GridHeadings, ColumnEdgeArmsWithinTwoPixels)
{
    GridDialog<SizingGrid> d(400, 200);
    SizingGrid* g = d.grid;
    FillTable(g, 3, 3);
    CGridColumnHeading* h = g->GetColumnHeadingWnd();
    Move(h, QPoint(72, 5));
    EXPECT_FALSE(h->IsSizingArmed());
    Move(h, QPoint(73, 5));
    EXPECT_TRUE(h->IsSizingArmed());
    g->refuseColumn = 1;
    // Goes to the middle of column 0 first, so the next move comes to the edge anew and has to ask
    // OnQuerySizeColumn again. At 74 the edge is within reach, and only the refusal keeps it
    // unarmed.
    Move(h, QPoint(30, 5));
    Move(h, QPoint(74, 5));
    EXPECT_FALSE(h->IsSizingArmed());
    Move(h, QPoint(30, 19)); // the heading's bottom edge still arms
    EXPECT_TRUE(h->IsSizingArmed());
}

TEST(GridHeadings, DraggingAColumnEdgeFarLeftHidesItAndItCanBeOpenedAgain)
{
    GridDialog<> d(400, 200);
    ProbeGrid* g = d.grid;
    FillTable(g, 3, 3);
    CGridColumnHeading* h = g->GetColumnHeadingWnd();
    // Column 1 spans 75 to 150. Moving its right edge by -250 would make it 75 - 250 = -175 wide;
    // the width stops at 0.
    Drag(h, QPoint(150, 5), QPoint(-100, 5));
    EXPECT_EQ(g->GetColumnWidth(1), 0);
    // The edge at 75 now sizes the hidden column 1.
    Drag(h, QPoint(75, 5), QPoint(115, 5));
    // The drag covers 115 - 75 = 40 pixels and column 1 grows from 0 to 40. Column 0 shares that
    // edge but keeps its 75.
    EXPECT_EQ(g->GetColumnWidth(1), 40);
    EXPECT_EQ(g->GetColumnWidth(0), 75);
}

// The long text stands in row 1 of column 0, so the fit has to look at the cells below the first
// row. The expected width is the text's advance in the default font plus 8 pixels.
TEST(GridHeadings, DoublePressOnAnEdgeFitsTheColumn)
{
    GridDialog<> d(400, 200);
    ProbeGrid* g = d.grid;
    FillTable(g, 3, 3);
    g->SetCellText(0, 1, QStringLiteral("a rather long text for the column"));
    CGridColumnHeading* h = g->GetColumnHeadingWnd();
    Move(h, QPoint(75, 5));
    QTest::mouseDClick(h, Qt::LeftButton, Qt::NoModifier, QPoint(75, 5));
    const QFontMetrics fm(*g->GetSheet()->defaultFont);
    EXPECT_EQ(g->GetColumnWidth(0), fm.horizontalAdvance(QStringLiteral("a rather long text for the column")) + 8);
}

// With a uniform height, the pointer's distance from the top is shared by the rows above the
// dragged edge. Here that is three: y = 1 gives 1 / 3 = 0, raised to 1, and y = 90 gives 90 / 3 =
// 30.
TEST(GridHeadings, UniformRowDragNeverGivesHeightZero)
{
    GridDialog<> d(400, 200);
    ProbeGrid* g = d.grid;
    FillTable(g, 2, 20);
    g->SetUniformRowHeight(1);
    CGridRowHeading* h = g->GetRowHeadingWnd();
    Move(h, QPoint(10, 60)); // bottom edge of row 2: three rows above
    ASSERT_TRUE(h->IsSizingArmed());
    QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, QPoint(10, 60));
    Move(h, QPoint(10, 1), Qt::LeftButton);
    EXPECT_EQ(g->GetRowHeight(0), 1);
    Move(h, QPoint(10, 90), Qt::LeftButton);
    // Row 5 lies below the dragged edge and still changes, since one height serves the whole
    // table.
    EXPECT_EQ(g->GetRowHeight(5), 30);
    QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, QPoint(10, 90));
    EXPECT_EQ(g->StepRow(3), 0); // a page step ends
}

// The getters take a count from 0 outward, while the grid numbers heading rows and columns -1, -2
// and so on. With two heading rows, index 2 is the first one outside; with a single heading
// column, index 1 is.
TEST(GridHeadings, SizeGettersAnswerZeroOutsideTheHeading)
{
    GridDialog<> d(400, 200, false);
    CCellGrid* g = d.grid;
    ASSERT_EQ(g->SetColumnHeadingRows(2), 0);
    ASSERT_EQ(g->SetColumnHeadingRowHeight(-2, 33), 0);
    ASSERT_EQ(g->SetRowHeadingColumnWidth(-1, 44), 0);
    CGridColumnHeading* top = g->GetColumnHeadingWnd();
    CGridRowHeading* side = g->GetRowHeadingWnd();
    // Index 0 is heading row (column) -1, the one nearest the cells.
    EXPECT_EQ(top->GetHeadingRowHeight(0), g->GetColumnHeadingRowHeight(-1));
    EXPECT_EQ(top->GetHeadingRowHeight(1), g->GetColumnHeadingRowHeight(-2));
    EXPECT_EQ(top->GetHeadingRowHeight(2), 0);
    EXPECT_EQ(top->GetHeadingRowHeight(-1), 0);
    EXPECT_EQ(side->GetHeadingColumnWidth(0), 44);
    EXPECT_EQ(side->GetHeadingColumnWidth(1), 0);
    EXPECT_EQ(side->GetHeadingColumnWidth(-1), 0);
}

// Ranges are given as first column, first row, last column, last row, with both ends included.
TEST(GridRedrawList, MergeRangeWidensTheFirstRectangle)
{
    CGridRedrawList list;
    list.MergeRange(2, 3, 2, 3); // an empty list takes the range as it is
    EXPECT_EQ(list.ContainsCell(2, 3), 1);
    // Would be 1 if the empty list counted as a rectangle at 0,0 and were widened from there.
    EXPECT_EQ(list.ContainsCell(1, 3), 0);
    list.Clear();
    list.AddRange(0, 0, 5, 1);
    list.MergeRange(0, 10, 5, 12);
    EXPECT_EQ(list.ContainsCell(0, 10), 1);
    // Cell 5,6 lies in neither range: one ends at row 1, the other starts at row 10. The merged
    // rectangle runs from 0,0 to 5,12, so column 6 and row 13 stay outside.
    EXPECT_EQ(list.ContainsCell(5, 6), 1); // the bounding box of both
    EXPECT_EQ(list.ContainsCell(6, 6), 0);
    EXPECT_EQ(list.ContainsCell(0, 13), 0);
}

// The switches answer 0 whether they turn something on or off; the painting state has to be read
// with IsPaintingEnabled.
TEST(GridWindow, PaintingSwitchAndBackBufferModeAnswerZero)
{
    GridDialog<> d(400, 200, false);
    EXPECT_EQ(d.grid->EnablePainting(0), 0);
    EXPECT_EQ(d.grid->IsPaintingEnabled(), 0);
    EXPECT_EQ(d.grid->EnablePainting(1), 0);
    EXPECT_EQ(d.grid->IsPaintingEnabled(), 1);
    EXPECT_EQ(d.Cells()->SetBackBufferMode(1), 0);
    EXPECT_EQ(d.Cells()->SetBackBufferMode(0), 0);
}

TEST(GridHeadings, PressesReachTheOwnerWithHeadingCoordinates)
{
    class PressGrid : public ProbeGrid {
    public:
        // 99 is neither expected value, so a press that never arrives fails the test.
        int32_t col = 99, row = 99;
        void OnColumnHeadingLButton(int32_t c, int32_t r, int down, GridRect*, GridPoint*, int) override
        {
            // A click also brings a release; only the press is kept, so the release cannot
            // overwrite it.
            if (down) {
                col = c;
                row = r;
            }
        }
    };
    GridDialog<PressGrid> d(400, 200);
    FillTable(d.grid, 3, 3);
    // x = 100 falls into column 1 (75 to 150), and the single heading row is reported as row -1.
    QTest::mouseClick(d.grid->GetColumnHeadingWnd(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 8));
    EXPECT_EQ(d.grid->col, 1);
    EXPECT_EQ(d.grid->row, -1);
}

// ---- Check box --------------------------------------------------------------------------

TEST(GridCheckBox, ReleaseTogglesAndStoresOnlyTheValue)
{
    GridDialog<> d(400, 200);
    ProbeGrid* g = d.grid;
    g->SetColumnCount(2);
    g->SetRowCount(3);
    CGridCell def;
    def.SetCellType(2);
    def.SetCellTypeStyle(0x2000);
    def.SetNumberDecimals(0);
    g->SetColumnDefaults(0, &def);
    QWidget* c = g->GetCellArea();
    const QPoint box(8, 10);
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(g->typeEvents, 0); // nothing on the press
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(g->lastEvent, CCellGrid::EvCheckToggled);
    EXPECT_EQ(g->lastParam, 1);
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("1"));
    CGridCell stored;
    g->ReadCell(0, 0, &stored);
    EXPECT_EQ(stored.GetPropertyFlags(), GCP_TEXT | GCP_DATATYPE);
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(g->lastParam, 2);
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(g->lastParam, 0);
    // A press beside the box toggles nothing.
    g->typeEvents = 0;
    // x = 50 is still inside the 75 pixel wide cell, so this tests the box's own area and not the
    // cell's.
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    EXPECT_EQ(g->typeEvents, 0);
}

TEST(GridCheckBox, SpaceTogglesAfterTheRepaintAndReadOnlyIgnores)
{
    GridDialog<> d(400, 200);
    ProbeGrid* g = d.grid;
    g->SetColumnCount(1);
    g->SetRowCount(2);
    g->SetCellType(0, 0, 2);
    g->GetCellArea()->setFocus();
    QTest::keyClick(g->GetCellArea(), Qt::Key_Space);
    EXPECT_EQ(g->lastParam, 1);
    // ProbeGrid::OnGridChar starts an edit for an unhandled character from 32 up, and a space is
    // 32. No edit here means that the check box used the key up.
    EXPECT_FALSE(g->IsEditing());
    CGridCell ro;
    // Reads the whole cell before changing it, so that writing it back keeps type 2 along with the
    // new read-only mark.
    g->ReadCell(0, 0, &ro);
    ro.SetReadOnly(1);
    g->WriteCell(0, 0, &ro);
    g->typeEvents = 0;
    QTest::keyClick(g->GetCellArea(), Qt::Key_Space);
    QTest::mouseClick(g->GetCellArea(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
    EXPECT_EQ(g->typeEvents, 0);
}

// ---- Drop list ---------------------------------------------------------------------------

namespace {

// A grid with the keyboard focus whose column 0 is of type 1 with a three-part label; column 1
// stays plain. `d` has to be declared before `g`, which is initialized from it.
struct DropFixture : ::testing::Test {
    GridDialog<> d{400, 400};
    ProbeGrid* g = d.grid;
    void SetUp() override
    {
        g->SetColumnCount(2);
        g->SetRowCount(8);
        CGridCell def;
        def.SetCellType(1);
        def.SetLabel(QStringLiteral("A\nB\nC"));
        g->SetColumnDefaults(0, &def);
        g->GetCellArea()->setFocus();
    }
    QListWidget* List() const { return g->GetDropListType()->GetListBox(); }
};

} // namespace

TEST_F(DropFixture, ButtonOpensTheListWithTheLabelsChoices)
{
    // x = 70 hits the button at the right end of the 75 pixel wide cell.
    QTest::mouseClick(g->GetCellArea(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 10));
    ASSERT_NE(List(), nullptr);
    EXPECT_TRUE(g->Has("Event 103"));
    EXPECT_TRUE(g->Has("Event 100"));
    EXPECT_EQ(List()->count(), 2); // text after the last line feed is no choice
    // The height is one line more than the two entries need, plus 2 pixels.
    EXPECT_EQ(List()->height(), 3 * QFontMetrics(List()->font()).height() + 2);
    // Drops what opening the list logged, so the comparison below sees only the events that Return
    // causes, in their order.
    g->Clear();
    List()->setCurrentRow(1);
    QTest::keyClick(List(), Qt::Key_Return);
    std::vector<std::string> events;
    for (const auto& l : g->log) {
        if (l.rfind("Event", 0) == 0)
            events.push_back(l);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"Event 102", "Event 101"}));
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("B"));
}

// The open list marks the cell's value (Return keeps it); a value that is no
// entry marks none, so Return then closes without a change.
TEST_F(DropFixture, ListOpensOnTheCellsValue)
{
    g->SetCellText(0, 0, QStringLiteral("B"));
    QTest::keyClick(g->GetCellArea(), Qt::Key_Return);
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->currentRow(), 1);
    ASSERT_NE(List()->currentItem(), nullptr);
    EXPECT_TRUE(List()->currentItem()->isSelected());
    EXPECT_EQ(List()->selectedItems().size(), 1);
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("B"));
    // Lets events that are still queued after the first list run before the next one is opened.
    QCoreApplication::processEvents();

    g->SetCellText(0, 0, QStringLiteral("X"));
    QTest::keyClick(g->GetCellArea(), Qt::Key_Return);
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->currentRow(), -1);
    EXPECT_TRUE(List()->selectedItems().isEmpty());
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("X"));
}

TEST_F(DropFixture, OwnerMayChangeTheChosenTextAndEscClosesWithoutChange)
{
    // ProbeGrid::OnCellTypeEvent writes this over the chosen "A" before the grid stores it. "Z" is
    // no entry of the list, so the stored text can only come from the owner.
    g->chosenOverride = QStringLiteral("Z");
    QTest::keyClick(g->GetCellArea(), Qt::Key_Return);
    ASSERT_NE(List(), nullptr);
    List()->setCurrentRow(0);
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("Z"));
    QCoreApplication::processEvents();
    QTest::keyClick(g->GetCellArea(), Qt::Key_Return);
    ASSERT_NE(List(), nullptr);
    QTest::keyClick(List(), Qt::Key_Escape);
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("Z"));
    // -2 stands for no open list.
    EXPECT_EQ(g->GetDropListType()->ListColumn(), -2);
}

// The cell's own label takes precedence over the column's. Each entry ends with a line feed, so
// all 20 count, but only 16 lines show. Row 7 ends at y = 160, which leaves too little room below
// for the list, so it moves up.
TEST_F(DropFixture, LongListsShowSixteenLinesAndStayInsideTheCells)
{
    QString label;
    for (int i = 0; i < 20; ++i)
        label += QStringLiteral("E%1\n").arg(i);
    g->SetCellLabel(0, 7, label);
    g->MoveToRow(7);
    QTest::keyClick(g->GetCellArea(), Qt::Key_Down, Qt::ControlModifier);
    ASSERT_NE(List(), nullptr);
    const int line = QFontMetrics(List()->font()).height();
    EXPECT_EQ(List()->count(), 20);
    EXPECT_EQ(List()->height(), 16 * line + 2);
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1.
    EXPECT_EQ(List()->geometry().bottom() + 1, g->GetSheet()->cellAreaHeight); // moved up to fit
    EXPECT_GE(List()->geometry().top(), 0);
}
