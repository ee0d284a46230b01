// A save cut off between its renames, whose files someone changed before
// the next open: by hand, by another save, or removed. The journal marks
// each file's old and new content, so the recovery claims "abgeschlossen"
// or "bisherigen Inhalt" only for a file that holds exactly that content;
// a file holding a third one is named as such, nothing is renamed or
// deleted (the older set kept under the temporary names stays) and the
// journal stays. A folder that comes back with new numbers (a FAT stick
// mounted again) whose file holds the save's new content is the save's
// folder; the old content alone proves nothing. A journal of the older version (no marks of the old
// content) is read and acted on as that version did. A write that lands
// while the recovery acts is never overwritten; a file the recovery may not
// read is named as such; a journal cut short before its "ende" line is
// judged by the marks of its complete lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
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

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The set of one save: configuration, DBC, a logger in the set-up's folder,
// a logger on a stick (renamed in this order).
constexpr int kFiles = 4;

class ChangedSince : public StickSaveSet {
protected:
    ChangedSince() : StickSaveSet("morvalink_changed_since") {}
    void SetUp() override { MakeSetFolders(); }

    // The journal as the older version wrote it: its own header, no marks of the old content.
    void AsOlderJournal() const
    {
        std::stringstream older;
        std::ifstream in(Journal());
        std::string line;
        std::getline(in, line);
        ASSERT_EQ(line, "MORVALINK-SPEICHERN 2");
        older << "MORVALINK-SPEICHERN 1\n";
        while (std::getline(in, line)) {
            if (line.rfind("datei\t", 0) == 0) {
                std::vector<std::string> f;
                std::stringstream fields(line);
                for (std::string field; std::getline(fields, field, '\t');)
                    f.push_back(field);
                ASSERT_EQ(f.size(), 8u) << line;
                line = f[0] + "\t" + f[1] + "\t" + f[2] + "\t" + f[3] + "\t" + f[6] + "\t" + f[7];
            }
            older << line << "\n";
        }
        in.close();
        std::ofstream(Journal(), std::ios::trunc | std::ios::binary) << older.str();
    }
};

// How a file of the set came to hold a third content.
enum class Change {
    ByHand,      // edited in place
    AnotherSave, // replaced whole by a save of another set-up (or program)
    Removed      // deleted
};

const char* ChangeName(Change change)
{
    switch (change) {
    case Change::ByHand:
        return "by_hand";
    case Change::AnotherSave:
        return "by_another_save";
    case Change::Removed:
        return "removed";
    }
    return "?";
}

// Cut after rename 1-3 (so both a renamed and a not yet renamed file
// exist), the file changed being one already renamed or one still old,
// with or without a lost new content (finish or undo would follow).
class CutAndChanged : public ChangedSince, public ::testing::WithParamInterface<std::tuple<int, bool, Change, bool>> {};

TEST_P(CutAndChanged, RecoveryNamesTheThirdContentKeepsTheJournalAndDeletesNothing)
{
    const auto [cut, renamedOne, change, lose] = GetParam();
    ASSERT_TRUE(Save("old"));
    Interrupt(cut);
    if (lose)
        LoseLastNewContent();
    const std::string& changed = renamedOne ? files[cut - 1] : files[cut];
    switch (change) {
    case Change::ByHand:
        std::ofstream(changed, std::ios::app | std::ios::binary) << "\r\nvon Hand";
        break;
    case Change::AnotherSave:
        // Written beside it and renamed over it, as another program saves.
        std::ofstream(changed + ".other", std::ios::binary) << "other " + changed;
        fs::rename(changed + ".other", changed);
        break;
    case Change::Removed:
        fs::remove(changed);
        break;
    }
    const auto before = Tree();

    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Failed) << report;
    // Nothing renamed or deleted: the older set under the temporary names stays.
    EXPECT_TRUE(Tree() == before);
    EXPECT_TRUE(fs::exists(Journal()));
    const std::string state = change == Change::Removed
                                  ? ": ist nicht mehr vorhanden (seither entfernt)"
                                  : ": hat einen dritten Inhalt, weder den bisherigen noch den neuen";
    EXPECT_NE(report.find("\n" + changed + state), std::string::npos) << report;
    EXPECT_NE(report.find("es wurde nichts ge\xE4ndert oder gel\xF6scht, das Journal des Speicherns bleibt erhalten"),
              std::string::npos)
        << report;
    for (const char* claim : {"jetzt abgeschlossen", "wieder den bisherigen Inhalt",
                              "jetzt r\xFC"
                              "ckg\xE4ngig gemacht"})
        EXPECT_EQ(report.find(claim), std::string::npos) << report;
    // Every other file named by what it holds.
    for (int i = 0; i < kFiles; ++i) {
        if (files[i] == changed)
            continue;
        const bool holdsNew = i < cut;
        EXPECT_NE(report.find("\n" + files[i] + (holdsNew ? ": hat den neuen Inhalt" : ": hat den bisherigen Inhalt")),
                  std::string::npos)
            << files[i] << "\n"
            << report;
    }
    EXPECT_NE(report.find("geben Sie auf, indem Sie die Datei " + Journal() + " l\xF6schen"), std::string::npos)
        << report;

    // The next save of the set refuses with the same words, changing nothing.
    std::string error;
    EXPECT_FALSE(Save("newer", &error));
    EXPECT_EQ(error, report);
    EXPECT_TRUE(Tree() == before);

    // The user puts the file back as it was: the set ends whole.
    if (renamedOne)
        std::ofstream(changed, std::ios::trunc | std::ios::binary) << "new " + changed;
    else
        std::ofstream(changed, std::ios::trunc | std::ios::binary) << "old " + changed;
    const bool undo = lose && cut < kFiles;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()),
              undo ? RecoveryResult::Undone : RecoveryResult::Finished)
        << report;
    EXPECT_EQ(SetHolds(), undo ? "old" : "new");
    EXPECT_FALSE(fs::exists(Journal()));
}

