// A set of files whose commit is cut off between its renames (a crash, a
// power cut, a stick pulled): the next look at the set finishes or undoes
// it, never leaves it mixed. The cut is a child process killed right after
// rename n.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "common/FaultyFileSystem.h"
#include "common/FileText.h"
#include "common/SaveSetFiles.h"
#include "common/ScratchFolder.h"
#include "platform/files/AtomicFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The files of one save: configuration, DBC and two loggers' files.
const char* const kSet[] = {"anlage.vdr", "anlage.dbc", "vandrel/4711/vandrel.cfg", "vandrel/4712/vandrel.cfg"};
constexpr int kCutOffFiles = 4;

class CutOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "vandrel" / "4711");
        fs::create_directories(dir / "vandrel" / "4712");
    }
    std::string P(const char* name) const { return (dir / name).string(); }

    // Writes the set with `content` + the file's name; `files` of them.
    bool Save(const std::string& content, std::string* error = nullptr, int files = kCutOffFiles)
    {
        return SaveOfSet(dir, std::span(kSet).first(static_cast<std::size_t>(files)), content, error);
    }
    // In a child process: `prepare`, then the save of `content`; the child's
    // exit status (or signal) and what it wrote to `said`.
    int SaveInChild(const std::function<void()>& prepare, const std::string& content, std::string* said = nullptr)
    {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(out[0]);
            prepare();
            std::string error;
            const bool ok = Save(content, &error);
            const ssize_t written = write(out[1], error.data(), error.size());
            _exit(ok ? 0 : (written >= 0 ? 1 : 2));
        }
        close(out[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        close(out[0]);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        if (said != nullptr)
            *said = text;
        return status;
    }
    // The contents the set holds: "old", "new" or "mixed".
    std::string SetHolds() const { return SetOfSavesHolds(dir, kSet); }
    // Every entry below the set's folder that is no file of the set.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            const std::string rel = fs::relative(e.path(), dir).string();
            if (!e.is_directory() && std::find(std::begin(kSet), std::end(kSet), rel) == std::end(kSet))
                left.push_back(rel);
        }
        return left;
    }

    EmptyScratchFolder dir{"morvalink_cutoff"};
    // The child's faults: the parent's own saves and looks meet none.
    FaultyFileSystem disk;
    ScopedFileSystem useDisk{disk};
};

// Killed right after rename n (n = 1 leaves the configuration new and the
// rest old, ...), with names exchanged or old files copied: the next look
// finishes the renames, says so naming every file, and leaves nothing.
class KillAfterRename : public CutOffTest, public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(KillAfterRename, NextLookFinishesTheSet)
{
    const auto [plain, n] = GetParam();
    ASSERT_TRUE(Save("old"));
    const int status = SaveInChild(
        [this, plain = plain, n = n] {
            disk.PlainRenames(plain);
            disk.FailRenames(FaultyFileSystem::kKillAfterRename, "", n - 1);
        },
        "new");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    if (n < kCutOffFiles) {
        EXPECT_EQ(SetHolds(), "mixed"); // what a reader would find now
    }
    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report), RecoveryResult::Finished);
    EXPECT_EQ(SetHolds(), "new");
    EXPECT_NE(report.find("Das Speichern von " + P("anlage.vdr") + " wurde unterbrochen; es ist jetzt abgeschlossen"),
              std::string::npos)
        << report;
    for (const char* name : kSet)
        EXPECT_NE(report.find("\n" + P(name)), std::string::npos) << report;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr")), RecoveryResult::None); // once
}

