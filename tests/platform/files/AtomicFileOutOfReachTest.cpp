// A save cut off between its renames whose set cannot be reached whole at
// the next open: a logger folder on a stick that is not plugged in, one
// another user moved away, or one he replaced by a folder of his own; a
// folder at its path that is not the one the save wrote into (a mount point
// without its medium, a folder made again after the real one moved). The
// recovery decides for the whole set: it changes nothing, keeps the journal
// and says so in one message; the next save refuses; once the folder is
// back, the next open ends with every file new or every file old, and only
// then is the journal gone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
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
#include "platform/files/GuardedFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using testusers::AsOtherUser;

// How the folder is out of reach at the next open.
enum class Away {
    StickUnplugged, // the special path (a stick's folder) is not there
    Moved,          // another user moved the logger folder in the shared set-up folder
    Replaced        // ... and put a folder of his own at its name
};

const char* AwayName(Away away)
{
    switch (away) {
    case Away::StickUnplugged:
        return "stick_unplugged";
    case Away::Moved:
        return "moved";
    case Away::Replaced:
        return "replaced";
    }
    return "?";
}

// How the folder the save wrote into is no longer the one at its path: the
// journal knows each folder by device and inode.
enum class Again {
    EmptyMountPoint, // the stick unmounted: its mount point an empty folder
    BelowMountPoint, // ... and the logger's folders made again below it
    SavedElsewhere,  // ... and a save of the set-up into another folder tried meanwhile (refused whole)
    Moved            // the set-up's "vandrel" moved aside, its logger folder made again
};

const char* AgainName(Again again)
{
    switch (again) {
    case Again::EmptyMountPoint:
        return "empty_mount_point";
    case Again::BelowMountPoint:
        return "made_again_below_the_mount_point";
    case Again::SavedElsewhere:
        return "saved_elsewhere_below_the_mount_point";
    case Again::Moved:
        return "moved_and_made_again";
    }
    return "?";
}

// The set of one save: configuration, DBC, a logger in the set-up's folder,
// a logger on the special path (renamed in this order).
constexpr int kAtomicFileOutOfReachFiles = 4;

class OutOfReach : public StickSaveSet {
protected:
    OutOfReach() : StickSaveSet("morvalink_out_of_reach") {}
    void SetUp() override
    {
        MakeSetFolders();
        // A set-up folder others may write into, as a shared one is.
        ASSERT_EQ(::chmod(set().c_str(), 0777), 0);
        ASSERT_EQ(::chmod((set() / "vandrel").c_str(), 0777), 0);
        ASSERT_TRUE(Save("old"));
    }

    void ExpectTree(const std::map<std::string, std::string>& before) const
    {
        const auto now = Tree();
        for (const auto& [name, entry] : now)
            EXPECT_EQ(before.count(name) ? before.at(name) : "(new)", entry) << name;
        for (const auto& [name, entry] : before)
            EXPECT_TRUE(now.count(name)) << "gone: " << name;
    }

    bool TakeAway(Away away) const
    {
        const std::string logger = P("vandrel/4711"), aside = P("vandrel/4711.away");
        switch (away) {
        case Away::StickUnplugged:
            fs::rename(stick(), root / "stick.unplugged");
            return true;
        case Away::Moved:
            return AsOtherUser([&] { return ::rename(logger.c_str(), aside.c_str()) == 0; });
        case Away::Replaced:
            return AsOtherUser(
                [&] { return ::rename(logger.c_str(), aside.c_str()) == 0 && ::mkdir(logger.c_str(), 0755) == 0; });
        }
        return false;
    }
    void BringBack(Away away) const
    {
        if (away == Away::StickUnplugged) {
            fs::rename(root / "stick.unplugged", stick());
            return;
        }
        if (away == Away::Replaced)
            fs::remove(P("vandrel/4711"));
        fs::rename(P("vandrel/4711.away"), P("vandrel/4711"));
    }
    std::string MissingFolder(Away away) const
    {
        return away == Away::StickUnplugged ? (stick() / "vandrel" / "4712").string() : P("vandrel/4711");
    }