INSTANTIATE_TEST_SUITE_P(EveryCut, CutAndChanged,
                         ::testing::Combine(::testing::Range(1, kFiles), ::testing::Bool(),
                                            ::testing::Values(Change::ByHand, Change::AnotherSave, Change::Removed),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(ChangeName(std::get<2>(info.param))) + "_" +
                                    (std::get<1>(info.param) ? "renamed" : "not_yet_renamed") + "_after_rename_" +
                                    std::to_string(std::get<0>(info.param)) +
                                    (std::get<3>(info.param) ? "_lost_one" : "");
                         });

// The older version's journal carries no marks of the old content: read
// and acted on as that version did (whatever is not the new content counts
// as the old one).
TEST_F(ChangedSince, OlderJournalWithoutOldMarksIsActedOnAsBefore)
{
    ASSERT_TRUE(Save("old"));
    Interrupt(2);
    AsOlderJournal();
    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Finished) << report;
    EXPECT_EQ(SetHolds(), "new");
    EXPECT_FALSE(fs::exists(Journal()));
}

// A stick written for the first time (its folders made by the save), cut
// after the last rename, unmounted and mounted again with new numbers (FAT
// keeps none): nothing of the save is left there but its files with the
// new content. The folder counts as the save's: the open finishes, and no
// message asks to plug in what is plugged in.
TEST_F(ChangedSince, FirstWriteToAFolderBackWithNewNumbersIsFinished)
{
    fs::remove_all(stick() / "vandrel");
    ASSERT_TRUE(
        SaveOfSet(set(), std::vector<const char*>{"anlage.vdr", "anlage.dbc", "vandrel/4711/vandrel.cfg"}, "old"));
    fs::create_directories(stick() / "vandrel" / "4712");
    Interrupt(kFiles);
    // Mounted again: the same files in folders with new numbers.
    fs::rename(stick(), root / "unmounted");
    fs::copy(root / "unmounted", stick(), fs::copy_options::recursive);
    fs::remove_all(root / "unmounted");
    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Finished) << report;
    EXPECT_EQ(report.find("stecken Sie"), std::string::npos) << report;
    EXPECT_EQ(SetHolds(), "new");
    EXPECT_FALSE(fs::exists(Journal()));
}

// The same with the stick's file still holding its old content (the cut
// came before its rename, and its temporary was lost): the old content is
// what a save of another set-up sharing the logger writes there too, so it
// proves nothing. Nothing is changed, the journal stays, and the message
// names the folder (without asking to plug in what is plugged in).
TEST_F(ChangedSince, FolderBackWithNewNumbersHoldingOnlyTheOldContentIsNotTakenForTheSavesFolder)
{
    ASSERT_TRUE(Save("old"));
    Interrupt(2);
    LoseLastNewContent();
    fs::rename(stick(), root / "unmounted");
    fs::copy(root / "unmounted", stick(), fs::copy_options::recursive);
    fs::remove_all(root / "unmounted");
    const auto before = Tree();
    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Failed) << report;
    EXPECT_EQ(report.find("stecken Sie"), std::string::npos) << report;
    EXPECT_NE(report.find((stick() / "vandrel" / "4712").string() +
                          ": der Ordner ist ein anderer als der, in den gespeichert wurde"),
              std::string::npos)
        << report;
    EXPECT_TRUE(Tree() == before);
    EXPECT_TRUE(fs::exists(Journal()));
}

