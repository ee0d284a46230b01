#pragma once
// F1 over a grid: the part under the mouse and the help context it answers there.
#include <cstdint>

class CCellGrid;
class QPoint;

// The part of `grid` at `globalPos` asks CCellGrid::OnQueryHelpContext as the
// parts answer help: the cell area, the scroll bars and the sheet tabs for the
// current cell (F1 is held), a heading for its cell under the point (-1, -1
// where it has none), the corner for (-1, -1). False when no part lies there.
bool QueryGridHelpContext(CCellGrid& grid, const QPoint& globalPos, uint32_t* context);
