#pragma once
// Message boxes of a batch run (command line with "-Q"): nobody is there to
// click, so every message goes to the error stream as one line and is
// answered with the box's default button at once. The count of messages tells
// the run's outcome; notes are written out as well but not counted.
#include <cstdio>

#include "platform/PromptHooks.h"

class CBatchPrompts : public platform::IPromptHooks {
public:
    // Installs itself as the hooks in use; the destructor restores the previous ones.
    explicit CBatchPrompts(std::FILE* out);
    CBatchPrompts(const CBatchPrompts&) = delete;
    CBatchPrompts& operator=(const CBatchPrompts&) = delete;

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    // Written out like a message, but no fault of the run.
    int Notice(const std::string& text, const std::string& caption, unsigned type) override;
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}

    int MessageCount() const { return m_count; }

private:
    void WriteLine(const std::string& text, const std::string& caption);

    std::FILE* m_out;
    int m_count = 0;
    platform::ScopedPrompts m_installed{*this};
};
