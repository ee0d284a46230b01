// The exported DBC is no wider readable than the further DBC files whose
// messages it takes: a set-up may name the user's private DBC file, and the
// file written beside the set-up must not hand its messages to others. Who
// can read is what the other user finds when he tries: the folders on the
// way, the group a set-group-ID folder gives, ACL entries of the source and
// those the new file inherits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "DbcTestSupport.h"
#include "common/RecordingPrompts.h"
#include "common/Users.h"
#include "dbc/DbcFileFrame.h"

namespace fs = std::filesystem;

namespace {

// The group of a team the other user (testusers::kOtherUser) belongs to, we do not.
constexpr gid_t kTeam = 4243;

struct Source {
    mode_t mode;
    bool messages = true;            // holds a message, so its content is taken
    bool otherGroup = false;         // its group is not the one the user's files get
    mode_t folderMode = 0755;        // of the folder it lies in
    const char* acl = nullptr;       // its access ACL (acl_from_text), set after the mode
    bool teamFolder = false;         // its folder belongs to the team group
    const char* folderAcl = nullptr; // its folder's access ACL
};

// The folder the DBC is written into.
struct Output {
    bool setgidTeam = false;          // 02770, the team's group: new files get the team's group
    const char* defaultAcl = nullptr; // the folder's default ACL: new files inherit it
};

struct ModeCase {
    const char* label;
    std::vector<Source> sources;
    mode_t oldOutput; // 0: no file there before
    mode_t expected;
    bool otherReads = false; // the other user (in the team group) can open the DBC written
    Output output = {};
};

bool SetAcl(const std::string& path, acl_type_t type, const char* text)
{
    acl_t acl = acl_from_text(text);
    const bool set = acl != nullptr && acl_set_file(path.c_str(), type, acl) == 0;
    if (acl != nullptr)
        acl_free(acl);
    return set;
}

class DbcAppendMode : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "dbcmodeXXXXXX").string();
        dir = mkdtemp(tmpl.data());
        // Open to all: what keeps a file private is up to each case.
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        oldMask = umask(022);
    }
    void TearDown() override
    {
        umask(oldMask);
        fs::remove_all(dir);
    }
    fs::path dir;
    mode_t oldMask = 022;
};

TEST_P(DbcAppendMode, OutputIsNoWiderReadableThanWhatItCarries)
{
    const ModeCase& c = GetParam();
    ASSERT_EQ(geteuid(), 0u) << "files of other groups and users need root";
    std::vector<std::string> list;
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        const Source& s = c.sources[i];
        const fs::path folder = dir / ("quellen" + std::to_string(i));
        fs::create_directory(folder);
        if (s.teamFolder) {
            ASSERT_EQ(chown(folder.c_str(), static_cast<uid_t>(-1), kTeam), 0);
        }
        ASSERT_EQ(chmod(folder.c_str(), s.folderMode), 0);
        if (s.folderAcl != nullptr) {
            ASSERT_TRUE(SetAcl(folder, ACL_TYPE_ACCESS, s.folderAcl)) << s.folderAcl;
        }
        const std::string name = (folder / ("quelle" + std::to_string(i) + ".dbc")).string();
        std::ofstream(name, std::ios::binary)
            << (s.messages ? "BO_ " + std::to_string(1800 + i) + " Geheim" + std::to_string(i) + ": 8 X\r\n"
                           : "BS_:\r\n");
        ASSERT_EQ(chmod(name.c_str(), s.mode), 0);
        if (s.otherGroup) {
            ASSERT_EQ(chown(name.c_str(), static_cast<uid_t>(-1), getegid() + 4242), 0);
        }
        if (s.acl != nullptr) {
            ASSERT_TRUE(SetAcl(name, ACL_TYPE_ACCESS, s.acl)) << s.acl;
        }
        list.push_back(name);
    }
    const fs::path outFolder = dir / "ausgabe";
    fs::create_directory(outFolder);
    if (c.output.setgidTeam) {
        ASSERT_EQ(chown(outFolder.c_str(), static_cast<uid_t>(-1), kTeam), 0);
        ASSERT_EQ(chmod(outFolder.c_str(), 02770), 0);
    }
    if (c.output.defaultAcl != nullptr) {
        ASSERT_TRUE(SetAcl(outFolder, ACL_TYPE_DEFAULT, c.output.defaultAcl)) << c.output.defaultAcl;
    }
    const std::string out = (outFolder / "anlage.dbc").string();
    if (c.oldOutput != 0) {
        std::ofstream(out) << "alt";
        ASSERT_EQ(chmod(out.c_str(), c.oldOutput), 0);
    }
    platform::RecordingPrompts prompts;
    const dbc::DbcExportResult r = dbc::ExportDbcModules({dbctest::Module("Quvena8", "9")}, {}, list, nullptr, out);
    ASSERT_EQ(r.status, dbc::DbcExportStatus::Written) << r.error;
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(st.st_gid, c.output.setgidTeam ? kTeam : getegid());
    // What counts: the other user, in the team's group, tries to read it.
    EXPECT_EQ(testusers::AsUser(testusers::kOtherUser, kTeam,
                                [&out] {
                                    const int fd = open(out.c_str(), O_RDONLY);
                                    return fd >= 0 && close(fd) == 0;
                                }),
              c.otherReads);
    // The content is carried all the same: the mode guards it.
    const std::string text = dbctest::ReadFile(out);
    for (std::size_t i = 0; i < c.sources.size(); ++i)
        EXPECT_EQ(text.find("Geheim" + std::to_string(i)) != std::string::npos, c.sources[i].messages) << i;
}

