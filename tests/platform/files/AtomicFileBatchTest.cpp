// Files written as one set, and the rule for links in shared folders.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/FaultyFileSystem.h"
#include "common/FileText.h"
#include "common/ScratchFolder.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/GuardedFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class AtomicFileBatchTest : public ::testing::Test {
protected:
    std::string P(const char* name) const { return (dir / name).string(); }
    int Entries() const
    {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
            ++n;
        return n;
    }

    EmptyScratchFolder dir{"morvalink_batch"};
    FaultyFileSystem disk;
    ScopedFileSystem useDisk{disk};
};

} // namespace

// A link is followed only when it and its folder are the follower's (or
// root's) and nobody else may write the folder: the sticky bit does not
// make a folder others may write a safe place for links.
TEST(LinkRuleTest, FollowsOnlyOwnLinksInFoldersNobodyElseWrites)
{
    struct Case {
        uid_t link, folder;
        mode_t mode;
        uid_t follower;
        bool allowed;
    };
    const Case cases[] = {
        {1001, 0, 01777, 1000, false}, // another user's link in /tmp
        {1000, 0, 01777, 1000, false}, // our own, in a folder others may write
        {0, 0, 01777, 1000, false},    // root's, there too
        {1001, 1002, 01777, 1000, false}, {1001, 1001, 01777, 1000, false}, {1001, 0, 00777, 1000, false},
        {1001, 0, 01775, 1000, false},   // another user's link, only the group may write
        {1001, 0, 01777, 0, false},      // root is bound by it too
        {1000, 1000, 0755, 1000, true},  // our own link in our own folder
        {0, 0, 0755, 1000, true},        // the system's (/home -> /srv/home)
        {1000, 0, 0755, 1000, true},     // ours in a folder of root's
        {1000, 1001, 0755, 1000, false}, // in another user's folder
        {1000, 1000, 0775, 1000, false}, // group write: the bits alone cannot tell the private group
        {1001, 1001, 0755, 1000, false}, // another user's link in his own folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkFollowAllowed(c.link, c.folder, c.mode, c.follower), c.allowed)
            << c.link << " " << c.folder << " " << std::oct << c.mode << " " << std::dec << c.follower;
}

TEST_F(AtomicFileBatchTest, NothingChangesUntilTheCommit)
{
    ASSERT_TRUE(WriteFileAtomic(P("a"), "old a"));
    {
        AtomicFileBatch batch;
        ASSERT_TRUE(WriteFileAtomic(P("a"), "new a"));
        ASSERT_TRUE(WriteFileAtomic(P("b"), "new b"));
        ASSERT_TRUE(WriteFileAtomic(P("b"), "newer b")); // the later content wins
        EXPECT_EQ(ReadAll(dir / "a"), "old a");
        EXPECT_FALSE(fs::exists(dir / "b"));
        ASSERT_TRUE(batch.Commit());
    }
    EXPECT_EQ(ReadAll(dir / "a"), "new a");
    EXPECT_EQ(ReadAll(dir / "b"), "newer b");
    EXPECT_EQ(Entries(), 2);
}

TEST_F(AtomicFileBatchTest, ClosedWithoutCommitLeavesNoTrace)
{
    ASSERT_TRUE(WriteFileAtomic(P("a"), "old a"));
    {
        AtomicFileBatch batch;
        ASSERT_TRUE(WriteFileAtomic(P("a"), "new a"));
        ASSERT_TRUE(WriteFileAtomic(P("b"), "new b"));
    }
    EXPECT_EQ(ReadAll(dir / "a"), "old a");
    EXPECT_EQ(Entries(), 1);
}

// A file that cannot be flushed to the disk fails the whole set before any
// file is replaced (the batch flushes its files together when it commits),
// and a file written alone fails without a trace. Each file of the set is
// flushed: a fault on any one of them is met.
TEST_F(AtomicFileBatchTest, FailedFlushChangesNoFile)
{
    fs::create_directories(dir / "vandrel" / "4712");
    for (const char* failing : {"anlage.vdr", "anlage.dbc", "vandrel.cfg"}) {
        SCOPED_TRACE(failing);
        ASSERT_TRUE(WriteFileAtomic(P("anlage.vdr"), "old vdr"));
        ASSERT_TRUE(WriteFileAtomic(P("vandrel/4712/vandrel.cfg"), "old cfg"));
        std::string error;
        {
            AtomicFileBatch batch;
            ASSERT_TRUE(WriteFileAtomic(P("anlage.vdr"), "new vdr"));
            ASSERT_TRUE(WriteFileAtomic(P("anlage.dbc"), "new dbc"));
            ASSERT_TRUE(WriteFileAtomic(P("vandrel/4712/vandrel.cfg"), "new cfg"));
            disk.FailFlushes(EIO, std::string("/") + failing);
            EXPECT_FALSE(batch.Commit(&error));
            disk.FailFlushes(0);
            EXPECT_TRUE(batch.OldFilesKept());
        }
        EXPECT_NE(error.find(failing), std::string::npos) << error;
        EXPECT_NE(error.find("Ein-/Ausgabefehler"), std::string::npos) << error;
        EXPECT_EQ(ReadAll(dir / "anlage.vdr"), "old vdr");
        EXPECT_FALSE(fs::exists(dir / "anlage.dbc"));
        EXPECT_EQ(ReadAll(dir / "vandrel" / "4712" / "vandrel.cfg"), "old cfg");
        EXPECT_EQ(Entries(), 2); // the configuration file and the folder: no temporary left
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "vandrel" / "4712"), fs::directory_iterator()), 1);

        disk.FailFlushes(EIO, std::string("/") + failing);
        EXPECT_FALSE(WriteFileAtomic(P(failing), "alone", &error));
        disk.FailFlushes(0);
        EXPECT_NE(error.find("Ein-/Ausgabefehler"), std::string::npos) << error;
        EXPECT_EQ(ReadAll(dir / "anlage.vdr"), "old vdr");
        EXPECT_EQ(Entries(), 2);
    }
}

