#pragma once
// A wait that another thread can end early, through the injectable clock.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Clock.h"

namespace platform {

// Waits up to `ms` for a wake through `wake`; the caller holds `lock` on the
// mutex `wake` is used with, and looks again at what it waits for after the
// return. On the real clock the thread blocks until woken or the time is up
// (a poll in 1-ms sleeps would cost every sleep's overshoot, a hundred times
// per 100-ms time-out), also under a wait look; a clock a test installed
// (fake time) lets one poll step of 1 ms pass instead, as every poll of the
// program does.
void WaitForWake(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms);
// The same on `clock`.
void WaitForWakeOn(IClock& clock, std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms);

// A clock whose waits for a wake do not poll: the real clock, and a wait look
// over a clock (its look runs between slices of the clock's own wait).
class IWakeWaiter {
public:
    virtual ~IWakeWaiter() = default;
    virtual void WaitForWake(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms) = 0;
};

} // namespace platform