    // The stick unmounted: its mount point an empty folder of ours, with
    // the logger's folders made again below it or not; or the set-up's
    // "vandrel" moved aside by its owner and its logger folder made again.
    void MadeAgain(Again again) const
    {
        if (again == Again::Moved) {
            fs::rename(set() / "vandrel", set() / "vandrel.alt");
            fs::create_directories(set() / "vandrel" / "4711");
            return;
        }
        fs::rename(stick(), root / "medium");
        fs::create_directory(stick());
        if (again == Again::BelowMountPoint)
            fs::create_directories(stick() / "vandrel" / "4712");
        // "Speichern unter" into another folder would write the logger's
        // file to its special path all the same: refused whole, it makes
        // and writes nothing, there or in the other folder.
        if (again == Again::SavedElsewhere) {
            fs::create_directories(root / "elsewhere");
            const auto before = Tree();
            std::string error;
            EXPECT_FALSE(SaveElsewhere(&error));
            EXPECT_NE(error.find(stick().string() + "/vandrel: ein Ordner, der anzulegen w\xE4re"), std::string::npos)
                << error;
            EXPECT_NE(error.find("keine Datei wurde geschrieben"), std::string::npos) << error;
            EXPECT_TRUE(fs::is_empty(stick()));
            ExpectTree(before);
        }
    }
    // The set-up saved as elsewhere/anlage2.vdr, its loggers where the
    // set-up names them: one below the new folder, one on the special path.
    bool SaveElsewhere(std::string* error) const
    {
        const fs::path other = root / "elsewhere";
        AtomicFileBatch batch;
        batch.KeepOffCutOffSaves({{P("anlage.vdr"), Names()}});
        std::string why;
        EXPECT_TRUE(WriteFileAtomic((other / "anlage2.vdr").string(), "elsewhere", &why)) << why;
        EXPECT_TRUE(WriteFileAtomic((other / "anlage2.dbc").string(), "elsewhere", &why)) << why;
        EXPECT_EQ(MakeOwnFolder((other / "vandrel").string(), "Der Ordner"), "");
        EXPECT_EQ(MakeOwnFolder((other / "vandrel" / "4711").string(), "Der Ordner"), "");
        EXPECT_TRUE(WriteFileAtomic((other / "vandrel" / "4711" / "vandrel.cfg").string(), "elsewhere", &why)) << why;
        // The logger on the special path: its folders would be made below the bare mount point.
        EXPECT_NE(MakeOwnFolder((stick() / "vandrel").string(), "Der Ordner"), "");
        EXPECT_FALSE(WriteFileAtomic(files.back(), "elsewhere", &why));
        const bool committed = batch.Commit(error);
        // The empty folders made for its own files are not what is looked at here.
        fs::remove_all(other / "vandrel");
        return committed;
    }
    void RealOneBack(Again again) const
    {
        if (again == Again::Moved) {
            fs::remove_all(set() / "vandrel");
            fs::rename(set() / "vandrel.alt", set() / "vandrel");
            return;
        }
        fs::remove_all(stick());
        fs::rename(root / "medium", stick());
    }
};

// Cut after every rename, each way out of reach, with and without a lost
// new content (finish or undo once the folder is back).
class CutAndAway : public OutOfReach, public ::testing::WithParamInterface<std::tuple<int, Away, bool>> {};

TEST_P(CutAndAway, NothingChangesUntilTheFolderIsBackThenTheSetIsWhole)
{
    const auto [cut, away, lose] = GetParam();
    Interrupt(cut);
    const bool undo = lose && cut < kAtomicFileOutOfReachFiles;
    if (undo)
        LoseLastNewContent();
    ASSERT_TRUE(TakeAway(away));
    const auto before = Tree();

    // The open: nothing renamed or deleted, the journal kept, one message.
    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Failed) << report;
    ExpectTree(before);
    EXPECT_NE(report.find("\n" + MissingFolder(away) + ": der Ordner "), std::string::npos) << report;
    EXPECT_NE(report.find("Es wurde nichts ge\xE4ndert."), std::string::npos) << report;
    EXPECT_NE(report.find("\xD6"
                          "ffnen Sie die Einrichtung erneut, sobald der Ordner wieder da ist"),
              std::string::npos)
        << report;
    const std::string state = away == Away::Replaced
                                  ? "der Ordner geh\xF6rt nicht Ihnen, sondern dem Benutzer mit der Kennung 4242"
                                  : "der Ordner ist nicht vorhanden";
    EXPECT_NE(report.find(state), std::string::npos) << report;
    EXPECT_NE(report.find("\n" + files[0] + ": hat den neuen Inhalt"), std::string::npos) << report;
    EXPECT_NE(report.find("\n" + files[away == Away::StickUnplugged ? 3 : 2] + ": nicht erreichbar"), std::string::npos)
        << report;
    for (const char* guess : {"anderen Benutzer", "weder"})
        EXPECT_EQ(report.find(guess), std::string::npos) << report;
    // A second open says the same; a save (of the files in reach) refuses,
    // changing nothing.
    std::string again;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &again, Names()), RecoveryResult::Failed);
    EXPECT_EQ(again, report);
    std::string error;
    EXPECT_FALSE(Save("newer", &error, 2));
    EXPECT_EQ(error, report);
    ExpectTree(before);

    // The folder back: the whole set new (or old), the journal gone.
    BringBack(away);
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()),
              undo ? RecoveryResult::Undone : RecoveryResult::Finished)
        << report;
    EXPECT_EQ(SetHolds(), undo ? "old" : "new");
    EXPECT_FALSE(fs::exists(Journal()));
    EXPECT_TRUE(Save("newer", &error)) << error;
    EXPECT_EQ(SetHolds(), "newer");
}

