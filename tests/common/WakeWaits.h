#pragma once
// The wait for a wake of a test's fake clock: another thread (the receive
// thread waiting for frames) blocks until woken, within a short real bound,
// while the thread that moves the clock lets fake time pass instead.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Clock.h"

inline void BlockOrLetTimePass(platform::IClock& clock, bool block, std::chrono::microseconds bound,
                               std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms)
{
    if (block) {
        wake.wait_for(lock, bound);
        return;
    }
    lock.unlock();
    clock.SleepMs(ms);
    lock.lock();
}
