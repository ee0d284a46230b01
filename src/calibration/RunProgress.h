#pragma once
// A calibration run under the program's progress window. Each step is
// announced with what it works on and counted ("Schritt 3 von 12: Bereich
// +-10V, Kanal 4"). While the run's work holds the program's thread its wait
// look (platform/WaitLook.h) lets the window repaint and note a press on
// "Abbrechen" from inside every wait of the run's bus and instrument work;
// the press is taken at the next step, pause slice or command point of the
// steps, which then throws CRunCancelled: the run's frame catches it and
// takes its early-end path, so no instrument or module command follows the
// cancel, and an exchange or a configuration write is never left halfway.
// The early end goes on answering until the window closes. Qt-free.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/WaitLook.h"

// Thrown out of Step, Pause and the command points once the user has
// cancelled; never leaves a calibration run.
struct CRunCancelled {};

class CRunProgress {
public:
    static constexpr uint32_t kSliceMs = 100;

    // Work of the run that holds the program's thread, for the lifetime of
    // the scope: the run's wait look is installed. A run that timers drive
    // opens one per tick, since between its ticks the program's own event
    // loop runs (bus work of another button must not answer for its window,
    // nor run its next tick); its owner keeps further ticks out meanwhile.
    // Any other run is one piece of work from Begin to End. Scopes nest; they
    // may outlive the run.
    class Work {
    public:
        explicit Work(CRunProgress& run) : m_run(run) { m_run.EnterWork(); }
        ~Work() { m_run.LeaveWork(); }
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;

    private:
        CRunProgress& m_run;
    };

    CRunProgress() = default;
    ~CRunProgress() { End(); }
    CRunProgress(const CRunProgress&) = delete;
    CRunProgress& operator=(const CRunProgress&) = delete;

    // The run of `total` steps starts under `title` (a second Begin is
    // ignored); `timed`: timers drive it, the other windows stay usable.
    void Begin(const std::string& title, int total, bool timed = false);
    // Before the first step: the window shows `text` at once, painted (no
    // step counted), e.g. while the module goes into calibration mode.
    void Prepare(const std::string& text);
    // From now on (or no longer) the command points of the run's work take
    // a noted press (throw CRunCancelled): while its steps run.
    void TakeAtCommands(bool take) { m_takeAtCommands = take; }
    // The run can no longer stop: its early end or its configuration
    // written back. The window says what it does, `text`, takes no press and
    // goes on answering until End.
    void Finishing(const std::string& text);
    // The window closes; pauses after it only wait.
    void End();
    // The next step starts on what `text` names (Windows-1252).
    void Step(const std::string& text);
    // The window repaints and takes a cancel without a new step (a run
    // driven by a timer asks it on every tick); throws CRunCancelled.
    void Poll() { Check(false); }
    // `ms` through `sleep`, in slices with the window asked between them.
    void Pause(uint32_t ms, const std::function<void(uint32_t)>& sleep);
    bool Cancelled() const { return m_state == State::Pressed || m_state == State::Cancelled; }
    // A Work scope is open: the run's owner keeps further ticks out.
    bool InWork() const { return m_inWork > 0; }
    bool Running() const { return m_state != State::Closed; }

private:
    enum class State {
        Closed,
        Open,
        Pressed,  // noted by the look, not yet taken
        Cancelled // taken: the early end runs
    };
    void EnterWork();
    void LeaveWork();
    // The window repaints and notes a cancel press without taking it; called
    // from the waits of the work.
    void Answer();
    // Asks the window; throws once when the user has cancelled. `inWork`:
    // between two commands of bus or instrument work.
    void Check(bool inWork);

    State m_state = State::Closed;
    bool m_takeAtCommands = false;
    int m_inWork = 0;                                   // open Work scopes
    std::optional<Work> m_wholeRun;                     // the work of a run no timer drives
    std::optional<platform::ScopedWaitLook> m_waitLook; // while work is open
    int m_index = -1;
    std::string m_text;
};
