#include "platform/BusWork.h"

#include "platform/ProgressHooks.h"

namespace platform {

ScopedBusWork::ScopedBusWork(const std::string& title, const std::string& text) : m_text(text)
{
    if (!HasProgressHooks())
        return;
    Progress().BeginProgress(title, 0);
    Progress().ShowFinishing(text);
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
