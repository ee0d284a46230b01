#pragma once
// A wait that another thread can end early, through the injectable clock.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// Waits up to `ms` for a wake through `wake`; the caller holds `lock` on the
// mutex `wake` is used with, and looks again at what it waits for after the
// return. On the real clock the thread blocks until woken or the time is up
// (a poll in 1-ms sleeps would cost every sleep's overshoot, a hundred times
// per 100-ms time-out); an installed clock (fake time) lets one poll step of
// 1 ms pass instead, as every poll of the program does.
void WaitForWake(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms);

} // namespace platform
