#include "platform/qt/HeldInput.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <memory>
#include <vector>

#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/qt/WindowShortcuts.h"

namespace platform {

const char* const kHeldPressDroppedNote =
    "Ein Mausklick während der Arbeit wurde verworfen, ebenso alles, was danach eingegeben wurde: "
    "an seiner Stelle steht jetzt etwas anderes (die Liste hat sich geändert)."_cp;

namespace {

struct Held {
    QPointer<QObject> shortcut;    // a command key of the window: runs its command
    std::unique_ptr<QEvent> event; // a key (to the focus then) or a press (where it was made)
    QPointer<QObject> receiver;    // a press's receiver
    QPointer<QWidget> window;      // the window it was meant for
    // A press or double click: the widget it was aimed at, the point there
    // and the item it named then. Delivered only while that is unchanged.
    bool aimed = false;
    QPointer<QWidget> aimedWidget{};
    QPoint aimedAt{};
    QString item{};
};

// One thread runs the windows, so plain statics do.
std::deque<Held> g_held;
int g_work = 0; // work holding the thread, nested
QPointer<QWidget> g_workWindow;
// The loop level a delivery sends at, -1 when none is under way: what the
// delivered event sets off at that level (its shortcut, the key a window
// hands to its focus widget) goes on.
int g_deliveryLevel = -1;

struct Look {
    QWidget* working;
    QWidget* modalBefore; // modal when the look began: it waits with the rest
    bool takesKeys;
};
std::vector<Look> g_looks;

void Deliver();
void UpdateFilter();

int LoopLevel()
{
    return QThread::currentThread()->loopLevel();
}

QWidget* WindowOf(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::Shortcut) {
        for (QObject* o = receiver->parent(); o; o = o->parent())
            if (o->isWidgetType())
                return static_cast<QWidget*>(o)->window();
        return nullptr;
    }
    if (receiver->isWidgetType())
        return static_cast<QWidget*>(receiver)->window();
    if (receiver->isWindowType())
        return QWidget::find(static_cast<QWindow*>(receiver)->winId());
    return nullptr;
}

bool IsKey(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride ||
           type == QEvent::Shortcut;
}

bool IsPress(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

bool IsInputOrClose(QEvent::Type type)
{
    switch (type) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Close:
        return true;
    default:
        return IsKey(type) || IsPress(type);
    }
}

// A key as a new press of it: not spontaneous, so that its delivery to a
// widget asks the shortcuts first, as the window system's does.
std::unique_ptr<QEvent> CopyKey(const QKeyEvent& key)
{
    return std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                                       key.nativeVirtualKey(), key.nativeModifiers(), key.text(), key.isAutoRepeat(),
                                       static_cast<quint16>(key.count()));
}

// A press made anew from what it carried: an event of the window system
// shares its point with the device's later events, which move it.
std::unique_ptr<QEvent> CopyPress(const QEvent& event)
{
    if (event.type() == QEvent::Wheel) {
        const auto& w = static_cast<const QWheelEvent&>(event);
        return std::make_unique<QWheelEvent>(w.position(), w.globalPosition(), w.pixelDelta(), w.angleDelta(),
                                             w.buttons(), w.modifiers(), w.phase(), w.inverted());
    }
    const auto& m = static_cast<const QMouseEvent&>(event);
    // The second press of a double click reaches no widget: its double click does.
    if (m.flags().testFlag(Qt::MouseEventCreatedDoubleClick))
        return nullptr;
    return std::make_unique<QMouseEvent>(m.type(), m.position(), m.scenePosition(), m.globalPosition(), m.button(),
                                         m.buttons(), m.modifiers());
}

bool IsAimedPress(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
}

QString ItemOf(QWidget* widget, const QPoint& at)
{
    const auto* items = dynamic_cast<const IHeldItems*>(widget);
    return items ? items->HeldItemAt(at) : QString();
}

// The widget a press is aimed at, and the item it names there: the widget
// under the point (a press of the window system comes to the window), or
// the nearest one above it that names items (a cell editor lies in the grid).
void Aim(Held& held, QObject* receiver, const QMouseEvent& press)
{
    held.aimed = true;
    QPoint at = press.position().toPoint();
    QWidget* widget = nullptr;
    if (receiver->isWidgetType()) {
        widget = static_cast<QWidget*>(receiver);
    } else if (receiver->isWindowType()) {
        if (QWidget* top = QWidget::find(static_cast<QWindow*>(receiver)->winId())) {
            widget = top->childAt(at);
            if (widget)
                at = widget->mapFrom(top, at);
            else
                widget = top;
        }
    }
    for (QWidget* up = widget; up; up = up->parentWidget()) {
        if (dynamic_cast<IHeldItems*>(up)) {
            at = widget->mapTo(up, at);
            widget = up;
            break;
        }
        if (up->isWindow())
            break;
    }
    held.aimedWidget = widget;
    held.aimedAt = at;
    held.item = widget ? ItemOf(widget, at) : QString();
}

