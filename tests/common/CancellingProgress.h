#pragma once
// Progress hooks that press "Abbrechen" when step `cancelAt` of the job
// titled `title` is about to start, and note the jobs and the steps that
// went ahead. Installed for their lifetime.
#include <string>
#include <utility>
#include <vector>

#include "platform/ProgressHooks.h"

class CancellingProgress : public platform::IProgressHooks {
public:
    CancellingProgress(std::string title, int cancelAt) : m_title(std::move(title)), m_cancelAt(cancelAt) {}
    void BeginProgress(const std::string& title, int) override
    {
        titles.push_back(title);
        m_current.push_back(title);
    }
    bool StepProgress(int index, const std::string& text) override
    {
        if (m_current.back() == m_title && index >= m_cancelAt)
            m_cancelled = true;
        if (!m_cancelled)
            steps.push_back(text);
        return !m_cancelled;
    }
    void EndProgress() override { m_current.pop_back(); }

    std::vector<std::string> titles;
    std::vector<std::string> steps;

private:
    std::string m_title;
    int m_cancelAt;
    bool m_cancelled = false;
    std::vector<std::string> m_current;
    platform::ScopedProgressHooks m_installed{*this};
};
