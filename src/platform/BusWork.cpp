/*
 * Pairs a progress window with a wait look that refreshes it from inside waits; a refused window
 * leaves both out.
 */
#include "platform/BusWork.h"

#include "platform/ProgressHooks.h"

namespace platform {

ScopedBusWork::ScopedBusWork(const std::string& title, const std::string& text, BusWorkPress press) : m_text(text)
{
    if (press == BusWorkPress::EndsWaits) {
        if (!Progress().BeginWaitingWork(title, text))
            return;
        m_job = true;
        m_look.emplace([this] { Answer(); }, nullptr, [this] { return m_givenUp; });
        Answer();
        return;
    }
    if (!Progress().BeginWork(title, text))
        return;
    m_look.emplace([this] { Progress().StepProgressInWork(-1, m_text); });
}

ScopedBusWork::~ScopedBusWork()
{
    // Taken before the reset: under Ignored, only m_look tells that a window was opened.
    const bool open = m_job || m_look;
    // The look's callbacks step the window, so it goes before EndProgress.
    m_look.reset();
    if (open)
        Progress().EndProgress();
}

void ScopedBusWork::Answer()
{
    if (!Progress().StepProgressInWork(-1, WithWaitingFor(m_text)))
        m_givenUp = true;
}

} // namespace platform
