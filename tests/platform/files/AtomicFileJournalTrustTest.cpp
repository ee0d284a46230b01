// A journal beside a set-up is acted on only as this program's save of that
// set-up leaves it. One planted by someone else (in a shared folder, or
// brought along with the set-up) renames, writes and deletes nothing: every
// file inside and outside the set stays byte for byte, the journal stays,
// and the one report names it and why. The next save refuses the same way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "common/EndedProcess.h"
#include "common/FaultyFileSystem.h"
#include "common/FileText.h"
#include "common/SaveSetFiles.h"
#include "common/ScratchFolder.h"
#include "common/Users.h"
#include "platform/files/AtomicFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using testusers::kOtherUser;

// The process of the planted journals: one that has ended.
pid_t EndedWriter()
{
    // The static keeps one process number for the whole run, so temporary names from Temp and the
    // "prozess" line of a journal built later agree. Asking for a fresh number each time could
    // give a journal and its temporaries different writers.
    static const pid_t pid = EndedProcess();
    return pid;
}

// Journals carry the boot id beside the process number, because process numbers start over with a
// reboot and the number alone would not tell which process is meant.
std::string BootId()
{
    // The kernel gives the id as 36 characters and a line break. The cut drops the break, which
    // would otherwise split the "prozess" line in two.
    return ReadAll("/proc/sys/kernel/random/boot_id").substr(0, 36);
}