INSTANTIATE_TEST_SUITE_P(EveryCut, CutAndAway,
                         ::testing::Combine(::testing::Range(1, kAtomicFileOutOfReachFiles + 1),
                                            ::testing::Values(Away::StickUnplugged, Away::Moved, Away::Replaced),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(AwayName(std::get<1>(info.param))) + "_after_rename_" +
                                    std::to_string(std::get<0>(info.param)) +
                                    (std::get<2>(info.param) ? "_lost_one" : "");
                         });

// A folder at its path that is not the one the save wrote into: the next
// open and the next save change nothing, keep the journal and say so,
// naming the way out; once the real one is back the set ends whole.
class CutAndMadeAgain : public OutOfReach, public ::testing::WithParamInterface<std::tuple<int, Again>> {};

TEST_P(CutAndMadeAgain, OpenAndSaveChangeNothingUntilTheRealFolderIsBack)
{
    const auto [cut, again] = GetParam();
    Interrupt(cut);
    MadeAgain(again);
    const auto before = Tree();

    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Failed) << report;
    ExpectTree(before);
    const std::string why = again == Again::EmptyMountPoint || again == Again::SavedElsewhere
                                ? "der Ordner ist nicht vorhanden"
                                : "der Ordner ist ein anderer als der, in den gespeichert wurde";
    EXPECT_NE(report.find("\n" + (again == Again::Moved ? P("vandrel/4711") : (stick() / "vandrel" / "4712").string()) +
                          ": " + why),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Es wurde nichts ge\xE4ndert."), std::string::npos) << report;
    // The way out where the folder will not come back.
    EXPECT_NE(report.find("Mit \"Speichern unter\" speichern Sie die Einrichtung in einen anderen Ordner"),
              std::string::npos)
        << report;
    EXPECT_NE(
        report.find("Das unterbrochene Speichern geben Sie auf, indem Sie die Datei " + Journal() + " l\xF6schen"),
        std::string::npos)
        << report;

    // The next save refuses with the same words before it writes anything.
    std::string error;
    EXPECT_FALSE(Save("newer", &error));
    EXPECT_EQ(error, report);
    ExpectTree(before);

    RealOneBack(again);
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Finished) << report;
    EXPECT_EQ(SetHolds(), "new");
    EXPECT_FALSE(fs::exists(Journal()));
    EXPECT_TRUE(Save("newer", &error)) << error;
    EXPECT_EQ(SetHolds(), "newer");
}

INSTANTIATE_TEST_SUITE_P(EveryCut, CutAndMadeAgain,
                         ::testing::Combine(::testing::Range(1, kAtomicFileOutOfReachFiles + 1),
                                            ::testing::Values(Again::EmptyMountPoint, Again::BelowMountPoint,
                                                              Again::SavedElsewhere, Again::Moved)),
                         [](const auto& info) {
                             return std::string(AgainName(std::get<1>(info.param))) + "_after_rename_" +
                                    std::to_string(std::get<0>(info.param));
                         });

