#include "platform/qt/QtProgressHooks.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WindowShortcuts.h"

namespace platform {

QtProgressHooks::QtProgressHooks() : m_installed(*this) {}

namespace {

// Commands whose key was pressed while work held the program's thread, and
// how many of the hooks have work open (hooks nest: a test's inside the
// program's). One thread runs the windows, so plain statics do.
std::vector<QPointer<QObject>>& HeldShortcuts()
{
    static std::vector<QPointer<QObject>> held;
    return held;
}
int g_openWork = 0;

QWidget* WindowOfShortcut(QObject* shortcut)
{
    for (QObject* o = shortcut ? shortcut->parent() : nullptr; o; o = o->parent())
        if (o->isWidgetType())
            return static_cast<QWidget*>(o)->window();
    return nullptr;
}

void RunHeldShortcuts();

// Runs the held commands once the modal window that opened after the work
// (a message of the work's end) has closed: it is what they waited for.
class AfterModal : public QObject {
public:
    explicit AfterModal(QWidget* modal) : QObject(modal) { modal->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            QTimer::singleShot(0, qApp, RunHeldShortcuts);
            deleteLater();
        }
        return false;
    }
};

void RunHeldShortcuts()
{
    // Work begun meanwhile runs them at its own end.
    if (g_openWork > 0 || HeldShortcuts().empty())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    const QPointer<QObject> first = HeldShortcuts().front();
    QWidget* window = WindowOfShortcut(first);
    if (modal && window && modal != window) {
        if (!modal->findChild<AfterModal*>(QString(), Qt::FindDirectChildrenOnly))
            new AfterModal(modal);
        return;
    }
    const std::vector<QPointer<QObject>> held = std::exchange(HeldShortcuts(), {});
    for (const QPointer<QObject>& shortcut : held) {
        QWidget* w = WindowOfShortcut(shortcut);
        // A window closed meanwhile takes no command.
        if (shortcut && w && w->isVisible())
            ActivateShortcut(shortcut);
    }
}

} // namespace

QtProgressHooks::~QtProgressHooks()
{
    if (!m_jobs.empty())
        --g_openWork;
    Close();
}

void QtProgressHooks::BeginProgress(const std::string& title, int total)
{
    if (m_jobs.empty()) {
        m_startMs = NowMs();
        m_paintedMs = m_startMs;
        m_cancelled = false;
        // Keys of the window the user worked in are kept for after the work.
        m_workWindow = QApplication::activeWindow();
        // Between two jobs the window may not have the focus back yet.
        if (!m_workWindow)
            m_workWindow = QApplication::activeModalWidget();
        if (!m_workWindow && m_parent)
            m_workWindow = m_parent();
        ++g_openWork;
    }
    m_jobs.push_back({title, total});
}

void QtProgressHooks::BeginSteps(const std::string& title, int total)
{
    BeginProgress(title, total);
    m_jobs.back().steps = true;
}

void QtProgressHooks::BeginTimedSteps(const std::string& title, int total)
{
    BeginSteps(title, total);
    m_jobs.back().timed = true;
}

bool QtProgressHooks::StepProgress(int index, const std::string& text)
{
    return Step(index, text, false);
}

bool QtProgressHooks::StepProgressInWork(int index, const std::string& text)
{
    return Step(index, text, true);
}

