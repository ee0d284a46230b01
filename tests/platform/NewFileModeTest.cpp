// The permission bits a written file gets: a replaced file of the user's own
// keeps his, another user's file (in a folder both may write) gives the new
// file the user's default, and a cap narrows either.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Users.h"
#include "platform/files/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

struct ModeCase {
    const char* label;
    bool othersFile; // the file there belongs to another user
    mode_t oldMode;  // 0: no file there
    mode_t umaskBits;
    mode_t cap;
    mode_t expected;
};

class NewFileMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(NewFileMode, BitsOfTheWrittenFile)
{
    const ModeCase& c = GetParam();
    if (c.othersFile) {
        ASSERT_EQ(geteuid(), 0u) << "handing a file to another user needs root";
    }
    const fs::path dir = fs::temp_directory_path() / ("morvalink_newmode_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A shared folder as /tmp is one: everyone writes, the sticky bit keeps names to their owners.
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    const std::string file = (dir / "anlage.vdr").string();
    if (c.oldMode != 0) {
        std::ofstream(file) << "alt";
        ASSERT_EQ(chmod(file.c_str(), c.oldMode), 0);
        if (c.othersFile) {
            ASSERT_EQ(chown(file.c_str(), testusers::kOtherUser, testusers::kOtherUser), 0);
        }
    }
    const mode_t oldMask = umask(c.umaskBits);
    platform::WriteExtras extras;
    extras.modeCap = c.cap;
    std::string why;
    const bool written = platform::WriteFileAtomicWith(file, "neu", extras, &why);
    umask(oldMask);
    ASSERT_TRUE(written) << why;
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    if (c.othersFile && (c.expected & S_IROTH) == 0) {
        EXPECT_FALSE(testusers::AsOtherUser([&] { return std::ifstream(file).good(); }));
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, NewFileMode,
                         ::testing::Values(ModeCase{"new_file", false, 0, 022, 0777, 0644},
                                           ModeCase{"own_file_keeps_its_bits", false, 0640, 022, 0777, 0640},
                                           ModeCase{"own_public_file_capped", false, 0644, 022, 0700, 0600},
                                           ModeCase{"others_0666_file_gets_the_default", true, 0666, 022, 0777, 0644},
                                           ModeCase{"others_0666_file_private_umask", true, 0666, 077, 0777, 0600},
                                           ModeCase{"others_0600_file_gets_the_default", true, 0600, 022, 0777, 0644}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
