#pragma once
// Progress window of long bus work, naming the module at work, with a cancel
// button that stops the job before its next step. A bus job's window
// (BeginJob) stands before its first exchange; one of a plain BeginProgress
// only once the job has lasted half a second (on the program's clock, so
// tests run it in fake time).
#include <QPointer>
#include <QProgressDialog>
#include <functional>
#include <string>
#include <vector>

#include "platform/ProgressHooks.h"

class QWidget;

namespace platform {

class QtProgressHooks : public IProgressHooks {
public:
    static constexpr uint64_t kShowAfterMs = 500;
    static constexpr uint64_t kPaintEveryMs = 100;
    // The longest the window waits to be mapped before the work goes on.
    static constexpr uint64_t kExposeWaitMs = 500;

    // Installs itself as the hooks in use; the destructor restores the previous ones.
    QtProgressHooks();
    ~QtProgressHooks() override;
    QtProgressHooks(const QtProgressHooks&) = delete;
    QtProgressHooks& operator=(const QtProgressHooks&) = delete;

    // The window the progress window belongs to, asked when it opens (the
    // main window only exists once start-up is under way).
    void SetParentProvider(std::function<QWidget*()> parent) { m_parent = std::move(parent); }

    void BeginProgress(const std::string& title, int total) override;
    void BeginSteps(const std::string& title, int total) override;
    void BeginTimedSteps(const std::string& title, int total) override;
    bool StepProgress(int index, const std::string& text) override;
    bool StepProgressInWork(int index, const std::string& text) override;
    void ShowFinishing(const std::string& text) override;
    bool BeginWork(const std::string& title, const std::string& text) override;
    bool BeginWaitingWork(const std::string& title, const std::string& text) override;
    void BeginJob(const std::string& title, int total) override;
    bool AnswerInJob(int index, const std::string& text) override;
    void EndProgress() override;

    // The progress window while it is open (tests).
    QProgressDialog* Dialog() const { return m_dialog.data(); }

private:
    struct Job {
        std::string title;
        int total;
        bool steps = false;     // counted as "Schritt n von total"
        bool timed = false;     // driven by timers: no modality, events dispatched only inside work
        bool finishing = false; // can no longer stop (ShowFinishing)
        std::string finishText{};
    };
    bool Step(int index, const std::string& text, bool inWork);
    // A run of counted steps lasts long: its window takes the keyboard (Escape
    // ends it). Short work takes no key.
    bool TakesKeys() const { return !m_jobs.empty() && m_jobs.front().steps; }
    // The window paints and takes its press (`inWork`: from inside the work
    // of a run that timers drive).
    void Answer(bool inWork);
    // The window says what the job that can no longer stop does.
    void ShowFinishingText();
    // The one way the window answers while work holds the program's thread:
    // its own events (paint, its cancel button) and everything that is no
    // input; the input of the other windows is kept for after the work
    // (HeldInput).
    void ProcessWindowEventsOnly();
    // `painted`: mapped and painted before the work goes on.
    void Open(bool painted);
    static void PlaceOver(QWidget& dialog, QWidget* parent);
    void Close();
    // A press of the cancel taken now; true once the work is cancelled.
    bool TakeCancel();

    std::vector<Job> m_jobs;
    uint64_t m_startMs = 0;
    uint64_t m_paintedMs = 0;
    bool m_cancelled = false;
    bool m_pressed = false; // the window's cancel was pressed
    QPointer<QProgressDialog> m_dialog;
    // The window active when the work began: its command keys pressed
    // meanwhile run after the work.
    QPointer<QWidget> m_workWindow;
    std::function<QWidget*()> m_parent;
    bool m_beginTimed = false; // BeginTimedSteps under way
    // Last: the hooks that were in use before come back once the window is closed.
    ScopedProgressHooks m_installed;
};

} // namespace platform
