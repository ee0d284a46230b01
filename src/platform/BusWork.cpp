#include "platform/BusWork.h"

#include "platform/ProgressHooks.h"

namespace platform {

ScopedBusWork::ScopedBusWork(const std::string& title, const std::string& text) : m_text(text)
{
    if (!Progress().BeginWork(title, text))
        return;
    m_look.emplace([this] { Progress().StepProgressInWork(-1, m_text); });
}

ScopedBusWork::~ScopedBusWork()
{
    if (!m_look)
        return;
    m_look.reset();
    Progress().EndProgress();
}

} // namespace platform
