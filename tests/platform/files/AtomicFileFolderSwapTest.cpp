// Another user of a shared set-up folder (mode 0777) swaps the owner's
// logger folder for a link to another folder of the owner between the
// moment a save or the recovery of an interrupted one checks it and the
// moment it acts there. Whatever lies outside the set-up stays byte for
// byte, and no report claims contents are in place that are not.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "common/FaultyFileSystem.h"
#include "common/FileText.h"
#include "common/SaveSetFiles.h"
#include "common/ScratchFolder.h"
#include "common/Users.h"
#include "platform/files/AtomicFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using testusers::AsOtherUser;

class FolderSwap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The owner's other logger folder, outside the set-up.
        fs::create_directories(root / "other" / "4711");
        std::ofstream(root / "other" / "4711" / "vandrel.cfg") << "other logger";
        std::ofstream(root / "other" / "4711" / "vandrel.cfg.~tmp1-Ab12Cd") << "other stale";
        fs::create_directories(set() / "vandrel" / "4711");
        ASSERT_EQ(::chmod(set().c_str(), 0777), 0);
        std::ofstream(P("anlage.vdr")) << "old anlage.vdr";
        std::ofstream(P("anlage.dbc")) << "old anlage.dbc";
        outside = TreeSnapshot(root / "other");
    }

    fs::path set() const { return root / "set"; }
    std::string P(const std::string& name) const { return (set() / name).string(); }
    std::function<SaveSetNames()> Names() const
    {
        return [folder = set().string()] { return LoggerSetNames(folder); };
    }
    // The save of the set: the configuration, its logger's file (new), the DBC.
    bool Save(const std::string& content, std::string* error = nullptr, const std::function<void()>& beforeCommit = {})
    {
        AtomicFileBatch batch;
        batch.SetNames(Names());
        for (const char* name : {"anlage.vdr", "vandrel/4711/vandrel.cfg", "anlage.dbc"})
            if (!WriteFileAtomic(P(name), content + " " + name, error))
                return false;
        if (beforeCommit)
            beforeCommit();
        return batch.Commit(error);
    }
    // A save of "new" killed right after its rename onto `cutAfter`; with
    // `loseDbc` the DBC's new content is lost as well, so that the next look
    // must undo it.
    void Interrupt(const std::string& cutAfter, bool loseDbc)
    {
        const pid_t child = SaveCutInChild(
            FaultyFileSystem::kKillAfterRename, [this] { return Save("new"); }, cutAfter);
        ASSERT_GE(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_TRUE(fs::exists(P("anlage.vdr") + std::string(kJournalMarker)));
        if (loseDbc)
            for (const auto& e : fs::directory_iterator(set()))
                if (e.path().filename().string().rfind("anlage.dbc.~tmp", 0) == 0)
                    fs::remove(e.path());
    }
    // As the other user: the logger folder moved aside, a link to the
    // owner's other folder in its place.
    bool SwapFolder() const
    {
        const std::string vandrel = P("vandrel");
        const std::string aside = P("vandrel.away");
        const std::string other = (root / "other").string();
        return AsOtherUser([&] {
            return ::rename(vandrel.c_str(), aside.c_str()) == 0 && ::symlink(other.c_str(), vandrel.c_str()) == 0;
        });
    }
    void ExpectOutsideUntouched() const { EXPECT_TRUE(TreeSnapshot(root / "other") == outside); }

    // As the other user, without pause until stopped: the logger folder
    // moved aside, a link to the owner's other folder in its place, back.
    class Swapper : public testusers::OtherUserLoop {
    public:
        explicit Swapper(const FolderSwap& test)
            : OtherUserLoop([vandrel = test.P("vandrel"), aside = test.P("vandrel.away"),
                             other = (test.root / "other").string()](const auto& started) {
                  ::rename(vandrel.c_str(), aside.c_str());
                  ::symlink(other.c_str(), vandrel.c_str());
                  started();
                  ::unlink(vandrel.c_str());
                  ::rename(aside.c_str(), vandrel.c_str());
              })
        {
        }
    };

    EmptyScratchFolder root{"morvalink_folder_swap"};
    std::map<std::string, std::string> outside;
};

