// The permission bits a written file gets: a replaced file of the user's own
// keeps his; another user's file keeps its bits where the new file gets its
// group (a team's set-group-ID folder), else (in a folder both may write)
// gives the new file the user's default; a cap narrows each.
#include <gtest/gtest.h>

#include <fcntl.h>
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
    bool team = false; // a team's folder (02775, the team's group), the file the team's
};

// The group of a team the other user belongs to, we do not.
constexpr gid_t kModeTeam = 4243;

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
    if (c.team) {
        ASSERT_EQ(chown(dir.c_str(), static_cast<uid_t>(-1), kModeTeam), 0);
        ASSERT_EQ(chmod(dir.c_str(), 02775), 0);
    }
    const std::string file = (dir / "anlage.vdr").string();
    if (c.oldMode != 0) {
        std::ofstream(file) << "alt";
        ASSERT_EQ(chmod(file.c_str(), c.oldMode), 0);
        if (c.othersFile) {
            ASSERT_EQ(chown(file.c_str(), testusers::kOtherUser, c.team ? kModeTeam : testusers::kOtherUser), 0);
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
    if (c.othersFile && (c.expected & S_IROTH) == 0 && !c.team) {
        EXPECT_FALSE(testusers::AsOtherUser([&] { return std::ifstream(file).good(); }));
    }
    if (c.team) {
        // The colleague saves it again.
        EXPECT_EQ(st.st_gid, kModeTeam);
        EXPECT_EQ(testusers::AsUser(testusers::kOtherUser, kModeTeam,
                                    [&] {
                                        const int fd = ::open(file.c_str(), O_WRONLY);
                                        return fd >= 0 && ::close(fd) == 0;
                                    }),
                  (c.expected & S_IWGRP) != 0);
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, NewFileMode,
                         ::testing::Values(ModeCase{"new_file", false, 0, 022, 0777, 0644},
                                           ModeCase{"own_file_keeps_its_bits", false, 0640, 022, 0777, 0640},
                                           ModeCase{"own_public_file_capped", false, 0644, 022, 0700, 0600},
                                           ModeCase{"others_0666_file_gets_the_default", true, 0666, 022, 0777, 0644},
                                           ModeCase{"others_0666_file_private_umask", true, 0666, 077, 0777, 0600},
                                           ModeCase{"others_0600_file_gets_the_default", true, 0600, 022, 0777, 0644},
                                           ModeCase{"team_file_keeps_group_write", true, 0664, 022, 0777, 0664, true},
                                           ModeCase{"team_file_private_umask", true, 0660, 077, 0777, 0660, true},
                                           ModeCase{"team_file_capped", true, 0664, 022, 0700, 0600, true},
                                           ModeCase{"own_team_file_keeps_group_write", false, 0664, 022, 0777, 0664,
                                                    true}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
