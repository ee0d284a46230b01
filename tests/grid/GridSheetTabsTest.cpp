#include <gtest/gtest.h>

#include <QMouseEvent>

#include "GridTestSupport.h"

namespace {

// Records tab presses, which the empty tab bar must never report.
class TabProbeGrid : public ProbeGrid {
public:
    int tabSelections = 0;
    void OnSheetTabSelected(int) override { ++tabSelections; }
};

void SendMouse(QWidget* w, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held)
{
    const QPointF p(x, w->height() / 2);
    QMouseEvent e(type, p, w->mapToGlobal(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

// The bar holds no tabs: its only handle is the right edge, which drags the
// bar wider or narrower (never below 40) and moves the horizontal bar along.
TEST(GridSheetTabs, RightEdgeDragResizesTheBarAndItsNeighbour)
{
    GridDialog<TabProbeGrid> d(400, 200);
    TabProbeGrid* g = d.grid;
    FillTable(g, 30, 30);
    g->GetSheet()->tabBarWidth = 120;
    g->LayoutParts();
    CGridSheetTabs* tabs = g->GetSheetTabs();
    ASSERT_TRUE(tabs->isVisible());
    ASSERT_EQ(tabs->width(), 120);
    EXPECT_EQ(g->GetSheet()->hScrollRect.left, 120);

    // A press away from the edge neither drags nor selects a tab.
    SendMouse(tabs, QEvent::MouseMove, 60, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(tabs->cursor().shape(), Qt::ArrowCursor);
    SendMouse(tabs, QEvent::MouseButtonPress, 60, Qt::LeftButton, Qt::LeftButton);
    SendMouse(tabs, QEvent::MouseMove, 90, Qt::NoButton, Qt::LeftButton);
    SendMouse(tabs, QEvent::MouseButtonRelease, 90, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(g->GetSheet()->tabBarWidth, 120);
    EXPECT_EQ(g->tabSelections, 0);

    SendMouse(tabs, QEvent::MouseMove, 116, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(tabs->cursor().shape(), Qt::SizeHorCursor);
    SendMouse(tabs, QEvent::MouseButtonPress, 116, Qt::LeftButton, Qt::LeftButton);
    SendMouse(tabs, QEvent::MouseMove, 200, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(g->GetSheet()->tabBarWidth, 200);
    EXPECT_EQ(tabs->width(), 200);
    EXPECT_EQ(g->GetSheet()->hScrollRect.left, 200);
    SendMouse(tabs, QEvent::MouseMove, 10, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(g->GetSheet()->tabBarWidth, 40);
    EXPECT_EQ(g->GetSheet()->hScrollRect.left, 40);
    SendMouse(tabs, QEvent::MouseButtonRelease, 10, Qt::LeftButton, Qt::NoButton);

    // Released: further moves leave the width alone.
    SendMouse(tabs, QEvent::MouseMove, 30, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(g->GetSheet()->tabBarWidth, 40);
    EXPECT_EQ(g->tabSelections, 0);
}