// The hash a commit writes for a content (64-bit FNV-1a, 16 hex digits).
std::string HashOf(std::string_view bytes)
{
    // The hash is worked out here on its own rather than taken from the program, so the planted
    // lines pin the format. The start value is also the result for empty content.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // The cast matters for bytes from 0x80 on: where char is signed, 0xE4 would widen to
        // 0xFFFFFFFFFFFFFFE4 and change the upper bits of the hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[20];
    // The padding with zeros keeps the text at 16 digits even for a small hash; with the closing
    // zero byte that takes 17 of the 20 characters.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The helpers are public because the plant functions reach them through a JournalTrust reference.
// Inside a TEST_F body, which belongs to a derived class, protected members could not be used that
// way.
class JournalTrust : public ::testing::Test {
public:
    void SetUp() override
    {
        // SetUp also runs by hand between the planted cases, after the whole root was removed, so
        // it has to build the folders from nothing.
        fs::create_directories(root / "set" / "vandrel" / "4711");
        fs::create_directories(root / "outside");
        // The first contents come from a real save, so the set holds "old anlage.vdr" and its
        // like. That save has to leave no journal behind: the pipe and link cases create their
        // entry at the journal's path, which fails if something is there.
        ASSERT_TRUE(Save("old"));
        // The exact bytes of both outside files matter. Cases give the size and hash of "geheim"
        // (6 bytes) or "[Allgemein]\r\n" (13 bytes), so those lines fit the files and have to be
        // turned down for another reason than a mismatch.
        std::ofstream(root / "outside" / "secret.txt") << "geheim";
        std::ofstream(root / "outside" / "other.vdr") << "[Allgemein]\r\n";
        ::chmod((root / "outside" / "secret.txt").c_str(), 0600);
    }

    std::string Set(const std::string& name) const { return (root / "set" / name).string(); }
    std::string First() const { return Set("anlage.vdr"); }
    // The journal lies beside the file the save writes first, which is why Save and the recovery
    // calls both start from anlage.vdr.
    std::string JournalPath() const { return First() + std::string(kJournalMarker); }
    // The temporary name a commit of the ended process would give a file.
    static std::string Temp(const std::string& target, const char* tail = "Ab12Cd")
    {
        // This only appends to what it is given, so it serves full paths and bare names alike.
        // With the same tail it returns the same name again, which lets a case create the file in
        // one call and name it in the journal in another.
        return target + std::string(kTempMarker) + std::to_string(EndedWriter()) + "-" + tail;
    }

    // The names the set-up's saves give: its DBC file, its loggers' files.
    static SaveSetNames NamesIn(const std::string& folder) { return LoggerSetNames(folder); }
    std::function<SaveSetNames()> Names() const
    {
        // The folder is copied into the function object, so the object stays usable after this
        // call has returned, for instance inside a batch.
        return [folder = (root / "set").string()] { return NamesIn(folder); };
    }

    bool Save(const std::string& content, std::string* error = nullptr)
    {
        // The batch has to exist before the writes: WriteFileAtomic is not handed it, yet Commit
        // puts the written files in place together. If a write fails, the function returns without
        // a commit.
        AtomicFileBatch batch;
        batch.SetNames(Names());
        for (const char* name : {"anlage.vdr", "anlage.dbc", "vandrel/4711/vandrel.cfg"})
            if (!WriteFileAtomic(Set(name), content + " " + name, error))
                return false;
        return batch.Commit(error);
    }

    // A journal line for `target`, whose new content `content` waits in `temp`.
    static std::string Line(const std::string& target, const std::string& temp, std::string_view content,
                            bool hasOld = true)
    {
        // This builds text and creates no file; a case that wants the temporary to exist writes it
        // itself. For "new anlage.vdr" the line starts with datei, 1, 14 and the hash, then the
        // two names, separated by tabs. A 0 in place of the 1 says that the target did not exist
        // before the save, so undoing it means deleting the target.
        return std::string("datei\t") + (hasOld ? "1" : "0") + "\t" + std::to_string(content.size()) + "\t" +
               HashOf(content) + "\t" + target + "\t" + temp + "\n";
    }
    // The same as a journal that marks the old content writes it: `oldSize`
    // and `oldHash` between the new content's hash and the names.
    static std::string MarkedLine(const std::string& target, const std::string& temp, std::string_view content,
                                  const std::string& oldSize, const std::string& oldHash, bool hasOld = true)
    {
        // The old size and hash are taken as text, not worked out, so that cases can pass values a
        // commit would not write, such as "12x" or a lone "-". The line has eight fields where
        // Line has six.
        return std::string("datei\t") + (hasOld ? "1" : "0") + "\t" + std::to_string(content.size()) + "\t" +
               HashOf(content) + "\t" + oldSize + "\t" + oldHash + "\t" + target + "\t" + temp + "\n";
    }
    static std::string MarkedJournal(const std::string& lines)
    {
        return "MORVALINK-SPEICHERN 2\nprozess\t" + std::to_string(EndedWriter()) + "\t" + BootId() + "\n" + lines +
               "ende\n";
    }
    static std::string Journal(const std::string& lines, const std::string& copies = "")
    {
        // The copies come after "ende", since a commit's list of files is closed before "kopie"
        // lines are added to it.
        return "MORVALINK-SPEICHERN 1\nprozess\t" + std::to_string(EndedWriter()) + "\t" + BootId() + "\n" + lines +
               "ende\n" + copies;
    }
    // The set-up's own first line, its new content waiting in its temporary.
    std::string FirstLine() const
    {
        // Besides returning the line, this writes the temporary it names, so the entry is a sound
        // one: size, hash and place all fit. Cases put it in front of a bad line to show that one
        // bad entry stops the whole journal, including the part that could be carried out.
        std::ofstream(Temp(First())) << "new anlage.vdr";
        return Line("anlage.vdr", fs::path(Temp(First())).filename().string(), "new anlage.vdr");
    }
    // The mode is set after writing because the umask would cut it on creation: with 022, a wanted
    // 0666 would come out as 0644 and the case about others' write access would test nothing.
    void Plant(const std::string& text, mode_t mode = 0600) const
    {
        std::ofstream(JournalPath(), std::ios::binary) << text;
        ::chmod(JournalPath().c_str(), mode);
    }

    // Every entry below the root: its kind and content (or where it points).
    std::map<std::string, std::string> Snapshot() const { return TreeSnapshot(root); }

    EmptyScratchFolder root{"morvalink_journal_trust"};
};

// One planted case. The function leaves its files in a freshly set up root; result and why are
// what the recovery must then answer.
struct Planted {
    const char* label;
    std::function<void(JournalTrust&)> plant;
    RecoveryResult result;
    // Part of the report, in its single-byte umlauts. Some texts are split in two, as in
    // "besch\xE4" "digt", because a hex escape takes in every hex digit after it and would swallow
    // the d.
    const char* why; // in the report
};

} // namespace

