/*
 * Stores a window's help context as a property on the widget itself; a null window, or one never
 * given a context, reads as 0.
 */
#include "platform/qt/WindowHelp.h"

#include <QVariant>
#include <QWidget>

namespace {
const char* const kContextProperty = "helpContext";
} // namespace

namespace platform {

void SetWindowHelpContext(QWidget& window, uint32_t context)
{
    window.setProperty(kContextProperty, QVariant::fromValue(context));
}

uint32_t WindowHelpContext(const QWidget* window)
{
    return window ? window->property(kContextProperty).toUInt() : 0;
}

} // namespace platform
