// A save of a set-up held up between its renames (a program stopped, a slow
// share): another program's look at the set-up and its save wait for the
// lock and, when it stays taken, say that the set-up is being saved and
// touch nothing, its journal included. Once the first save is done the set
// is whole, and the second program's save goes through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

#include "common/FaultyFileSystem.h"
#include "common/FileText.h"
#include "common/SaveSetFiles.h"
#include "common/ScratchFolder.h"
#include "platform/Clock.h"
#include "platform/files/AtomicFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

const char* const kSaveLockSet[] = {"anlage.vdr", "anlage.dbc", "vandrel/4711/vandrel.cfg"};

// Which rename the first save stops after, and what the second program
// tries first: its open, or its save.
class HeldUpSave : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "vandrel" / "4711");
        ASSERT_TRUE(Save("old"));
    }
    void TearDown() override
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    std::string P(const char* name) const { return (dir / name).string(); }

    bool Save(const std::string& content, std::string* error = nullptr)
    {
        return SaveOfSet(dir, kSaveLockSet, content, error);
    }
    // "old", "a", "b" or "mixed".
    std::string SetHolds() const { return SetOfSavesHolds(dir, kSaveLockSet); }
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> seen;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            seen[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? ReadAll(e.path()) : "folder";
        return seen;
    }

    EmptyScratchFolder dir{"morvalink_held_up"};
    pid_t child = -1;
};

} // namespace

TEST_P(HeldUpSave, SecondProgramWaitsSaysSoAndTouchesNothing)
{
    const auto [stopAfter, openFirst] = GetParam();
    child = SaveCutInChild(
        FaultyFileSystem::kStopAfterRename, [this] { return Save("a"); }, "", stopAfter - 1);
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    ASSERT_EQ(SetHolds(), "mixed");
    ASSERT_TRUE(fs::exists(P("anlage.vdr") + std::string(kJournalMarker)));
    const auto held = Snapshot();

    FakeClock clock; // the waits for the lock pass at once
    const ScopedClock useClock(clock);
    const std::string busy =
        "Die Einrichtung " + P("anlage.vdr") + " wird gerade von einem anderen Programm gespeichert";
    auto open = [&] {
        std::string report;
        EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report), RecoveryResult::Running);
        EXPECT_EQ(report.rfind(busy + "; ihre Dateien geh\xF6ren erst danach wieder zusammen.", 0), 0u) << report;
    };
    auto save = [&] {
        std::string error;
        EXPECT_FALSE(Save("b", &error));
        EXPECT_EQ(error.rfind(busy + "; es wurde keine Datei ge\xE4ndert.", 0), 0u) << error;
    };
    if (openFirst) {
        open();
        save();
    } else {
        save();
        open();
    }
    EXPECT_GE(clock.TotalSleptMs(), 10000u); // waited before saying so
    EXPECT_TRUE(Snapshot() == held);         // the first save's journal and files as they were

    // The first save goes on and ends well: a whole set, and nothing left.
    ASSERT_EQ(kill(child, SIGCONT), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    child = -1;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(SetHolds(), "a");
    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report), RecoveryResult::None) << report;
    std::string error;
    EXPECT_TRUE(Save("b", &error)) << error;
    EXPECT_EQ(SetHolds(), "b");
    EXPECT_EQ(Snapshot().size(), 5u); // three files, two folders
}

INSTANTIATE_TEST_SUITE_P(Orders, HeldUpSave, ::testing::Combine(::testing::Values(1, 2), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param) ? "open_first" : "save_first") +
                                    "_after_rename_" + std::to_string(std::get<0>(info.param));
                         });

// A save holds the lock until its journal is gone: a journal found with the
// lock free is one whose save has ended, also when its process id now
// belongs to another running process.
TEST(SaveLock, JournalWithTheLockFreeIsFinishedWhateverItsProcessId)
{
    const EmptyScratchFolder dir{"morvalink_lock_free"};
    const std::string first = (dir / "anlage.vdr").string();
    const std::string second = (dir / "anlage.dbc").string();
    auto save = [&](const char* content) {
        AtomicFileBatch batch;
        return WriteFileAtomic(first, content) && WriteFileAtomic(second, content) && batch.Commit();
    };
    ASSERT_TRUE(save("old"));
    const pid_t child = SaveCutInChild(FaultyFileSystem::kKillAfterRename, [&] { return save("new"); });
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The dead writer's number taken over by a process that runs: ours.
    const std::string journal = first + std::string(kJournalMarker);
    std::string text = ReadAll(journal);
    const std::size_t at = text.find("prozess\t") + 8;
    text.replace(at, text.find('\t', at) - at, std::to_string(::getpid()));
    const std::string ended = std::to_string(child);
    for (std::size_t p; (p = text.find(".~tmp" + ended + "-")) != std::string::npos;)
        text.replace(p + 5, ended.size(), std::to_string(::getpid()));
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().string();
        if (const std::size_t p = name.find(".~tmp" + ended + "-"); p != std::string::npos)
            fs::rename(e.path(),
                       name.substr(0, p + 5) + std::to_string(::getpid()) + name.substr(p + 5 + ended.size()));
    }
    fs::remove(journal);
    std::ofstream(journal, std::ios::binary) << text;
    ::chmod(journal.c_str(), 0600);
    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(first, &report), RecoveryResult::Finished) << report;
    EXPECT_EQ(ReadAll(first), "new");
    EXPECT_EQ(ReadAll(second), "new");
}