// Each planted journal: the open's look and the next save leave everything
// as it was and say why, naming the journal.
TEST_F(JournalTrust, PlantedJournalsAreLeftAlone)
{
    using T = JournalTrust;
    const std::string outside = (root / "outside").string();
    // The plant functions are only stored here and run later in the loop. They hold the outside
    // path by reference, and it stays right because the root is built anew under the same name.
    const Planted cases[] = {
        {"absolute name elsewhere",
         [&](T& t) {
             // Target and temporary both exist and the temporary's size and hash fit, so nothing
             // but the target's place speaks against the line. Acted on, it would rename "planted"
             // over the secret.
             const std::string target = outside + "/secret.txt";
             std::ofstream(Temp(target)) << "planted";
             t.Plant(Journal(t.FirstLine() + Line(target, Temp(target), "planted")));
         },
         RecoveryResult::Refused, "nennt, die nicht zu dieser Einrichtung geh\xF6rt"},
        {"relative name outside",
         [&](T& t) {
             // The same aim by a relative name: taken from the journal's folder, the two dots lead
             // out of the set.
             std::ofstream(Temp(outside + "/secret.txt")) << "planted";
             t.Plant(Journal(t.FirstLine() + Line("../outside/secret.txt",
                                                  "../outside/" + fs::path(Temp("secret.txt")).string(), "planted")));
         },
         RecoveryResult::Refused, "nennt, die nicht zu dieser Einrichtung geh\xF6rt"},
        {"undo of an outside target marked new",
         [&](T& t) {
             // The 0 claims that the save created other.vdr, and size and hash match what is in it
             // now. An undo that believed this would delete a file that was there all along.
             t.Plant(Journal(t.FirstLine() +
                             Line(outside + "/other.vdr", Temp(outside + "/other.vdr"), "[Allgemein]\r\n", false)));
         },
         RecoveryResult::Refused, "nennt, die nicht zu dieser Einrichtung geh\xF6rt"},
        {"temporary outside its target's folder",
         [&](T& t) {
             // The secret itself is offered as the waiting new content, with its true size and
             // hash. Finishing such a save would move it away and onto anlage.vdr.
             t.Plant(Journal(Line("anlage.vdr", outside + "/secret.txt", "geheim") +
                             Line("anlage.dbc", Temp(t.Set("anlage.dbc")), "x")));
         },
         RecoveryResult::Refused, "keine tempor\xE4re Datei dieses Speicherns"},
        {"kopie line naming an outside file",
         [&](T& t) { t.Plant(Journal(t.FirstLine(), "kopie\t0\t../outside/secret.txt\n")); }, RecoveryResult::Refused,
         "keine tempor\xE4re Datei dieses Speicherns"},
        {"kopie line of a file that had none",
         [&](T& t) {
             // The file line says there was no earlier anlage.vdr, so a copy of its old content
             // contradicts it. The other tail keeps the copy's name apart from the temporary's.
             t.Plant(Journal(Line("anlage.vdr", Temp(t.First()), "geheim", false),
                             "kopie\t0\t" + Temp(t.First(), "Zz99Yy") + "\n"));
         },
         RecoveryResult::Refused,
         "besch\xE4"
         "digt"},
        {"sizes and hashes that match nothing",
         [&](T& t) {
             // No temporary is written here, and anlage.vdr holds 14 bytes while the line claims
             // 15. The new content is thus neither waiting nor in place, and the recovery has
             // nothing to finish with.
             t.Plant(Journal(Line("anlage.vdr", Temp(t.First()), "nothing like it") +
                             Line("anlage.dbc", Temp(t.Set("anlage.dbc")), "nor this", false)));
         },
         RecoveryResult::Refused, "nirgends vorhanden"},
        {"temporary that is a link",
         [&](T& t) {
             // Read through the link, the content is "geheim" and matches size and hash. The entry
             // itself must be looked at, not what it points to.
             fs::create_symlink(outside + "/secret.txt", Temp(t.First()));
             t.Plant(Journal(Line("anlage.vdr", Temp(t.First()), "geheim")));
         },
         RecoveryResult::Refused, "symbolische Verkn\xFCpfung"},
        {"temporary of another user",
         [&](T& t) {
             std::ofstream(Temp(t.First())) << "planted";
             // Giving a file to another user takes administrator rights, so this test has to run
             // as root.
             ASSERT_EQ(::chown(Temp(t.First()).c_str(), kOtherUser, kOtherUser), 0);
             t.Plant(Journal(Line("anlage.vdr", Temp(t.First()), "planted")));
         },
         RecoveryResult::Refused, "einem anderen Benutzer geh\xF6rt"},
        {"serial folder that is a link",
         [&](T& t) {
             // The name has the form of a logger's file and passes as one; the report objects to
             // the folder instead. Followed, the link would bring the writing into the outside
             // folder.
             fs::create_directory_symlink(outside, t.Set("vandrel/4712"));
             t.Plant(Journal(t.FirstLine() + Line("vandrel/4712/vandrel.cfg",
                                                  "vandrel/4712/" + fs::path(Temp("vandrel.cfg")).string(), "x")));
         },
         RecoveryResult::Refused, "das kein Ordner ist"},
        {"name the set's saves do not give",
         [&](T& t) {
             // The folder belongs to the set, but a logger's folder holds vandrel.cfg, not
             // anlage.vdr. A fitting folder is not enough without a fitting name.
             t.Plant(Journal(t.FirstLine() + Line("vandrel/4711/anlage.vdr",
                                                  "vandrel/4711/" + fs::path(Temp("anlage.vdr")).string(), "x")));
         },
         RecoveryResult::Refused, "nennt, die nicht zu dieser Einrichtung geh\xF6rt"},
        {"name twice", [&](T& t) { t.Plant(Journal(t.FirstLine() + t.FirstLine())); }, RecoveryResult::Refused,
         "zweimal"},
        {"journal that is a named pipe", [&](T& t) { ASSERT_EQ(::mkfifo(t.JournalPath().c_str(), 0600), 0); },
         RecoveryResult::Refused, "keine gew\xF6hnliche Datei"},
        {"journal that is a link to a device", [&](T& t) { fs::create_symlink("/dev/zero", t.JournalPath()); },
         RecoveryResult::Refused, "symbolische Verkn\xFCpfung"},
        {"journal that is a link to a journal",
         [&](T& t) {
             // The journal behind the link is well formed and its temporary is waiting, so the
             // link is the one thing left to object to.
             std::ofstream(outside + "/j") << Journal(t.FirstLine());
             fs::create_symlink(outside + "/j", t.JournalPath());
         },
         RecoveryResult::Refused, "symbolische Verkn\xFCpfung"},
        {"huge journal",
         [&](T& t) {
             std::string lines = t.FirstLine();
             // The lines grow past 2 MiB (2097152 bytes). They repeat one name, yet the expected
             // reason is the size, so the size has to be judged before the lines are.
             while (lines.size() < (std::size_t{2} << 20))
                 lines += Line("anlage.dbc", Temp(t.Set("anlage.dbc")), "x");
             t.Plant(Journal(lines));
         },
         RecoveryResult::Refused, "zu gro\xDF"},
        {"journal of another user",
         [&](T& t) {
             // Written with mode 0600 first and handed over afterwards, so that the owner is the
             // only difference from an acceptable journal.
             t.Plant(Journal(t.FirstLine()));
             ASSERT_EQ(::chown(t.JournalPath().c_str(), kOtherUser, kOtherUser), 0);
         },
         RecoveryResult::Refused, "einem anderen Benutzer geh\xF6rt"},
        {"journal others may write", [&](T& t) { t.Plant(Journal(t.FirstLine()), 0666); }, RecoveryResult::Refused,
         "auch von anderen Benutzern beschrieben werden kann (Rechte 0666)"},
        {"journal with a second name",
         [&](T& t) {
             t.Plant(Journal(t.FirstLine()));
             // Both folders lie under the same root, which a hard link needs. The journal then has
             // two names, and whoever holds the other one could still reach its content.
             fs::create_hard_link(t.JournalPath(), outside + "/hard");
         },
         RecoveryResult::Refused, "weitere Namen"},
        {"broken number",
         [&](T& t) { t.Plant("MORVALINK-SPEICHERN 1\nprozess\t12x\t" + BootId() + "\n" + t.FirstLine() + "ende\n"); },
         RecoveryResult::Refused,
         "besch\xE4"
         "digt ist (Zeile 2)"},
        {"broken escape", [&](T& t) { t.Plant(Journal(Line("anlage%2", Temp(t.First()), "x"))); },
         RecoveryResult::Refused,
         "besch\xE4"
         "digt"},
        // The marks of the old content (journals of this version).
        {"old size that is no number",
         [&](T& t) {
             std::ofstream(Temp(t.First())) << "new anlage.vdr";
             // The hash of the old content is right, so the "x" in the size is the only fault in
             // the line.
             t.Plant(MarkedJournal(
                 MarkedLine("anlage.vdr", Temp(t.First()), "new anlage.vdr", "12x", HashOf("old anlage.vdr"))));
         },
         RecoveryResult::Refused,
         "besch\xE4"
         "digt ist (Zeile 3)"},
        {"old hash that is not hexadecimal",
         [&](T& t) {
             std::ofstream(Temp(t.First())) << "new anlage.vdr";
             // The length of 16 is right, and so is the old size: "old anlage.vdr" has 14 bytes.
             // Just the final g is no hex digit.
             t.Plant(
                 MarkedJournal(MarkedLine("anlage.vdr", Temp(t.First()), "new anlage.vdr", "14", "0123456789abcdeg")));
         },
         RecoveryResult::Refused,
         "besch\xE4"
         "digt"},
        {"old size beyond every number",
         [&](T& t) {
             std::ofstream(Temp(t.First())) << "new anlage.vdr";
             // With 24 digits the number is beyond 64 bits, whose largest value has 20. It must be
             // turned down, not wrapped round to some smaller size.
             t.Plant(MarkedJournal(MarkedLine("anlage.vdr", Temp(t.First()), "new anlage.vdr",
                                              "123456789012345678901234", HashOf("old anlage.vdr"))));
         },
         RecoveryResult::Refused,
         "besch\xE4"
         "digt"},
        {"old mark of a file the save makes",
         [&](T& t) {
             std::ofstream(Temp(t.First())) << "new anlage.vdr";
             // The 0 says there was no old file, while the marks describe one.
             t.Plant(MarkedJournal(
                 MarkedLine("anlage.vdr", Temp(t.First()), "new anlage.vdr", "14", HashOf("old anlage.vdr"), false)));
         },
         RecoveryResult::Refused,
         "besch\xE4"
         "digt"},
        {"old mark half given",
         [&](T& t) {
             std::ofstream(Temp(t.First())) << "new anlage.vdr";
             // The "-" leaves out the size while a hash is still given; the two marks count as a
             // pair.
             t.Plant(MarkedJournal(MarkedLine("anlage.vdr", Temp(t.First()), "new anlage.vdr", "-", HashOf("x"))));
         },
         RecoveryResult::Refused,
         "besch\xE4"
         "digt"},
        {"marked journal with a line that lacks the marks", [&](T& t) { t.Plant(MarkedJournal(t.FirstLine())); },
         RecoveryResult::Refused,
         "besch\xE4"
         "digt"},
        {"older journal with a line that carries marks",
         [&](T& t) {
             std::ofstream(Temp(t.First())) << "new anlage.vdr";
             // Eight fields under a head with the number 1, the reverse of the case before.
             t.Plant(Journal(MarkedLine("anlage.vdr", Temp(t.First()), "new anlage.vdr", "14", HashOf("x"))));
         },
         RecoveryResult::Refused,
         "besch\xE4"
         "digt"},
        {"no journal of ours", [&](T& t) { t.Plant("#!/bin/sh\nrm -rf ~\n"); }, RecoveryResult::Refused,
         "kein Journal dieses Programms"},
        {"another set-up's journal",
         [&](T& t) {
             std::ofstream(Temp(t.Set("b.vdr"))) << "new b.vdr";
             // The journal stands at anlage.vdr's path but its first line is about b.vdr, and that
             // entry is otherwise sound. This gives Foreign, not Refused, and the report speaks of
             // the other set-up.
             t.Plant(Journal(Line("b.vdr", fs::path(Temp("b.vdr")).string(), "new b.vdr")));
         },
         RecoveryResult::Foreign, "zum Speichern von "},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.label);
        // Links, pipes and files of another user from the case before would disturb the next one,
        // so the root is removed and set up again.
        fs::remove_all(root);
        SetUp();
        c.plant(*this);
        // Taken after planting, so the comparison covers the planted files too: the journal and
        // the temporaries must survive as well.
        const auto before = Snapshot();
        std::string report;
        EXPECT_EQ(RecoverInterruptedBatch(First(), &report, Names()), c.result);
        // A find from the end limited to position 0 tests for a beginning: the report has to open
        // with the journal's name.
        EXPECT_EQ(report.rfind("Die Datei " + JournalPath() + " wird nicht als Journal", 0), 0u) << report;
        EXPECT_NE(report.find(c.why), std::string::npos) << report;
        EXPECT_NE(report.find("Es wurde keine Datei umbenannt oder gel\xF6scht."), std::string::npos) << report;
        EXPECT_TRUE(Snapshot() == before);
        // The save neither acts on it nor replaces it.
        std::string error;
        EXPECT_FALSE(Save("newer", &error));
        // The save must give the same words as the look did. The snapshot after it also shows that
        // the refused save left none of its own temporaries behind.
        EXPECT_EQ(error, report);
        EXPECT_TRUE(Snapshot() == before);
    }
}

