// The wait for another program's lock on a set-up (it asks its changed-on-
// disk question, or puts its files in place) stands under the named wait
// window with "Abbrechen", on every path that waits for it: the save's
// commit, the save's first write that ends an earlier cut-off save, and
// the open. A press ends the wait at once: nothing written, the user told
// that he cancelled; without one the wait keeps its bound and then names
// the other program's save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/FaultyFileSystem.h"
#include "common/SaveSetFiles.h"
#include "common/ScratchFolder.h"
#include "common/WaitWindowProbe.h"
#include "platform/Clock.h"
#include "platform/files/AtomicFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

const char* const kWaitSet[] = {"anlage.vdr", "anlage.dbc", "vandrel/4711/vandrel.cfg"};

enum class Path { Commit, FirstWrite, Open };

struct WaitCase {
    const char* name;
    Path path;
    bool press;
};

class LockWait : public ::testing::TestWithParam<WaitCase> {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "vandrel" / "4711");
        ASSERT_TRUE(Save("old"));
    }
    void TearDown() override
    {
        if (m_held >= 0)
            close(m_held);
    }
    std::string P(const char* name) const { return (dir / name).string(); }
    bool Save(const std::string& content, std::string* error = nullptr)
    {
        return SaveOfSet(dir, kWaitSet, content, error);
    }

    // A save of "new" killed after its first rename: a journal the next save or open ends.
    void Interrupt()
    {
        const int status = SaveCutAndWait(FaultyFileSystem::kKillAfterRename, [this] { return Save("new"); });
        ASSERT_NE(status, -1);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
    }
    // Another program holds the set's lock (a description of its own on the lock file).
    void HoldLock()
    {
        m_held = HoldSetLock(dir, "anlage.vdr");
        ASSERT_GE(m_held, 0);
    }

    EmptyScratchFolder dir{"morvalink_lock_wait"};
    int m_held = -1;
};

TEST_P(LockWait, WaitStandsUnderTheNamedWindowAndAbbrechenEndsItWritingNothing)
{
    const WaitCase& c = GetParam();
    if (c.path != Path::Commit)
        Interrupt();
    HoldLock();
    const auto before = TreeSnapshot(dir);
    FakeClock clock;
    const ScopedClock useClock(clock);
    WaitWindowProbe window;
    if (c.press)
        window.PressAfterTwoSeconds();
    const uint64_t from = clock.NowMs();
    std::string said;
    bool cancelled = false;
    if (c.path == Path::Open) {
        EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &said), RecoveryResult::Running);
    } else {
        AtomicFileBatch batch;
        bool written = true;
        for (const char* name : kWaitSet)
            if (written && !WriteFileAtomic(P(name), std::string("newer ") + name, &said))
                written = false;
        EXPECT_EQ(written, c.path == Path::Commit) << said;
        if (written) {
            EXPECT_FALSE(batch.Commit(&said));
        }
        cancelled = batch.Cancelled();
    }
    const uint64_t took = clock.NowMs() - from;

    const bool saving = c.path != Path::Open;
    ASSERT_EQ(window.titles, std::vector<std::string>{saving ? "Speichern"
                                                             : "\xD6"
                                                               "ffnen"});
    ASSERT_FALSE(window.shown.empty());
    const std::string what =
        "Die Einrichtung " + P("anlage.vdr") + " wird gerade von einem anderen Programm gespeichert";
    EXPECT_EQ(window.shown.front().rfind(what, 0), 0u) << window.shown.front();
    EXPECT_NE(window.shown.back().find("\nWarten: ein anderes Programm gibt die Einrichtung frei, "), std::string::npos)
        << window.shown.back();
    EXPECT_NE(window.shown.back().find("von h\xF6"
                                       "chstens 10 s"),
              std::string::npos)
        << window.shown.back();
    EXPECT_EQ(window.open, 0) << "the window stays";
    EXPECT_TRUE(TreeSnapshot(dir) == before) << "a file changed";
    EXPECT_EQ(cancelled, c.press && saving);
    if (c.press) {
        ASSERT_TRUE(window.pressed);
        EXPECT_LT(window.endedAtMs - window.pressedAtMs, 100u) << "the wait outlasted the press";
        EXPECT_EQ(said.rfind((saving ? "Das Speichern von "
                                     : "Das \xD6"
                                       "ffnen von ") +
                                 P("anlage.vdr") + " wurde abgebrochen, w\xE4hrend ein anderes Programm",
                             0),
                  0u)
            << said;
        if (saving) {
            EXPECT_NE(said.find("es wurde keine Datei ge\xE4ndert"), std::string::npos) << said;
        }
    } else {
        EXPECT_GE(took, 10000u) << "ended before its bound";
        EXPECT_LT(took, 10500u) << "not bounded";
        EXPECT_EQ(said.rfind(what + (saving ? "; es wurde keine Datei ge\xE4ndert." : "; ihre Dateien"), 0), 0u)
            << said;
    }

    // Once the other program is done, the same save goes through.
    close(m_held);
    m_held = -1;
    std::string error;
    EXPECT_TRUE(Save("newest", &error)) << error;
    EXPECT_EQ(SetOfSavesHolds(dir, kWaitSet), "newest");
}

INSTANTIATE_TEST_SUITE_P(Paths, LockWait,
                         ::testing::Values(WaitCase{"commit_abbrechen", Path::Commit, true},
                                           WaitCase{"commit_waited_out", Path::Commit, false},
                                           WaitCase{"first_write_abbrechen", Path::FirstWrite, true},
                                           WaitCase{"first_write_waited_out", Path::FirstWrite, false},
                                           WaitCase{"open_abbrechen", Path::Open, true},
                                           WaitCase{"open_waited_out", Path::Open, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
