// Saves cut off on media that rename unlike ext4: FAT through FUSE cannot
// exchange names, cannot refuse to replace one, and gives a renamed file
// the time of the rename. The program asks each medium once what it can;
// the recovery knows a file it renamed by its content there, so its own
// rename is no change, while a real change by another program is still
// named and kept. A write that another program began before a rename of
// the recovery and that lands after it is never removed with the leftover
// it reached; a journal cut before its first file line is named.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/FaultyFileSystem.h"
#include "common/FileText.h"
#include "common/SaveSetFiles.h"
#include "common/ScratchFolder.h"
#include "common/StickSaveSet.h"
#include "common/Users.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Medium.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The set of one save: configuration, DBC, a logger in the set-up's folder,
// a logger on a stick (renamed in this order).
constexpr int kMediaFiles = 4;

enum class Renames {
    Exchanging,    // as ext4 and tmpfs
    FatThroughFuse // RenamesLikeFatThroughFuse
};

const char* RenamesName(Renames renames)
{
    return renames == Renames::Exchanging ? "exchanging" : "fat_through_fuse";
}

class RenameMedia : public StickSaveSet {
protected:
    RenameMedia() : StickSaveSet("morvalink_rename_media") {}
    void SetUp() override { MakeSetFolders(); }
    // A save of "new" on a medium renaming as `renames` does, killed right
    // after its rename `n`.
    void Cut(int n, Renames renames)
    {
        const pid_t child = fork();
        if (child == 0) {
            FaultyFileSystem childDisk;
            ScopedFileSystem useChildDisk(childDisk);
            childDisk.RenamesLikeFatThroughFuse(renames == Renames::FatThroughFuse);
            childDisk.FailRenames(FaultyFileSystem::kKillAfterRename, "", n - 1);
            _exit(Save("new") ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_TRUE(fs::exists(Journal()));
    }
    // Every file below the root that is no file of the set.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (!e.is_directory() && std::find(files.begin(), files.end(), e.path().string()) == files.end() &&
                !IsLockFileName(e.path().filename().string()))
                left.push_back(e.path().string());
        return left;
    }

    FaultyFileSystem disk;
    ScopedFileSystem useDisk{disk};
};

// Cut after each of the four renames, on FAT through FUSE (every look of
// the recovery renames a file there and gets a new time for it), with or
// without the last new content lost: the open ends the set whole, says so
// truly, and leaves nothing behind. Nothing claims another program.
class CutOnFat : public RenameMedia, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(CutOnFat, RecoveryEndsTheSetWhole)
{
    const auto [cut, lose] = GetParam();
    disk.RenamesLikeFatThroughFuse(true);
    ASSERT_TRUE(Save("old"));
    Cut(cut, Renames::FatThroughFuse);
    if (lose)
        LoseLastNewContent();
    const bool undo = lose && cut < kMediaFiles;
    std::string report;
    bool keptWrites = true;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names(), &keptWrites),
              undo ? RecoveryResult::Undone : RecoveryResult::Finished)
        << report;
    EXPECT_FALSE(keptWrites) << report;
    EXPECT_EQ(SetHolds(), undo ? "old" : "new") << report;
    EXPECT_FALSE(fs::exists(Journal()));
    EXPECT_NE(report.find(undo ? "ist jetzt r\xFC"
                                 "ckg\xE4ngig gemacht"
                               : "es ist jetzt abgeschlossen"),
              std::string::npos)
        << report;
    for (const char* untrue : {"w\xE4hrenddessen", "anderen Programm", "Nicht gel\xF6scht"})
        EXPECT_EQ(report.find(untrue), std::string::npos) << report;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    // And the next save there is whole too.
    std::string error;
    EXPECT_TRUE(Save("newer", &error)) << error;
    EXPECT_EQ(SetHolds(), "newer");
}

INSTANTIATE_TEST_SUITE_P(EveryRename, CutOnFat,
                         ::testing::Combine(::testing::Range(1, kMediaFiles + 1), ::testing::Bool()),
                         [](const auto& info) {
                             return "after_rename_" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_last_new_content_lost" : "");
                         });

// What a medium answers when asked how it renames; the look leaves nothing
// there, and a medium that changes (another file system installed) is
// asked again.
TEST_F(RenameMedia, MediumIsAskedHowItRenames)
{
    struct Case {
        const char* label;
        std::function<void()> medium;
        bool exchange;
        bool noReplace;
        bool timesKept;
    };
    const Case cases[] = {
        {"as_the_scratch_folder_is", [] {}, true, true, true},
        {"plain_renames", [this] { disk.PlainRenames(true); }, false, true, true},
        {"fat_through_fuse", [this] { disk.RenamesLikeFatThroughFuse(true); }, false, false, false},
        {"back_to_plain", [this] { disk.RenamesLikeFatThroughFuse(false); }, false, true, true},
    };
    const int at = ::open(P("vandrel").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.medium();
        const MediumRenames traits = RenameTraitsAt(at, P("vandrel"));
        EXPECT_TRUE(traits.known);
        EXPECT_EQ(traits.exchange, c.exchange);
        EXPECT_EQ(traits.noReplace, c.noReplace);
        EXPECT_EQ(traits.timesKept, c.timesKept);
        // Asked again: the same answer, nothing left of either look.
        EXPECT_EQ(RenameTraitsAt(at, P("vandrel")).timesKept, c.timesKept);
        std::vector<std::string> entries;
        for (const auto& e : fs::directory_iterator(P("vandrel")))
            entries.push_back(e.path().filename().string());
        EXPECT_EQ(entries, std::vector<std::string>{"4711"});
    }
    ::close(at);
    EXPECT_TRUE(disk.NameEvents().empty()); // the looks are no renames of a save
}

