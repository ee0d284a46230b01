// A save that makes the folders of a logger's file (vandrel/70) and is then
// refused, on any path (the changed-on-disk question cancelled, the lock
// busy, given up or refused, a flush or rename that fails, the batch closed
// without a commit), takes those folders away again when they are empty: an
// empty folder of this user left in a shared folder would refuse the next
// user's save there. A folder it did not make, one that holds a file, and
// one another program put at the name stay.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "common/FaultyFileSystem.h"
#include "common/SaveSetFiles.h"
#include "common/ScratchFolder.h"
#include "common/Users.h"
#include "common/WaitWindowProbe.h"
#include "platform/Clock.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/GuardedFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using testusers::AsOtherUser;
using testusers::kOtherUser;

// What ends the save, set up before its files are written (the fixture, the
// batch, the faulty disk); the save then commits unless `commit` is false.
struct Refusal {
    const char* name;
    std::function<void(class MadeFolders&, AtomicFileBatch&, FaultyFileSystem&)> arrange;
    bool commit = true;
};

// What lay there before: nothing, an empty "vandrel", or a file dropped into
// the made "vandrel/70" while the save wrote (another program's).
enum class Before { Nothing, VandrelThere, FileDroppedIn };

class MadeFolders : public ::testing::TestWithParam<std::tuple<Refusal, Before>> {
public:
    std::string P(const char* name) const { return (dir / name).string(); }
    void HoldLock()
    {
        m_held = HoldSetLock(dir, "anlage.vdr");
        ASSERT_GE(m_held, 0);
    }

    EmptyScratchFolder dir{"morvalink_made_folders"};
    FakeClock clock;
    std::optional<WaitWindowProbe> window;

protected:
    void TearDown() override
    {
        if (m_held >= 0)
            close(m_held);
    }
    // The logger export's steps: its folders made through the opened ones, its file written into them.
    bool WriteSet(std::string* error)
    {
        for (const char* name : {"anlage.vdr", "anlage.dbc"})
            if (!WriteFileAtomic(P(name), std::string("neu ") + name, error))
                return false;
        for (const char* folder : {"vandrel", "vandrel/70"})
            if (std::string problem = MakeOwnFolder(P(folder), "Der Ordner"); !problem.empty()) {
                *error = problem;
                return false;
            }
        return WriteFileAtomic(P("vandrel/70/vandrel.cfg"), "neu", error);
    }

    int m_held = -1;
};

const Refusal kRefusals[] = {
    {"question_cancelled",
     [](MadeFolders&, AtomicFileBatch& batch, FaultyFileSystem&) {
         AtomicFileBatch::FirstFileWatch watch;
         watch.beforeSwap = [] { return false; };
         batch.Watch(std::move(watch));
     }},
    {"lock_busy", [](MadeFolders& t, AtomicFileBatch&, FaultyFileSystem&) { t.HoldLock(); }},
    {"lock_wait_abbrechen",
     [](MadeFolders& t, AtomicFileBatch&, FaultyFileSystem&) {
         t.HoldLock();
         t.window.emplace();
         t.window->PressAfterTwoSeconds();
     }},
    {"lock_file_refused",
     [](MadeFolders& t, AtomicFileBatch&, FaultyFileSystem&) {
         ASSERT_EQ(::chmod(t.dir.c_str(), 01777), 0);
         const std::string lock = t.P(".anlage.vdr") + std::string(kLockFileMarker);
         ASSERT_TRUE(AsOtherUser([&] {
             const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             return fd >= 0 && ::close(fd) == 0;
         }));
     }},
    {"flush_failed",
     [](MadeFolders&, AtomicFileBatch&, FaultyFileSystem& disk) { disk.FailFlushes(EIO, "vandrel.cfg"); }},
    {"rename_failed_put_back",
     [](MadeFolders&, AtomicFileBatch&, FaultyFileSystem& disk) { disk.FailRenames(EIO, "vandrel.cfg"); }},
    {"closed_without_commit", [](MadeFolders&, AtomicFileBatch&, FaultyFileSystem&) {}, false},
};