bool QtProgressHooks::Step(int index, const std::string& text, bool inWork)
{
    if (m_jobs.empty())
        return true;
    const uint64_t now = NowMs();
    const bool timed = m_jobs.front().timed;
    // A calibration run shows its window at once: its first bus work follows
    // (a module written into calibration mode takes seconds).
    if (!m_dialog && (now - m_startMs >= kShowAfterMs || m_jobs.front().steps))
        Open(!timed || inWork);
    if (!m_dialog && timed)
        return true;
    if (!m_dialog) {
        // Until the window opens, the other windows may paint (the main
        // window has just been shown) but take no input.
        if (now - m_paintedMs >= kPaintEveryMs) {
            m_paintedMs = now;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        return true;
    }
    // Once pressed, and while the job finishes, the window keeps the text
    // that says so, but it goes on answering until the work has ended.
    if (!TakeCancel() && !m_jobs.back().finishing) {
        const Job& job = m_jobs.back();
        QString label = ToQString(job.title);
        if (job.total > 0 && index >= 0)
            label += QStringLiteral("\n%1%2 von %3: ")
                         .arg(job.steps ? QStringLiteral("Schritt ") : QString())
                         .arg(index + 1)
                         .arg(job.total);
        else
            label += QLatin1Char('\n');
        label += ToQString(text);
        m_dialog->setMaximum(std::max(job.total, 0));
        m_dialog->setValue(job.total > 0 ? std::clamp(index, 0, job.total) : 0);
        m_dialog->setLabelText(label);
    }
    Answer(inWork);
    return !TakeCancel();
}

void QtProgressHooks::Answer(bool inWork)
{
    // The work runs on this thread: the window paints and takes the cancel
    // press, while input to the other windows waits. A timed run returns to
    // the event loop between its ticks; outside its work nothing is done here.
    if (m_jobs.empty() || !m_jobs.front().timed || inWork)
        ProcessWindowEventsOnly();
}

void QtProgressHooks::BeginJob(const std::string& title, int total)
{
    BeginProgress(title, total);
    // The first module's exchanges may take seconds: the window stands,
    // painted and named, before them.
    if (!m_dialog)
        Open(true);
    Step(-1, std::string(), true);
}

bool QtProgressHooks::AnswerInJob(int index, const std::string& text)
{
    return !m_dialog || Step(index, text, true);
}

bool QtProgressHooks::BeginWaitingWork(const std::string& title, const std::string& text)
{
    // Stands, named, before the first exchange; its "Abbrechen" takes a press.
    BeginJob(title, 0);
    Step(-1, text, true);
    return true;
}

bool QtProgressHooks::BeginWork(const std::string& title, const std::string& text)
{
    BeginProgress(title, 0);
    ShowFinishing(text);
    return true;
}

void QtProgressHooks::ShowFinishing(const std::string& text)
{
    if (m_jobs.empty())
        return;
    m_jobs.back().finishing = true;
    m_jobs.back().finishText = text;
    // A window opened now shows the text from its first paint on.
    if (!m_dialog) {
        Open(true);
        return;
    }
    ShowFinishingText();
    Answer(true);
}

void QtProgressHooks::ShowFinishingText()
{
    const Job& job = m_jobs.back();
    // Work of no known length: the bar only shows that it goes on.
    if (job.total <= 0)
        m_dialog->setRange(0, 0);
    QString label = ToQString(job.title) + QLatin1Char('\n');
    if (m_cancelled || m_pressed)
        label += QStringLiteral("Wird abgebrochen \u2026\n");
    m_dialog->setLabelText(label + ToQString(job.finishText));
    if (auto* button = m_dialog->findChild<QPushButton*>())
        button->setEnabled(false);
}

namespace {

// Lets through what concerns the progress window (and everything that is no
// input: paint, timers, the bus); drops presses, keys and close requests
// aimed at any other window. A modal window that opens meanwhile (a question
// of some other part) takes its input, or it could never be answered.
class WindowOnlyFilter : public QObject {
public:
    WindowOnlyFilter(QWidget* window, QWidget* workWindow)
        : m_window(window), m_workWindow(workWindow), m_modal(QApplication::activeModalWidget())
    {
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!IsInputOrClose(event->type()))
            return false;
        const bool shortcut = event->type() == QEvent::Shortcut &&
                              (qobject_cast<QShortcut*>(receiver) || qobject_cast<QAction*>(receiver));
        const QWidget* target = nullptr;
        if (shortcut)
            target = WindowOfShortcut(receiver);
        else if (receiver->isWidgetType())
            target = static_cast<QWidget*>(receiver)->window();
        else if (receiver->isWindowType())
            target = QWidget::find(static_cast<QWindow*>(receiver)->winId());
        else
            return false;
        // A window that opened during the work (a question) takes its input.
        const QWidget* modal = QApplication::activeModalWidget();
        if (target && target != m_window && target == modal && modal != m_modal)
            return false;
        // A command key of the window the work runs for ("Strg+S") is not
        // lost: it runs once the work has ended, as if pressed then. It comes
        // as the shortcut already matched (that window still had the focus)
        // or as the key (the progress window has it).
        if (shortcut && target != m_window) {
            HeldShortcuts().emplace_back(receiver);
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            if (QObject* held = WindowShortcutFor(m_workWindow, static_cast<QKeyEvent*>(event)->keyCombination())) {
                HeldShortcuts().emplace_back(held);
                return true;
            }
        }
        return target != m_window;
    }

private:
    static bool IsInputOrClose(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }

    QWidget* m_window;
    QWidget* m_workWindow; // the window active when the work began
    QWidget* m_modal;      // modal when the work began: it waits
};

} // namespace

