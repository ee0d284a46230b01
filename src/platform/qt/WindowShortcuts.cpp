#include "platform/qt/WindowShortcuts.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QWidget>

namespace platform {

namespace {

bool BindsWindow(Qt::ShortcutContext context)
{
    return context == Qt::WindowShortcut || context == Qt::ApplicationShortcut;
}

// A window opened over `window` (a progress window's Escape) keeps its keys
// to itself; the window's menus are its own.
bool OfWindow(const QObject* object, const QWidget* window)
{
    for (const QObject* o = object->parent(); o && o != window; o = o->parent())
        if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow() && !qobject_cast<const QMenu*>(o))
            return false;
    return true;
}

} // namespace

QObject* WindowShortcutFor(const QWidget* window, QKeyCombination key)
{
    if (window == nullptr || key.key() == Qt::Key_unknown)
        return nullptr;
    // The keypad's modifier is no part of a binding ("Strg+S" either way).
    const QKeySequence pressed(QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key()));
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        if (shortcut->isEnabled() && BindsWindow(shortcut->context()) && shortcut->keys().contains(pressed) &&
            OfWindow(shortcut, window))
            return shortcut;
    QList<QAction*> actions = window->actions();
    actions += window->findChildren<QAction*>();
    for (QAction* action : actions)
        if (action->isEnabled() && BindsWindow(action->shortcutContext()) && action->shortcuts().contains(pressed) &&
            OfWindow(action, window))
            return action;
    return nullptr;
}

void ActivateShortcut(QObject* shortcut)
{
    if (auto* s = qobject_cast<QShortcut*>(shortcut)) {
        if (s->isEnabled())
            Q_EMIT s->activated();
    } else if (auto* a = qobject_cast<QAction*>(shortcut)) {
        a->activate(QAction::Trigger); // does nothing while disabled
    }
}

} // namespace platform
