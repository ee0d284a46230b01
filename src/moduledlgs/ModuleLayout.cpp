#include "moduledlgs/ModuleLayout.h"

#include <algorithm>

namespace {
constexpr int kMinGridWidth = 800;
constexpr int kMinGridHeight = 150;
constexpr int kGap = 10;
constexpr int kRowGap = 20;
} // namespace

int PlaceControlRow(std::vector<QRect>& row, int y)
{
    const int top = y + kRowGap;
    int reached = top;
    for (QRect& r : row) {
        r.moveTop(top);
        reached = std::max(reached, r.bottom() + 1 + r.height());
    }
    return reached;
}

ModuleLayout ArrangeModuleControls(const ModuleLayoutInput& in)
{
    ModuleLayout out;
    int y = 0;
    int widest = 0;
    for (const auto& [id, needed] : in.grids) { // std::map: ascending ids
        if (!needed) {
            out.hidden.push_back(id);
            continue;
        }
        QRect r = *needed;
        r.setWidth(std::max(r.width(), kMinGridWidth));
        r.setHeight(std::max(r.height(), kMinGridHeight));
        r.translate(kGap, y + kGap);
        out.gridRects[id] = r;
        y += r.height() + kGap;
        widest = std::max(widest, r.width() + kGap);
    }
    out.rows = in.rows;
    for (auto& row : out.rows)
        y = PlaceControlRow(row, y);
    out.buttonRow = in.buttonRow;
    y = PlaceControlRow(out.buttonRow, y);
    // Controls of the rows keep their left position; the window also reaches
    // past the rightmost one, so that no button is cut off.
    for (const auto& row : out.rows)
        for (const QRect& r : row)
            widest = std::max(widest, r.right() + 1 - kGap);
    for (const QRect& r : out.buttonRow)
        widest = std::max(widest, r.right() + 1 - kGap);
    const int left = -in.frame.left();
    const int top = -in.frame.top();
    out.window = QRect(QPoint(left, top), QSize(widest + 2 * kGap, y + kRowGap));
    return out;
}
