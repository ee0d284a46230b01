// Single-key reads follow the file as it is now: a parse kept from an earlier
// read (module commands read TIME_OUT before each command) must never answer
// for a file that changed, another file, or one that is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/Profile.h"
#include "platform/files/AtomicFile.h"

using namespace platform;

TEST(ProfileReread, EveryReadSeesTheFileAsItIsNow)
{
    const auto dir = std::filesystem::temp_directory_path() / ("morvalink_profile_reread_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string first = (dir / "first.vdr").string();
    const std::string second = (dir / "second.vdr").string();
    const auto timeOut = [](const std::string& path) {
        return GetPrivateProfileString("TAV_KONF", "TIME_OUT", "100", path);
    };

    ASSERT_TRUE(WriteFileAtomic(first, "[TAV_KONF]\r\nTIME_OUT = 50\r\n"));
    EXPECT_EQ(timeOut(first), "50");
    EXPECT_EQ(GetPrivateProfileInt("tav_konf", "time_out", 0, first), 50);
    // The same length, path and section: only the bytes tell.
    ASSERT_TRUE(WriteFileAtomic(first, "[TAV_KONF]\r\nTIME_OUT = 70\r\n"));
    EXPECT_EQ(timeOut(first), "70");
    ASSERT_TRUE(WriteFileAtomic(second, "[TAV_KONF]\r\nTIME_OUT = 90\r\n[MODUL_1_A]\r\n"));
    EXPECT_EQ(timeOut(second), "90");
    EXPECT_EQ(GetPrivateProfileSectionNames(second), (std::vector<std::string>{"TAV_KONF", "MODUL_1_A"}));
    EXPECT_EQ(timeOut(first), "70");
    EXPECT_EQ(GetPrivateProfileSectionNames(first), (std::vector<std::string>{"TAV_KONF"}));
    // A file that is gone reads as empty, whatever was parsed before.
    std::filesystem::remove(first);
    EXPECT_EQ(timeOut(first), "100");
    EXPECT_TRUE(GetPrivateProfileSectionNames(first).empty());
    EXPECT_EQ(timeOut(second), "90");
    std::filesystem::remove_all(dir);
}
