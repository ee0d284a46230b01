/*
 * Runs the shortest full path once: attach, fill, read a cell back, and render at the default
 * width of 400.
 */
#include <gtest/gtest.h>

#include "GridTestSupport.h"

TEST(GridSmoke, AttachFillShowAndGrab)
{
    GridDialog<> d;
    ProbeGrid* g = d.grid;
    EXPECT_EQ(g->initGridCalls, 1);
    FillTable(g, 5, 40);
    EXPECT_EQ(TextAt(g, 2, 3), QStringLiteral("2,3"));
    const QImage img = g->grab().toImage();
    EXPECT_EQ(img.width(), 400);
    EXPECT_EQ(g->GetCurrentColumn(), 0);
    EXPECT_EQ(g->GetCurrentRow(), 0);
}
