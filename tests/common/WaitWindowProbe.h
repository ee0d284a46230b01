#pragma once
// The window that stands while a save or an open waits for another
// program's lock, as a test sees it: its title, every text it showed, and
// "Abbrechen" pressed at the first look for which `press` holds. No modal
// window: the look answers at once.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/ProgressHooks.h"

class WaitWindowProbe : public platform::IProgressHooks {
public:
    WaitWindowProbe() = default;
    WaitWindowProbe(const WaitWindowProbe&) = delete;
    WaitWindowProbe& operator=(const WaitWindowProbe&) = delete;

    void BeginProgress(const std::string& title, int) override
    {
        titles.push_back(title);
        ++open;
    }
    bool BeginWaitingWork(const std::string& title, const std::string& text) override
    {
        BeginProgress(title, 0);
        shown.push_back(text);
        return true;
    }
    bool StepProgress(int, const std::string& text) override
    {
        shown.push_back(text);
        if (!pressed && press && press(text)) {
            pressed = true;
            pressedAtMs = platform::NowMs();
        }
        return !pressed;
    }
    void EndProgress() override
    {
        --open;
        endedAtMs = platform::NowMs();
    }

    // "Abbrechen" once the window shows that the wait has lasted 2 s.
    void PressAfterTwoSeconds()
    {
        press = [](const std::string& text) { return text.find(", 2 s von") != std::string::npos; };
    }

    std::vector<std::string> titles;
    std::vector<std::string> shown;
    int open = 0;
    bool pressed = false;
    uint64_t pressedAtMs = 0;
    uint64_t endedAtMs = 0;
    std::function<bool(const std::string& text)> press;

private:
    platform::ScopedProgressHooks m_installed{*this};
};
