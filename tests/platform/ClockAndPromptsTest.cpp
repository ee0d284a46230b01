/*
 * Runs NowMs, SleepMs and ShowMessage against test doubles that are in force for one scope, so
 * time passes without real waiting and message boxes are recorded and answered from a script.
 */
#include <gtest/gtest.h>

#include "common/RecordingPrompts.h"
#include "platform/Clock.h"
#include "platform/PromptHooks.h"

using namespace platform;

TEST(Clock, FakeClockAdvancesOnSleep)
{
    FakeClock fake(500);
    ScopedClock scope(fake);
    EXPECT_EQ(NowMs(), 500u);
    SleepMs(3000);
    EXPECT_EQ(NowMs(), 3500u);
    EXPECT_EQ(fake.TotalSleptMs(), 3000u);
}

TEST(Prompts, ScriptedAnswersThenDefaults)
{
    RecordingPrompts prompts;
    prompts.ScriptAnswer(IDNO);
    EXPECT_EQ(ShowMessage("Frage?", "Hinweis", MB_YESNO | MB_ICONQUESTION), IDNO);
    // The script held a single answer, so the recorder now falls back on the button set: IDYES for
    // MB_YESNO, IDOK for MB_OK.
    EXPECT_EQ(ShowMessage("Noch eine?", "Hinweis", MB_YESNO), IDYES);
    EXPECT_EQ(ShowMessage("Fehler", "Fehler", MB_OK | MB_ICONERROR), IDOK);
    auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Frage?");
    EXPECT_EQ(boxes[0].type, unsigned(MB_YESNO | MB_ICONQUESTION));
}

TEST(Prompts, RecorderRestoresPreviousHooks)
{
    RecordingPrompts outer;
    {
        RecordingPrompts inner;
        ShowMessage("inner", "c");
        EXPECT_EQ(inner.Boxes().size(), 1u);
    }
    ShowMessage("outer", "c");
    EXPECT_EQ(outer.Boxes().size(), 1u);
}
