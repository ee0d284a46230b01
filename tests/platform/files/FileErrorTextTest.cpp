// What a save or an open says when a right is missing, a folder is missing
// or a link is refused: the true reason, the one that is missing, as the
// user (here another user of the machine: the suite's own user may do
// anything) meets it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/FaultyFileSystem.h"
#include "common/ScratchFolder.h"
#include "common/Users.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Folders.h"
#include "platform/files/GuardedFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using testusers::kOtherUser;

// Runs `work` as the other user; what it said.
std::string SaidAsOtherUser(const std::function<std::string()>& work)
{
    // The text comes back through the captured reference; the returned true says only that `work`
    // ran, not that a save went well. If the user can't be switched, the text given back matches
    // no `expected` below, so the case fails.
    std::string said;
    if (!testusers::AsOtherUser([&] {
            said = work();
            return true;
        }))
        return "(not run as the other user)";
    return said;
}

// The && stops at the first step that fails, so `error` holds that step's reason. A save that goes
// through gives "(saved)", which no case expects.
std::string SaveError(const std::string& path, bool plainRenames = false)
{
    FaultyFileSystem disk;
    // Installed before the batch is declared, so the batch, destroyed first, still ends on `disk`.
    ScopedFileSystem useDisk(disk);
    disk.PlainRenames(plainRenames);
    AtomicFileBatch batch;
    std::string error;
    if (WriteFileAtomic(path, "new", &error) && batch.Commit(&error))
        return "(saved)";
    return error;
}

// A case in two stages: `prepare` runs as the suite's user, who may change owners, and the
// function it returns runs as the other user. That function keeps its own copy of `dir`.
struct Cause {
    const char* label;
    // Prepares the folder `dir` (the other user's own) and gives what the
    // other user then does there and what he is told.
    std::function<std::function<std::string()>(const fs::path& dir)> prepare;
    const char* expected; // "%s" stands for `dir`
    const char* never;
};

class FileErrorTextCase : public ::testing::TestWithParam<Cause> {
protected:
    void SetUp() override
    {
        fs::create_directories(root / "dir");
        ASSERT_EQ(::chown((root / "dir").c_str(), kOtherUser, kOtherUser), 0);
    }
    // Runs before `root` is destroyed and resets `dir` alone; folders that a case closed below it
    // keep their mode.
    void TearDown() override { ::chmod((root / "dir").c_str(), 0755); }
    EmptyScratchFolder root{"morvalink_error_text"};
};