// The save that finds the cut-off one ends it before its own first file
// and says what it did: no report is dropped.
TEST_F(OutOfReach, SaveEndsACutOffSaveFirstAndKeepsItsReport)
{
    Interrupt(2);
    AtomicFileBatch batch;
    batch.SetNames(Names());
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(files[0], "newer " + files[0], &error)) << error;
    EXPECT_EQ(batch.EarlierSave(), RecoveryResult::Finished);
    EXPECT_NE(batch.EarlierSaveReport().find("es ist jetzt abgeschlossen"), std::string::npos)
        << batch.EarlierSaveReport();
    EXPECT_FALSE(fs::exists(Journal()));
    EXPECT_EQ(SetHolds(), "new");
    for (std::size_t i = 1; i < files.size(); ++i)
        ASSERT_TRUE(WriteFileAtomic(files[i], "newer " + files[i], &error)) << error;
    EXPECT_TRUE(batch.Commit(&error)) << error;
    EXPECT_EQ(SetHolds(), "newer");
}

// A medium mounted again may give its folders new numbers (FAT does): a
// folder that holds the save's own temporary is the save's folder.
TEST_F(OutOfReach, FolderWithNewNumbersHoldingTheSavesFilesIsTheSavesFolder)
{
    Interrupt(2);
    const fs::path logger = stick() / "vandrel" / "4712";
    fs::rename(logger, root / "copied");
    fs::copy(root / "copied", logger, fs::copy_options::recursive);
    fs::remove_all(root / "copied");
    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Finished) << report;
    EXPECT_EQ(SetHolds(), "new");
    EXPECT_FALSE(fs::exists(Journal()));
}

// A journal an older version wrote names no folder by its numbers: it is
// read and acted on by path, as that version did.
TEST_F(OutOfReach, JournalWithoutFolderNumbersRecoversAsBefore)
{
    Interrupt(3);
    std::stringstream kept;
    {
        std::ifstream in(Journal());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("ordner\t", 0) != 0)
                kept << line << "\n";
    }
    ASSERT_NE(ReadAll(Journal()), kept.str()); // the save names its folders
    {
        std::ofstream out(Journal(), std::ios::trunc | std::ios::binary);
        out << kept.str();
    }
    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Finished) << report;
    EXPECT_EQ(SetHolds(), "new");
    EXPECT_FALSE(fs::exists(Journal()));
}

// A recovery that decided to undo and then found a folder replaced while
// it acted keeps the journal; the next open, the folder back, ends the
// undo though no new content is left anywhere by then.
TEST_F(OutOfReach, UndoCutShortIsEndedByTheNextOpen)
{
    Interrupt(3);
    LoseLastNewContent();
    FaultyFileSystem disk;
    ScopedFileSystem useDisk(disk);
    bool moved = false;
    disk.WhenChanging([&](const std::string& event) {
        if (event.find("vandrel/4711/vandrel.cfg") == std::string::npos)
            return false;
        return moved = TakeAway(Away::Moved);
    });
    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Failed) << report;
    ASSERT_TRUE(moved);
    EXPECT_TRUE(fs::exists(Journal()));
    EXPECT_NE(report.find(P("vandrel/4711") + " ist w\xE4hrenddessen durch etwas anderes ersetzt worden"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("anderen Benutzer"), std::string::npos) << report;
    BringBack(Away::Moved);
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Undone) << report;
    EXPECT_EQ(SetHolds(), "old");
    EXPECT_FALSE(fs::exists(Journal()));
}

// How a save elsewhere reaches a folder of the waiting set: by its own
// path, or through a link of the user's leading there (a bind mount is the
// same folder as well).
struct Spelling {
    const char* name;
    const char* link;   // made in the root, empty: none
    const char* linkTo; // below the root
    const char* file;   // the logger's file the save writes, below the root
    const char* named;  // what the refusal names, below the root
};

const Spelling kSpellings[] = {
    {"plain", "", "", "set/vandrel/4711/vandrel.cfg", "set/vandrel/4711/vandrel.cfg"},
    {"link_to_the_set_folder", "link", "set", "link/vandrel/4711/vandrel.cfg", "link/vandrel/4711/vandrel.cfg"},
    {"link_to_the_logger_folders", "loggers", "set/vandrel", "loggers/4711/vandrel.cfg", "loggers/4711/vandrel.cfg"},
    {"link_to_the_bare_mount_point", "sticklink", "stick", "sticklink/vandrel/4712/vandrel.cfg",
     "sticklink/vandrel: ein Ordner, der anzulegen w\xE4re"},
};

class SpelledElsewhere : public OutOfReach, public ::testing::WithParamInterface<Spelling> {};

