/*
 * Holds the process-wide progress hooks in an atomic pointer and falls back to an object that does
 * nothing, so callers of Progress() need no null check. ProgressJob links the jobs of a thread
 * through t_innermostJob, and the outermost one installs a wait look that reports whichever job is
 * innermost at that moment.
 */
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

IProgressHooks* InstalledProgressHooks()
{
    return g_progress.load();
}

void SetProgressHooks(IProgressHooks* hooks)
{
    g_progress.store(hooks);
}

namespace {
thread_local ProgressJob* t_innermostJob = nullptr;
} // namespace

ProgressJob::ProgressJob(const std::string& title, int total, bool pressEndsWaits) : m_outer(t_innermostJob)
{
    Progress().BeginJob(title, total);
    t_innermostJob = this;
    // One look for the nest of jobs: two would show each other's steps in turn.
    if (!m_outer && HasProgressHooks())
        m_look.emplace(
            [this] {
                const ProgressJob* job = t_innermostJob;
                if (!job)
                    return;
                if (!Progress().AnswerInJob(job->m_index, WithWaitingFor(job->m_text)))
                    m_pressed = true;
            },
            nullptr, pressEndsWaits ? std::function<bool()>([this] { return m_pressed; }) : nullptr);
}

ProgressJob::~ProgressJob()
{
    // The look goes before the job is unlinked and ended, because its callbacks use this object.
    m_look.reset();
    t_innermostJob = m_outer;
    Progress().EndProgress();
}

bool ProgressJob::Step(int index, const std::string& text)
{
    // Kept for the wait look, which repeats this step during a wait.
    m_index = index;
    m_text = text;
    return Progress().StepProgress(index, text);
}

} // namespace platform
