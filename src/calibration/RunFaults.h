#pragma once
// The faults of a calibration run, shown once. While the steps run, every
// error box of the layers below (a module or the calibration module that does
// not answer, a stuck write flag, a meter that gives no reading) is taken
// instead of shown: the first one names what failed, the run ends at its next
// step or pause, and its early end shows one message naming the module, the
// step and that fault. Questions still reach the operator, and so do the
// run's own notes (Show).
// Qt-free.
#include <optional>
#include <string>

#include "platform/PromptHooks.h"

// Thrown out of a step or pause once a fault was taken; never leaves a run.
struct CRunFailed {};

class CRunFaults : public platform::IPromptHooks {
public:
    CRunFaults() = default;
    ~CRunFaults() override { Stop(); }
    CRunFaults(const CRunFaults&) = delete;
    CRunFaults& operator=(const CRunFaults&) = delete;

    // Error boxes are taken from now on (a second Start is ignored).
    void Start();
    // The operator's prompts again.
    void Stop();
    bool Taking() const { return m_installed.has_value(); }

    // What the run itself found wrong (the first one wins; later ones are
    // consequences of it).
    void Note(const std::string& what, const std::string& step);
    bool Failed() const { return !m_what.empty() || !m_cause.empty(); }
    // The run's own words first, then what the layer below reported.
    std::string What() const;
    const std::string& Step() const { return m_step.empty() ? m_causeStep : m_step; }
    void Clear()
    {
        m_what.clear();
        m_step.clear();
        m_cause.clear();
        m_causeStep.clear();
    }
    // Where a fault taken from a box happened ("" outside the steps).
    void SetStep(const std::string& step) { m_currentStep = step; }

    // A message for the operator that is not a fault ("Calibration Cancelled").
    int Show(const std::string& text, const std::string& caption, unsigned type);

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    // The operator's prompts, which questions and notes go on to while taking.
    platform::IPromptHooks* m_previous = nullptr;
    std::optional<platform::ScopedPrompts> m_installed;
    std::string m_what;
    std::string m_step;
    std::string m_cause; // the first error box of the layers below
    std::string m_causeStep;
    std::string m_currentStep;
};