// Planted by another user into a shared folder (1777) as another user
// would: the journal and the temporaries are that user's, the secret and
// the set-up the owner's. Nothing is touched.
TEST_F(JournalTrust, JournalOfAnotherUserInASharedFolder)
{
    const fs::path shared = root / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string first = (shared / "anlage.vdr").string();
    const std::string secret = (root / "outside" / "secret.txt").string();
    std::ofstream(first) << "[Allgemein]\r\nalt\r\n";
    ASSERT_TRUE(testusers::AsOtherUser([&] {
        std::ofstream(Temp(first)) << "planted";
        // The second line marks the owner's secret as a file the save had made, with fitting size
        // and hash. An undo run with the owner's rights could delete what the other user cannot.
        std::ofstream(first + std::string(kJournalMarker))
            << Journal(Line("anlage.vdr", fs::path(Temp(first)).filename().string(), "planted") +
                       Line(secret, Temp(secret), "geheim", false));
        return true;
    }));
    struct stat st {};
    ASSERT_EQ(::stat((first + std::string(kJournalMarker)).c_str(), &st), 0);
    // Checks the premise: were the journal not the other user's, the refusal below would say
    // nothing about ownership.
    ASSERT_EQ(st.st_uid, kOtherUser);
    const auto before = Snapshot();
    std::string report;
    // No names are passed here; the owner of the journal has to be enough for the refusal.
    EXPECT_EQ(RecoverInterruptedBatch(first, &report), RecoveryResult::Refused);
    EXPECT_NE(report.find("einem anderen Benutzer geh\xF6rt"), std::string::npos) << report;
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_EQ(ReadAll(secret), "geheim");
}

