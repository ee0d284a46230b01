// The exported DBC is no wider readable than the further DBC files whose
// messages it takes: a set-up may name the user's private DBC file, and the
// file written beside the set-up must not hand its messages to others.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "DbcTestSupport.h"
#include "common/RecordingPrompts.h"
#include "dbc/DbcFileFrame.h"

namespace fs = std::filesystem;

namespace {

struct Source {
    mode_t mode;
    bool messages = true;    // holds a message, so its content is taken
    bool otherGroup = false; // its group is not the one the user's files get
};

struct ModeCase {
    const char* label;
    std::vector<Source> sources;
    mode_t oldOutput; // 0: no file there before
    mode_t expected;
};

class DbcAppendMode : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "dbcmodeXXXXXX").string();
        dir = mkdtemp(tmpl.data());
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
    std::vector<std::string> list;
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        const Source& s = c.sources[i];
        const std::string name = (dir / ("quelle" + std::to_string(i) + ".dbc")).string();
        std::ofstream(name, std::ios::binary)
            << (s.messages ? "BO_ " + std::to_string(1800 + i) + " Geheim" + std::to_string(i) + ": 8 X\r\n"
                           : "BS_:\r\n");
        ASSERT_EQ(chmod(name.c_str(), s.mode), 0);
        if (s.otherGroup) {
            ASSERT_EQ(chown(name.c_str(), static_cast<uid_t>(-1), getegid() + 4242), 0);
        }
        list.push_back(name);
    }
    const std::string out = (dir / "anlage.dbc").string();
    if (c.oldOutput != 0) {
        std::ofstream(out) << "alt";
        ASSERT_EQ(chmod(out.c_str(), c.oldOutput), 0);
    }
    platform::RecordingPrompts prompts;
    const dbc::DbcExportResult r = dbc::ExportDbcModules({dbctest::Module("Quvena8", "9")}, {}, list, nullptr, out);
    ASSERT_EQ(r.status, dbc::DbcExportStatus::Written) << r.error;
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    // The content is carried all the same: the mode guards it.
    const std::string text = dbctest::ReadFile(out);
    for (std::size_t i = 0; i < c.sources.size(); ++i)
        EXPECT_EQ(text.find("Geheim" + std::to_string(i)) != std::string::npos, c.sources[i].messages) << i;
}

INSTANTIATE_TEST_SUITE_P(Sources, DbcAppendMode,
                         ::testing::Values(ModeCase{"none", {}, 0, 0644}, ModeCase{"public", {{0644}}, 0, 0644},
                                           ModeCase{"private", {{0600}}, 0, 0600},
                                           ModeCase{"private_over_own_public_file", {{0600}}, 0644, 0600},
                                           ModeCase{"own_group", {{0640}}, 0, 0640},
                                           ModeCase{"public_then_private", {{0644}, {0600}}, 0, 0600},
                                           ModeCase{"private_read_only", {{0400}}, 0, 0600},
                                           ModeCase{"group_of_others", {{0640, true, true}}, 0, 0600},
                                           ModeCase{
                                               "private_without_messages_carries_nothing", {{0600, false}}, 0, 0644}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
