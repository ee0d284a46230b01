/*
 * Translates Windows colour indexes and Qt key codes into the values the grid works with. Both
 * functions are plain lookups without state, and the colours are fixed, so they don't follow the
 * desktop's theme.
 */
#include "grid/GridTypes.h"

#include <Qt>

GridColor GridSysColor(int index)
{
    switch (index) {
    case COLOR_WINDOW:
        return GridRgb(255, 255, 255);
    case COLOR_WINDOWTEXT:
        return GridRgb(0, 0, 0);
    case COLOR_HIGHLIGHT:
        return GridRgb(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
        return GridRgb(255, 255, 255);
    case COLOR_BTNFACE:
        return GridRgb(240, 240, 240);
    case COLOR_BTNSHADOW:
        return GridRgb(160, 160, 160);
    case COLOR_BTNHIGHLIGHT:
        return GridRgb(255, 255, 255);
    case COLOR_INFOBK:
        return GridRgb(255, 255, 225);
    // An unlisted index gives black.
    default:
        return GridRgb(0, 0, 0);
    }
}

uint32_t GridVirtualKey(int qtKey)
{
    // Virtual keys for letters and digits equal their ASCII codes, letters in upper case: Key_C
    // gives 'C', which is 67.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        return static_cast<uint32_t>('A' + (qtKey - Qt::Key_A));
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        return static_cast<uint32_t>('0' + (qtKey - Qt::Key_0));
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        // Both sets number the function keys without gaps, so the distance carries over: Key_F5
        // gives VK_F1 + 4.
        return VK_F1 + static_cast<uint32_t>(qtKey - Qt::Key_F1);
    }
    switch (qtKey) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab. Both become VK_TAB, so the direction must come from the
    // Shift state.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        // 0 stands for a key without a translation.
        return 0;
    }
}