// A batch keeps a bounded number of its files open until it commits (the
// rest are flushed as they are written) and leaves no descriptor open,
// whether it commits, fails or is closed without a commit.
TEST_F(AtomicFileBatchTest, ManyFilesLeaveNoDescriptorOpen)
{
    auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    auto name = [](int i) { return "f" + std::to_string(i); };
    const auto before = openDescriptors();
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit);
        AtomicFileBatch batch;
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(WriteFileAtomic(P(name(i).c_str()), name(i)));
        EXPECT_LE(openDescriptors() - before, 128 + 1); // bounded, whatever the number of files; and their folder
        if (commit) {
            ASSERT_TRUE(batch.Commit());
        }
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(Entries(), 300);
    for (int i = 0; i < 300; i += 37)
        EXPECT_EQ(ReadAll(dir / name(i)), name(i));

    // A file beyond the open ones fails as it is written (and the save then
    // closes the batch without a commit); one of them, at the commit.
    for (const int failing : {5, 250}) {
        SCOPED_TRACE(failing);
        AtomicFileBatch batch;
        disk.FailFlushes(EIO, "/" + name(failing) + "x");
        bool written = true;
        for (int i = 0; i < 300; ++i)
            written = WriteFileAtomic(P((name(i) + "x").c_str()), "new") && written;
        EXPECT_EQ(written, failing < 100);
        if (written) {
            EXPECT_FALSE(batch.Commit());
        }
        disk.FailFlushes(0);
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(Entries(), 300);
}

// More folders than stay open (a set-up of hundreds of loggers, one folder
// each): the ones closed on the way are opened again for the commit, and
// the descriptors stay bounded whatever the number of folders.
TEST_F(AtomicFileBatchTest, ManyFoldersLeaveDescriptorsBounded)
{
    auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    constexpr int kFolders = 600;
    for (int i = 0; i < kFolders; ++i)
        fs::create_directories(dir / "loggers" / std::to_string(i));
    auto file = [this](int i) { return (dir / "loggers" / std::to_string(i) / "vandrel.cfg").string(); };
    const auto before = openDescriptors();
    {
        AtomicFileBatch batch;
        for (int i = 0; i < kFolders; ++i)
            ASSERT_TRUE(WriteFileAtomic(file(i), "logger " + std::to_string(i)));
        // At most 448 folders and 128 files (the usual limit is 1024).
        EXPECT_LE(openDescriptors() - before, 448 + 128);
        std::string why;
        ASSERT_TRUE(batch.Commit(&why)) << why;
    }
    EXPECT_EQ(openDescriptors(), before);
    for (int i = 0; i < kFolders; ++i) {
        ASSERT_EQ(ReadAll(file(i)), "logger " + std::to_string(i));
        ASSERT_EQ(std::distance(fs::directory_iterator(dir / "loggers" / std::to_string(i)), fs::directory_iterator()),
                  1);
    }
}

// How the old files are kept: by exchanging names where the file system
// can, else (FAT, exFAT, many shares: no exchange, no hard links) by a copy.
class AtomicFileBatchKeeping : public AtomicFileBatchTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        AtomicFileBatchTest::SetUp();
        disk.PlainRenames(GetParam());
    }
};

