// The logger's folders are made and written through the folders opened on
// the way: a link of another user at the special path or in place of the
// set-up's folder (also swapped in while the save runs) makes no folder and
// writes no file elsewhere, while the user's own link in his own folder is
// followed as his other links are.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/Users.h"
#include "logger/VanDrelConfig.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Profile.h"

namespace fs = std::filesystem;

namespace {

std::unique_ptr<CModule> Logger(const std::string& serial, const std::string& special)
{
    platform::ProfileFile p;
    p.Parse("[S]\r\nMODUL_NAME=VanDrel\r\nMODUL_VERSIONSNUMMER=" + serial + "\r\n");
    auto m = std::make_unique<CModule>(p, 0);
    m->Logger().can[0].specialConfigPath = special;
    return m;
}

bool IsFolder(const fs::path& p)
{
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::size_t Entries(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class LoggerFolderLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(root);
        fs::create_directories(root);
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        // The owner's private folder, which another user may name in a link
        // but never reach himself.
        fs::create_directories(secret);
        ASSERT_EQ(chmod(secret.c_str(), 0700), 0);
        std::ofstream(secret / "geheim.txt") << "meins";
        // A folder everyone may write (no sticky bit: others may rename the
        // owner's folders in it), holding the owner's set-up folder.
        fs::create_directories(set);
        ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
        ASSERT_EQ(chmod(set.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        if (watch >= 0)
            close(watch);
        fs::remove_all(root);
    }
    // From now on every name made in the private folder is seen, also one a
    // failed save removed again.
    void WatchSecret()
    {
        watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, secret.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    }
    // Names made in the private folder since the last look.
    int MadeInSecret()
    {
        int made = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                ++made;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return made;
    }

    // Exports the loggers of `configuration` as a save of `savedPath` does.
    VanDrelExportResult Export(const CConfiguration& configuration, const fs::path& savedPath)
    {
        return ExportVanDrelConfigs(configuration, savedPath.string());
    }
    std::unique_ptr<CConfiguration> OneLogger(const std::string& special = "")
    {
        auto cfg = std::make_unique<CConfiguration>();
        cfg->AddModule(Logger("70", special), false);
        return cfg;
    }
    // Nothing was made in the owner's private folder, not even for a moment,
    // and it holds what it held.
    void ExpectSecretUntouched()
    {
        EXPECT_EQ(MadeInSecret(), 0);
        EXPECT_EQ(Entries(secret), 1u);
        EXPECT_FALSE(fs::exists(secret / "vandrel"));
    }

    // In the system's temporary folder, not in memory (ScratchFolder): in
    // memory the swap race catches a folder made by path less often.
    fs::path root = fs::temp_directory_path() / ("morvalink_loggerlinks_" + std::to_string(::getpid()));
    fs::path secret = root / "privat";
    fs::path shared = root / "share";
    fs::path set = shared / "set";
    int watch = -1;
};

// Another user's link where the logger's folder would be made: at the special
// path the file goes to the set-up's folder instead, saying so; in place of
// the set-up's folder itself the logger's file fails, naming the link.
TEST_F(LoggerFolderLinks, AnotherUsersLinkOnTheWayMakesNoFolderBehindIt)
{
    ASSERT_EQ(geteuid(), 0u) << "handing a link to another user needs root";
    WatchSecret();
    const std::string to = secret.string();
    {
        SCOPED_TRACE("link at the special path");
        const std::string at = (shared / "logger").string();
        ASSERT_TRUE(testusers::AsOtherUser([&] { return symlink(to.c_str(), at.c_str()) == 0; }));
        auto cfg = OneLogger(at);
        const VanDrelExportResult r = Export(*cfg, set / "anlage.vdr");
        EXPECT_TRUE(r.ok) << r.message;
        ExpectSecretUntouched();
        EXPECT_TRUE(fs::exists(set / "vandrel" / "70" / "vandrel.cfg"));
        EXPECT_NE(r.message.find("geh\xF6rt einem anderen Benutzer (4242)"), std::string::npos) << r.message;
        EXPECT_NE(r.message.find("vandrel.cfg wurde stattdessen"), std::string::npos) << r.message;
    }
    {
        SCOPED_TRACE("the set-up's folder swapped for a link");
        fs::remove_all(set / "vandrel");
        fs::rename(set, shared / "set.alt");
        const std::string at = set.string();
        ASSERT_TRUE(testusers::AsOtherUser([&] { return symlink(to.c_str(), at.c_str()) == 0; }));
        auto cfg = OneLogger();
        const VanDrelExportResult r = Export(*cfg, set / "anlage.vdr");
        EXPECT_FALSE(r.ok);
        ExpectSecretUntouched();
        EXPECT_NE(r.message.find(set.string()), std::string::npos) << r.message;
        EXPECT_NE(r.message.find("geh\xF6rt einem anderen Benutzer (4242)"), std::string::npos) << r.message;
    }
}

// Another user swaps the set-up's folder for his link to the owner's private
// folder and back, as fast as he can, while the owner saves 200 times: no
// save makes a folder behind the link, and every save that says it wrote
// the logger's file wrote it into the set-up's own folder.
TEST_F(LoggerFolderLinks, RacedFolderSwapMakesNothingOutsideAndNoFalseSave)
{
    ASSERT_EQ(geteuid(), 0u) << "running as another user needs root";
    const std::string setName = set.string();
    const std::string away = (shared / "set.weg").string();
    const std::string to = secret.string();
    // 0 swapping, 1 stop swapping (asked), 2 stopped.
    std::atomic<int> state{2};
    testusers::OtherUserLoop swapper([&](const auto& started) {
        started();
        if (const int s = state.load(); s != 0) {
            state.store(2);
            sched_yield();
            return;
        }
        // One swap and its undoing: between two looks at the state the
        // set-up's folder is always back in place.
        if (rename(setName.c_str(), away.c_str()) == 0) {
            symlink(to.c_str(), setName.c_str());
            unlink(setName.c_str());
            rename(away.c_str(), setName.c_str());
        }
    });
    WatchSecret();
    auto cfg = OneLogger();
    const fs::path file = set / "vandrel" / "70" / "vandrel.cfg";
    int saved = 0;
    int falseSaves = 0;
    int outside = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        fs::remove_all(set / "vandrel");
        state.store(0);
        const VanDrelExportResult r = Export(*cfg, set / "anlage.vdr");
        state.store(1);
        while (state.load() != 2)
            sched_yield();
        saved += r.ok ? 1 : 0;
        falseSaves += r.ok && !fs::exists(file) ? 1 : 0;
        if (MadeInSecret() != 0 || fs::exists(secret / "vandrel")) {
            ++outside;
            fs::remove_all(secret / "vandrel");
            MadeInSecret();
        }
    }
    EXPECT_TRUE(swapper.Stop()) << "the swaps did not run as the other user";
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(falseSaves, 0);
    EXPECT_GT(saved, 0) << "the race never let a save through";
    ExpectSecretUntouched();
    ASSERT_TRUE(IsFolder(set));
}

// The user's own link in his own folder (nobody else may write it) is
// followed, for the logger's folder as for the set-up and its DBC: at the
// special path, and as the "vandrel" folder beside the set-up.
TEST_F(LoggerFolderLinks, OwnLinkInOwnFolderIsFollowed)
{
    const fs::path own = root / "eigen";
    const fs::path elsewhere = root / "woanders";
    fs::create_directories(own);
    fs::create_directories(elsewhere / "lv");
    ASSERT_EQ(chmod(own.c_str(), 0700), 0);
    {
        SCOPED_TRACE("the logger's folder beside the set-up");
        fs::create_directory_symlink(elsewhere / "lv", own / "vandrel");
        auto cfg = OneLogger();
        const VanDrelExportResult r = Export(*cfg, own / "anlage.vdr");
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.message, "");
        EXPECT_TRUE(fs::exists(elsewhere / "lv" / "70" / "vandrel.cfg"));
        EXPECT_TRUE(fs::is_symlink(own / "vandrel"));
    }
    {
        SCOPED_TRACE("the special path");
        fs::create_directory_symlink(elsewhere, own / "logger");
        auto cfg = OneLogger((own / "logger").string());
        const VanDrelExportResult r = Export(*cfg, set / "anlage.vdr");
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.message, "");
        EXPECT_TRUE(fs::exists(elsewhere / "vandrel" / "70" / "vandrel.cfg"));
        EXPECT_FALSE(fs::exists(set / "vandrel"));
    }
    {
        SCOPED_TRACE("the same link in a folder others may write is refused");
        fs::create_directory_symlink(elsewhere / "lv", set / "vandrel");
        ASSERT_EQ(chmod(set.c_str(), 0777), 0);
        auto cfg = OneLogger();
        const VanDrelExportResult r = Export(*cfg, set / "anlage.vdr");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find("beschreiben k\xF6nnen (Rechte 0777)"), std::string::npos) << r.message;
    }
}

} // namespace