TEST_P(MadeFolders, RefusedSaveRemovesTheEmptyFoldersItMadeAndNothingElse)
{
    const auto& [refusal, before] = GetParam();
    if (before == Before::VandrelThere)
        fs::create_directory(dir / "vandrel");
    const auto start = TreeSnapshot(dir);
    const ScopedClock useClock(clock);
    FaultyFileSystem disk;
    const ScopedFileSystem useDisk(disk);
    std::string error;
    {
        AtomicFileBatch batch;
        refusal.arrange(*this, batch, disk);
        ASSERT_TRUE(WriteSet(&error)) << error;
        if (before == Before::FileDroppedIn)
            std::ofstream(dir / "vandrel/70/seine.txt") << "x";
        if (refusal.commit) {
            EXPECT_FALSE(batch.Commit(&error));
            // Gone as the refusal is told, not only once the batch ends.
            if (before == Before::Nothing) {
                EXPECT_FALSE(fs::exists(dir / "vandrel")) << "left while the refusal is shown";
            }
        }
    }
    if (before == Before::FileDroppedIn) {
        EXPECT_TRUE(fs::exists(dir / "vandrel/70/seine.txt"));
        EXPECT_FALSE(fs::exists(dir / "vandrel/70/vandrel.cfg"));
        fs::remove(dir / "vandrel/70/seine.txt");
        EXPECT_TRUE(fs::is_empty(dir / "vandrel/70"));
        fs::remove(dir / "vandrel/70");
        fs::remove(dir / "vandrel");
    }
    EXPECT_TRUE(TreeSnapshot(dir) == start) << error;
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Refusal, Before>>& info)
{
    static const char* const kBefore[] = {"nothing_there", "vandrel_there", "file_dropped_in"};
    return std::string(std::get<0>(info.param).name) + "_" + kBefore[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Paths, MadeFolders,
                         ::testing::Combine(::testing::ValuesIn(kRefusals),
                                            ::testing::Values(Before::Nothing, Before::VandrelThere,
                                                              Before::FileDroppedIn)),
                         CaseName);

// Another program puts a folder of its own at the made folder's name while
// the save writes (the made one moved away): the save is refused, and the
// other program's folder, empty as it is, stays.
TEST(MadeFolder, OneAnotherProgramPutAtItsNameStays)
{
    const EmptyScratchFolder dir{"morvalink_made_swapped"};
    FaultyFileSystem disk;
    const ScopedFileSystem useDisk(disk);
    disk.WhenFlushing("anlage.vdr", [&](const std::string&) {
        fs::rename(dir / "vandrel", dir / "weg");
        fs::create_directories(dir / "vandrel" / "70");
    });
    std::string error;
    {
        AtomicFileBatch batch;
        ASSERT_TRUE(WriteFileAtomic((dir / "anlage.vdr").string(), "neu", &error)) << error;
        ASSERT_EQ(MakeOwnFolder((dir / "vandrel").string(), "Der Ordner"), "");
        ASSERT_EQ(MakeOwnFolder((dir / "vandrel" / "70").string(), "Der Ordner"), "");
        ASSERT_TRUE(WriteFileAtomic((dir / "vandrel" / "70" / "vandrel.cfg").string(), "neu", &error)) << error;
        EXPECT_FALSE(batch.Commit(&error));
    }
    EXPECT_TRUE(fs::is_directory(dir / "vandrel" / "70")) << error;
    // The made ones, moved away, emptied by the refusal: through the moved parent, still the same folders.
    EXPECT_FALSE(fs::exists(dir / "weg" / "70"));
}

// The case as two users of a shared sticky folder meet it: the other user's
// save over this user's set-up is refused late (he may not replace its
// file); the folders he made for his logger go again, and this user's own
// later save of a logger there goes through.
TEST(MadeFolder, RefusedSaveOfAnotherUserInAStickyFolderBlocksNoLaterSave)
{
    const EmptyScratchFolder dir{"morvalink_made_sticky"};
    ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
    const char* const plain[] = {"anlage.vdr", "anlage.dbc"};
    ASSERT_TRUE(SaveOfSet(dir, plain, "mein"));
    const auto before = TreeSnapshot(dir);
    std::string error;
    EXPECT_TRUE(AsOtherUser([&] {
        AtomicFileBatch batch;
        for (const char* name : plain)
            if (!WriteFileAtomic((dir / name).string(), "seins", &error))
                return false;
        if (!MakeOwnFolder((dir / "vandrel").string(), "Der Ordner").empty() ||
            !MakeOwnFolder((dir / "vandrel" / "70").string(), "Der Ordner").empty() ||
            !WriteFileAtomic((dir / "vandrel" / "70" / "vandrel.cfg").string(), "seins", &error))
            return false;
        return !batch.Commit(&error);
    })) << error;
    EXPECT_NE(error.find("Sticky-Bit"), std::string::npos) << error;
    EXPECT_TRUE(TreeSnapshot(dir) == before) << "his save left something";

    const char* const withLogger[] = {"anlage.vdr", "anlage.dbc", "vandrel/70/vandrel.cfg"};
    EXPECT_EQ(MakeOwnFolder((dir / "vandrel").string(), "Der Ordner"), "");
    EXPECT_EQ(MakeOwnFolder((dir / "vandrel" / "70").string(), "Der Ordner"), "");
    EXPECT_TRUE(SaveOfSet(dir, withLogger, "mein2", &error)) << error;
    EXPECT_EQ(SetOfSavesHolds(dir, withLogger), "mein2");
}

} // namespace