void QtProgressHooks::ProcessWindowEventsOnly()
{
    if (!m_dialog)
        return;
    WindowOnlyFilter filter(m_dialog.data(), m_workWindow.data());
    qApp->installEventFilter(&filter);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&filter);
}

bool QtProgressHooks::TakeCancel()
{
    if (!m_cancelled && m_dialog && m_pressed)
        m_cancelled = true;
    return m_cancelled;
}

void QtProgressHooks::EndProgress()
{
    if (m_jobs.empty())
        return;
    m_jobs.pop_back();
    if (m_jobs.empty()) {
        Close();
        m_cancelled = false;
        m_workWindow = nullptr;
        --g_openWork;
        // From the event loop: the work's caller finishes first.
        if (!HeldShortcuts().empty())
            QTimer::singleShot(0, qApp, RunHeldShortcuts);
    } else if (m_dialog && !m_pressed && !m_jobs.back().finishing) {
        // An inner job that could not stop has ended: the outer one can.
        if (auto* button = m_dialog->findChild<QPushButton*>())
            button->setEnabled(true);
    }
}

void QtProgressHooks::Open(bool painted)
{
    // Over the modal dialog the work runs for (a run driven by timers in a
    // service dialog): a window of the main window would stay blocked by it.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent && m_parent)
        parent = m_parent();
    auto* dialog = new QProgressDialog(parent);
    dialog->setWindowTitle(ToQString(LoadStringResource(57344)));
    dialog->setCancelButtonText(QStringLiteral("Abbrechen"));
    dialog->setWindowModality(m_jobs.front().timed ? Qt::NonModal : Qt::ApplicationModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setMinimumWidth(420);
    m_dialog = dialog;
    m_pressed = false;
    // The press is taken at once, though the work ends only after its early
    // end (seconds on a slow bus): the window stays, says so and takes no
    // second press (the dialog's own cancel would hide it at once).
    QObject::disconnect(dialog, SIGNAL(canceled()), dialog, SLOT(cancel()));
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [this, dialog] {
        if (m_jobs.empty() || m_jobs.back().finishing)
            return;
        m_pressed = true;
        const QString title = m_jobs.empty() ? QString() : ToQString(m_jobs.back().title) + QLatin1Char('\n');
        dialog->setLabelText(title + QStringLiteral("Wird abgebrochen \u2026"));
        if (auto* button = dialog->findChild<QPushButton*>())
            button->setEnabled(false);
    });
    // Named from its first paint on.
    if (m_jobs.back().finishing)
        ShowFinishingText();
    else
        dialog->setLabelText(ToQString(m_jobs.back().title) + QLatin1Char('\n'));
    PlaceOver(*dialog, parent);
    dialog->show();
    // Painted before the work goes on (the run's first step may hold the
    // program's thread for seconds): the window manager maps it first.
    if (painted) {
        const uint64_t from = NowMs();
        while (dialog->windowHandle() && !dialog->windowHandle()->isExposed() && NowMs() - from < kExposeWaitMs) {
            ProcessWindowEventsOnly();
            SleepMs(5);
        }
        ProcessWindowEventsOnly();
    }
    // The bus job's wait cursor must not hide that the cancel button takes a press.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
}

void QtProgressHooks::PlaceOver(QWidget& dialog, QWidget* parent)
{
    // Centred over the window the work runs for, every time: left to the
    // dialog's own placement, a window opened right after a file dialog
    // closed came up at the screen's corner, its frame off the screen.
    dialog.adjustSize();
    const QWidget* over = parent ? parent->window() : nullptr;
    QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect area = over && over->isVisible() ? over->frameGeometry() : available;
    QPoint topLeft = area.center() - QPoint(dialog.width() / 2, dialog.height() / 2);
    if (!available.isEmpty()) {
        topLeft.setX(
            std::clamp(topLeft.x(), available.left(), std::max(available.left(), available.right() - dialog.width())));
        topLeft.setY(
            std::clamp(topLeft.y(), available.top(), std::max(available.top(), available.bottom() - dialog.height())));
    }
    dialog.move(topLeft);
}

void QtProgressHooks::Close()
{
    if (!m_dialog)
        return;
    QApplication::restoreOverrideCursor();
    m_dialog->hide();
    delete m_dialog.data();
}

} // namespace platform