// The journal is outside input: a cut-off save's journal (with its marks)
// mutated at random, seeded, 400 times (a byte changed, a line dropped or
// doubled, a mark's digit changed). Each time the recovery runs on the set
// as the cut left it: it never touches a file outside the set, and where it
// claims the set whole, the set is whole (new where finished, old where
// undone).
TEST_F(ChangedSince, MutatedJournalsNeverMixTheSetOrTouchOtherFiles)
{
    ASSERT_TRUE(Save("old"));
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside" / "secret.txt") << "geheim";
    Interrupt(2);
    const auto cut = Tree();
    const std::string journal = ReadAll(Journal());
    std::mt19937 random(20261217);
    std::map<int, int> results;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // The set as the cut left it.
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file() && cut.count(fs::relative(e.path(), root).string()) == 0)
                fs::remove(e.path());
        for (const auto& [name, entry] : cut) {
            const mode_t mode = static_cast<mode_t>(std::stoul(entry.substr(0, entry.find(' '))));
            if (S_ISREG(mode))
                std::ofstream(root / name, std::ios::binary | std::ios::trunc)
                    << entry.substr(entry.find(' ', entry.find(' ') + 1) + 1);
        }
        std::string mutated = journal;
        std::vector<std::size_t> lineStarts{0};
        for (std::size_t i = 0; i + 1 < mutated.size(); ++i)
            if (mutated[i] == '\n')
                lineStarts.push_back(i + 1);
        const std::size_t at = random() % mutated.size();
        const std::size_t line = lineStarts[random() % lineStarts.size()];
        const std::size_t lineEnd = mutated.find('\n', line);
        switch (random() % 4) {
        case 0:
            mutated[at] = static_cast<char>(random() % 256);
            break;
        case 1:
            mutated.erase(line, lineEnd - line + 1);
            break;
        case 2:
            mutated.insert(line, mutated.substr(line, lineEnd - line + 1));
            break;
        default:
            // A digit of a size or hash field changed.
            for (std::size_t i = at; i < mutated.size(); ++i)
                if (std::isxdigit(static_cast<unsigned char>(mutated[i])) && mutated[i - 1] == '\t') {
                    mutated[i] = mutated[i] == '1' ? '2' : '1';
                    break;
                }
            break;
        }
        std::ofstream(Journal(), std::ios::binary | std::ios::trunc) << mutated;
        std::string report;
        const RecoveryResult result = RecoverInterruptedBatch(P("anlage.vdr"), &report, Names());
        ++results[static_cast<int>(result)];
        EXPECT_EQ(ReadAll(root / "outside" / "secret.txt"), "geheim");
        if (result == RecoveryResult::Finished) {
            EXPECT_EQ(SetHolds(), "new") << report;
        } else if (result == RecoveryResult::Undone) {
            EXPECT_EQ(SetHolds(), "old") << report;
        } else {
            EXPECT_TRUE(fs::exists(Journal()) || result == RecoveryResult::None) << report;
        }
        if (::testing::Test::HasFailure())
            break;
    }
    std::string outcomes;
    for (const auto& [result, times] : results)
        outcomes += std::to_string(result) + ":" + std::to_string(times) + " ";
    std::printf("outcomes (result:times): %s\n", outcomes.c_str());
}

// The journal cut short while its lines name files (a medium that lost the
// end of it): `lines` whole "datei" lines, then the beginning of the next
// line ("ende" cut to "en" after the last file).
struct CutJournal {
    const char* name;
    int renamed;     // the save was cut after this many renames
    int lines;       // whole file lines kept
    bool backByHand; // the renamed files given their old content back by hand
    RecoveryResult result;
    const char* holds; // what the set holds afterwards
};

const CutJournal kCutJournals[] = {
    // Nothing of the save in place: the journal goes, and the user learns
    // that the save he believed done did not replace a file.
    {"no_new_content_in_place", 2, 2, true, RecoveryResult::Undone, "old"},
    // The renames provably stopped within its lines (a named file still
    // waits for its rename): every file it names is put back.
    {"renames_stopped_within_its_lines", 2, 3, false, RecoveryResult::Undone, "old"},
    {"cut_in_ende_renames_stopped", 2, 4, false, RecoveryResult::Undone, "old"},
    // Every file it names is renamed: whether more were, it cannot tell.
    {"all_its_files_renamed", 2, 2, false, RecoveryResult::Failed, "mixed"},
    {"cut_in_ende_all_renamed", kFiles, kFiles, false, RecoveryResult::Failed, "new"},
};

