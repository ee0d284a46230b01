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
// there the scope's `take` runs, which may throw to leave the work. Qt-free.
#include <cstdint>
#include <functional>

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
    explicit ScopedWaitLook(std::function<void()> look, std::function<void()> take = nullptr);
    ~ScopedWaitLook();
    ScopedWaitLook(const ScopedWaitLook&) = delete;
    ScopedWaitLook& operator=(const ScopedWaitLook&) = delete;

private:
    friend void CommandPoint();
    class LookingClock;
    LookingClock* m_clock;
    IClock* m_previous; // installed before the scope, nullptr: none
    std::function<void()> m_take;
    ScopedWaitLook* m_outer; // of the same thread
};

// Before a command of bus or instrument work on this thread: the `take` of
// the innermost wait look of the thread runs (it asks the window and may
// throw), or, without one, the look (unless it just ran). Nothing without a
// wait look, or inside a ScopedCommandHold.
void CommandPoint();

// Commands that bring an instrument or a module back to a safe state (the
// source to 0 V, the switches off) never take a press.
class ScopedCommandHold {
public:
    ScopedCommandHold();
    ~ScopedCommandHold();
    ScopedCommandHold(const ScopedCommandHold&) = delete;
    ScopedCommandHold& operator=(const ScopedCommandHold&) = delete;
};

} // namespace platform
