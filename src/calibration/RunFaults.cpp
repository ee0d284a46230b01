/*
 * Stands in for the operator's prompts between Start and Stop: a box with OK alone is swallowed,
 * and the first one is kept with the step current at that moment, while other boxes and the wait
 * cursor go on to the previous hooks. Note records the run's own finding separately, and What
 * merges the two into one text.
 */
#include "calibration/RunFaults.h"

namespace {

// A box with OK alone: the layers below report their failures so, some
// with the warning icon. Questions still reach the operator.
bool IsErrorBox(unsigned type)
{
    return (type & 0xF) == platform::MB_OK;
}

std::string WithoutTrailingBreaks(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

void CRunFaults::Start()
{
    if (m_installed)
        return;
    // Fetched before this object is installed, so that forwarded boxes reach the former hooks and
    // not this object again.
    m_previous = &platform::Prompts();
    m_installed.emplace(*this);
}

void CRunFaults::Stop()
{
    if (!m_installed)
        return;
    m_installed.reset();
    m_previous = nullptr;
}

void CRunFaults::Note(const std::string& what, const std::string& step)
{
    // A cause already taken from a box does not block this; What joins both.
    if (!m_what.empty())
        return;
    m_what = what.empty() ? std::string("Unbekannter Fehler") : WithoutTrailingBreaks(what);
    m_step = step;
}

std::string CRunFaults::What() const
{
    if (m_what.empty() || m_cause.empty() || m_what == m_cause)
        return m_what.empty() ? m_cause : m_what;
    // "No answer" and "No answer: timeout" give only the second text.
    if (m_cause.rfind(m_what, 0) == 0) // the cause says it, and why
        return m_cause;
    return m_what + "\n" + m_cause;
}

int CRunFaults::Show(const std::string& text, const std::string& caption, unsigned type)
{
    return m_previous ? m_previous->MessageBox(text, caption, type) : platform::ShowMessage(text, caption, type);
}

int CRunFaults::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    if (!IsErrorBox(type))
        return m_previous ? m_previous->MessageBox(text, caption, type) : platform::DefaultAnswer(type);
    if (m_cause.empty()) {
        m_cause = text.empty() ? std::string("Unbekannter Fehler") : WithoutTrailingBreaks(text);
        m_causeStep = m_currentStep;
    }
    // The caller goes on as if the operator had confirmed.
    return platform::IDOK;
}

void CRunFaults::BeginWaitCursor()
{
    if (m_previous)
        m_previous->BeginWaitCursor();
}

void CRunFaults::EndWaitCursor()
{
    if (m_previous)
        m_previous->EndWaitCursor();
}