// True while what the press was aimed at is still there to take it.
bool StillAimed(const Held& held)
{
    if (!held.aimed)
        return true;
    QWidget* widget = held.aimedWidget;
    return widget && widget->isVisible() && widget->isEnabled() && held.window && held.window->isVisible() &&
           ItemOf(widget, held.aimedAt) == held.item;
}

// A press on the window the work runs for (or its activation) lets the
// window manager raise that window: the progress window goes back above it,
// or the user would see a window that takes no input, without the wait's
// name or its "Abbrechen". A click on that window's title bar reaches the
// window manager only; the program learns of the raise by the part of the
// window the progress window covered being exposed.
void KeepWorkingWindowOnTop(QObject* receiver, QEvent::Type type)
{
    if (g_looks.empty() || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
                            type != QEvent::WindowActivate && type != QEvent::Expose))
        return;
    const Look& look = g_looks.back();
    QWidget* working = look.working;
    if (!working || !working->isVisible())
        return;
    QWidget* target = nullptr;
    if (receiver->isWidgetType())
        target = static_cast<QWidget*>(receiver)->window();
    else if (receiver->isWindowType())
        target = QWidget::find(static_cast<QWindow*>(receiver)->winId());
    // A question that opened meanwhile is answered on top.
    QWidget* modal = QApplication::activeModalWidget();
    if (target && target == modal && modal != look.modalBefore)
        return;
    if (target && target != working && !working->isAncestorOf(target))
        working->raise();
}

// Keeps input for later; true: the event is taken.
class HoldFilter : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        KeepWorkingWindowOnTop(receiver, type);
        if (!IsInputOrClose(type))
            return false;
        const bool looking = !g_looks.empty();
        if (!looking && g_deliveryLevel == LoopLevel())
            return false;
        // After the work only the user's input waits behind what he gave
        // during it; the program's own closing of a window goes on.
        if (!looking && (g_held.empty() || type == QEvent::Close))
            return false;
        if (type == QEvent::Shortcut && !qobject_cast<QShortcut*>(receiver) && !qobject_cast<QAction*>(receiver))
            return false;
        QWidget* target = WindowOf(receiver, event);
        if (!target && !receiver->isWidgetType() && !receiver->isWindowType() && type != QEvent::Shortcut)
            return false;
        const Look* look = looking ? &g_looks.back() : nullptr;
        // A window that opened meanwhile (a question) takes its input; so
        // does a menu or list opened by delivered input.
        QWidget* modal = QApplication::activeModalWidget();
        if (target && target != (look ? look->working : nullptr) && target == modal &&
            (look ? modal != look->modalBefore : modal != g_workWindow.data()))
            return false;
        if (target && target == QApplication::activePopupWidget())
            return false;
        if (look && target == look->working && (!IsKey(type) || look->takesKeys))
            return false;
        QWidget* window = target;
        if (look && target == look->working)
            window = g_workWindow; // typed into the progress window: meant for the work's
        if (IsKey(type)) {
            if (type == QEvent::ShortcutOverride) {
                // Nothing runs now: the key comes as a key press, kept below.
                event->accept();
                return true;
            }
            if (type == QEvent::Shortcut) {
                // The progress window's own key (its Escape) was typed for the
                // work's window: it goes there as the key it is.
                if (look && target == look->working) {
                    const QKeySequence keys = static_cast<const QShortcutEvent&>(*event).key();
                    if (!keys.isEmpty())
                        g_held.push_back(
                            {nullptr,
                             std::make_unique<QKeyEvent>(QEvent::KeyPress, keys[0].key(), keys[0].keyboardModifiers()),
                             nullptr, window});
                    return true;
                }
                g_held.push_back({receiver, nullptr, nullptr, window});
                return true;
            }
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (type == QEvent::KeyPress) {
                if (QObject* command = WindowShortcutFor(window, key.keyCombination())) {
                    g_held.push_back({command, nullptr, nullptr, window});
                    return true;
                }
            }
            g_held.push_back({nullptr, CopyKey(key), nullptr, window});
            return true;
        }
        // A press in the window the user works in belongs to what he types
        // there (the cell the next keys go to); one on another window does
        // nothing, as under a modal window. A close waits for no one.
        if (IsPress(type) && window && window == g_workWindow)
            if (std::unique_ptr<QEvent> press = CopyPress(*event)) {
                Held held{nullptr, std::move(press), receiver, window};
                if (IsAimedPress(type))
                    Aim(held, receiver, static_cast<const QMouseEvent&>(*event));
                g_held.push_back(std::move(held));
            }
        return true;
    }
};

