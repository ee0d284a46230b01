#include "platform/qt/QtProgressHooks.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "platform/Clock.h"
#include "platform/StringTable.h"
#include "platform/qt/HeldInput.h"
#include "platform/qt/QtText.h"

namespace platform {

QtProgressHooks::QtProgressHooks() : m_installed(*this) {}

QtProgressHooks::~QtProgressHooks()
{
    const bool held = !m_jobs.empty() && !m_jobs.front().timed;
    Close();
    if (held)
        EndHeldWork();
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
        // What the user types meanwhile is kept for after the work; a run
        // driven by timers keeps it only inside its ticks' work.
        if (!m_beginTimed)
            BeginHeldWork(m_workWindow);
    }
    m_jobs.push_back({title, total});
    m_jobs.back().timed = m_beginTimed;
}

void QtProgressHooks::BeginSteps(const std::string& title, int total)
{
    BeginProgress(title, total);
    m_jobs.back().steps = true;
}

void QtProgressHooks::BeginTimedSteps(const std::string& title, int total)
{
    m_beginTimed = m_jobs.empty() || m_jobs.front().timed;
    BeginSteps(title, total);
    m_beginTimed = false;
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

void QtProgressHooks::ProcessWindowEventsOnly()
{
    if (!m_dialog)
        return;
    ProcessEventsHoldingInput(m_dialog.data(), m_workWindow.data(), TakesKeys());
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
    const bool held = !m_jobs.front().timed;
    m_jobs.pop_back();
    if (m_jobs.empty()) {
        Close();
        m_cancelled = false;
        m_workWindow = nullptr;
        if (held)
            EndHeldWork();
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
    if (TakesKeys()) {
        // A run lasts minutes: its window takes the keyboard, and says that
        // Escape ends the run.
        dialog->setCancelButtonText(QStringLiteral("Abbrechen (Esc)"));
        dialog->setWindowModality(m_jobs.front().timed ? Qt::NonModal : Qt::ApplicationModal);
        // Only Escape and a click end it: a space or Enter typed into the
        // window by mistake would press a focused or default button.
        if (auto* button = dialog->findChild<QPushButton*>()) {
            button->setFocusPolicy(Qt::NoFocus);
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    } else {
        // Short work takes no key: what the user types goes on to his window
        // and waits there for the work's end (HeldInput). Other windows are
        // held by the hooks, not by a modality that would drop their input.
        dialog->setCancelButtonText(QStringLiteral("Abbrechen"));
        dialog->setWindowModality(Qt::NonModal);
        dialog->setAttribute(Qt::WA_ShowWithoutActivating);
        dialog->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        if (auto* button = dialog->findChild<QPushButton*>())
            button->setFocusPolicy(Qt::NoFocus);
    }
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