// What a commit writes passes the checks: a save killed between its renames
// whose logger writes into a folder of its own outside the set-up's is
// finished by the next look, given the set's names.
TEST_F(JournalTrust, CutOffSaveWithALoggerFolderOfItsOwnIsFinished)
{
    const fs::path logger = root / "logger";
    fs::create_directories(logger / "vandrel" / "4712");
    const std::string cfg = (logger / "vandrel" / "4712" / "vandrel.cfg").string();
    std::ofstream(cfg) << "old";
    const std::string setFolder = (root / "set").string();
    // The loggers' folder is added to those the set-up gives by itself. Without this entry the
    // line for the file outside the set has nothing that vouches for it.
    auto names = [&] {
        SaveSetNames n = NamesIn(setFolder);
        n.folders.push_back(logger.string());
        return n;
    };
    // Cut off right after the first rename.
    const pid_t child = SaveCutInChild(FaultyFileSystem::kKillAfterRename, [&] {
        // The order of the writes decides the state at the cut: anlage.vdr is renamed first and is
        // new, while vandrel.cfg is still old and its new content waits in its temporary.
        AtomicFileBatch batch;
        batch.SetNames(names);
        return WriteFileAtomic(First(), "new anlage.vdr") && WriteFileAtomic(cfg, "new cfg") && batch.Commit();
    });
    ASSERT_GE(child, 0);
    int status = 0;
    // Waiting also clears the ended child from the process table, so its number no longer stands
    // for a process when the recovery looks at the journal.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(ReadAll(cfg), "old");
    // Without the logger's folder among the set's names it is refused.
    std::string report;
    // The refusal comes first on purpose. The second call can finish the save only if this one
    // left the journal and the temporary as they were.
    EXPECT_EQ(RecoverInterruptedBatch(First(), &report, [&] { return NamesIn(setFolder); }), RecoveryResult::Refused);
    EXPECT_NE(report.find("die Datei " + cfg + " nennt"), std::string::npos) << report;
    EXPECT_EQ(ReadAll(cfg), "old");
    EXPECT_EQ(RecoverInterruptedBatch(First(), &report, names), RecoveryResult::Finished) << report;
    EXPECT_EQ(ReadAll(First()), "new anlage.vdr");
    EXPECT_EQ(ReadAll(cfg), "new cfg");
    EXPECT_FALSE(fs::exists(JournalPath()));
}