// A waiting set: cut after rename 2, the logger file in the set-up's folder
// edited by hand since (the open protects the edit), the stick unmounted
// (its mount point bare). "Speichern unter" as elsewhere/anlage2.vdr, its
// logger's vandrel.cfg reached as the spelling says: refused whole, however
// the folder is spelled. The hand edit, the cut-off save's temporaries and
// the bare mount point stay as they are, and the set ends whole once the
// stick is back and the edit is undone.
TEST_P(SpelledElsewhere, SaveIntoTheWaitingSetsFolderIsRefusedWhole)
{
    const Spelling& spelling = GetParam();
    Interrupt(2);
    std::ofstream(files[2], std::ios::app | std::ios::binary) << "\r\nvon Hand";
    MadeAgain(Again::EmptyMountPoint);
    if (*spelling.link != '\0')
        fs::create_directory_symlink(root / spelling.linkTo, root / spelling.link);
    std::string report;
    ASSERT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Failed) << report;
    fs::create_directories(root / "elsewhere");
    const auto before = Tree();

    const fs::path logger = root / spelling.file;
    std::string error;
    bool committed = false;
    {
        AtomicFileBatch batch;
        batch.KeepOffCutOffSaves({{P("anlage.vdr"), Names()}});
        std::string why;
        EXPECT_TRUE(WriteFileAtomic((root / "elsewhere" / "anlage2.vdr").string(), "elsewhere", &why)) << why;
        EXPECT_TRUE(WriteFileAtomic((root / "elsewhere" / "anlage2.dbc").string(), "elsewhere", &why)) << why;
        bool made = true;
        for (const fs::path& folder : {logger.parent_path().parent_path(), logger.parent_path()})
            if (!fs::exists(folder))
                made = made && MakeOwnFolder(folder.string(), "Der Ordner").empty();
        if (made) {
            EXPECT_FALSE(WriteFileAtomic(logger.string(), "elsewhere", &why)) << "written: " << logger;
        }
        committed = batch.Commit(&error);
    }
    EXPECT_FALSE(committed) << logger;
    EXPECT_NE(error.find("keine Datei wurde geschrieben"), std::string::npos) << error;
    EXPECT_NE(error.find((root / spelling.named).string()), std::string::npos) << error;
    // Nothing written, made or removed: the edit and the temporaries stay.
    ExpectTree(before);

    if (*spelling.link != '\0')
        fs::remove(root / spelling.link);
    RealOneBack(Again::EmptyMountPoint);
    std::ofstream(files[2], std::ios::trunc | std::ios::binary) << "old " + files[2];
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Finished) << report;
    EXPECT_EQ(SetHolds(), "new");
}

INSTANTIATE_TEST_SUITE_P(Spellings, SpelledElsewhere, ::testing::ValuesIn(kSpellings),
                         [](const auto& info) { return std::string(info.param.name); });

// The stick unmounted after a cut, and another set-up sharing its logger
// (an earlier copy of this one) saved meanwhile: it made the logger's
// folders again at the bare mount point and wrote the cut-off save's old
// content there. Old content proves nothing: the open changes nothing and
// keeps the journal; once the stick is back the set ends whole.
class MadeAgainWithOldContent : public OutOfReach, public ::testing::WithParamInterface<int> {};

TEST_P(MadeAgainWithOldContent, OpenWaitsForTheRealFolder)
{
    Interrupt(GetParam());
    MadeAgain(Again::EmptyMountPoint);
    const char* const copy[] = {"kopie.vdr", "kopie.dbc"};
    fs::create_directories(root / "copy");
    {
        AtomicFileBatch batch;
        std::string error;
        for (const char* name : copy)
            ASSERT_TRUE(WriteFileAtomic((root / "copy" / name).string(), "copy", &error)) << error;
        ASSERT_EQ(MakeOwnFolder((stick() / "vandrel").string(), "Der Ordner"), "");
        ASSERT_EQ(MakeOwnFolder((stick() / "vandrel" / "4712").string(), "Der Ordner"), "");
        ASSERT_TRUE(WriteFileAtomic(files[3], "old " + files[3], &error)) << error;
        ASSERT_TRUE(batch.Commit(&error)) << error;
    }
    const auto before = Tree();

    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Failed) << report;
    ExpectTree(before);
    EXPECT_NE(report.find((stick() / "vandrel" / "4712").string() +
                          ": der Ordner ist ein anderer als der, in den gespeichert wurde"),
              std::string::npos)
        << report;

    RealOneBack(Again::EmptyMountPoint);
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Finished) << report;
    EXPECT_EQ(SetHolds(), "new");
    EXPECT_FALSE(fs::exists(Journal()));
}

