#include "platform/ProgressHooks.h"

#include <atomic>

namespace platform {
namespace {

class NoProgress : public IProgressHooks {
public:
    void BeginProgress(const std::string&, int) override {}
    bool StepProgress(int, const std::string&) override { return true; }
    void EndProgress() override {}
};

NoProgress g_none;
std::atomic<IProgressHooks*> g_progress{nullptr};

} // namespace

IProgressHooks& Progress()
{
    IProgressHooks* p = g_progress.load();
    return p ? *p : g_none;
}

bool HasProgressHooks()
{
    return g_progress.load() != nullptr;
}

void SetProgressHooks(IProgressHooks* hooks)
{
    g_progress.store(hooks);
}

} // namespace platform
