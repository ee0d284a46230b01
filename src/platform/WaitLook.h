#pragma once
// The one way a window answers while work holds the program's own thread (a
// calibration run's bus and instrument exchanges, a module written whole):
// every wait goes through the program's clock, and while a wait look is
// installed the look runs around the sleeps and the driver-event waits
// (ClockWait.h) of the thread that installed it: after a wait when
// kWaitLookEveryMs have passed since the last look, before one that would
// leave more than kLongestSilenceMs without a look; longer waits (a meter's
// reply time) are cut into slices of that length. Other threads (the receive
// thread) only wait. The look may let a window paint and note a press, but
// must not throw: the work it interrupts (a configuration write) cannot be
// left halfway. It is not called again from inside itself.
//
// The press is taken at one point per command: the work calls CommandPoint
// before each command it sends (a switching of the calibration module, a
// set-up or reading of an instrument, a module command or write of a run);
// there the scope's `take` runs, which may throw to leave the work.
//
// A wait of the work for a module (its confirmation of a write) is bounded on
// the clock (ScopedWaitFor): the window names what it waits for, and once the
// user asked the work to end it waits only a short grace more. Qt-free.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Clock.h"

namespace platform {

class ScopedWaitLook {
public:
    static constexpr uint32_t kWaitLookEveryMs = 20;
    // A run's own pauses come in slices of this length.
    static constexpr uint32_t kLongestSilenceMs = 100;

    // Installs `look` over the clock in use (a test's fake clock too) and
    // `take` at the command points of this thread; the clock installed before
    // (none, or a test's) comes back when the scope ends. Scopes nest.
    // `givenUp`: true once the user asked the work to end (a press noted,
    // not yet taken); the bounded waits of the work then end soon.
    explicit ScopedWaitLook(std::function<void()> look, std::function<void()> take = nullptr,
                            std::function<bool()> givenUp = nullptr);
    ~ScopedWaitLook();
    ScopedWaitLook(const ScopedWaitLook&) = delete;
    ScopedWaitLook& operator=(const ScopedWaitLook&) = delete;

private:
    friend void CommandPoint();
    friend bool WorkGivenUp();
    class LookingClock;
    // The thread's looking clock, put over the clock in use unless an outer scope did.
    static LookingClock& OverClockInUse();
    LookingClock* m_clock;
    ScopedClock m_installed; // puts back what was installed before: none stays none
    std::function<void()> m_take;
    std::function<bool()> m_givenUp;
    ScopedWaitLook* m_outer; // of the same thread
};

// Before a command of bus or instrument work on this thread: the `take` of
// the innermost wait look of the thread runs (it asks the window and may
// throw), or, without one, the look (unless it just ran). Nothing without a
// wait look, or inside a ScopedCommandHold.
void CommandPoint();

// True when a wait look of this thread says the user asked the work to end,
// outside a ScopedCommandHold.
bool WorkGivenUp();

// Commands that bring an instrument or a module back to a safe state (the
// source to 0 V, the switches off, a module's own configuration written back)
// never take a press, and their waits are not given up.
class ScopedCommandHold {
public:
    ScopedCommandHold();
    ~ScopedCommandHold();
    ScopedCommandHold(const ScopedCommandHold&) = delete;
    ScopedCommandHold& operator=(const ScopedCommandHold&) = delete;
};

// A wait of this thread's work for a module (that it clears a flag): bounded
// on the program's clock, however long each poll's exchange takes, and named
// for the window that answers meanwhile (WaitingFor). Once the user asked the
// work to end (WorkGivenUp) it lasts at most kGraceMs more: a module that
// confirms meanwhile still counts, one that does not is not waited for.
class ScopedWaitFor {
public:
    static constexpr uint32_t kGraceMs = 500;
    // `what` (Windows-1252): "Modul 12 (Quvena8) übernimmt die Konfiguration".
    ScopedWaitFor(std::string what, uint32_t boundMs);
    ~ScopedWaitFor();
    ScopedWaitFor(const ScopedWaitFor&) = delete;
    ScopedWaitFor& operator=(const ScopedWaitFor&) = delete;

    // True once the bound (or the grace after a give-up) has passed.
    bool Over();
    // The wait was ended by the user's wish, before its bound.
    bool GivenUp() const { return m_givenUp; }

private:
    friend std::string WaitingFor();
    std::string m_what;
    uint64_t m_start;
    uint64_t m_deadline;
    uint32_t m_boundMs;
    bool m_givenUp = false;
    ScopedWaitFor* m_outer;
};

// What the innermost wait of this thread waits for, with the seconds passed
// and its bound: "Warten: Modul 12 (Quvena8) übernimmt die Konfiguration,
// 3 s von höchstens 10 s" (Windows-1252); empty when it waits for nothing.
std::string WaitingFor();
// What a window answering inside work shows: `text`, and under it the wait
// under way (WaitingFor), if any.
std::string WithWaitingFor(const std::string& text);

} // namespace platform
