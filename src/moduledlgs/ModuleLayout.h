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
