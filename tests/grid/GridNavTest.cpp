/*
 * Drives a live grid through its move calls, keys, mouse, wheel and scroll bars, then checks the
 * current cell, the first visible column or row, the selection and the recorded notifications.
 * Nearly all cases host a probe grid in a dialog and fill it by column count and row count. The
 * probe logs notifications as strings and can be told to refuse moves or scrolls. Cell arguments
 * run column first, and indexes start at 0. The expected numbers rest on cells 75 pixels wide and
 * 20 high, and on the dialog size where one is given.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWheelEvent>

#include "GridTestSupport.h"
#include "platform/Clock.h"

namespace {

// A click is a press plus a release, so consecutive calls never count as one held key. The key
// repeat test therefore sends bare presses instead.
void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(w, key, mods);
}

} // namespace

TEST(GridNav, MovePastTheLastRowAsksAndLandsOnIt)
{
    GridDialog<> d;
    ProbeGrid* g = d.grid;
    FillTable(g, 3, 10);
    // Empties the log, so that the check below can only match a notification from this move.
    g->Clear();
    EXPECT_EQ(g->MoveToRow(15), 0);
    EXPECT_TRUE(g->Has("Past 10,6,0"));
    EXPECT_EQ(g->GetCurrentRow(), 9);
    g->Clear();
    // The target is again cut back to row 9, which is already current, so the result is 1 for no
    // change. The query is still sent.
    EXPECT_EQ(g->MoveToRow(15), 1);
    EXPECT_TRUE(g->Has("Past 10,6,0"));
    EXPECT_EQ(g->GetCurrentRow(), 9);
    EXPECT_EQ(g->MoveToRow(-3), 0);
    EXPECT_EQ(g->GetCurrentRow(), 0);
}

TEST(GridNav, NotificationOrderOfAMoveThatScrolls)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    FillTable(g, 3, 50);
    g->Clear();
    EXPECT_EQ(g->MoveToCell(1, 20), 0);
    // The comparison is exact, so an extra, missing or reordered notification fails. The query
    // comes before any change, and the scroll is reported after the cell has moved. The new top
    // row is read from the grid and only bounded below to 1 through 20.
    const std::vector<std::string> expect{"QueryMove 0,0->1,20", "Col 0->1", "Row 0->20", "Cell",
                                          "Top 0->" + std::to_string(g->GetTopRow())};
    EXPECT_EQ(g->log, expect);
    EXPECT_GT(g->GetTopRow(), 0);
    EXPECT_LE(g->GetTopRow(), 20);
}

TEST(GridNav, RefusedMovesLeaveTheFocusWhereItWas)
{
    GridDialog<> d;
    ProbeGrid* g = d.grid;
    FillTable(g, 3, 10);
    g->refuseMove = 1;
    // A refused move answers 2, distinct from 0 for moved and 1 for already there.
    EXPECT_EQ(g->MoveToRow(3), 2);
    EXPECT_EQ(g->StepColumn(1), 2);
    g->GetCellArea()->setFocus();
    Key(g->GetCellArea(), Qt::Key_Down);
    EXPECT_EQ(g->GetCurrentRow(), 0);
    EXPECT_EQ(g->GetCurrentColumn(), 0);
}

TEST(GridNav, ArrowKeysMoveAndClampAtTheEdges)
{
    GridDialog<> d;
    ProbeGrid* g = d.grid;
    FillTable(g, 3, 4);
    QWidget* c = g->GetCellArea();
    c->setFocus();
    Key(c, Qt::Key_Left);
    EXPECT_EQ(g->GetCurrentColumn(), 0);
    Key(c, Qt::Key_Right);
    Key(c, Qt::Key_Right);
    // The third press has no column left to enter: 0, 1, 2, then still 2.
    Key(c, Qt::Key_Right);
    EXPECT_EQ(g->GetCurrentColumn(), 2);
    Key(c, Qt::Key_Down);
    Key(c, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g->GetCurrentRow(), 3);
    Key(c, Qt::Key_Home);
    EXPECT_EQ(g->GetCurrentColumn(), 0);
    Key(c, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(g->GetCurrentRow(), 0);
}

TEST(GridNav, JoinedCells)
{
    GridDialog<> d;
    ProbeGrid* g = d.grid;
    FillTable(g, 4, 6);
    // The arguments are first column, first row, last column, last row. Row 6 is outside a table
    // of six rows, and the next call ends at column 1, before its start at 2. Both are turned down
    // with 1.
    EXPECT_EQ(g->JoinCells(0, 0, 2, 6), 1);
    EXPECT_EQ(g->JoinCells(2, 1, 1, 1), 1);
    EXPECT_EQ(g->JoinCells(0, 2, 2, 3), 0);
    CGridCell cell;
    g->ReadCell(2, 3, &cell);
    int origin = 0;
    int32_t dc = 0, dr = 0;
    ASSERT_EQ(cell.GetJoinInfo(&origin, &dc, &dr), 0);
    EXPECT_EQ(origin, 0);
    // The offsets lead from the covered cell back to the origin: column 2 - 2 = 0, row 3 - 1 = 2.
    EXPECT_EQ(dc, -2);
    EXPECT_EQ(dr, -1);
    int32_t c = 2, r = 3, ec = 0, er = 0;
    EXPECT_EQ(g->GetJoinRange(&c, &r, &ec, &er), 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(ec, 2);
    EXPECT_EQ(er, 3);
    // Down from the row before lands on the origin, down again skips the range.
    g->MoveToCell(0, 1);
    QWidget* w = g->GetCellArea();
    w->setFocus();
    Key(w, Qt::Key_Down);
    EXPECT_EQ(g->GetCurrentRow(), 2);
    Key(w, Qt::Key_Down);
    EXPECT_EQ(g->GetCurrentRow(), 4);
    // Right on a joined cell spanning three columns lands after the range.
    g->MoveToCell(0, 2);
    Key(w, Qt::Key_Right);
    EXPECT_EQ(g->GetCurrentColumn(), 3);
    // A hit in a joined range answers the origin and the whole rectangle.
    GridRect rc;
    int32_t hc = -1, hr = -1;
    // The point lies in column 2 (150 to 225) and row 3 (60 to 80), a covered cell. The rectangle
    // holds edges, not sizes: right is 3 * 75 = 225, bottom is 4 * 20 = 80.
    ASSERT_EQ(g->CellFromPoint(160, 70, &hc, &hr, &rc), 0);
    EXPECT_EQ(hc, 0);
    EXPECT_EQ(hr, 2);
    EXPECT_EQ(rc, (GridRect{0, 40, 225, 80}));
}

TEST(GridNav, HitTestOutside)
{
    GridDialog<> d;
    ProbeGrid* g = d.grid;
    FillTable(g, 2, 2);
    int32_t c = 0, r = 0;
    EXPECT_EQ(g->CellFromPoint(-1, 5, &c, &r, nullptr), 1);
    // Two columns end at 150 pixels, so 151 misses and 149 still hits column 1.
    EXPECT_EQ(g->CellFromPoint(151, 5, &c, &r, nullptr), 1);
    EXPECT_EQ(g->CellFromPoint(149, 25, &c, &r, nullptr), 0);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(r, 1);
}

TEST(GridNav, ShiftDownExtendsWhileTheCurrentCellStays)
{
    GridDialog<> d;
    ProbeGrid* g = d.grid;
    FillTable(g, 3, 6);
    g->EnableMultiSelect(1);
    g->MoveToCell(1, 1);
    QWidget* w = g->GetCellArea();
    w->setFocus();
    // The current cell stays as the anchor at row 1 while the moving end goes to 2 and then 3.
    // That is why the plain key below reaches row 4 and not row 2.
    Key(w, Qt::Key_Down, Qt::ShiftModifier);
    Key(w, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(g->GetCurrentColumn(), 1);
    EXPECT_EQ(g->GetCurrentRow(), 1);
    EXPECT_TRUE(g->IsCellSelected(1, 3));
    EXPECT_TRUE(g->IsCellSelected(1, 1));
    EXPECT_FALSE(g->IsCellSelected(1, 4));
    // A plain key steps on from the moving end and starts a new selection there.
    Key(w, Qt::Key_Down);
    EXPECT_EQ(g->GetCurrentRow(), 4);
    EXPECT_FALSE(g->IsCellSelected(1, 3));
}

TEST(GridNav, PageKeysEndWithRowsOfHeightZero)
{
    GridDialog<> d;
    ProbeGrid* g = d.grid;
    FillTable(g, 2, 30);
    // Rows without height never use up a page, so paging has to stop at the table's ends as well
    // as on a full page. A loop that counted pixels alone would hang here.
    for (int r = 0; r < 30; ++r)
        g->SetRowHeight(r, 0);
    g->SetRowHeight(29, 20);
    EXPECT_EQ(g->StepRow(3), 0);
    EXPECT_EQ(g->StepRow(2), 0);
    EXPECT_EQ(g->ScrollRowsBy(3), 0);
    g->GetSheet()->defaultColWidth = 0;
    g->SetColumnCount(40);
    // The default width was written straight into the sheet, so the bar is refreshed by hand
    // before the column step.
    g->GetHScrollBar()->Refresh();
    EXPECT_EQ(g->StepColumn(3), 0);
}

TEST(GridNav, PageDownMovesOnePageAndScrolls)
{
    GridDialog<> d(300, 200); // 180 pixels of rows: 9 whole rows
    ProbeGrid* g = d.grid;
    FillTable(g, 2, 100);
    // From row 0 a page of nine rows leads to row 9. Rows 1 to 9 then fill the view, which makes
    // the top row 1.
    g->StepRow(3);
    EXPECT_EQ(g->GetCurrentRow(), 9);
    EXPECT_EQ(g->GetTopRow(), 1);
}

TEST(GridNav, WheelNotchesScrollThreeRowsAndSmallDeltasAddUp)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    FillTable(g, 2, 100);
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(10, 10), g->GetCellArea()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g->GetCellArea(), &e);
    };
    wheel(-120);
    EXPECT_EQ(g->GetTopRow(), 3);
    // Half a notch moves nothing but is kept, and the next half completes 120 and scrolls three
    // rows. The final 240 is two notches the other way, 6 - 6 = 0.
    wheel(-60);
    EXPECT_EQ(g->GetTopRow(), 3);
    wheel(-60);
    EXPECT_EQ(g->GetTopRow(), 6);
    wheel(240);
    EXPECT_EQ(g->GetTopRow(), 0);
}

TEST(GridNav, VerticalBarLinesPagesAndThumb)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    FillTable(g, 2, 50);
    CGridVScrollBar* bar = g->GetVScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(g->GetTopRow(), 1);
    EXPECT_EQ(bar->value(), 1);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(g->GetTopRow(), 10);
    bar->setSliderDown(true);
    bar->setSliderPosition(20);
    EXPECT_EQ(g->GetTopRow(), 10); // default mode scrolls on the release
    bar->setSliderDown(false);
    EXPECT_EQ(g->GetTopRow(), 20);
    g->refuseScroll = 1;
    // After a refused scroll the bar must return to 20 too, or the thumb and the rows would
    // disagree.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(g->GetTopRow(), 20);
    EXPECT_EQ(bar->value(), 20);
}

TEST(GridNav, VerticalBarScalesAboveAThousandTopRows)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    g->SetColumnCount(1);
    g->SetRowCount(5009);
    // 5009 rows less the nine that fit give 5000 as the last top row. The bar stops at 1000 steps,
    // so one step stands for five rows and position 500 becomes row 2500.
    ASSERT_EQ(g->GetSheet()->maxTopRow, 5000);
    CGridVScrollBar* bar = g->GetVScrollBar();
    EXPECT_EQ(bar->maximum(), 1000);
    bar->setSliderDown(true);
    bar->setSliderPosition(500);
    bar->setSliderDown(false);
    EXPECT_EQ(g->GetTopRow(), 2500);
}

TEST(GridNav, HorizontalThumbCountsFromTheFirstScrollableColumn)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    FillTable(g, 20, 3);
    g->LockColumns(2);
    CGridHScrollBar* bar = g->GetHScrollBar();
    bar->setSliderDown(true);
    // Bar positions leave out the two locked columns: 3 + 2 = 5. As with the vertical bar, nothing
    // scrolls until the release.
    bar->setSliderPosition(3);
    EXPECT_EQ(g->GetLeftColumn(), 2);
    bar->setSliderDown(false);
    EXPECT_EQ(g->GetLeftColumn(), 5);
    EXPECT_EQ(bar->value(), 3);
}

TEST(GridNav, KeyRepeatSpeedsUpAndPausesFirst)
{
    platform::FakeClock clock;
    // Declared before the dialog, so the fake clock is in place for the grid's whole life and is
    // removed only after the dialog is destroyed.
    platform::ScopedClock scoped(clock);
    GridDialog<> d(300, 400);
    ProbeGrid* g = d.grid;
    FillTable(g, 2, 100);
    g->GetSheet()->keyRepeatDivisor = 4;
    g->GetSheet()->keyRepeatPauseMs = 50;
    QWidget* w = g->GetCellArea();
    w->setFocus();
    std::vector<int32_t> rows;
    std::vector<uint64_t> slept;
    for (int i = 0; i < 8; ++i) {
        QTest::keyPress(w, Qt::Key_Down); // held: no release between the presses
        rows.push_back(g->GetCurrentRow());
        slept.push_back(clock.TotalSleptMs());
    }
    QTest::keyRelease(w, Qt::Key_Down);
    // The first press moves at once without a pause. The second and third still step one row and
    // sleep 50 ms each, then steps of two rows follow with no further sleep, and the eighth press
    // jumps nine rows.
    EXPECT_EQ(rows, (std::vector<int32_t>{1, 2, 3, 5, 7, 9, 11, 20}));
    EXPECT_EQ(slept, (std::vector<uint64_t>{0, 50, 100, 100, 100, 100, 100, 100}));
    // The release ended the run, so this press steps a single row again.
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_EQ(g->GetCurrentRow(), 21);
}

TEST(GridNav, LeftDragExtendsTheSelection)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    FillTable(g, 3, 5);
    g->EnableMultiSelect(1);
    QWidget* w = g->GetCellArea();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // A move event names no changed button; the held left button appears only in the button state.
    // The point (160, 50) is column 2, row 2, so the drag selects from (0, 0) to there while the
    // current cell stays put.
    QMouseEvent move(QEvent::MouseMove, QPointF(160, 50), w->mapToGlobal(QPointF(160, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(160, 50));
    EXPECT_TRUE(g->IsCellSelected(2, 2));
    EXPECT_TRUE(g->IsCellSelected(1, 1));
    EXPECT_FALSE(g->IsCellSelected(2, 3));
    EXPECT_EQ(g->GetCurrentColumn(), 0);
    EXPECT_EQ(g->GetCurrentRow(), 0);
}

TEST(GridNav, DefaultHintTextNamesTheCell)
{
    CCellGrid g;
    QString t;
    // Called on a plain grid with no dialog or table. Row 70000 does not fit in 16 bits, so a
    // narrowed row number would show up in the text.
    EXPECT_EQ(g.OnQueryHintText(2, 70000, 1, &t), 1);
    EXPECT_EQ(t, QStringLiteral("Col:2 Row:70000"));
}