struct SwapCase {
    const char* label;
    const char* cutAfter; // the rename the interrupted save was killed after
    bool loseDbc;
    const char* loggerFileNow; // in the folder moved aside; "" for none
};

} // namespace

// The recovery checks the logger folder, then the other user swaps it right
// before the first name is changed. The undo removes the logger file it had
// added, the finish puts it in place: in the folder checked, now moved
// aside, never in the other one. The report names where that folder lies.
TEST_F(FolderSwap, RecoveryActsInTheFolderItChecked)
{
    const SwapCase cases[] = {
        {"undo", "vandrel.cfg", true, ""},
        {"finish", "anlage.vdr", false, "new vandrel/4711/vandrel.cfg"},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(root);
        SetUp();
        Interrupt(c.cutAfter, c.loseDbc);
        FaultyFileSystem disk;
        ScopedFileSystem useDisk(disk);
        bool swapped = false;
        disk.WhenChanging([&](const std::string&) { return swapped = SwapFolder(); });
        std::string report;
        const RecoveryResult result = RecoverInterruptedBatch(P("anlage.vdr"), &report, Names());
        ASSERT_TRUE(swapped);
        ExpectOutsideUntouched();
        EXPECT_EQ(result, RecoveryResult::Failed) << report;
        EXPECT_EQ(report.find("wieder den bisherigen Inhalt"), std::string::npos) << report;
        EXPECT_NE(report.find(P("vandrel/4711") + " ist w\xE4hrenddessen durch etwas anderes ersetzt worden"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("liegt jetzt in " + P("vandrel.away")), std::string::npos) << report;
        const fs::path logger = set() / "vandrel.away" / "4711" / "vandrel.cfg";
        if (*c.loggerFileNow == '\0')
            EXPECT_FALSE(fs::exists(logger));
        else
            EXPECT_EQ(ReadAll(logger), c.loggerFileNow);
    }
}

// A save's own acts: the rollback after a failed rename removes the logger
// file it had added in the folder it wrote into, whatever stands at that
// folder's name by then; a folder swapped between writing and putting in
// place fails the save before any file changes, naming the folder.
TEST_F(FolderSwap, SaveActsInTheFolderItWroteInto)
{
    {
        SCOPED_TRACE("rollback");
        FaultyFileSystem disk;
        ScopedFileSystem useDisk(disk);
        disk.FailRenames(EIO, "anlage.dbc");
        bool swapped = false;
        disk.WhenChanging([&](const std::string& event) {
            if (event != "rename " + P("anlage.dbc"))
                return false;
            return swapped = SwapFolder();
        });
        std::string error;
        EXPECT_FALSE(Save("new", &error));
        ASSERT_TRUE(swapped);
        ExpectOutsideUntouched();
        EXPECT_FALSE(fs::exists(set() / "vandrel.away" / "4711" / "vandrel.cfg"));
        EXPECT_EQ(ReadAll(P("anlage.vdr")), "old anlage.vdr");
        EXPECT_EQ(ReadAll(P("anlage.dbc")), "old anlage.dbc");
    }
    fs::remove_all(root);
    SetUp();
    {
        SCOPED_TRACE("swapped before the commit");
        const auto before = TreeSnapshot(set());
        std::string error;
        EXPECT_FALSE(Save("new", &error, [&] { ASSERT_TRUE(SwapFolder()); }));
        EXPECT_NE(error.find(P("vandrel/4711") + " ist w\xE4hrenddessen ersetzt worden"), std::string::npos) << error;
        ExpectOutsideUntouched();
        fs::remove(P("vandrel"));
        fs::rename(P("vandrel.away"), P("vandrel"));
        EXPECT_TRUE(TreeSnapshot(set()) == before);
    }
}

// The real race: the other user swaps the folder back and forth without
// pause while the owner's recovery runs, 200 times. After every attempt the
// owner's other folder is byte for byte as it was, and what the recovery
// said holds for the logger folder: undone means the file it had added is
// gone, refused means nothing changed.
TEST_F(FolderSwap, SwapRacedAgainstTheRecovery)
{
    Interrupt("vandrel.cfg", true);
    const auto interrupted = TreeSnapshot(set());
    std::map<RecoveryResult, int> seen;
    for (int attempt = 0; attempt < 200; ++attempt) {
        SCOPED_TRACE(attempt);
        // The interrupted save as it was left.
        fs::remove_all(set());
        fs::create_directories(set());
        ASSERT_EQ(::chmod(set().c_str(), 0777), 0);
        for (const auto& [name, entry] : interrupted) {
            // "<mode> <owner> <content>"; every entry is ours.
            const mode_t mode = static_cast<mode_t>(std::stoul(entry.substr(0, entry.find(' '))));
            if (S_ISDIR(mode)) {
                fs::create_directories(set() / name);
                continue;
            }
            std::ofstream(set() / name, std::ios::binary) << entry.substr(entry.find(' ', entry.find(' ') + 1) + 1);
            ::chmod((set() / name).c_str(), mode & 07777);
        }
        Swapper swapper(*this);
        std::string report;
        const RecoveryResult result = RecoverInterruptedBatch(P("anlage.vdr"), &report, Names());
        ASSERT_TRUE(swapper.Stop());
        ++seen[result];
        ExpectOutsideUntouched();
        if (::testing::Test::HasFailure())
            break;
        ASSERT_TRUE(fs::is_directory(fs::symlink_status(P("vandrel"))));
        switch (result) {
        case RecoveryResult::Undone:
            EXPECT_FALSE(fs::exists(P("vandrel/4711/vandrel.cfg"))) << report;
            EXPECT_EQ(ReadAll(P("anlage.vdr")), "old anlage.vdr");
            EXPECT_EQ(ReadAll(P("anlage.dbc")), "old anlage.dbc");
            break;
        case RecoveryResult::Refused:
            EXPECT_NE(report.find("Es wurde keine Datei umbenannt oder gel\xF6scht."), std::string::npos) << report;
            EXPECT_TRUE(TreeSnapshot(set()) == interrupted);
            break;
        case RecoveryResult::Failed:
            EXPECT_EQ(report.find("wieder den bisherigen Inhalt"), std::string::npos) << report;
            EXPECT_NE(report.find(P("vandrel/4711")), std::string::npos) << report;
            break;
        default:
            ADD_FAILURE() << static_cast<int>(result) << " " << report;
        }
        if (::testing::Test::HasFailure())
            break;
    }
    std::string outcomes;
    for (const auto& [result, times] : seen)
        outcomes += std::to_string(static_cast<int>(result)) + ":" + std::to_string(times) + " ";
    RecordProperty("outcomes", outcomes);
    std::printf("outcomes (result:times): %s\n", outcomes.c_str());
}

// The same race against a save: every folder the save writes into is opened
// by the guarded rule, so the link the other user puts in the logger
// folder's place is never followed, whenever it stands there. After every
// attempt the owner's other folder is byte for byte as it was; a save that
// says it succeeded left every file of the set new in the set's own folders,
// and one that failed says why truly.
TEST_F(FolderSwap, SwapRacedAgainstTheSave)
{
    std::map<bool, int> seen;
    for (int attempt = 0; attempt < 200; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::string content = "new" + std::to_string(attempt);
        std::string error;
        bool saved = false;
        {
            Swapper swapper(*this);
            saved = Save(content, &error);
            ASSERT_TRUE(swapper.Stop());
        }
        ++seen[saved];
        ExpectOutsideUntouched();
        ASSERT_TRUE(fs::is_directory(fs::symlink_status(P("vandrel"))));
        if (saved) {
            for (const char* name : {"anlage.vdr", "vandrel/4711/vandrel.cfg", "anlage.dbc"})
                EXPECT_EQ(ReadAll(P(name)), content + " " + name);
        } else {
            EXPECT_FALSE(error.empty());
            // The folder refused as a link or found replaced is named as
            // such: no right of the user's is missing.
            EXPECT_EQ(error.find("keine Schreibberechtigung"), std::string::npos) << error;
        }
        if (::testing::Test::HasFailure())
            break;
    }
    std::printf("saves (succeeded:times): 0:%d 1:%d\n", seen[false], seen[true]);
}
