#pragma once
// The program's event loop as a window's timers meet it, in fake time: each
// timer comes at its period, but a tick that falls due while the loop is held
// (work of the program that lasts longer than the period) comes only once
// when the loop is free again, and the timer's next tick is then a full
// period later; a timer never comes again from inside its own handler.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "platform/Clock.h"

class FakeTimerLoop {
public:
    explicit FakeTimerLoop(platform::FakeClock& clock) : m_clock(clock) {}

    // Called for every tick with the timer's id.
    std::function<void(int)> fire;

    void Start(int id, uint32_t periodMs) { m_timers[id] = {periodMs, m_clock.NowMs() + periodMs}; }
    void Kill(int id) { m_timers.erase(id); }
    bool Idle() const { return m_timers.empty(); }
    int Ticks() const { return m_ticks; }
    // The loop is held for `ms` from now: nothing comes meanwhile.
    void HoldFor(uint64_t ms) { m_heldUntil = std::max(m_heldUntil, m_clock.NowMs() + ms); }

    // Runs until no timer is left, `limitMs` of the clock have passed or
    // `until` holds.
    void Run(uint64_t limitMs, const std::function<bool()>& until = nullptr)
    {
        const uint64_t end = m_clock.NowMs() + limitMs;
        while (!m_timers.empty() && m_clock.NowMs() < end && !(until && until())) {
            uint64_t next = UINT64_MAX;
            for (const auto& [id, timer] : m_timers)
                next = std::min(next, timer.due);
            next = std::max(next, m_heldUntil);
            if (next > m_clock.NowMs())
                m_clock.Advance(next - m_clock.NowMs());
            DeliverDue();
        }
    }

    // One pass of the loop: each timer that is due comes once.
    void DeliverDue()
    {
        std::set<int> done;
        for (;;) {
            const uint64_t now = m_clock.NowMs();
            auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const auto& entry) {
                return entry.second.due <= now && !done.count(entry.first) && !m_inHandler.count(entry.first);
            });
            if (it == m_timers.end())
                return;
            const int id = it->first;
            Timer& timer = it->second;
            timer.due += timer.period;
            if (timer.due < now)
                timer.due = now + timer.period;
            done.insert(id);
            ++m_ticks;
            m_inHandler.insert(id);
            fire(id);
            m_inHandler.erase(id);
        }
    }

private:
    struct Timer {
        uint32_t period;
        uint64_t due;
    };
    platform::FakeClock& m_clock;
    std::map<int, Timer> m_timers;
    std::set<int> m_inHandler;
    uint64_t m_heldUntil = 0;
    int m_ticks = 0;
};
