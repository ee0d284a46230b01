#pragma once
// Progress of long bus work (check, search, read and write of all modules).
// The loops announce each module before they work on it; the GUI shows a
// progress window with a cancel button (a bus job's from its start), and a
// cancel ends the loop before its next module. Qt-free: the bus layer calls
// it; without installed hooks nothing is shown and nothing is cancelled.
#include <optional>
#include <string>

#include "platform/ScopedInstall.h"
#include "platform/WaitLook.h"

namespace platform {

class IProgressHooks {
public:
    virtual ~IProgressHooks() = default;
    // A job of `total` steps starts (0: the count is not known). Jobs nest:
    // an inner job (the scan inside the search) takes over title and count
    // until it ends, and the window of the outer one stays.
    virtual void BeginProgress(const std::string& title, int total) = 0;
    // A job whose steps the window counts as "Schritt n von total" (a
    // calibration run, which lasts long: its window shows from its first
    // announcement on); otherwise as BeginProgress.
    virtual void BeginSteps(const std::string& title, int total) { BeginProgress(title, total); }
    // Counted steps of a run that timers drive: the program's own event loop
    // keeps running, so the window neither blocks the other windows (their
    // buttons stay usable) nor dispatches events itself.
    virtual void BeginTimedSteps(const std::string& title, int total) { BeginSteps(title, total); }
    // Step `index` (from 0) is about to start on what `text` names
    // (Windows-1252); -1: the work before the first step (not counted).
    // False once the user has cancelled: the caller stops before that step.
    virtual bool StepProgress(int index, const std::string& text) = 0;
    // As StepProgress, asked between two commands of bus or instrument work
    // that holds the program's thread (a run that timers drive switching its
    // calibration module): also a timed run's window paints and takes the
    // cancel here, while the other windows take no input.
    virtual bool StepProgressInWork(int index, const std::string& text) { return StepProgress(index, text); }
    // From now on the job cannot stop (a run's early end, a module written
    // whole): the window shows at once what it does, `text` (Windows-1252),
    // takes no press and keeps answering at every look until the job ends.
    virtual void ShowFinishing(const std::string& text) { (void)text; }
    // Bus work that ends whole and counts no steps (a module written, the
    // bench checked): true when a window opened at once with `text`, taking
    // no press; it answers at StepProgressInWork(-1, ...) and closes at
    // EndProgress. False: nothing shown, nothing to answer or end (hooks
    // that only follow a run's steps).
    virtual bool BeginWork(const std::string& title, const std::string& text)
    {
        (void)title;
        (void)text;
        return false;
    }
    // Bus work whose waits for a module a press may end (ScopedBusWork with
    // BusWorkPress::EndsWaits): true when a window opened at once with
    // `title` and `text`, taking the press; it answers at
    // StepProgressInWork(-1, ...), which gives false once pressed, and closes
    // at EndProgress. False: nothing shown (hooks that only follow a run's
    // steps).
    virtual bool BeginWaitingWork(const std::string& title, const std::string& text)
    {
        (void)title;
        (void)text;
        return false;
    }
    // A job of bus work that holds the program's thread (ProgressJob): as
    // BeginProgress, but the window opens at once, before the first exchange.
    virtual void BeginJob(const std::string& title, int total) { BeginProgress(title, total); }
    // From inside a wait of such a job: the window paints and notes a press
    // (the job stops at its next step); `index` and `text` as the job's last
    // step announced them, with the wait under way. False once pressed.
    // Nothing without a window.
    virtual bool AnswerInJob(int index, const std::string& text)
    {
        (void)index;
        (void)text;
        return true;
    }
    virtual void EndProgress() = 0;
};

IProgressHooks& Progress();
// True while hooks are installed (a window that can show progress).
bool HasProgressHooks();
// Installs hooks (nullptr: none). The caller keeps ownership.
void SetProgressHooks(IProgressHooks* hooks);
// The hooks installed, nullptr when none.
IProgressHooks* InstalledProgressHooks();
// Installs hooks for the lifetime of the scope (the window's, a test's).
using ScopedProgressHooks = ScopedInstall<IProgressHooks, InstalledProgressHooks, SetProgressHooks>;

// One job for the lifetime of the scope. Its window stands before the first
// exchange, and the job's wait look lets it paint and note a press from inside
// every wait of the job, not only between two modules; the press ends the job
// before its next step (a module's exchange is never left halfway). Jobs
// nest: the outermost one answers for the innermost's step, and names the
// wait for a module under way (WaitingFor). With `pressEndsWaits` the press
// also ends those waits after their short grace (ScopedWaitFor): a job whose
// module may keep its flag set (a write of all modules) ends within a second.
class ProgressJob {
public:
    ProgressJob(const std::string& title, int total, bool pressEndsWaits = false);
    ~ProgressJob();
    ProgressJob(const ProgressJob&) = delete;
    ProgressJob& operator=(const ProgressJob&) = delete;

    // False: cancelled, do not start this step.
    bool Step(int index, const std::string& text);

private:
    int m_index = -1;
    std::string m_text;
    bool m_pressed = false;
    ProgressJob* m_outer; // of the same thread
    std::optional<ScopedWaitLook> m_look;
};

} // namespace platform