HoldFilter* g_filter = nullptr;

void UpdateFilter()
{
    const bool wanted = !g_looks.empty() || !g_held.empty();
    if (wanted && !g_filter) {
        g_filter = new HoldFilter;
        qApp->installEventFilter(g_filter);
    } else if (!wanted && g_filter) {
        qApp->removeEventFilter(g_filter);
        delete g_filter;
        g_filter = nullptr;
    }
}

// Delivers the kept input once the modal window that opened after the work
// (a message of its end) has closed: the input was given before it showed.
class AfterModal : public QObject {
public:
    // Found by its name: without a meta-object of its own a search by type
    // would take any child of the window for it.
    static constexpr const char* kName = "platform.AfterModal";
    explicit AfterModal(QWidget* modal) : QObject(modal)
    {
        setObjectName(kName);
        modal->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            QTimer::singleShot(0, qApp, Deliver);
            deleteLater();
        }
        return false;
    }
};

// Where a kept key goes: to the focus of its window as it is now (the cell an
// earlier key opened), or to a list an earlier press opened there.
QWidget* KeyTarget(const Held& held)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    QWidget* window = held.window;
    if (!window || !window->isVisible())
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == window)
        return focus;
    return window->focusWidget() ? window->focusWidget() : window;
}

void DeliverOne(Held& held)
{
    // A command whose window closed meanwhile, or that is gone, runs no more.
    if (!held.event) {
        if (held.shortcut && held.window && held.window->isVisible())
            ActivateShortcut(held.shortcut);
        return;
    }
    QObject* target = nullptr;
    if (IsKey(held.event->type()))
        target = KeyTarget(held);
    else if (held.receiver && held.window && held.window->isVisible())
        target = held.receiver;
    if (target)
        QCoreApplication::sendEvent(target, held.event.get());
}

void Deliver()
{
    // A delivery under way further up goes on once its event is done.
    if (g_work > 0 || !g_looks.empty() || g_deliveryLevel >= 0)
        return;
    while (!g_held.empty()) {
        // A question open now (the work's message at its end, or one a
        // delivered key asked) is answered first: nothing typed before it
        // showed answers it.
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* window = g_held.front().window;
        if (modal && modal != window) {
            if (!modal->findChild<QObject*>(AfterModal::kName, Qt::FindDirectChildrenOnly))
                new AfterModal(modal);
            return;
        }
        Held held = std::move(g_held.front());
        g_held.pop_front();
        if (!StillAimed(held)) {
            // What was given after the press went where the press led (the
            // cell it opened): without it, it would land elsewhere.
            g_held.clear();
            UpdateFilter();
            ShowMessage(kHeldPressDroppedNote, LoadStringResource(57344), MB_OK | MB_ICONINFORMATION);
            return;
        }
        g_deliveryLevel = LoopLevel();
        DeliverOne(held);
        g_deliveryLevel = -1;
    }
    UpdateFilter();
}

void DeliverLater()
{
    if (!g_held.empty())
        QTimer::singleShot(0, qApp, Deliver);
}

} // namespace

void BeginHeldWork(QWidget* workWindow)
{
    if (g_work++ == 0 && g_held.empty())
        g_workWindow = workWindow;
    else if (!g_workWindow)
        g_workWindow = workWindow;
}

void EndHeldWork()
{
    if (g_work <= 0)
        return;
    // From the event loop: the work's caller finishes first.
    if (--g_work == 0)
        DeliverLater();
}

void ProcessEventsHoldingInput(QWidget* workingWindow, QWidget* workWindow, bool takesKeys)
{
    if (g_work == 0 && g_held.empty())
        g_workWindow = workWindow; // a run driven by timers: work inside one tick
    g_looks.push_back({workingWindow, QApplication::activeModalWidget(), takesKeys});
    UpdateFilter();
    // Twice: what the first pass posted (a press a timer made) is taken too,
    // as the modal progress window's own pass took it before.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    g_looks.pop_back();
    UpdateFilter();
    // A tick of a run driven by timers hands its input over once it returns.
    if (g_work == 0)
        DeliverLater();
}

int HeldInputCount()
{
    return static_cast<int>(g_held.size());
}

} // namespace platform
