#pragma once
// Dialogs laid out by a layout, sized to their content within the screen.
#include <QMargins>
#include <QSize>

class QDialog;
class QWidget;

// A dialog whose content can be cut (grids, lists, pages): at its first show
// it takes `wanted` (invalid: what its layout asks for) within the screen's
// room (ScreenRoomFor), never less than its layout's minimum, and it has a
// size grip, so that the user may enlarge it.
void OpenWithinScreen(QDialog& dialog, const QSize& wanted = {});

// The frame the window manager puts around `widget`'s window, as the window
// system has it (none for a window not shown).
QMargins WindowFrameMargins(const QWidget& widget);
