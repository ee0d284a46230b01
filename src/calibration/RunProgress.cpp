#include "calibration/RunProgress.h"

#include <algorithm>

#include "platform/ProgressHooks.h"

void CRunProgress::Begin(const std::string& title, int total, bool timed)
{
    if (m_open)
        return;
    m_open = true;
    m_cancelled = false;
    m_pressed = false;
    m_index = -1;
    m_text.clear();
    m_timed = timed;
    m_takeAtCommands = false;
    if (timed)
        platform::Progress().BeginTimedSteps(title, total);
    else
        platform::Progress().BeginSteps(title, total);
    // A run driven by timers returns to the event loop between its ticks:
    // outside its work a look would dispatch its next tick inside the bus
    // work of another button, and a command point there is not the run's.
    m_waitLook.emplace(
        [this] {
            if (!m_timed || m_inWork > 0)
                Answer();
        },
        [this] {
            if (m_takeAtCommands && (!m_timed || m_inWork > 0))
                Check(true);
        });
}

void CRunProgress::End()
{
    if (!m_open)
        return;
    m_open = false;
    m_waitLook.reset();
    platform::Progress().EndProgress();
}

void CRunProgress::Prepare(const std::string& text)
{
    if (!m_open || m_cancelled)
        return;
    m_text = text;
    // A cancel pressed now is taken by the first step's look. Bus work
    // follows that holds the program: the window paints first.
    platform::Progress().StepProgressInWork(-1, text);
}

void CRunProgress::Step(const std::string& text)
{
    ++m_index;
    m_text = text;
    Check(false);
}

void CRunProgress::Pause(uint32_t ms, const std::function<void(uint32_t)>& sleep)
{
    // Without a window there is nothing to paint: one sleep, as before.
    if (!m_open || m_cancelled || !platform::HasProgressHooks()) {
        sleep(ms);
        return;
    }
    while (ms > 0) {
        const uint32_t slice = std::min(ms, kSliceMs);
        sleep(slice);
        ms -= slice;
        Check(false);
    }
}

void CRunProgress::Answer()
{
    if (!m_open)
        return;
    // From inside work: a window of a run driven by timers answers here too;
    // also after a press, until the early end that follows it is over.
    if (!platform::Progress().StepProgressInWork(m_index < 0 ? -1 : m_index, m_text) && !m_cancelled)
        m_pressed = true;
}

void CRunProgress::Finishing(const std::string& text)
{
    if (!m_open)
        return;
    m_takeAtCommands = false;
    platform::Progress().ShowFinishing(text);
}

void CRunProgress::Check(bool inWork)
{
    if (!m_open || m_cancelled)
        return;
    if (m_pressed) {
        m_pressed = false;
        m_cancelled = true;
        throw CRunCancelled{};
    }
    // Before the first step (a look between two commands that precede it)
    // the window counts no step.
    const int index = m_index < 0 ? -1 : m_index;
    platform::IProgressHooks& hooks = platform::Progress();
    if (!(inWork ? hooks.StepProgressInWork(index, m_text) : hooks.StepProgress(index, m_text))) {
        m_cancelled = true;
        throw CRunCancelled{};
    }
}
