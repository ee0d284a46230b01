// Counts of a logger section read from a damaged or hostile file: nested
// lists must not multiply (N access points with N file servers each).
#include <gtest/gtest.h>

#include <string>

#include "model/LoggerSection.h"
#include "platform/Profile.h"

namespace {

TEST(LoggerSectionBounds, NestedCountsTogetherStayWithinTheSectionsKeys)
{
    // The section holds one count key plus two per access point, 801 in total, so the bound is
    // 1602 records. Taking the counts at their word would give 400 points with 800 servers each,
    // 320400 records with the points.
    constexpr int kPoints = 400;
    std::string text =
        "[TAV_KONF]\r\n\r\n[MODUL_1_VanDrel]\r\nLOG_TRANSFER_ACCESSPOINT_COUNT=" + std::to_string(kPoints) + "\r\n";
    for (int i = 1; i <= kPoints; ++i) {
        const std::string p = "LOG_TRANSFER_ACCESSPOINT" + std::to_string(i) + "_";
        text += p + "FILES_COUNT=" + std::to_string(kPoints) + "\r\n" + p + "TIMES_COUNT=" + std::to_string(kPoints) +
                "\r\n";
    }
    platform::ProfileFile profile;
    profile.Parse(text);
    // TAV_KONF is section 0 and the logger section is 1, the index used below for reading and for
    // counting keys.
    ASSERT_EQ(profile.SectionCount(), 2u);
    LoggerSettings logger;
    ReadLoggerSection(profile, 1, logger);
    size_t records = logger.accessPoints.size();
    for (const VanDrelAccessPoint& ap : logger.accessPoints)
        records += ap.fileServers.size() + ap.timeServers.size();
    // The access points themselves plus all their servers: linear in the keys.
    EXPECT_LE(records, 2 * profile.KeyCount(1));
    // Without this, a reader that refused the whole section would pass as well.
    EXPECT_GT(records, 0u);
}

// Counterpart to the test above: the limit must not cut counts that are true. Two access points,
// two file servers and one time server make five records from eight keys.
TEST(LoggerSectionBounds, ARealSectionIsReadWhole)
{
    const std::string text = "[TAV_KONF]\r\n\r\n[MODUL_1_VanDrel]\r\n"
                             "LOG_TRANSFER_ACCESSPOINT_COUNT=2\r\n"
                             "LOG_TRANSFER_ACCESSPOINT1_SID=Halle\r\n"
                             "LOG_TRANSFER_ACCESSPOINT1_FILES_COUNT=2\r\n"
                             "LOG_TRANSFER_ACCESSPOINT1_FILES1_USER=a\r\n"
                             "LOG_TRANSFER_ACCESSPOINT1_FILES2_USER=b\r\n"
                             "LOG_TRANSFER_ACCESSPOINT1_TIMES_COUNT=1\r\n"
                             "LOG_TRANSFER_ACCESSPOINT1_TIMES1_IP=10.0.0.1\r\n"
                             "LOG_TRANSFER_ACCESSPOINT2_SID=Hof\r\n";
    platform::ProfileFile profile;
    profile.Parse(text);
    LoggerSettings logger;
    ReadLoggerSection(profile, 1, logger);
    ASSERT_EQ(logger.accessPoints.size(), 2u);
    ASSERT_EQ(logger.accessPoints[0].fileServers.size(), 2u);
    EXPECT_EQ(logger.accessPoints[0].fileServers[1].user, "b");
    ASSERT_EQ(logger.accessPoints[0].timeServers.size(), 1u);
    // The second access point has no server counts and is still read.
    EXPECT_EQ(logger.accessPoints[1].ssid, "Hof");
}

} // namespace