// A rename that fails puts back the files renamed before it (a replaced one
// gets its old content, a new one goes again) and names the file.
TEST_P(AtomicFileBatchKeeping, FailedRenamePutsBackTheOnesBefore)
{
    fs::create_directories(dir / "vandrel" / "4712");
    for (const char* failing : {"vandrel.cfg", "b", "a"}) {
        SCOPED_TRACE(failing);
        ASSERT_TRUE(WriteFileAtomic(P("a"), "old a"));
        ASSERT_TRUE(WriteFileAtomic(P("vandrel/4712/vandrel.cfg"), "old cfg"));
        std::string error;
        AtomicFileBatch batch;
        ASSERT_TRUE(WriteFileAtomic(P("a"), "new a"));
        ASSERT_TRUE(WriteFileAtomic(P("b"), "new b"));
        ASSERT_TRUE(WriteFileAtomic(P("vandrel/4712/vandrel.cfg"), "new cfg"));
        disk.FailRenames(EIO, std::string("/") + failing);
        EXPECT_FALSE(batch.Commit(&error));
        disk.FailRenames(0);
        EXPECT_TRUE(batch.OldFilesKept());
        EXPECT_NE(error.find(failing), std::string::npos) << error;
        EXPECT_NE(error.find("Ein-/Ausgabefehler"), std::string::npos) << error;
        EXPECT_EQ(ReadAll(dir / "a"), "old a");
        EXPECT_FALSE(fs::exists(dir / "b"));
        EXPECT_EQ(ReadAll(dir / "vandrel" / "4712" / "vandrel.cfg"), "old cfg");
        EXPECT_EQ(Entries(), 2); // a and the folder: no temporary or backup left
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "vandrel" / "4712"), fs::directory_iterator()), 1);
    }
}

// A real failure: a folder stands where the last file goes.
TEST_P(AtomicFileBatchKeeping, FolderInTheWayKeepsEveryOldFile)
{
    ASSERT_TRUE(WriteFileAtomic(P("anlage.vdr"), "old vdr"));
    ASSERT_TRUE(WriteFileAtomic(P("anlage.dbc"), "old dbc"));
    fs::create_directories(dir / "vandrel.cfg" / "inside");
    AtomicFileBatch batch;
    ASSERT_TRUE(WriteFileAtomic(P("anlage.vdr"), "new vdr"));
    ASSERT_TRUE(WriteFileAtomic(P("anlage.dbc"), "new dbc"));
    ASSERT_TRUE(WriteFileAtomic(P("vandrel.cfg"), "new cfg"));
    std::string error;
    EXPECT_FALSE(batch.Commit(&error));
    EXPECT_TRUE(batch.OldFilesKept()) << error;
    EXPECT_NE(error.find(P("vandrel.cfg")), std::string::npos) << error;
    EXPECT_EQ(ReadAll(dir / "anlage.vdr"), "old vdr");
    EXPECT_EQ(ReadAll(dir / "anlage.dbc"), "old dbc");
    EXPECT_EQ(Entries(), 3);
}

// When putting an old file back fails too, the message says which file has
// the new content and where the old one lies; nothing is deleted.
TEST_P(AtomicFileBatchKeeping, FailedRollBackSaysWhatIsOnDisk)
{
    ASSERT_TRUE(WriteFileAtomic(P("a"), "old a"));
    ASSERT_TRUE(WriteFileAtomic(P("b"), "old b"));
    AtomicFileBatch batch;
    ASSERT_TRUE(WriteFileAtomic(P("a"), "new a"));
    ASSERT_TRUE(WriteFileAtomic(P("b"), "new b"));
    ASSERT_TRUE(WriteFileAtomic(P("c"), "new c"));
    // a and b go in place; c and every rename back fail.
    disk.FailRenames(EIO, "", 2);
    std::string error;
    EXPECT_FALSE(batch.Commit(&error));
    disk.FailRenames(0);
    EXPECT_FALSE(batch.OldFilesKept());
    EXPECT_EQ(ReadAll(dir / "a"), "new a");
    EXPECT_EQ(ReadAll(dir / "b"), "new b");
    EXPECT_FALSE(fs::exists(dir / "c"));
    // Each old content is in the file the message names.
    for (const char* name : {"a", "b"}) {
        const std::string said =
            P(name) + " hat den neuen Inhalt (Ein-/Ausgabefehler des Datentr\xE4gers); der bisherige liegt in ";
        const std::size_t at = error.find(said);
        ASSERT_NE(at, std::string::npos) << error;
        const std::size_t from = at + said.size();
        const std::string backup = error.substr(from, error.find('\n', from) - from);
        EXPECT_EQ(ReadAll(backup), std::string("old ") + name) << backup;
    }
    EXPECT_EQ(Entries(), 4);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, AtomicFileBatchKeeping, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "without_exchange" : "with_exchange"; });

