// Every service a scope installs (clock, file system, UTC source, progress
// hooks, prompt hooks, shell services, the wait look over the clock) comes
// back as it was when the scope ends: a test's own fake inside a fixture's
// leaves the fixture's in place.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/ClockWait.h"
#include "platform/FileSystem.h"
#include "platform/ProgressHooks.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/UtcClock.h"
#include "platform/WaitLook.h"

namespace {

using namespace platform;

class NoProgress : public IProgressHooks {
public:
    void BeginProgress(const std::string&, int) override {}
    bool StepProgress(int, const std::string&) override { return true; }
    void EndProgress() override {}
};

class NoPrompts : public IPromptHooks {
public:
    int MessageBox(const std::string&, const std::string&, unsigned) override { return IDCANCEL; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
};

class NoShell : public IShellServices {
public:
    int GetSelectedModule() override { return -1; }
    int RowToModule(int row) override { return row; }
    void ClearRowOrder() override {}
    void SyncRowCount() override {}
    void SetRowCount(int) override {}
    void RepaintModuleList() override {}
    void MarkDocumentModified() override {}
};

template <typename Scoped, typename Fake, typename T, typename... Made>
void ExpectNestedScopeKeepsTheOuter(T* (*installed)(), Made... made)
{
    Fake outer(made...), inner(made...);
    ASSERT_EQ(installed(), nullptr);
    {
        Scoped fixtures(outer);
        {
            Scoped tests(inner);
            EXPECT_EQ(installed(), &inner);
        }
        EXPECT_EQ(installed(), &outer);
    }
    EXPECT_EQ(installed(), nullptr);
}

TEST(ScopedInstall, ANestedScopeKeepsTheOuterFake)
{
    ExpectNestedScopeKeepsTheOuter<ScopedClock, FakeClock>(InstalledClock);
    ExpectNestedScopeKeepsTheOuter<ScopedFileSystem, PosixFileSystem>(InstalledFileSystem);
    ExpectNestedScopeKeepsTheOuter<ScopedUtcSource, FixedUtcSource>(InstalledUtcSource, int64_t{0});
    ExpectNestedScopeKeepsTheOuter<ScopedProgressHooks, NoProgress>(InstalledProgressHooks);
    ExpectNestedScopeKeepsTheOuter<ScopedPrompts, NoPrompts>(InstalledPrompts);
    ExpectNestedScopeKeepsTheOuter<ScopedShellServices, NoShell>(InstalledShellServices);
}

TEST(ScopedInstall, AWaitLookGivesBackTheFakeClockItLookedOver)
{
    FakeClock fake(1000);
    ScopedClock fixtures(fake);
    int looks = 0;
    {
        ScopedWaitLook outer([&] { ++looks; });
        {
            ScopedWaitLook inner([&] { ++looks; });
            SleepMs(30); // through both looks, in the fake's time
        }
        EXPECT_NE(InstalledClock(), &fake);
        SleepMs(30);
    }
    EXPECT_EQ(InstalledClock(), &fake);
    EXPECT_EQ(fake.NowMs(), 1060u);
    EXPECT_EQ(looks, 3);
    {
        FakeClock own(5000);
        ScopedClock tests(own); // a test's own clock inside the fixture's
        EXPECT_EQ(NowMs(), 5000u);
    }
    EXPECT_EQ(NowMs(), 1060u);
}

} // namespace
