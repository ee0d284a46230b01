#pragma once
// Small value types of the grid control: rectangles with the Windows rules
// (right and bottom edges exclusive), points, sizes, 0x00BBGGRR colours, the
// system colours the grid draws with and the virtual-key codes its owners see.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <cstdint>

// A rectangle whose right and bottom edges lie just outside it, as every
// owner of the grid computes with. QRect's right() is inclusive, so convert
// only through ToQRect/FromQRect.
struct GridRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const GridRect&) const = default;
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    static GridRect FromQRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
};

struct GridPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const GridPoint&) const = default;
};

struct GridSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

// Colours are 0x00BBGGRR as the program stores and compares them.
using GridColor = uint32_t;
constexpr GridColor GridRgb(int r, int g, int b)
{
    return static_cast<GridColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
// QColor(QRgb) would read 0x00BBGGRR as 0x00RRGGBB and swap red and blue.
inline QColor ToQColor(GridColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
inline GridColor FromQColor(const QColor& c)
{
    return GridRgb(c.red(), c.green(), c.blue());
}

// The system colours the grid uses, fixed at the classic Windows values so that
// the grids look and test the same under every Qt style.
enum GridSysColorIndex : int {
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_INFOBK = 24,
};
GridColor GridSysColor(int index);

// Mouse key flags passed with button and move notifications.
enum : uint32_t { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };

// Virtual-key codes of the key notifications (OnGridKeyDown, OnCellKeyDown ...).
// Character notifications (OnGridChar, OnEditKey) carry the character's
// Unicode code point instead; Backspace is 8 there.
enum : uint32_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_F2 = 0x71,
};

// Qt key of a key event as a virtual-key code (letters and digits as their
// upper-case ASCII code, as Windows reports them); 0 for keys without one.
uint32_t GridVirtualKey(int qtKey);
