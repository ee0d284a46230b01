// Saving onto media that keep no Unix permissions: FAT and exFAT sticks,
// shares mounted with dir_mode=0777. They refuse a change of the bits
// (ENOSYS, EPERM) or accept and forget it, and show the mount's bits.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FaultyFileSystem.h"
#include "common/FileText.h"
#include "common/ScratchFolder.h"
#include "common/Users.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/GuardedFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// How a medium meets permission bits.
struct Medium {
    const char* label;
    int chmodError;    // what a change of the bits answers (0: accepted)
    mode_t shown;      // the bits everything shows (0: what it was given)
    bool plainRenames; // neither name exchange nor hard links
};

void PrintTo(const Medium& m, std::ostream* os)
{
    *os << m.label;
}

const Medium kMedia[] = {
    {"fat_through_fuse", ENOSYS, 0, true},   {"vfat_not_quiet", EPERM, 0, true},
    {"exfat_through_fuse", 0, 0777, true},   {"exfat_umask_022", 0, 0755, true},
    {"share_dir_mode_0777", 0, 0777, false},
};

class ModelessMediumTest : public ::testing::TestWithParam<Medium> {
protected:
    void SetUp() override
    {
        fs::create_directories(root / "stick");
        const Medium& m = GetParam();
        if (m.chmodError != 0)
            disk.FailModeChanges(m.chmodError, "");
        if (m.shown != 0)
            disk.ShowModes(m.shown, "/stick");
        disk.PlainRenames(m.plainRenames);
    }
    std::string P(const char* name) const { return (root / "stick" / name).string(); }
    int Entries(const fs::path& dir) const
    {
        return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    EmptyScratchFolder root{"morvalink_media"};
    FaultyFileSystem disk;
    ScopedFileSystem useDisk{disk};
};

} // namespace

// A file is written whole, alone and in a set, new and replacing an old one,
// whatever the medium makes of its permission bits; no temporary is left.
TEST_P(ModelessMediumTest, FilesAreWrittenWhateverTheBits)
{
    for (const FileAccess access : {FileAccess::Usual, FileAccess::OwnerOnly}) {
        SCOPED_TRACE(access == FileAccess::Usual ? "usual" : "owner only");
        fs::remove_all(root / "stick");
        fs::create_directories(root / "stick" / "sub");
        std::string error;
        for (const char* round : {"new", "replacing"}) {
            SCOPED_TRACE(round);
            EXPECT_TRUE(WriteFileAtomic(P("alone.vdr"), round, &error, access)) << error;
            AtomicFileBatch batch;
            EXPECT_TRUE(WriteFileAtomic(P("set.vdr"), round, &error, access)) << error;
            EXPECT_TRUE(WriteFileAtomic(P("sub/vandrel.cfg"), round, &error, access)) << error;
            EXPECT_TRUE(batch.Commit(&error)) << error;
            for (const char* name : {"alone.vdr", "set.vdr", "sub/vandrel.cfg"})
                EXPECT_EQ(ReadAll(P(name)), round) << name;
            EXPECT_EQ(Entries(root / "stick"), 3);
            EXPECT_EQ(Entries(root / "stick" / "sub"), 1);
        }
    }
}

// The caller learns the bits a secret file shows there: readable by others
// where the medium shows the mount's bits.
TEST_P(ModelessMediumTest, SecretFileShowsWhatTheMediumGivesIt)
{
    mode_t shown = 0;
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(P("vandrel.cfg"), "key", &error, FileAccess::OwnerOnly, LinkRule::Protected, &shown))
        << error;
    EXPECT_EQ(shown, GetParam().shown != 0 ? GetParam().shown : 0600u);
}

// Folders there show the mount's bits and cannot be given others: they are
// used. A link is refused all the same.
TEST_P(ModelessMediumTest, FoldersAreUsedButNoLink)
{
    EXPECT_EQ(MakeOwnFolder(P("vandrel"), "Der Ordner"), "");
    EXPECT_EQ(MakeOwnFolder(P("vandrel"), "Der Ordner"), ""); // and once it exists
    EXPECT_EQ(OwnFolderProblem(P("vandrel"), "Der Ordner"), "");
    ASSERT_EQ(chmod(P("vandrel").c_str(), 0777), 0); // as the mount may show it
    EXPECT_EQ(OwnFolderProblem(P("vandrel"), "Der Ordner"), "");
    fs::create_directory_symlink(root / "stick" / "vandrel", root / "stick" / "link");
    EXPECT_NE(OwnFolderProblem(P("link"), "Der Ordner").find("symbolischer Link"), std::string::npos);
    EXPECT_EQ(Entries(root / "stick" / "vandrel"), 0); // nothing left of the looks at the medium
}

INSTANTIATE_TEST_SUITE_P(Media, ModelessMediumTest, ::testing::ValuesIn(kMedia),
                         [](const auto& info) { return std::string(info.param.label); });

// On a medium that keeps permissions a folder others may write into stays
// refused, and the look at the medium leaves nothing in it.
TEST(OwnFolderTest, FolderOthersMayWriteIsRefusedWhereBitsAreKept)
{
    const EmptyScratchFolder root{"morvalink_ownfolder"};
    fs::create_directories(root / "open");
    ASSERT_EQ(chmod((root / "open").c_str(), 0777), 0);
    const std::string problem = OwnFolderProblem((root / "open").string(), "Der Ordner");
    EXPECT_NE(problem.find("(Rechte 0777); er wird nicht benutzt."), std::string::npos) << problem;
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "open"), fs::directory_iterator()), 0);
}

// Group write is others' write unless the group is the user's private one:
// no other user has it as login group or is listed in it.
TEST(OwnFolderTest, GroupWriteCountsUnlessThePrivateGroup)
{
    struct Case {
        const char* label;
        gid_t group;
        mode_t mode;
        bool accepted;
    };
    const Case cases[] = {
        {"own private group", getegid(), 0775, true},
        {"own private group, sticky", getegid(), 01775, true},
        {"own private group, others write too", getegid(), 0777, false},
        {"another user's login group", testusers::GroupOfAnotherUser(), 0775, false},
        {"another user's login group, no group write", testusers::GroupOfAnotherUser(), 0755, true},
    };
    const EmptyScratchFolder root{"morvalink_groupfolder"};
    fs::create_directories(root / "vandrel");
    const std::string folder = (root / "vandrel").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(chown(folder.c_str(), geteuid(), c.group), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        const std::string problem = OwnFolderProblem(folder, "Der Ordner");
        if (c.accepted)
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find("kann auch von anderen Benutzern beschrieben werden"), std::string::npos) << problem;
    }
}

// The private group: the user's login group and nobody else's.
TEST(OwnFolderTest, PrivateGroupIsTheUsersAlone)
{
    EXPECT_TRUE(IsPrivateGroupOf(getegid(), geteuid()));
    EXPECT_FALSE(IsPrivateGroupOf(testusers::GroupOfAnotherUser(), geteuid()));
    EXPECT_FALSE(IsPrivateGroupOf(getegid(), 4242)); // a user the machine does not know
}
