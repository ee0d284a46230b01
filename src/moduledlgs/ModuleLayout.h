#pragma once
// Layout of a module dialog: the hosted grids one below the other in the
// order of their placeholder ids, then the control rows and the button row.
// Pure arithmetic on rectangles in the dialog's client coordinates, so it can
// be checked without a window system; the frame margins come from the caller
// because they are known only once the window is shown.
#include <QMargins>
#include <QRect>
#include <map>
#include <optional>
#include <vector>

struct ModuleLayoutInput {
    // Placeholder id -> the rectangle its grid needs at its current place
    // (no value: the placeholder hosts no grid and is hidden).
    std::map<int, std::optional<QRect>> grids;
    // Rectangles of the controls of every extra row, then of the button row.
    std::vector<std::vector<QRect>> rows;
    std::vector<QRect> buttonRow;
    // The least width of each control of a row (by the row's order; empty: the
    // row keeps its template places). A row given them is packed towards the
    // grids' width when its template places reach further.
    std::vector<std::vector<int>> rowLeast;
    std::vector<int> buttonLeast;
    // The button of the button row beside which another stands, at least
    // `slotShift` px left of it and as wide (-1: none): one there already
    // keeps that place; with `reserveSlot` the room for one added later
    // stays free where the template has it.
    int slotButton = -1;
    int slotShift = 0;
    bool reserveSlot = false;
    // Border and caption around the client area.
    QMargins frame;
};

struct ModuleLayout {
    std::map<int, QRect> gridRects; // placed grids by placeholder id
    std::vector<int> hidden;        // placeholders without a grid
    std::vector<std::vector<QRect>> rows;
    std::vector<QRect> buttonRow;
    QRect window; // the window rectangle that fits, in client coordinates
};

// Grids are stretched to the width the rows need, up to 800 px; a grid
// narrower than that keeps its own width when the rows need less.
ModuleLayout ArrangeModuleControls(const ModuleLayoutInput& in);
// ArrangeModuleControls within `room`, the client size the screen offers (an
// empty room bounds nothing): a grid wider than the room gets narrower and
// taller by its horizontal scroll bar (`scrollBar` pixels), so that every row
// still shows; a window still taller than the room takes the excess from its
// tallest grids, whose rows then scroll.
ModuleLayout ArrangeModuleControlsWithin(const ModuleLayoutInput& in, const QSize& room, int scrollBar);

// Moves every control of a row to the top line y + 20; returns the height
// reached (the top line plus twice the tallest control).
int PlaceControlRow(std::vector<QRect>& row, int y);

// Packs a row whose right edge passes `right`: first its gaps shrink (to 10 px,
// or less where the template has less; the gap left of control `slot` to
// `slotShift` + 10), then its controls towards `least`. Order and the left
// edge stay. A row within `right`, or that cannot shrink, keeps its places.
struct RowSlot {
    int button = -1;
    int shift = 0;
    bool reserve = false;
};
void PackControlRow(std::vector<QRect>& row, const std::vector<int>& least, int right, const RowSlot& slot = {});
// The right edge a row reaches when packed as tight as it can be.
int PackedRowRight(const std::vector<QRect>& row, const std::vector<int>& least, const RowSlot& slot = {});