// A folder's default ACL naming the other user: every new file in it
// would grant him read within its mask.
constexpr const char* kGrantsOther = "u::rwx,u:4242:r--,g::r-x,m::r-x,o::r-x";

INSTANTIATE_TEST_SUITE_P(
    Sources, DbcAppendMode,
    ::testing::Values(
        ModeCase{"none", {}, 0, 0644, true}, ModeCase{"public", {{0644}}, 0, 0644, true},
        ModeCase{"private", {{0600}}, 0, 0600}, ModeCase{"private_over_own_public_file", {{0600}}, 0644, 0600},
        ModeCase{"own_group", {{0640}}, 0, 0640}, ModeCase{"public_then_private", {{0644}, {0600}}, 0, 0600},
        ModeCase{"private_read_only", {{0400}}, 0, 0600}, ModeCase{"group_of_others", {{0640, true, true}}, 0, 0600},
        ModeCase{"private_without_messages_carries_nothing", {{0600, false}}, 0, 0644, true},
        // A 0700 folder keeps its files private whatever their bits.
        ModeCase{"public_file_in_private_folder", {{0644, true, false, 0700}}, 0, 0600},
        ModeCase{"public_file_in_private_folder_over_own_public_file", {{0644, true, false, 0700}}, 0644, 0600},
        ModeCase{"public_then_public_file_in_private_folder", {{0644}, {0644, true, false, 0700}}, 0, 0600},
        ModeCase{"public_file_in_searchable_only_folder", {{0644, true, false, 0711}}, 0, 0644, true},
        // A set-group-ID folder gives the copy the team's group, not the source's.
        ModeCase{"own_group_into_team_folder", {{0640}}, 0, 0600, false, {true}},
        ModeCase{"private_into_team_folder", {{0600}}, 0, 0600, false, {true}},
        ModeCase{"public_into_team_folder", {{0644}}, 0, 0644, true, {true}},
        ModeCase{
            "team_folder_source_into_team_folder", {{0644, true, false, 0750, nullptr, true}}, 0, 0640, true, {true}},
        // The source's ACL denies the other user, or grants him alone.
        ModeCase{"public_file_denying_the_other_user",
                 {{0644, true, false, 0755, "u::rw-,u:4242:---,g::r--,m::r--,o::r--"}},
                 0,
                 0600},
        ModeCase{"public_file_denying_a_group",
                 {{0644, true, false, 0755, "u::rw-,g::r--,g:4243:---,m::r--,o::r--"}},
                 0,
                 0640},
        ModeCase{"public_file_in_folder_denying_the_other_user",
                 {{0644, true, false, 0755, nullptr, false, "u::rwx,u:4242:---,g::r-x,m::r-x,o::r-x"}},
                 0,
                 0600},
        // The folder's default ACL names the other user: the copy's entry
        // for him is emptied unless he can read the source.
        ModeCase{"own_group_into_acl_folder", {{0640}}, 0, 0640, false, {false, kGrantsOther}},
        ModeCase{"private_into_acl_folder", {{0600}}, 0, 0600, false, {false, kGrantsOther}},
        ModeCase{"public_into_acl_folder", {{0644}}, 0, 0644, true, {false, kGrantsOther}},
        ModeCase{"granted_to_him_into_acl_folder",
                 {{0640, true, false, 0755, "u::rw-,u:4242:r--,g::r--,m::r--,o::---"}},
                 0,
                 0640,
                 true,
                 {false, kGrantsOther}},
        ModeCase{"private_folder_into_acl_folder", {{0644, true, false, 0700}}, 0, 0600, false, {false, kGrantsOther}}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