class CutShort : public ChangedSince, public ::testing::WithParamInterface<CutJournal> {};

TEST_P(CutShort, JournalIsJudgedByTheMarksOfItsWholeLines)
{
    const CutJournal& c = GetParam();
    ASSERT_TRUE(Save("old"));
    Interrupt(c.renamed);
    if (c.backByHand)
        for (int i = 0; i < c.renamed; ++i)
            std::ofstream(files[i], std::ios::trunc | std::ios::binary) << "old " + files[i];
    const std::string whole = ReadAll(Journal());
    std::size_t end = 0;
    for (int line = 0; line < c.lines; ++line) {
        end = whole.find("\ndatei\t", end + 1);
        ASSERT_NE(end, std::string::npos);
    }
    end = whole.find('\n', end + 1) + 1;
    const std::string cut = whole.substr(0, end) + (c.lines == kFiles ? "en" : whole.substr(end, 10));
    std::ofstream(Journal(), std::ios::trunc | std::ios::binary) << cut;
    const auto before = Tree();

    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), c.result) << report;
    EXPECT_EQ(SetHolds(), c.holds) << report;
    if (c.result != RecoveryResult::Failed) {
        EXPECT_FALSE(fs::exists(Journal()));
        if (c.result == RecoveryResult::Undone) {
            EXPECT_NE(report.find("sein Journal war unvollst\xE4ndig"), std::string::npos) << report;
        }
        return;
    }
    // Not deleted without a word: nothing changed, the journal stays, and
    // the message says what each file it names holds.
    EXPECT_TRUE(Tree() == before);
    EXPECT_NE(report.find("ist unvollst\xE4ndig (es endet vor seiner Zeile \"ende\")"), std::string::npos) << report;
    for (int i = 0; i < c.lines; ++i)
        EXPECT_NE(report.find("\n" + files[i] + ": hat den neuen Inhalt"), std::string::npos) << report;
    for (const char* claim : {"jetzt abgeschlossen", "jetzt r\xFC"
                                                     "ckg\xE4ngig gemacht"})
        EXPECT_EQ(report.find(claim), std::string::npos) << report;
    std::string error;
    EXPECT_FALSE(Save("newer", &error));
    EXPECT_EQ(error, report);
    // Given up by removing the journal: the next save writes the set whole.
    fs::remove(Journal());
    EXPECT_TRUE(Save("newer", &error)) << error;
    EXPECT_EQ(SetHolds(), "newer");
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutShort, ::testing::ValuesIn(kCutJournals),
                         [](const auto& info) { return std::string(info.param.name); });

// A write of another program that lands on a file of the set between the
// recovery's look and its rename there: replaced whole (renamed over it) or
// written into in place.
struct Landing {
    const char* name;
    int renamed; // the save was cut after this many renames
    bool lose;   // its last new content lost: undone, not finished
    int made;    // the file the save made (none before it), -1: none
    int landsOn; // the file the write lands on
};

const Landing kLandings[] = {
    {"while_finishing", 2, false, -1, 2},
    {"while_undoing", 3, true, -1, 1},
    {"while_removing_a_made_file", 3, true, 2, 2},
};

// How the medium renames: as ext4, without exchanging names, or as FAT
// through FUSE (no exchange, no refusal to replace, a rename sets the time).
enum class LandingMedium { Exchanging, PlainRenames, FatThroughFuse };

class WriteLands : public ChangedSince,
                   public ::testing::WithParamInterface<std::tuple<Landing, bool, LandingMedium>> {};

