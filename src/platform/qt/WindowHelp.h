#pragma once
// F1 in a window of a layer below the help window: the window answers a help
// context, and the help window (widgets/HelpWindow.h) opens the chapter the
// program mapped to it, beside that window.
#include <cstdint>

class QWidget;

namespace platform {

void SetWindowHelpContext(QWidget& window, uint32_t context);
// The context `window` answers; 0 when it answers none.
uint32_t WindowHelpContext(const QWidget* window);

} // namespace platform