// A file of the other user with `content` and `mode`.
void HisFile(const fs::path& path, const std::string& content, mode_t mode)
{
    // The unnamed stream closes at the end of this statement, so the content is written before the
    // owner changes. The mode is set explicitly because the umask limits the one given at
    // creation. A failed ASSERT leaves only this function, not its caller.
    std::ofstream(path, std::ios::binary) << content;
    ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST_P(FileErrorTextCase, NamesTheTrueReason)
{
    const Cause& cause = GetParam();
    const fs::path dir = root / "dir";
    const auto work = cause.prepare(dir);
    const std::string said = SaidAsOtherUser(work);
    std::string expected = cause.expected;
    // Only the first "%s" is replaced, so a text may hold one; a text without it is searched for
    // as it stands.
    if (const std::size_t at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, dir.string());
    EXPECT_NE(said.find(expected), std::string::npos) << said;
    EXPECT_EQ(said.find(cause.never), std::string::npos) << said;
}

const Cause kCauses[] = {
    {"no_write_right",
     [](const fs::path& dir) {
         ::chmod(dir.c_str(), 0555);
         return [dir] { return SaveError((dir / "anlage.vdr").string()); };
     },
     "keine Schreibberechtigung im Ordner %s", "(saved)"},
    {"no_right_to_enter",
     [](const fs::path& dir) {
         ::chmod(dir.c_str(), 0666);
         // With 0666 he may write but not enter, so blaming a missing write right would be untrue.
         return [dir] { return SaveError((dir / "anlage.vdr").string()); };
     },
     "kein Zugang zum Ordner %s (das Recht, ihn zu betreten, fehlt)", "Schreibberechtigung"},
    {"no_read_right_for_the_old_file_to_copy",
     [](const fs::path& dir) {
         // Mode 0200 lets him write his old file but not read it. Without an exchange of names the
         // save has to copy that file, and so to read it.
         HisFile(dir / "anlage.vdr", "old", 0200);
         return [dir] { return SaveError((dir / "anlage.vdr").string(), true); };
     },
     "keine Leseberechtigung", "Schreibberechtigung"},
    {"no_read_right_for_the_journal",
     [](const fs::path& dir) {
         HisFile(dir / "anlage.vdr", "old", 0600);
         HisFile(dir / ("anlage.vdr" + std::string(kJournalMarker)), "MORVALINK-SPEICHERN 1\n", 0200);
         return [dir] {
             std::string report;
             RecoverInterruptedBatch((dir / "anlage.vdr").string(), &report);
             return report;
         };
     },
     "sich nicht lesen l\xE4sst (keine Leseberechtigung)", "Schreibberechtigung"},
    {"missing_folder",
     [](const fs::path& dir) { return [dir] { return SaveError((dir / "vandrel" / "vandrel.cfg").string()); }; },
     "der Ordner %s/vandrel existiert nicht", "Schreibberechtigung"},
    {"link_of_another_user_on_the_way",
     [](const fs::path& dir) {
         // Root's shared folder; the link in it is the suite user's, not his.
         ::chmod(dir.c_str(), 01777);
         ::chown(dir.c_str(), 0, 0);
         fs::create_directory(dir / "real");
         ::chown((dir / "real").c_str(), kOtherUser, kOtherUser);
         // The link ends up owned by user 1, who is neither the other user nor the owner of the
         // sticky folder, while its target is his own. Rights on the target therefore can't be the
         // reason; the link has to be named.
         fs::create_directory_symlink(dir / "real", dir / "vandrel");
         ::lchown((dir / "vandrel").c_str(), 1, 1);
         return [dir] { return SaveError((dir / "vandrel" / "vandrel.cfg").string()); };
     },
     "symbolische Verkn\xFCpfung", "Schreibberechtigung"},
    {"no_right_to_enter_a_folder_on_the_way",
     [](const fs::path& dir) {
         // The way ends at `vandrel`, which gets mode 0 after `70` is made in it. That folder must
         // be named, not the one below it that he can't reach.
         fs::create_directories(dir / "vandrel" / "70");
         ::chown((dir / "vandrel").c_str(), kOtherUser, kOtherUser);
         ::chmod((dir / "vandrel").c_str(), 0);
         return [dir] { return SaveError((dir / "vandrel" / "70" / "vandrel.cfg").string()); };
     },
     "kein Zugang zum Ordner %s/vandrel (das Recht, ihn zu betreten, fehlt)", "70 (das Recht"},
    {"recovery_with_no_right_to_enter_a_folder_on_the_way",
     [](const fs::path& dir) {
         // His save cut off after its first rename; then "vandrel" closed to all.
         HisFile(dir / "anlage.vdr", "new", 0600);
         fs::create_directories(dir / "vandrel" / "70");
         char hash[20];
         std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(HashBytes("new")));
         // The journal lists two files with the hash of "new". `anlage.vdr` already holds that
         // content and has no temporary left, as after its rename. For the second, only the folder
         // exists, so the recovery has to look into `vandrel/70` and meets the closed `vandrel`.
         // Process number and start are made up.
         HisFile(dir / ("anlage.vdr" + std::string(kJournalMarker)),
                 std::string("MORVALINK-SPEICHERN 1\nprozess\t999999\tein-anderer-start\n") + "datei\t1\t3\t" + hash +
                     "\tanlage.vdr\tanlage.vdr.~tmp999999-abcdef\n" + "datei\t1\t3\t" + hash +
                     "\tvandrel/70/vandrel.cfg\tvandrel/70/vandrel.cfg.~tmp999999-abcdef\nende\n",
                 0600);
         ::chown((dir / "vandrel" / "70").c_str(), kOtherUser, kOtherUser);
         ::chown((dir / "vandrel").c_str(), kOtherUser, kOtherUser);
         ::chmod((dir / "vandrel").c_str(), 0);
         return [dir] {
             std::string report;
             RecoverInterruptedBatch((dir / "anlage.vdr").string(), &report);
             return report;
         };
     },
     "kein Zugang zum Ordner %s/vandrel (das Recht, ihn zu betreten, fehlt)", "70 (das Recht"},
    // The logger's folder made below a folder he may not enter, or not write
    // into: that folder is named, with the right it lacks.
    {"logger_folder_below_a_folder_he_may_not_enter",
     [](const fs::path& dir) {
         // `70` is not made here: MakeOwnFolder is to create it, and gives its error as the text
         // returned.
         fs::create_directories(dir / "log" / "vandrel");
         ::chown((dir / "log").c_str(), kOtherUser, kOtherUser);
         ::chown((dir / "log" / "vandrel").c_str(), kOtherUser, kOtherUser);
         ::chmod((dir / "log" / "vandrel").c_str(), 0);
         return [dir] { return MakeOwnFolder((dir / "log" / "vandrel" / "70").string(), "Der Ordner"); };
     },
     "kein Zugang zum Ordner %s/log/vandrel (das Recht, ihn zu betreten, fehlt)", "Schreibberechtigung"},
    {"logger_folder_below_a_folder_he_may_not_write_into",
     [](const fs::path& dir) {
         // Mode 0555 lets him enter but not create `70`, so the text must speak of writing and not
         // of access ("Zugang").
         fs::create_directories(dir / "log" / "vandrel");
         ::chown((dir / "log").c_str(), kOtherUser, kOtherUser);
         ::chown((dir / "log" / "vandrel").c_str(), kOtherUser, kOtherUser);
         ::chmod((dir / "log" / "vandrel").c_str(), 0555);
         return [dir] { return MakeOwnFolder((dir / "log" / "vandrel" / "70").string(), "Der Ordner"); };
     },
     "keine Schreibberechtigung im Ordner %s/log/vandrel", "Zugang"},
    {"sticky_bit_keeps_another_users_file",
     [](const fs::path& dir) {
         // Root's shared folder; the set-up there is a third user's.
         ::chmod(dir.c_str(), 01777);
         ::chown(dir.c_str(), 0, 0);
         // 0666 and the open folder leave only the sticky bit in his way: he owns neither file nor
         // folder. The owner set next, kOtherUser + 1, is the 4243 written out in the expected
         // text, so the two must change together.
         HisFile(dir / "anlage.vdr", "old", 0666);
         ::chown((dir / "anlage.vdr").c_str(), kOtherUser + 1, kOtherUser + 1);
         return [dir] { return SaveError((dir / "anlage.vdr").string()); };
     },
     "die Datei geh\xF6rt dem Benutzer mit der Kennung 4243, und im Ordner %s (Rechte 1777) darf wegen des Sticky-Bits "
     "nur der "
     "Eigent\xFCmer einer Datei sie ersetzen oder l\xF6schen",
     "Schreibberechtigung"},
};

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Causes, FileErrorTextCase, ::testing::ValuesIn(kCauses),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
