// Files written as one set, and the rule for links in shared folders.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AtomicFileBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("morvalink_batch_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        SetFileRenameFaultForTests(0);
        SetFileWriteFaultForTests(0);
        fs::remove_all(dir);
    }
    std::string P(const char* name) const { return (dir / name).string(); }
    int Entries() const
    {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
            ++n;
        return n;
    }

    fs::path dir;
};

} // namespace

// The kernel's protected-symlinks rule: in a sticky folder anyone may write,
// a link is followed only by its owner or when it belongs to the folder's owner.
TEST(LinkRuleTest, FollowsAsTheProtectedSymlinksRuleSays)
{
    struct Case {
        uid_t link, folder;
        mode_t mode;
        uid_t follower;
        bool allowed;
    };
    const Case cases[] = {
        {1001, 0, 01777, 1000, false}, // another user's link in /tmp
        {1000, 0, 01777, 1000, true},  // our own
        {0, 0, 01777, 1000, true},     // the folder owner's
        {1001, 1002, 01777, 1000, false}, {1001, 1001, 01777, 1000, true}, {1001, 0, 00777, 1000, true}, // not sticky
        {1001, 0, 01775, 1000, true}, // sticky, but only the group may write
        {1001, 0, 01777, 0, false},   // root is bound by it too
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

// A rename that fails puts back the files renamed before it (a replaced one
// gets its old content, a new one goes again) and names the file.
TEST_F(AtomicFileBatchTest, FailedRenamePutsBackTheOnesBefore)
{
    for (const char* failing : {"c", "b", "a"}) {
        SCOPED_TRACE(failing);
        ASSERT_TRUE(WriteFileAtomic(P("a"), "old a"));
        ASSERT_TRUE(WriteFileAtomic(P("c"), "old c"));
        std::string error;
        {
            AtomicFileBatch batch;
            ASSERT_TRUE(WriteFileAtomic(P("a"), "new a"));
            ASSERT_TRUE(WriteFileAtomic(P("b"), "new b"));
            ASSERT_TRUE(WriteFileAtomic(P("c"), "new c"));
            SetFileRenameFaultForTests(EIO, std::string("/") + failing);
            EXPECT_FALSE(batch.Commit(&error));
            SetFileRenameFaultForTests(0);
        }
        EXPECT_NE(error.find(P(failing)), std::string::npos) << error;
        EXPECT_EQ(ReadAll(dir / "a"), "old a");
        EXPECT_FALSE(fs::exists(dir / "b"));
        EXPECT_EQ(ReadAll(dir / "c"), "old c");
        EXPECT_EQ(Entries(), 2);
    }
}

// A link of another user in a shared folder is refused under the protected
// rule and followed otherwise; root can hand a link to another user.
TEST_F(AtomicFileBatchTest, ForeignLinkInASharedFolderIsRefusedUnderTheProtectedRule)
{
    fs::create_directories(dir / "shared");
    fs::create_directories(dir / "own");
    ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
    ASSERT_TRUE(WriteFileAtomic(P("own/file"), "mine"));
    fs::create_symlink(dir / "own" / "file", dir / "shared" / "link");
    const std::string link = P("shared/link");
    std::string error;
    EXPECT_TRUE(MayFollowLink(link, &error)) << error; // our own link
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(link.c_str(), 4242, 4242), 0);
        EXPECT_FALSE(MayFollowLink(link, &error));
        EXPECT_NE(error.find(link), std::string::npos) << error;
        EXPECT_FALSE(WriteFileAtomic(link, "planted", &error, FileAccess::Usual, LinkRule::Protected));
        EXPECT_NE(error.find("anderen Benutzer"), std::string::npos) << error;
        EXPECT_EQ(ReadAll(dir / "own" / "file"), "mine");
    }
    // The path the user chose is followed whoever owns the link.
    EXPECT_TRUE(WriteFileAtomic(link, "chosen"));
    EXPECT_EQ(ReadAll(dir / "own" / "file"), "chosen");
    EXPECT_TRUE(fs::is_symlink(dir / "shared" / "link"));
}
