/*
 * Climbs from the widget under a screen point to the grid's direct child, maps that to a section
 * and cell, and returns the grid's answer for them.
 */
#include "grid/GridHelp.h"

#include <QPoint>

#include "grid/CellGrid.h"
#include "grid/GridParts.h"

bool QueryGridHelpContext(CCellGrid& grid, const QPoint& globalPos, uint32_t* context)
{
    QWidget* part = grid.childAt(grid.mapFromGlobal(globalPos));
    // childAt gives the deepest widget, but the comparisons below need the grid's own child.
    while (part != nullptr && part->parentWidget() != &grid)
        part = part->parentWidget();
    if (part == nullptr)
        return false;
    // The current cell stands unless a branch below replaces it.
    int32_t col = grid.GetCurrentColumn(), row = grid.GetCurrentRow();
    int section = 0;
    // Relative to the part: grid point (50, 5) in a part at (40, 0) becomes (10, 5).
    const QPoint at = part->mapFromGlobal(globalPos);
    if (part == grid.GetCellArea()) {
        section = CCellGrid::CellArea;
    } else if (part == grid.GetColumnHeadingWnd()) {
        section = CCellGrid::ColumnHeading;
        grid.GetColumnHeadingWnd()->HitTest(at.x(), at.y(), &col, &row, nullptr);
    } else if (part == grid.GetRowHeadingWnd()) {
        section = CCellGrid::RowHeading;
        grid.GetRowHeadingWnd()->HitTest(at.x(), at.y(), &col, &row, nullptr);
    } else if (part == grid.GetCornerButton()) {
        section = CCellGrid::Corner;
        col = row = -1;
    } else if (part == grid.GetHScrollBar()) {
        section = CCellGrid::HScroll;
    } else if (part == grid.GetVScrollBar()) {
        section = CCellGrid::VScroll;
    } else if (part == grid.GetSheetTabs()) {
        section = CCellGrid::SheetTabs;
    } else {
        // *context stays unwritten, as on the earlier false return.
        return false;
    }
    *context = grid.OnQueryHelpContext(col, row, section);
    return true;
}
