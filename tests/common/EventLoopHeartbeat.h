#pragma once
// When the program's event loop ran, on the program's clock: a timer of no
// interval fires at every pass of the loop (a window then paints and takes a
// press), and only then.
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Clock.h"

class EventLoopHeartbeat {
public:
    EventLoopHeartbeat()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_beats.push_back(platform::NowMs());
            if (onBeat)
                onBeat();
        });
        m_timer.start();
    }

    // The longest stretch within [from, to] without a pass of the loop.
    uint64_t LongestSilenceMs(uint64_t from, uint64_t to) const
    {
        uint64_t last = from, longest = 0;
        for (uint64_t beat : m_beats) {
            if (beat < from)
                continue;
            if (beat > to)
                break;
            longest = std::max(longest, beat - last);
            last = beat;
        }
        return std::max(longest, to - last);
    }
    size_t Beats() const { return m_beats.size(); }

    // At every pass (what the user would see then).
    std::function<void()> onBeat;

private:
    QTimer m_timer;
    std::vector<uint64_t> m_beats;
};
