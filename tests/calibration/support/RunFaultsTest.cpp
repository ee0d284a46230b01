// A run's fault taking sits over the operator's prompts for as long as it
// takes: error boxes are kept as the run's fault, questions still reach the
// operator, and the operator's prompts are back when it stops or ends.
#include <gtest/gtest.h>

#include "calibration/RunFaults.h"
#include "common/RecordingPrompts.h"
#include "platform/PromptHooks.h"

namespace {

using namespace platform;

TEST(RunFaults, TakesErrorBoxesAndGivesTheOperatorsPromptsBack)
{
    RecordingPrompts operatorPrompts;
    {
        CRunFaults faults;
        faults.Start();
        faults.Start(); // a second start keeps the first one's predecessor
        EXPECT_EQ(InstalledPrompts(), &faults);
        EXPECT_EQ(ShowMessage("Modul antwortet nicht", "Fehler", MB_OK | MB_ICONWARNING), IDOK);
        operatorPrompts.ScriptAnswer(IDNO);
        EXPECT_EQ(ShowMessage("Weiter?", "Frage", MB_YESNO), IDNO);
        faults.Stop();
        EXPECT_EQ(InstalledPrompts(), &operatorPrompts);
        EXPECT_EQ(faults.What(), "Modul antwortet nicht");

        faults.Start();
    } // ends while taking
    EXPECT_EQ(InstalledPrompts(), &operatorPrompts);
    const auto boxes = operatorPrompts.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Weiter?");
}

} // namespace