// Another program writes into a file of the set in place, through a
// descriptor it opened before the recovery's rename there, and the write
// lands after the recovery looked at what came out (right after the
// exchange, or after what lay at the name was moved aside): the file that
// write reached is not removed but kept and named, whether the writer
// still holds it open or not. The set is whole all the same, and the
// caller learns that a file was kept: the user has to look at it. So does
// a save whose first write ended that cut-off save.
struct LateWrite {
    const char* name;
    int cut;     // the save was cut after this many renames
    bool lose;   // its last new content lost: undone
    int landsOn; // the file written
};

const LateWrite kLateWrites[] = {
    {"while_finishing", 2, false, 2},
    {"while_undoing", 2, true, 1},
};

class WriteAfterRename : public RenameMedia,
                         public ::testing::WithParamInterface<std::tuple<LateWrite, Renames, bool, bool>> {};

TEST_P(WriteAfterRename, ReachedFileIsKeptAndNamed)
{
    const auto& [late, renames, writerCloses, bySave] = GetParam();
    disk.RenamesLikeFatThroughFuse(renames == Renames::FatThroughFuse);
    ASSERT_TRUE(Save("old"));
    Cut(late.cut, renames);
    if (late.lose)
        LoseLastNewContent();
    const std::string& file = files[late.landsOn];
    const std::string before = ReadAll(file);
    int writer = -1;
    bool wrote = false;
    disk.WhenChanging([&](const std::string& event) {
        if (writer < 0) {
            if (event != "rename " + file)
                return false;
            writer = ::open(file.c_str(), O_WRONLY | O_CLOEXEC); // the file at the name before the rename
            return writer < 0;
        }
        wrote = ::pwrite(writer, "XYZ", 3, 0) == 3;
        if (writerCloses) {
            ::close(writer);
            writer = -2;
        }
        return true;
    });

    std::string report;
    bool keptWrites = false;
    RecoveryResult result = RecoveryResult::None;
    std::unique_ptr<AtomicFileBatch> batch;
    if (bySave) {
        // A save's first write ends the cut-off one; this save goes no further
        // (its batch, never committed, changes no file).
        batch = std::make_unique<AtomicFileBatch>();
        batch->SetNames(Names());
        ASSERT_TRUE(WriteFileAtomic(files.front(), "newer"));
        result = batch->EarlierSave();
        report = batch->EarlierSaveReport();
        keptWrites = batch->EarlierSaveKeptWrites();
    } else {
        result = RecoverInterruptedBatch(P("anlage.vdr"), &report, Names(), &keptWrites);
    }
    ASSERT_TRUE(wrote) << report;
    EXPECT_EQ(result, late.lose ? RecoveryResult::Undone : RecoveryResult::Finished) << report;
    EXPECT_TRUE(keptWrites) << report;
    EXPECT_EQ(SetHolds(), late.lose ? "old" : "new") << report;
    EXPECT_FALSE(fs::exists(Journal()));
    // The write is kept, under a name no clean-up removes, and named.
    const std::string written = "XYZ" + before.substr(3);
    std::vector<std::string> holding;
    for (const auto& e : fs::directory_iterator(fs::path(file).parent_path()))
        if (e.is_regular_file() && e.path().string() != file && ReadAll(e.path()) == written)
            holding.push_back(e.path().string());
    ASSERT_EQ(holding.size(), 1u) << report;
    EXPECT_NE(holding.front().find(file + std::string(kKeptMarker)), std::string::npos) << holding.front();
    EXPECT_NE(report.find("Nicht gel\xF6scht, damit nichts verloren geht"), std::string::npos) << report;
    EXPECT_NE(report.find("\n" + holding.front() + ": "), std::string::npos) << report;
    EXPECT_NE(report.find("(sie lag zuvor als " + file + " an ihrem Platz)"), std::string::npos) << report;
    if (writer >= 0)
        ::close(writer);
}

INSTANTIATE_TEST_SUITE_P(LateWrites, WriteAfterRename,
                         ::testing::Combine(::testing::ValuesIn(kLateWrites),
                                            ::testing::Values(Renames::Exchanging, Renames::FatThroughFuse),
                                            ::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    RenamesName(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "_writer_closed" : "_writer_still_open") +
                                    (std::get<3>(info.param) ? "_by_a_save" : "");
                         });