// The renames are made durable: every folder a batch renamed into, or a file
// written alone, is synced after its last rename there.
TEST_F(AtomicFileBatchTest, FoldersAreSyncedAfterTheRenames)
{
    fs::create_directories(dir / "sub");
    // The folders renamed into and not synced since; and the ones synced.
    auto look = [this](std::set<std::string>& unsynced, std::set<std::string>& synced) {
        for (const std::string& e : disk.NameEvents()) {
            if (e.rfind("rename ", 0) == 0) {
                unsynced.insert(fs::path(e.substr(7)).parent_path().string());
            } else if (e.rfind("sync ", 0) == 0) {
                unsynced.erase(e.substr(5));
                synced.insert(e.substr(5));
            }
        }
    };
    {
        AtomicFileBatch batch;
        ASSERT_TRUE(WriteFileAtomic(P("a"), "a"));
        ASSERT_TRUE(WriteFileAtomic(P("sub/b"), "b"));
        ASSERT_TRUE(WriteFileAtomic(P("sub/c"), "c"));
        ASSERT_TRUE(batch.Commit());
    }
    std::set<std::string> unsynced, synced;
    look(unsynced, synced);
    EXPECT_EQ(unsynced, std::set<std::string>{});
    EXPECT_EQ(synced, (std::set<std::string>{dir.string(), (dir / "sub").string()}));
    ASSERT_TRUE(WriteFileAtomic(P("sub/b"), "alone"));
    const std::vector<std::string> events = disk.NameEvents();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "rename " + P("sub/b"));
    EXPECT_EQ(events.back(), "sync " + (dir / "sub").string());
}

// A replaced file keeps its permission bits, never set-user-ID, set-group-ID
// or sticky, in a batch and alone.
TEST_F(AtomicFileBatchTest, ReplacedFileKeepsOnlyItsPermissionBits)
{
    for (const bool inBatch : {false, true}) {
        SCOPED_TRACE(inBatch);
        ASSERT_TRUE(WriteFileAtomic(P("tool"), "old"));
        ASSERT_EQ(chmod(P("tool").c_str(), 07751), 0);
        if (inBatch) {
            AtomicFileBatch batch;
            ASSERT_TRUE(WriteFileAtomic(P("tool"), "new"));
            ASSERT_TRUE(batch.Commit());
        } else {
            ASSERT_TRUE(WriteFileAtomic(P("tool"), "new"));
        }
        struct stat st {};
        ASSERT_EQ(stat(P("tool").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0751u);
    }
}

// A link in a shared folder is refused under either rule, also the user's
// own; his own link in his own folder is followed.
TEST_F(AtomicFileBatchTest, LinkInASharedFolderIsRefusedUnderEitherRule)
{
    fs::create_directories(dir / "shared");
    fs::create_directories(dir / "own");
    ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
    ASSERT_TRUE(WriteFileAtomic(P("own/file"), "mine"));
    fs::create_symlink(dir / "own" / "file", dir / "shared" / "link");
    const std::string link = P("shared/link");
    std::string error;
    EXPECT_FALSE(MayFollowLink(link, &error)); // our own link, in a folder others may write
    EXPECT_NE(error.find("andere Benutzer beschreiben k\xF6nnen (Rechte 1777)"), std::string::npos) << error;
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(link.c_str(), 4242, 4242), 0);
        EXPECT_FALSE(MayFollowLink(link, &error));
        EXPECT_NE(error.find(link), std::string::npos) << error;
        for (const LinkRule rule : {LinkRule::Protected, LinkRule::Follow}) {
            EXPECT_FALSE(WriteFileAtomic(link, "planted", &error, FileAccess::Usual, rule));
            EXPECT_NE(error.find("anderen Benutzer"), std::string::npos) << error;
            EXPECT_EQ(ReadAll(dir / "own" / "file"), "mine");
        }
    }
    fs::create_symlink(dir / "own" / "file", dir / "own" / "link");
    EXPECT_TRUE(MayFollowLink(P("own/link"), &error)) << error;
    EXPECT_TRUE(WriteFileAtomic(P("own/link"), "chosen", &error)) << error;
    EXPECT_EQ(ReadAll(dir / "own" / "file"), "chosen");
    EXPECT_TRUE(fs::is_symlink(dir / "own" / "link"));
}
