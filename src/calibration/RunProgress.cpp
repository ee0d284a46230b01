#include "calibration/RunProgress.h"

#include <algorithm>

#include "platform/ProgressHooks.h"

void CRunProgress::Begin(const std::string& title, int total, bool timed)
{
    if (m_state != State::Closed)
        return;
    m_state = State::Open;
    m_index = -1;
    m_text.clear();
    m_takeAtCommands = false;
    if (timed)
        platform::Progress().BeginTimedSteps(title, total);
    else
        platform::Progress().BeginSteps(title, total);
    if (!timed)
        m_wholeRun.emplace(*this);
}

void CRunProgress::End()
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_wholeRun.reset();
    platform::Progress().EndProgress();
}

void CRunProgress::EnterWork()
{
    if (m_inWork++ > 0)
        return;
    // Answers only while the window is open; takes only while the steps run.
    // A press noted meanwhile cuts the work's waits for a module short (the
    // entry into calibration mode with a module that never confirms).
    m_waitLook.emplace([this] { Answer(); },
                       [this] {
                           if (m_takeAtCommands)
                               Check(true);
                       },
                       [this] { return m_state == State::Pressed; });
}

void CRunProgress::LeaveWork()
{
    if (--m_inWork == 0)
        m_waitLook.reset();
}

void CRunProgress::Prepare(const std::string& text)
{
    if (m_state == State::Closed || m_state == State::Cancelled)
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
    if (m_state == State::Closed || m_state == State::Cancelled || !platform::HasProgressHooks()) {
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
    if (m_state == State::Closed)
        return;
    // Also after a press, until the early end that follows it is over. A
    // wait for a module says what it waits for and how long it may take.
    if (!platform::Progress().StepProgressInWork(m_index < 0 ? -1 : m_index, platform::WithWaitingFor(m_text)) &&
        m_state == State::Open)
        m_state = State::Pressed;
}

void CRunProgress::Finishing(const std::string& text)
{
    if (m_state == State::Closed)
        return;
    m_takeAtCommands = false;
    platform::Progress().ShowFinishing(text);
}

void CRunProgress::Check(bool inWork)
{
    if (m_state == State::Closed || m_state == State::Cancelled)
        return;
    if (m_state == State::Pressed) {
        m_state = State::Cancelled;
        throw CRunCancelled{};
    }
    // Before the first step (a look between two commands that precede it)
    // the window counts no step.
    const int index = m_index < 0 ? -1 : m_index;
    platform::IProgressHooks& hooks = platform::Progress();
    if (!(inWork ? hooks.StepProgressInWork(index, m_text) : hooks.StepProgress(index, m_text))) {
        m_state = State::Cancelled;
        throw CRunCancelled{};
    }
}