// Where the medium grants no lease, a leftover is looked at once more
// after it has no name left: a write that reached it until then (through
// a descriptor opened before the recovery's exchange) is kept in a copy
// and named.
TEST_F(RenameMedia, WithoutLeasesAWriteUntilTheRemovalIsKeptInACopy)
{
    disk.GrantsNoLeases(true);
    ASSERT_TRUE(Save("old"));
    Cut(2, Renames::Exchanging);
    const std::string& file = files[2];
    int writer = -1;
    bool wrote = false;
    disk.WhenChanging([&](const std::string& event) {
        if (writer < 0 && event == "rename " + file)
            writer = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (writer < 0 || event.rfind("unlink " + file + ".~tmp", 0) != 0)
            return false;
        wrote = ::pwrite(writer, "XYZ", 3, 0) == 3;
        ::close(writer);
        return true;
    });
    std::string report;
    bool keptWrites = false;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names(), &keptWrites), RecoveryResult::Finished)
        << report;
    ASSERT_TRUE(wrote) << report;
    EXPECT_TRUE(keptWrites) << report;
    EXPECT_EQ(SetHolds(), "new");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(fs::path(file).parent_path()))
        if (e.path().string() != file)
            left.push_back(e.path().string());
    ASSERT_EQ(left.size(), 1u) << report;
    EXPECT_NE(left.front().find(file + std::string(kKeptMarker)), std::string::npos) << left.front();
    EXPECT_EQ(ReadAll(left.front()), "XYZ " + file);
    EXPECT_NE(report.find("\n" + left.front() + ": wurde w\xE4hrenddessen von einem anderen Programm ge\xE4ndert"),
              std::string::npos)
        << report;
}

// A journal cut before its first file line: the save was cut before its
// first rename (it writes the journal whole first), and the user, who
// believes it done, learns that it is not; the journal goes, and so do the
// temporaries of the set's files whose process has ended: beside the
// set-up, its DBC file and the loggers' files, here and on the stick,
// though the journal names none of them. Those of a process still
// running stay, and so do one of another user, one of that pattern
// beside a file that is no file of the set, and one reached through a
// link among the loggers' folders.
TEST_F(RenameMedia, JournalCutBeforeItsFirstFileLineIsNamed)
{
    ASSERT_TRUE(Save("old"));
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    std::string boot;
    std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), boot);
    const std::string whole =
        "MORVALINK-SPEICHERN 2\nprozess\t" + std::to_string(gone) + "\t" + boot + "\ndatei\t1\t17\t0123456789abcdef\t";
    const std::string dead = ".~tmp" + std::to_string(gone) + "-AbC123";
    const std::string running = ".~tmp" + std::to_string(::getpid()) + "-AbC123";
    fs::create_directories(root / "outside" / "4799");
    const std::string outside = (root / "outside" / "4799" / "vandrel.cfg").string() + dead;
    std::ofstream(outside, std::ios::binary) << "not the set's";
    fs::create_directory_symlink(root / "outside" / "4799", set() / "vandrel" / "4799");
    fs::create_directories(set() / "vandrel" / "4798");
    const std::string othersTemp = P("vandrel/4798/vandrel.cfg") + dead;
    std::ofstream(othersTemp, std::ios::binary) << "another user's";
    ASSERT_EQ(::chown(othersTemp.c_str(), testusers::kOtherUser, testusers::kOtherUser), 0);
    for (const std::size_t cutAt : {std::size_t{5}, std::size_t{22}, whole.find("\ndatei") + 1, whole.size()}) {
        SCOPED_TRACE(cutAt);
        std::ofstream(Journal(), std::ios::binary | std::ios::trunc) << whole.substr(0, cutAt);
        for (const std::string& temp : {dead, running}) {
            for (const std::string& file : files)
                std::ofstream(file + temp, std::ios::binary) << "half";
            std::ofstream(P("vandrel/4711/notes.txt") + temp, std::ios::binary) << "not ours";
        }
        std::string report;
        EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Undone) << report;
        EXPECT_NE(report.find("Das Speichern von " + P("anlage.vdr") +
                              " wurde unterbrochen, bevor es eine Datei ersetzt hatte (sein Journal war "
                              "unvollst\xE4ndig: " +
                              Journal()),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("was es speichern sollte, ist nicht gespeichert"), std::string::npos) << report;
        EXPECT_FALSE(fs::exists(Journal()));
        EXPECT_EQ(SetHolds(), "old");
        for (const std::string& file : files) {
            EXPECT_FALSE(fs::exists(file + dead)) << file;
            EXPECT_TRUE(fs::exists(file + running)) << file;
            fs::remove(file + running);
        }
        EXPECT_TRUE(fs::exists(P("vandrel/4711/notes.txt") + dead));
        EXPECT_TRUE(fs::exists(P("vandrel/4711/notes.txt") + running));
        EXPECT_EQ(ReadAll(outside), "not the set's");
        EXPECT_EQ(ReadAll(othersTemp), "another user's");
    }
}

} // namespace
