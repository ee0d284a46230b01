#pragma once
// A long job on the program's own thread (a calibration run's bus exchanges,
// a module written whole) keeps a window answering while it waits: every wait
// goes through the program's clock, and while a wait look is installed the
// look runs around the sleeps and the driver-event waits (ClockWait.h) of the
// thread that installed it: after a wait when kWaitLookEveryMs have passed
// since the last look, before one that would leave more than
// kLongestSilenceMs without a look; longer waits (a meter's reply time) are
// cut into slices of that length. Other threads (the receive thread) only
// wait. The look may let a window paint and note a press, but must not throw:
// the work it interrupts (a configuration write) cannot be left halfway. It
// is not called again from inside itself. Qt-free.
#include <cstdint>
#include <functional>

#include "platform/Clock.h"

namespace platform {

class ScopedWaitLook {
public:
    static constexpr uint32_t kWaitLookEveryMs = 20;
    // A run's own pauses come in slices of this length.
    static constexpr uint32_t kLongestSilenceMs = 100;

    // Installs `look` over the clock in use (a test's fake clock too); the
    // clock in use before comes back when the scope ends. Scopes nest.
    explicit ScopedWaitLook(std::function<void()> look);
    ~ScopedWaitLook();
    ScopedWaitLook(const ScopedWaitLook&) = delete;
    ScopedWaitLook& operator=(const ScopedWaitLook&) = delete;

private:
    class LookingClock;
    LookingClock* m_clock;
    IClock* m_previous; // installed before the scope, nullptr: none
};

} // namespace platform
