// Who can read a file that cannot be judged: nobody else, and a file
// written from it is the owner's alone, without the ACL entries its folder
// would hand down.
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Users.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Readers.h"

namespace fs = std::filesystem;

namespace {

class ReadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "readersXXXXXX").string();
        dir = mkdtemp(tmpl.data());
        // mkdtemp makes the folder 0700. Opened to 0755, it lets another user reach the files in
        // it, so a failed read in the tests below is due to the file's own rights and not to its
        // folder.
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ReadersTest, FileRemovedSinceItWasOpenedIsNotJudged)
{
    const std::string name = (dir / "quelle.dbc").string();
    std::ofstream(name) << "BO_ 1 A: 8 X\n";
    ASSERT_EQ(chmod(name.c_str(), 0644), 0);
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_TRUE(platform::ReadersOfOpened(fd, st).Everyone()) << "open to all while it lies there";
    ASSERT_EQ(unlink(name.c_str()), 0);
    // `st` is from before the unlink and still counts one link, so that the name is gone has to be
    // found out from the descriptor.
    const platform::Readers readers = platform::ReadersOfOpened(fd, st);
    EXPECT_FALSE(readers.Judged());
    EXPECT_TRUE(readers.Nobody());
    close(fd);
}

TEST_F(ReadersTest, WhatCannotBeJudgedGivesTheOwnerAloneWithoutInheritedEntries)
{
    ASSERT_EQ(geteuid(), 0u) << "reading as another user needs root";
    // As the folder's default ACL this is handed to every file created in it: user 4242 would get
    // a read entry on the output without any chmod.
    acl_t inherited = acl_from_text("u::rwx,u:4242:r--,g::r-x,m::r-x,o::r-x");
    ASSERT_NE(inherited, nullptr);
    ASSERT_EQ(acl_set_file(dir.c_str(), ACL_TYPE_DEFAULT, inherited), 0);
    acl_free(inherited);
    const std::string out = (dir / "anlage.dbc").string();
    const platform::Readers unknown = platform::Readers::Unknown();
    platform::WriteExtras extras;
    extras.readers = &unknown;
    const mode_t oldMask = umask(022);
    std::string why;
    const bool written = platform::WriteFileAtomicWith(out, "BO_ 1 A: 8 X\n", extras, &why);
    // Put back before the ASSERT below, which leaves the test at once on failure and would pass
    // the changed mask on to later tests.
    umask(oldMask);
    ASSERT_TRUE(written) << why;
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The mode alone can't show this: with an ACL the group bits are the mask. An entry u:4242:r--
    // under an empty mask also shows 0600, and a later chmod 0640 would make it count again.
    EXPECT_EQ(acl_extended_file(out.c_str()), 0) << "no entry left to come back with a chmod";
    EXPECT_FALSE(testusers::AsOtherUser([&out] {
        const int fd = open(out.c_str(), O_RDONLY);
        return fd >= 0 && close(fd) == 0;
    }));
}

} // namespace
