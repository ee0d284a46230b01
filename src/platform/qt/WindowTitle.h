#pragma once
// Window managers cut a title that is wider than its window ("Fehler" as
// "F... r"): small windows are made wide enough for their whole title.
#include <QString>

class QWidget;

namespace platform {

// The width a window needs for `title` to show whole in a title bar beside
// the window manager's icon and buttons.
int TitleBarWidth(const QString& title);
// Makes `window` at least TitleBarWidth(its title) wide, also when its
// layout fixes its size (message boxes, fixed-size dialogs). Call it once,
// after the title and the controls are set.
void KeepTitleWhole(QWidget& window);

} // namespace platform
