#pragma once
// The keys a window binds to its commands (its QShortcut objects and the
// actions with a key, menus included), for the places that must let such a
// key through to the window or keep it for later.
#include <QKeyCombination>

class QObject;
class QWidget;

namespace platform {

// The enabled shortcut or action of `window` that `key` runs, or null. Only
// keys of the window as a whole count (no widget-bound shortcuts).
QObject* WindowShortcutFor(const QWidget* window, QKeyCombination key);
// Runs what a press of the key of `shortcut` (a QShortcut or a QAction) runs.
void ActivateShortcut(QObject* shortcut);

} // namespace platform
