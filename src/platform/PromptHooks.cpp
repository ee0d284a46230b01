#include "platform/PromptHooks.h"

#include <atomic>

namespace platform {
namespace {

class SilentPrompts : public IPromptHooks {
public:
    int MessageBox(const std::string&, const std::string&, unsigned type) override { return DefaultAnswer(type); }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
};

SilentPrompts g_silent;
std::atomic<IPromptHooks*> g_prompts{nullptr};

IPromptHooks* CurrentPrompts()
{
    return g_prompts.load();
}

} // namespace

IPromptHooks& Prompts()
{
    IPromptHooks* p = g_prompts.load();
    return p ? *p : g_silent;
}
void SetPromptHooks(IPromptHooks* hooks)
{
    g_prompts.store(hooks);
}

int DefaultAnswer(unsigned type)
{
    switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

RecordingPrompts::RecordingPrompts() : m_prevPrompts(CurrentPrompts())
{
    SetPromptHooks(this);
}

RecordingPrompts::~RecordingPrompts()
{
    SetPromptHooks(m_prevPrompts);
}

int RecordingPrompts::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.push_back({text, caption, type});
    if (m_script.empty())
        return DefaultAnswer(type);
    int answer = m_script.front();
    m_script.pop_front();
    return answer;
}

void RecordingPrompts::BeginWaitCursor()
{
    ++waitCursorDepth;
}
void RecordingPrompts::EndWaitCursor()
{
    --waitCursorDepth;
}

void RecordingPrompts::ScriptAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.push_back(answer);
}

std::vector<RecordingPrompts::Box> RecordingPrompts::Boxes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

void RecordingPrompts::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.clear();
    m_script.clear();
}

} // namespace platform
