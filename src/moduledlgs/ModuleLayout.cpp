#include "moduledlgs/ModuleLayout.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {
constexpr int kMinGridWidth = 800;
constexpr int kMinGridHeight = 150;
constexpr int kGap = 10;
constexpr int kRowGap = 20;

// Takes `amount` (at most what there is) from `values`, from each in
// proportion to what it has above its floor; the parts add up exactly.
void TakeInProportion(std::vector<int>& values, const std::vector<int>& floors, int amount)
{
    int64_t slack = 0;
    for (size_t i = 0; i < values.size(); ++i)
        slack += values[i] - floors[i];
    if (slack <= 0 || amount <= 0)
        return;
    const int64_t take = std::min<int64_t>(amount, slack);
    int64_t seen = 0;
    int64_t taken = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        seen += values[i] - floors[i];
        const int64_t upTo = take * seen / slack;
        values[i] -= static_cast<int>(upTo - taken);
        taken = upTo;
    }
}

// A row as its controls stand from left to right: their widths, the gaps
// before them (the first one's is its left edge) and how far each may shrink.
struct RowPlan {
    std::vector<size_t> order;
    std::vector<int> widths, leastWidths, gaps, leastGaps;

    int Right() const
    {
        return std::accumulate(widths.begin(), widths.end(), 0) + std::accumulate(gaps.begin(), gaps.end(), 0);
    }
};

RowPlan PlanRow(const std::vector<QRect>& row, const std::vector<int>& least, const RowSlot& slot)
{
    RowPlan plan;
    plan.order.resize(row.size());
    std::iota(plan.order.begin(), plan.order.end(), size_t{0});
    std::stable_sort(plan.order.begin(), plan.order.end(),
                     [&row](size_t a, size_t b) { return row[a].left() < row[b].left(); });
    int right = 0;
    for (size_t k = 0; k < plan.order.size(); ++k) {
        const QRect& r = row[plan.order[k]];
        const int gap = std::max(0, r.left() - right);
        int leastGap = k == 0 ? gap : std::min(gap, kGap);
        // A later button of this one's width stands max(shift, width + gap)
        // left of it, apart from the control before: the room the template
        // keeps for it stays (counted with the width before any shrinking,
        // so it holds for the width the button ends with).
        const int room = std::max(slot.shift, r.width() + kGap) + kGap;
        if (k > 0 && slot.reserve && static_cast<int>(plan.order[k]) == slot.button && gap >= room)
            leastGap = room;
        plan.gaps.push_back(gap);
        plan.leastGaps.push_back(leastGap);
        plan.widths.push_back(r.width());
        plan.leastWidths.push_back(std::clamp(least[plan.order[k]], 0, r.width()));
        right = r.left() + r.width();
    }
    // A button already stands there (its left edge within the shift): it and
    // its neighbour keep their widths, and it stays as far left.
    for (size_t k = 1; k < plan.order.size(); ++k) {
        if (static_cast<int>(plan.order[k]) != slot.button)
            continue;
        const int distance = plan.gaps[k] + plan.widths[k - 1];
        if (distance > std::max(slot.shift, plan.widths[k] + kGap))
            continue;
        plan.leastWidths[k - 1] = plan.widths[k - 1];
        plan.leastWidths[k] = plan.widths[k];
        plan.leastGaps[k] = std::max(plan.leastGaps[k], std::min(plan.gaps[k], slot.shift - plan.widths[k - 1]));
    }
    return plan;
}

// The right edge (exclusive) of a row.
int RowRight(const std::vector<QRect>& row)
{
    int right = 0;
    for (const QRect& r : row)
        right = std::max(right, r.left() + r.width());
    return right;
}

} // namespace

void PackControlRow(std::vector<QRect>& row, const std::vector<int>& least, int right, const RowSlot& slot)
{
    if (row.empty() || least.size() != row.size() || RowRight(row) <= right + 1)
        return;
    RowPlan plan = PlanRow(row, least, slot);
    // Gaps first, then the controls.
    TakeInProportion(plan.gaps, plan.leastGaps, plan.Right() - (right + 1));
    TakeInProportion(plan.widths, plan.leastWidths, plan.Right() - (right + 1));
    int x = 0;
    for (size_t k = 0; k < plan.order.size(); ++k) {
        QRect& r = row[plan.order[k]];
        x += plan.gaps[k];
        r = QRect(x, r.top(), plan.widths[k], r.height());
        x += plan.widths[k];
    }
}

int PackedRowRight(const std::vector<QRect>& row, const std::vector<int>& least, const RowSlot& slot)
{
    if (row.empty() || least.size() != row.size())
        return RowRight(row) - 1;
    std::vector<QRect> packed = row;
    PackControlRow(packed, least, 0, slot);
    return RowRight(packed) - 1;
}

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
    const auto leastOf = [&in](size_t row) { return row < in.rowLeast.size() ? in.rowLeast[row] : std::vector<int>{}; };
    // How wide the grids and the rows need the window at the least (rows at
    // their template places where they cannot be packed); every grid is at
    // least 800 px wide, and rows reaching past that are packed.
    int leastWidest = 0;
    for (const auto& [id, needed] : in.grids)
        if (needed)
            leastWidest = std::max(leastWidest, needed->width() + kGap);
    for (size_t i = 0; i < in.rows.size(); ++i)
        leastWidest = std::max(leastWidest, PackedRowRight(in.rows[i], leastOf(i)) + 1 - kGap);
    const RowSlot slot{in.slotButton, in.slotShift, in.reserveSlot};
    leastWidest = std::max(leastWidest, PackedRowRight(in.buttonRow, in.buttonLeast, slot) + 1 - kGap);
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
    // Rows whose template places reach past the grids (and past what the
    // rows need) are packed to that width.
    const int rowRight = std::max(widest, leastWidest) + kGap - 1;
    out.rows = in.rows;
    for (size_t i = 0; i < out.rows.size(); ++i) {
        PackControlRow(out.rows[i], leastOf(i), rowRight);
        y = PlaceControlRow(out.rows[i], y);
    }
    out.buttonRow = in.buttonRow;
    PackControlRow(out.buttonRow, in.buttonLeast, rowRight, slot);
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
        // Every grid may be as wide as the widest one can stay: a grid that
        // fits beside a wider one keeps all its columns.
        int widestGrid = 0;
        for (const auto& [id, rect] : out.gridRects)
            widestGrid = std::max(widestGrid, rect.width());
        const int limit = std::max(kMinGridWidth, widestGrid - excessWidth);
        for (auto& [id, needed] : bounded.grids) {
            if (!needed)
                continue;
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