INSTANTIATE_TEST_SUITE_P(Cuts, MadeAgainWithOldContent, ::testing::Values(2, kAtomicFileOutOfReachFiles),
                         [](const auto& info) { return "after_rename_" + std::to_string(info.param); });

// As another user, without pause until stopped: the logger folder moved
// aside, a folder of his own at its name, then his removed and ours back,
// where it stays for `stay` looks at it (so that the recovery finds it in
// place at times and sees it go while it acts).
class Mover : public testusers::OtherUserLoop {
public:
    Mover(const std::string& logger, const std::string& aside, int stay)
        : OtherUserLoop([logger, aside, stay](const auto& started) {
              ::rename(logger.c_str(), aside.c_str());
              started();
              if (::mkdir(logger.c_str(), 0755) == 0)
                  ::rmdir(logger.c_str());
              ::rename(aside.c_str(), logger.c_str());
              struct stat st {};
              for (int look = 0; look < stay; ++look)
                  ::stat(logger.c_str(), &st);
          })
    {
    }
};

// The real race: the other user moves the logger folder away and back
// without pause while the owner's recovery runs, 200 times, after a cut
// that leaves half the set new, with or without a lost new content. After
// every attempt (the folder back in place) the set is whole wherever the
// journal is gone; where it stayed, the next open makes it whole.
TEST_F(OutOfReach, FolderMovedDuringTheRecoveryNeverLeavesAMixedSet)
{
    std::map<std::string, int> seen;
    int mixed = 0, journalsLost = 0;
    for (const bool lose : {false, true}) {
        fs::remove_all(root);
        SetUp();
        Interrupt(2);
        if (lose)
            LoseLastNewContent();
        const auto interrupted = Tree();
        for (int attempt = 0; attempt < 100; ++attempt) {
            SCOPED_TRACE(std::to_string(lose) + " " + std::to_string(attempt));
            // The interrupted save as it was left, in the folders it wrote
            // into (the journal knows them by device and inode).
            std::vector<fs::path> surplus;
            for (const auto& e : fs::recursive_directory_iterator(root))
                if (!e.is_directory() || interrupted.count(fs::relative(e.path(), root).string()) == 0)
                    surplus.push_back(e.path());
            for (auto it = surplus.rbegin(); it != surplus.rend(); ++it)
                fs::remove_all(*it);
            for (const auto& [name, entry] : interrupted) {
                const mode_t mode = static_cast<mode_t>(std::stoul(entry.substr(0, entry.find(' '))));
                if (S_ISDIR(mode))
                    fs::create_directories(root / name);
                else
                    std::ofstream(root / name, std::ios::binary)
                        << entry.substr(entry.find(' ', entry.find(' ') + 1) + 1);
                ::chmod((root / name).c_str(), mode & 07777);
            }
            std::string report;
            RecoveryResult result;
            {
                Mover mover(P("vandrel/4711"), P("vandrel/4711.away"), (attempt % 4) * 400);
                result = RecoverInterruptedBatch(P("anlage.vdr"), &report, Names());
                ASSERT_TRUE(mover.Stop());
            }
            ASSERT_TRUE(fs::is_directory(P("vandrel/4711")));
            ++seen[std::to_string(static_cast<int>(result))];
            const bool journalGone = !fs::exists(Journal());
            if (journalGone && SetHolds() == "mixed")
                ++journalsLost;
            if (!journalGone) {
                EXPECT_EQ(result, RecoveryResult::Failed) << report;
                result = RecoverInterruptedBatch(P("anlage.vdr"), &report, Names());
                EXPECT_TRUE(result == RecoveryResult::Finished || result == RecoveryResult::Undone) << report;
                EXPECT_FALSE(fs::exists(Journal()));
            }
            const std::string holds = SetHolds();
            mixed += holds == "mixed";
            EXPECT_EQ(holds, lose ? "old" : "new") << report;
            if (::testing::Test::HasFailure())
                break;
        }
    }
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(journalsLost, 0);
    std::string outcomes;
    for (const auto& [result, times] : seen)
        outcomes += result + ":" + std::to_string(times) + " ";
    std::printf("outcomes (result:times): %s mixed %d, journals deleted for a mixed set %d\n", outcomes.c_str(), mixed,
                journalsLost);
}

} // namespace