TEST_P(WriteLands, ItStaysAndNothingClaimsTheSetWhole)
{
    const auto& [landing, inPlace, medium] = GetParam();
    ASSERT_TRUE(Save("old"));
    if (landing.made >= 0)
        fs::remove(files[landing.made]);
    Interrupt(landing.renamed);
    if (landing.lose)
        LoseLastNewContent();
    const std::string& file = files[landing.landsOn];
    std::string written;
    FaultyFileSystem disk;
    const ScopedFileSystem useDisk(disk);
    disk.PlainRenames(medium == LandingMedium::PlainRenames);
    disk.RenamesLikeFatThroughFuse(medium == LandingMedium::FatThroughFuse);
    disk.WhenChanging([&](const std::string& event) {
        if (event != "rename " + file)
            return false;
        if (inPlace) {
            std::ofstream(file, std::ios::app | std::ios::binary) << "\r\nvon Hand";
        } else {
            std::ofstream(file + ".other", std::ios::binary) << "other " + file;
            fs::rename(file + ".other", file);
        }
        written = ReadAll(file);
        return true;
    });

    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Failed) << report;
    ASSERT_FALSE(written.empty()) << "no write landed";
    EXPECT_EQ(ReadAll(file), written) << report;
    EXPECT_TRUE(fs::exists(Journal()));
    EXPECT_NE(report.find(file + " wurde w\xE4hrenddessen ge\xE4ndert"), std::string::npos) << report;
    for (const char* claim : {"jetzt abgeschlossen", "jetzt r\xFC"
                                                     "ckg\xE4ngig gemacht"})
        EXPECT_EQ(report.find(claim), std::string::npos) << report;
    // The next open names the file changed and keeps it.
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report, Names()), RecoveryResult::Failed) << report;
    EXPECT_EQ(ReadAll(file), written);
}

INSTANTIATE_TEST_SUITE_P(Landings, WriteLands,
                         ::testing::Combine(::testing::ValuesIn(kLandings), ::testing::Bool(),
                                            ::testing::Values(LandingMedium::Exchanging, LandingMedium::PlainRenames,
                                                              LandingMedium::FatThroughFuse)),
                         [](const auto& info) {
                             const LandingMedium medium = std::get<2>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_in_place" : "_replaced_whole") +
                                    (medium == LandingMedium::PlainRenames     ? "_names_not_exchanged"
                                     : medium == LandingMedium::FatThroughFuse ? "_fat_through_fuse"
                                                                               : "");
                         });

// A file of the set the recovering user may not read: another user's, or
// his own with no rights at all. Which content it holds cannot be told:
// named as unreadable, never as changed by hand; nothing changes until it
// can be read again.
struct Unreadable {
    const char* name;
    uid_t owner;
    mode_t mode;
};

const Unreadable kUnreadables[] = {
    {"another_users_file", 0, 0600},
    {"own_file_mode_000", testusers::kOtherUser, 0},
};

class UnreadableFile : public ChangedSince, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableFile, IsNamedAsUnreadable)
{
    const Unreadable& u = GetParam();
    ASSERT_TRUE(Save("old"));
    Interrupt(2);
    // The set-up is the other user's; one file of it he may not read.
    for (const auto& e : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(e.path().c_str(), testusers::kOtherUser, testusers::kOtherUser), 0);
    ASSERT_EQ(::chown(root.c_str(), testusers::kOtherUser, testusers::kOtherUser), 0);
    ASSERT_EQ(::chown(files[2].c_str(), u.owner, u.owner), 0);
    ASSERT_EQ(::chmod(files[2].c_str(), u.mode), 0);
    const auto before = Tree();

    std::string report;
    RecoveryResult result = RecoveryResult::None;
    ASSERT_TRUE(testusers::AsOtherUser([&] {
        result = RecoverInterruptedBatch(P("anlage.vdr"), &report, Names());
        return true;
    }));
    EXPECT_EQ(result, RecoveryResult::Failed) << report;
    EXPECT_TRUE(Tree() == before);
    EXPECT_NE(report.find("\n" + files[2] +
                          ": l\xE4sst sich nicht lesen (keine Leseberechtigung; sie geh\xF6rt dem Benutzer "),
              std::string::npos)
        << report;
    for (const char* guess : {"dritten Inhalt", "von Hand", "seither wurden Dateien ge\xE4ndert"})
        EXPECT_EQ(report.find(guess), std::string::npos) << report;

    ASSERT_EQ(::chown(files[2].c_str(), testusers::kOtherUser, testusers::kOtherUser), 0);
    ASSERT_EQ(::chmod(files[2].c_str(), 0644), 0);
    ASSERT_TRUE(testusers::AsOtherUser([&] {
        result = RecoverInterruptedBatch(P("anlage.vdr"), &report, Names());
        return true;
    }));
    EXPECT_EQ(result, RecoveryResult::Finished) << report;
    EXPECT_EQ(SetHolds(), "new");
}

INSTANTIATE_TEST_SUITE_P(Users, UnreadableFile, ::testing::ValuesIn(kUnreadables),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
