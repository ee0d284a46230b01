// Two saves of the same files at once, in two threads or two programs: each
// leaves the other's temporaries alone, and a failure names its real reason.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/EndedProcess.h"
#include "common/FileText.h"
#include "common/ScratchFolder.h"
#include "platform/files/AtomicFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class TwoSaves : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir / "vandrel" / "4712"); }

    // The files of one save, all with the same content.
    bool Save(const std::string& content, std::string* error = nullptr)
    {
        AtomicFileBatch batch;
        for (const fs::path& f : Files())
            if (!WriteFileAtomic(f.string(), content, error))
                return false;
        return batch.Commit(error);
    }
    std::vector<fs::path> Files() const
    {
        return {dir / "anlage.vdr", dir / "anlage.dbc", dir / "vandrel" / "4712" / "vandrel.cfg"};
    }

    EmptyScratchFolder dir{"morvalink_two_saves"};
};

} // namespace

// One save commits while another holds its temporaries: the second save
// still finds them and puts its files in place.
TEST_F(TwoSaves, ACommitLeavesAnotherSavesTemporariesAlone)
{
    AtomicFileBatch first;
    for (const fs::path& f : Files())
        ASSERT_TRUE(WriteFileAtomic(f.string(), "first"));
    bool secondSaved = false;
    std::thread([&] { secondSaved = Save("second"); }).join();
    EXPECT_TRUE(secondSaved);
    std::string error;
    EXPECT_TRUE(first.Commit(&error)) << error;
    for (const fs::path& f : Files())
        EXPECT_EQ(ReadAll(f), "first") << f;
}

// Leftovers of a save whose program has ended go with the next save; those
// of a running one stay.
TEST_F(TwoSaves, OnlyLeftoversOfEndedSavesAreRemoved)
{
    const fs::path target = dir / "anlage.vdr";
    const std::string ended = target.string() + std::string(kTempMarker) + std::to_string(EndedProcess()) + "-Ab12Cd";
    const std::string running = target.string() + std::string(kTempMarker) + std::to_string(getppid()) + "-Ab12Cd";
    std::ofstream(ended) << "x";
    std::ofstream(running) << "x";
    ASSERT_TRUE(Save("new"));
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(running));
}

// A temporary that another program removed is named as such, not taken for
// a missing folder.
TEST_F(TwoSaves, VanishedTemporaryIsNamedAsTheReason)
{
    AtomicFileBatch batch;
    for (const fs::path& f : Files())
        ASSERT_TRUE(WriteFileAtomic(f.string(), "new"));
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("anlage.dbc.~tmp", 0) == 0)
            fs::remove(e.path());
    std::string error;
    EXPECT_FALSE(batch.Commit(&error));
    EXPECT_NE(error.find("tempor\xE4re Datei"), std::string::npos) << error;
    EXPECT_EQ(error.find("existiert nicht"), std::string::npos) << error;
}

// Two programs saving the same set-up over and over: no save fails, and the
// files in the end come from one save.
TEST_F(TwoSaves, TwoProgramsSavingTheSameFiles)
{
    constexpr int kSaves = 80;
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failed = 0;
            for (int i = 0; i < kSaves; ++i)
                failed += Save(std::to_string(getpid()) + ":" + std::to_string(i)) ? 0 : 1;
            _exit(failed > 250 ? 250 : failed);
        }
    }
    int failures = 0;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        failures += WEXITSTATUS(status);
    }
    EXPECT_EQ(failures, 0) << "of " << 2 * kSaves << " saves";
    const std::string last = ReadAll(Files()[0]);
    EXPECT_NE(last.find(':'), std::string::npos);
    for (const fs::path& f : Files())
        EXPECT_EQ(ReadAll(f), last) << f;
    // Nothing is left behind once both have ended and one more save ran.
    ASSERT_TRUE(Save("end"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 5); // three files, two folders
}
