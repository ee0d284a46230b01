// A save cut off between its renames waits for the next open; meanwhile
// a save elsewhere that would write a file of that set is refused whole.
// On a stick that folds letter case (and through FUSE gives each spelling
// its own inode number) "VANDREL.CFG" is the waiting set's vandrel.cfg.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "common/CaseFoldingMedium.h"
#include "common/SaveSetFiles.h"
#include "common/ScratchFolder.h"
#include "platform/files/AtomicFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class CaseFoldWaitingSet : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        fs::create_directories(root / "set");
        fs::create_directories(root / "stick" / "vandrel" / "4712");
        fs::create_directories(root / "elsewhere");
        files = {(root / "set" / "anlage.vdr").string(), (root / "set" / "anlage.dbc").string(),
                 (root / "stick" / "vandrel" / "4712" / "vandrel.cfg").string()};
        ASSERT_TRUE(Save("old"));
    }
    std::function<SaveSetNames()> Names() const
    {
        return [this] {
            SaveSetNames names = LoggerSetNames((root / "set").string());
            names.folders.push_back((root / "stick").string());
            return names;
        };
    }
    bool Save(const std::string& content)
    {
        AtomicFileBatch batch;
        batch.SetNames(Names());
        for (const std::string& file : files)
            if (!WriteFileAtomic(file, content + " " + file))
                return false;
        return batch.Commit();
    }

    EmptyScratchFolder root{"morvalink_case_fold_set"};
    std::vector<std::string> files;
};

TEST_P(CaseFoldWaitingSet, SaveElsewhereUnderAnotherSpellingIsRefusedWhole)
{
    // Cut after its first rename: the stick's vandrel.cfg still waits.
    const int status = SaveCutAndWait(
        FaultyFileSystem::kKillAfterRename, [this] { return Save("new"); }, "", 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    CaseFoldingMedium medium((root / "stick").string());
    const ScopedFileSystem use(medium);
    const auto before = TreeSnapshot(root);

    const std::string spelled = (root / "stick" / "vandrel" / "4712" / GetParam()).string();
    std::string error;
    bool committed = false;
    {
        AtomicFileBatch batch;
        batch.KeepOffCutOffSaves({{files[0], Names()}});
        std::string why;
        EXPECT_TRUE(WriteFileAtomic((root / "elsewhere" / "anlage2.vdr").string(), "elsewhere", &why)) << why;
        EXPECT_FALSE(WriteFileAtomic(spelled, "elsewhere", &why)) << "written: " << spelled;
        committed = batch.Commit(&error);
    }
    EXPECT_FALSE(committed);
    EXPECT_NE(error.find("keine Datei wurde geschrieben"), std::string::npos) << error;
    EXPECT_NE(error.find(spelled), std::string::npos) << error;
    EXPECT_EQ(TreeSnapshot(root), before);
}

INSTANTIATE_TEST_SUITE_P(Spellings, CaseFoldWaitingSet, ::testing::Values("VANDREL.CFG", "Vandrel.Cfg"),
                         [](const auto& info) {
                             return std::string(info.param).substr(0, 7) == "VANDREL" ? std::string("upper_case")
                                                                                      : std::string("mixed_case");
                         });

} // namespace
