#pragma once
// For the tests of the waits for a module.
#include <algorithm>
#include <string>
#include <vector>

#include "grid/GridCell.h"
#include "model/FlowCharacteristicHeader.h"
#include "moduledlgs/SingleSensorModuleDlg.h"
#include "modulegrids/FlowRateGrid.h"
#include "platform/Clock.h"
#include "platform/ProgressHooks.h"

namespace moduledlgs_test {

// The progress window as the user sees it: what it names, when it stood,
// and a press on "Abbrechen" once it names a wait long enough.
class WindowProbe : public platform::IProgressHooks {
public:
    // The first window only: what the program does after it (a check of the
    // modules once a dialog closed) is another matter.
    void BeginProgress(const std::string& title, int) override
    {
        if (open++ == 0 && titles.empty()) {
            titles.push_back(title);
            openedAtMs = lastLookMs = platform::NowMs();
        }
    }
    bool BeginWaitingWork(const std::string& title, const std::string&) override
    {
        BeginProgress(title, 0);
        return true;
    }
    bool StepProgress(int, const std::string& text) override
    {
        if (endedAtMs != 0)
            return true;
        const uint64_t now = platform::NowMs();
        longestSilenceMs = std::max(longestSilenceMs, now - lastLookMs);
        lastLookMs = now;
        if (const size_t at = text.find("Warten: "); at != std::string::npos) {
            named = text.substr(at, text.find(',', at) - at);
            waitText = text.substr(at);
            if (pressAfterS >= 0 && !pressed &&
                text.find(", " + std::to_string(pressAfterS) + " s von") != std::string::npos) {
                pressed = true;
                pressedAtMs = now;
            }
        }
        return !pressed;
    }
    bool AnswerInJob(int index, const std::string& text) override { return StepProgress(index, text); }
    void EndProgress() override
    {
        if (--open == 0 && endedAtMs == 0)
            endedAtMs = platform::NowMs();
    }

    int pressAfterS = -1; // press once the wait has lasted this long; -1 never
    std::vector<std::string> titles;
    std::string named;    // the last wait named: "Warten: Modul 22 (Wembrok8) ..."
    std::string waitText; // ... with its seconds: "..., 2 s von höchstens 10 s"
    bool pressed = false;
    int open = 0;
    uint64_t openedAtMs = 0, lastLookMs = 0, pressedAtMs = 0, endedAtMs = 0, longestSilenceMs = 0;

private:
    platform::ScopedProgressHooks m_installed{*this};
};

// What a single-sensor dialog shows of its characteristics: each header's
// point count and the characteristic column's list.
inline void CharacteristicsShown(QDialog& d, std::vector<uint16_t>& counts, QString& entries)
{
    auto& dlg = static_cast<CSingleSensorModuleDlg&>(d);
    for (const FlowCharacteristicHeader& h : dlg.CharacteristicHeaders())
        counts.push_back(h.pointCount);
    CGridCell defaults;
    dlg.Grid()->GetColumnDefaults(CFlowRateGrid::kColCharacteristic, &defaults);
    defaults.GetLabel(&entries);
}

} // namespace moduledlgs_test