INSTANTIATE_TEST_SUITE_P(Renames, KillAfterRename, ::testing::Combine(::testing::Bool(), ::testing::Range(1, 5)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "copies_" : "exchange_") + "after_rename_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// When a new file is no longer there (removed by another program), the
// renames cannot be finished: they are undone, every file has its old
// content again, and the report says so. A file the set had not held
// before goes again.
TEST_F(CutOffTest, MissingNewFileUndoesTheSet)
{
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        fs::remove_all(dir / "vandrel" / "4712" / "vandrel.cfg");
        ASSERT_TRUE(Save("old", nullptr, kCutOffFiles - 1));
        const int status = SaveInChild(
            [this, plain] {
                disk.PlainRenames(plain);
                disk.FailRenames(FaultyFileSystem::kKillAfterRename, "", 1);
            },
            "new");
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        for (const auto& e : fs::directory_iterator(dir / "vandrel" / "4711"))
            if (e.path().filename().string().find(".~tmp") != std::string::npos)
                fs::remove(e.path());
        std::string report;
        EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report), RecoveryResult::Undone);
        EXPECT_NE(report.find("ist jetzt r\xFC"
                              "ckg\xE4ngig gemacht"),
                  std::string::npos)
            << report;
        for (int i = 0; i < kCutOffFiles - 1; ++i)
            EXPECT_EQ(ReadAll(dir / kSet[i]), std::string("old ") + kSet[i]);
        EXPECT_FALSE(fs::exists(dir / kSet[kCutOffFiles - 1]));
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// The next save of the set, before any open, first finishes the cut-off
// one: the files it does not write itself do not stay half old.
TEST_F(CutOffTest, NextSaveFinishesTheCutOffOneFirst)
{
    ASSERT_TRUE(Save("old"));
    const int status = SaveInChild([this] { disk.FailRenames(FaultyFileSystem::kKillAfterRename, "", 0); }, "new");
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_TRUE(Save("newer", nullptr, 2)); // configuration and DBC file only
    EXPECT_EQ(ReadAll(dir / kSet[1]), std::string("newer ") + kSet[1]);
    for (int i = 2; i < kCutOffFiles; ++i)
        EXPECT_EQ(ReadAll(dir / kSet[i]), std::string("new ") + kSet[i]);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A journal removed between its open and the look at it (another program
// finished the cut-off save meanwhile, where no lock makes it wait) is no
// journal: the open and the next save find nothing to recover and refuse
// nothing, and the set stays as that program left it.
TEST_F(CutOffTest, JournalRemovedWhileOpenedIsNone)
{
    for (const bool bySave : {false, true}) {
        SCOPED_TRACE(bySave);
        ASSERT_TRUE(Save("old"));
        const int status =
            SaveInChild([this] { disk.FailRenames(FaultyFileSystem::kKillAfterRename, "", kCutOffFiles - 1); }, "new");
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        const std::string journal = P("anlage.vdr") + std::string(kJournalMarker);
        ASSERT_TRUE(fs::exists(journal));
        ASSERT_EQ(SetHolds(), "new");
        const std::vector<std::string> cutOffLeft = Leftovers();
        bool removed = false;
        disk.WhenStatting(journal, [&](const std::string&) {
            // Its clean-up, the journal last; the lock file is ours now.
            for (const std::string& left : cutOffLeft)
                if (left.find(kLockFileMarker) == std::string::npos && dir / left != journal)
                    fs::remove(dir / left);
            removed = fs::remove(journal);
        });
        std::string said;
        if (bySave) {
            EXPECT_TRUE(Save("newer", &said));
            EXPECT_EQ(SetHolds(), "newer");
        } else {
            EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &said), RecoveryResult::None);
            EXPECT_EQ(SetHolds(), "new");
        }
        EXPECT_TRUE(removed);
        EXPECT_EQ(said, "");
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// A journal that cannot be written (a full medium) fails the save before
// any file is replaced, naming the file.
TEST_F(CutOffTest, JournalThatCannotBeWrittenChangesNoFile)
{
    ASSERT_TRUE(Save("old"));
    disk.FailWrites(ENOSPC, std::string(kJournalMarker));
    std::string error;
    EXPECT_FALSE(Save("new", &error));
    disk.FailWrites(0);
    EXPECT_NE(error.find("der Datentr\xE4ger ist voll"), std::string::npos) << error;
    EXPECT_EQ(SetHolds(), "old");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Old contents a failed save could not put back stay where its message says,
// also after a restart: the next save's clean-up of temporaries left by
// ended processes leaves them alone.
TEST_F(CutOffTest, KeptOldContentsOutliveTheNextSave)
{
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        ASSERT_TRUE(Save("old"));
        std::string said;
        const int status = SaveInChild(
            [this, plain] {
                disk.PlainRenames(plain);
                disk.FailRenames(EIO, "", 2); // two files in place, then no rename works
            },
            "new", &said);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << said;
        std::vector<std::pair<std::string, std::string>> kept; // file, content
        for (int i = 0; i < 2; ++i) {
            const std::string lead = P(kSet[i]) + " hat den neuen Inhalt (Ein-/Ausgabefehler des Datentr\xE4gers); "
                                                  "der bisherige liegt in ";
            const std::size_t at = said.find(lead);
            ASSERT_NE(at, std::string::npos) << said;
            const std::size_t from = at + lead.size();
            const std::string name = said.substr(from, said.find('\n', from) - from);
            EXPECT_EQ(name.rfind(P(kSet[i]) + std::string(kKeptMarker), 0), 0u) << name;
            kept.emplace_back(name, std::string("old ") + kSet[i]);
        }
        ASSERT_TRUE(Save("newer"));
        for (const auto& [name, content] : kept)
            EXPECT_EQ(ReadAll(name), content) << name;
        EXPECT_EQ(SetHolds(), "newer");
        EXPECT_EQ(Leftovers().size(), kept.size());
        for (const auto& [name, content] : kept)
            fs::remove(name);
    }
}

} // namespace
