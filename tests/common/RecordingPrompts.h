#pragma once
// Prompt hooks of the tests: records every box and answers from a script
// (then with the box's default answer), so that no test waits on a window.
// Installed for its lifetime; what was installed before comes back after it.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PromptHooks.h"

namespace platform {

class RecordingPrompts : public IPromptHooks {
public:
    struct Box {
        std::string text;
        std::string caption;
        unsigned type;
    };

    RecordingPrompts() = default;
    RecordingPrompts(const RecordingPrompts&) = delete;
    RecordingPrompts& operator=(const RecordingPrompts&) = delete;

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_boxes.push_back({text, caption, type});
        if (m_script.empty())
            return DefaultAnswer(type);
        const int answer = m_script.front();
        m_script.pop_front();
        return answer;
    }
    void BeginWaitCursor() override { ++waitCursorDepth; }
    void EndWaitCursor() override { --waitCursorDepth; }

    void ScriptAnswer(int answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script.push_back(answer);
    }
    std::vector<Box> Boxes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_boxes;
    }
    // The texts of the boxes shown so far, in order.
    std::vector<std::string> BoxTexts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> texts;
        texts.reserve(m_boxes.size());
        for (const Box& b : m_boxes)
            texts.push_back(b.text);
        return texts;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_boxes.clear();
        m_script.clear();
    }

    int waitCursorDepth = 0;

private:
    mutable std::mutex m_mutex;
    std::vector<Box> m_boxes;
    std::deque<int> m_script;
    ScopedPrompts m_installed{*this};
};

} // namespace platform