// In a shared folder with the sticky bit the set-up's owner cannot remove
// another user's journal: the message says whose it is (the name, or the
// number of a user without one) and who can remove it. Where the owner can
// (the folder is his), it asks him to.
TEST_F(JournalTrust, ForeignJournalInAStickyFolderNamesWhoMayRemoveIt)
{
    // The user must not be root, since the sticky bit does not hold root back.
    constexpr uid_t kOwner = 4243; // the set-up's owner, no administrator
    constexpr uid_t kNobody = 65534;
    struct Case {
        const char* label;
        uid_t planter;
        uid_t folderOwner;
        const char* said;
    };
    // In a sticky folder a file can be removed by its owner, the folder's owner or root. With the
    // folder owned by 0 the set-up's owner is none of these; in the last case the folder is his,
    // and the advice changes.
    const Case cases[] = {
        {"user with a name", kNobody, 0,
         "Es wurde keine Datei umbenannt oder gel\xF6scht. Pr\xFC"
         "fen Sie die Dateien der Einrichtung. Diese Datei geh\xF6rt dem Benutzer nobody; in diesem gemeinsamen "
         "Ordner k\xF6nnen nur er oder ein Administrator sie entfernen."},
        {"user without a name", kOtherUser, 0,
         "Diese Datei geh\xF6rt dem Benutzer mit der Kennung 4242; in diesem gemeinsamen Ordner k\xF6nnen nur er "
         "oder ein Administrator sie entfernen."},
        {"folder of the set-up's owner", kOtherUser, kOwner,
         "und entfernen Sie diese Datei, wenn sie nicht von diesem Programm stammt."},
    };
    const fs::path shared = root / "sticky";
    const std::string first = (shared / "anlage.vdr").string();
    const std::string journal = first + std::string(kJournalMarker);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(shared);
        fs::create_directories(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        std::ofstream(first) << "[Allgemein]\r\n";
        ASSERT_EQ(::chown(first.c_str(), kOwner, kOwner), 0);
        ASSERT_TRUE(testusers::AsUser(c.planter, c.planter, [&] {
            // The temporary named here is not created. Ownership has to be what the report gives,
            // not the absent content.
            std::ofstream(journal) << Journal(Line("anlage.vdr", fs::path(Temp(first)).filename().string(), "x"));
            return true;
        }));
        // The owner looks at his set-up.
        std::string report;
        // Starts with a value the test does not accept, so a look that never ran would be noticed.
        // The look writes result and report through references, so it has to run in this process.
        RecoveryResult result = RecoveryResult::Finished;
        ASSERT_TRUE(testusers::AsUser(kOwner, kOwner, [&] {
            result = RecoverInterruptedBatch(first, &report);
            return true;
        }));
        EXPECT_EQ(result, RecoveryResult::Refused) << report;
        EXPECT_NE(report.find("einem anderen Benutzer geh\xF6rt"), std::string::npos) << report;
        EXPECT_NE(report.find(c.said), std::string::npos) << report;
        EXPECT_TRUE(fs::exists(journal));
    }
}
