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

ModuleLayout ArrangeModuleControlsWithin(const ModuleLayoutInput& in, const QSize& room, int scrollBar)
{
    ModuleLayout out = ArrangeModuleControls(in);
    if (room.isEmpty())
        return out;
    const auto client = [&in](const ModuleLayout& layout) { return layout.window.size().shrunkBy(in.frame); };
    ModuleLayoutInput bounded = in;
    const int excessWidth = client(out).width() - room.width();
    if (excessWidth > 0) {
        for (auto& [id, needed] : bounded.grids) {
            if (!needed)
                continue;
            const int limit = std::max(kMinGridWidth, out.gridRects.at(id).width() - excessWidth);
            if (needed->width() <= limit)
                continue;
            needed->setWidth(limit);
            needed->setHeight(needed->height() + scrollBar);
        }
        out = ArrangeModuleControls(bounded);
    }
    int excessHeight = client(out).height() - room.height();
    if (excessHeight <= 0)
        return out;
    // Tallest grids first; none below the least height a grid gets.
    std::vector<int> ids;
    for (const auto& [id, rect] : out.gridRects)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end(),
              [&out](int a, int b) { return out.gridRects.at(a).height() > out.gridRects.at(b).height(); });
    for (int id : ids) {
        const int height = out.gridRects.at(id).height();
        const int cut = std::min(excessHeight, height - kMinGridHeight);
        if (cut <= 0)
            continue;
        QRect& needed = *bounded.grids[id];
        needed.setHeight(height - cut);
        // Its vertical scroll bar takes room from the columns.
        if (needed.width() + scrollBar <=
            out.gridRects.at(id).width() + std::max(0, room.width() - client(out).width()))
            needed.setWidth(needed.width() + scrollBar);
        excessHeight -= cut;
        if (excessHeight <= 0)
            break;
    }
    return ArrangeModuleControls(bounded);
}
