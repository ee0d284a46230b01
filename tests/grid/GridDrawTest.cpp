/*
 * Renders grid windows into images and checks single pixels or small areas, and also counts draw
 * calls and checks the check box geometry. The fixed positions rest on columns 75 pixels wide and
 * rows 20 high, so a change of those default sizes moves every sampled point. For example, (100,
 * 30) lies in cell (1, 1).
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "GridTestSupport.h"

namespace {

QImage GrabCells(CCellGrid* g)
{
    return g->GetCellArea()->grab().toImage();
}

// Both edges are included, as QRect's right() and bottom() are the last pixels inside. Grid lines
// have a grey value of 220 and so stay above the limit of 128. The area must lie within the image.
bool HasDarkPixel(const QImage& img, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (qGray(img.pixel(x, y)) < 128)
                return true;
        }
    }
    return false;
}

// Counts what it draws.
class ProbeType : public CGridCellType {
public:
    int draws = 0;
    void Draw(QPainter* dc, GridRect* rect, int32_t col, int32_t row, CGridCell* cell, int selected,
              int current) override
    {
        ++draws;
        CGridCellType::Draw(dc, rect, col, row, cell, selected, current);
    }
};

} // namespace

TEST(GridDraw, GridLinesBackgroundAndEmptyArea)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    g->SetColumnCount(2);
    g->SetRowCount(2);
    g->SetCellBackColor(1, 1, GridRgb(255, 0, 0));
    const QImage img = GrabCells(g);
    EXPECT_EQ(QColor(img.pixel(74, 5)), QColor(220, 220, 220)); // right grid line of column 0
    EXPECT_EQ(QColor(img.pixel(5, 19)), QColor(220, 220, 220)); // bottom grid line of row 0
    EXPECT_EQ(QColor(img.pixel(100, 30)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(200, 100)), QColor(255, 255, 255)); // beyond the table: window colour
}

TEST(GridDraw, TextOverflowsIntoEmptyNeighboursOnly)
{
    GridDialog<> d(400, 200);
    ProbeGrid* g = d.grid;
    g->SetColumnCount(5);
    g->SetRowCount(3);
    g->SetCellText(0, 0, QString(40, QChar(u'W')));
    g->SetCellText(0, 1, QString(40, QChar(u'W')));
    CGridCell right;
    right.SetText(QString(40, QChar(u'W')));
    right.SetAlignment(2);
    g->WriteCell(0, 2, &right);
    // Takes the current cell out of the way: column 4 starts at x = 300, beyond all the sampled
    // areas.
    g->MoveToCell(4, 2);
    QImage img = GrabCells(g);
    EXPECT_TRUE(HasDarkPixel(img, QRect(80, 3, 60, 14)));    // row 0 reaches into column 1
    EXPECT_TRUE(HasDarkPixel(img, QRect(155, 3, 60, 14)));   // and column 2
    EXPECT_FALSE(HasDarkPixel(img, QRect(80, 43, 140, 14))); // right-aligned text stays home
    // A single dot makes column 1 non-empty, which is enough to keep the long text out of column 2
    // as well.
    g->SetCellText(1, 1, QStringLiteral("."));
    img = GrabCells(g);
    EXPECT_FALSE(HasDarkPixel(img, QRect(155, 23, 60, 14))); // stopped at column 1
}

TEST(GridDraw, HeadingCellIsRaised)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    g->SetColumnCount(2);
    g->SetRowCount(1);
    const QImage img = g->GetColumnHeadingWnd()->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(img.pixel(74, 19)), QColor(160, 160, 160));
    EXPECT_EQ(QColor(img.pixel(30, 10)), QColor(240, 240, 240));
}

TEST(GridDraw, CheckBoxSizeFollowsTheInnerHeight)
{
    CCellGrid g;
    CGridCell c;
    CGridCheckBoxType* box = g.GetCheckBoxType();
    // Height 11 gives 5, which is 11 less 3 on either side; height 29 gives 12 and not 23, so the
    // box stops growing.
    EXPECT_EQ(box->GetBoxRect(GridRect{0, 0, 50, 11}, &c).Width(), 5);
    EXPECT_EQ(box->GetBoxRect(GridRect{0, 0, 50, 29}, &c).Width(), 12);
    const GridRect r = box->GetBoxRect(GridRect{0, 0, 50, 19}, &c);
    EXPECT_EQ(r, (GridRect{3, 3, 15, 15}));
}

TEST(GridDraw, CheckBoxShowsItsMark)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    g->SetColumnCount(1);
    g->SetRowCount(2);
    g->SetCellType(0, 0, 2);
    g->SetCellType(0, 1, 2);
    g->SetCellNumber(0, 1, 1);
    g->MoveToRow(1);
    g->MoveToRow(0);
    const QImage img = GrabCells(g);
    // Inside the box of row 0 (value 0) nothing is marked; row 1 carries the cross.
    EXPECT_FALSE(HasDarkPixel(img, QRect(6, 6, 7, 7)));
    EXPECT_TRUE(HasDarkPixel(img, QRect(6, 26, 6, 6)));
}

TEST(GridDraw, UpdateNowDrawsOnlyTheOldAndNewCurrentCell)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    ProbeType probe;
    const int id = g->AddCellType(&probe);
    g->SetColumnCount(3);
    g->SetRowCount(5);
    CGridCell def;
    def.SetCellType(id);
    for (int c = 0; c < 3; ++c)
        g->SetColumnDefaults(c, &def);
    // Lets the pending first paint run before the counter is set to 0; otherwise its draws would
    // be counted with the move.
    QCoreApplication::processEvents();
    probe.draws = 0;
    g->MoveToCell(1, 1);
    // Redrawing the whole table would give 15 draws, for 3 columns by 5 rows.
    EXPECT_EQ(probe.draws, 2);
    probe.draws = 0;
    g->RepaintCell(2, 3);
    EXPECT_EQ(probe.draws, 2); // the cell and, as after every update, the current cell
}

TEST(GridDraw, SelectedCellsUseTheHighlightColours)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    FillTable(g, 3, 3);
    // The range covers columns 0..1 and rows 0..1, so the second sample, one column further right
    // in the same row, must keep the plain background.
    g->EnableMultiSelect(1);
    g->SelectRange(0, 0, 1, 1);
    const QImage img = GrabCells(g);
    EXPECT_EQ(QColor(img.pixel(140, 35)), ToQColor(GridSysColor(COLOR_HIGHLIGHT))); // (1,1)
    EXPECT_EQ(QColor(img.pixel(215, 35)), QColor(255, 255, 255));                   // (2,1)
}
