#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "bus/CcpModuleJobs.h"
#include "bus/ModuleMemoryMap.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "protocol/Crc16.h"

namespace {

uint16_t Crc(const std::string& text)
{
    uint16_t crc = 0;
    Crc16Ccp(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), crc, 1);
    return crc;
}

TEST(Crc16, CheckValuesOfTheTable)
{
    EXPECT_EQ(Crc(""), 0xFFFF);
    EXPECT_EQ(Crc("123456789"), 0x6F91);
}

TEST(Crc16, CommandRecordsOfTheModules)
{
    // 0B, FE and FD followed by seven zero bytes.
    EXPECT_EQ(CommandRecordCrc(0x0B, 0, 0), 0xDBE0);
    EXPECT_EQ(CommandRecordCrc(0xFE, 0, 0), 0x0F1A);
    EXPECT_EQ(CommandRecordCrc(0xFD, 0, 0), 0x85CA);
}

TEST(Crc16, RunningValueContinuesOverBlocks)
{
    const std::string all = "123456789";
    uint16_t crc = 0;
    Crc16Ccp(reinterpret_cast<const uint8_t*>(all.data()), 4, crc, 1);
    Crc16Ccp(reinterpret_cast<const uint8_t*>(all.data()) + 4, 5, crc, 0);
    EXPECT_EQ(crc, 0x6F91);

    uint32_t running = 0xFFFF;
    EXPECT_TRUE(Crc16Update(0, reinterpret_cast<const uint8_t*>(all.data()), 9, running));
    EXPECT_EQ(running, 0x6F91u);
    EXPECT_TRUE(Crc16Update(0, nullptr, 0, running));
    EXPECT_EQ(running, 0x6F91u);
    EXPECT_FALSE(Crc16Update(1, reinterpret_cast<const uint8_t*>(all.data()), 9, running));
    EXPECT_EQ(running, 0x6F91u);
}

struct CountCase {
    const char* designation;
    int32_t map; // memory map: the last test that holds wins
    int32_t ccp; // CCP jobs: the first rule that applies wins
};

class ChannelCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(ChannelCounts, BothRulesKeepTheirOwnOrder)
{
    const CountCase& c = GetParam();
    int32_t count = -1;
    CModuleMemoryMap().ChannelCount(c.designation, count);
    EXPECT_EQ(count, c.map);
    EXPECT_EQ(CcpChannelRecords(c.designation), c.ccp);
}

INSTANTIATE_TEST_SUITE_P(Designations, ChannelCounts,
                         ::testing::Values(CountCase{"QuvenaBox 32+8", 32, 32}, CountCase{"Dobrix4", 16, 16},
                                           CountCase{"Quvena4HT", 4, 4}, CountCase{"Dobrix16L", 16, 16},
                                           CountCase{"Quvena8HT", 8, 8}, CountCase{"Nastiku32", 32, 32},
                                           CountCase{"Universal7", 16, 6}, CountCase{"SensorKQ", 1, 1},
                                           CountCase{"VOSK_FlowRate", 1, 16}, CountCase{"Gateway27", 16, 16},
                                           CountCase{"CAN_Clock", 1, 16}, CountCase{"Plain", 16, 16}));

TEST(ChannelCounts, TableCrcTestsUnivBeforeSensor)
{
    EXPECT_EQ(CcpChannelRecords("SensorUniv"), 1);
    EXPECT_EQ(CcpChannelRecords("SensorUniv", true), 6);
}

TEST(MemoryMap, SensorModulesKeepFixedAddresses)
{
    const GlobalSettings saved = g_GlobalSettings;
    g_GlobalSettings.modulAdresse = 0x1234;
    g_GlobalSettings.kanalAdresse = 0x5678;
    CModuleMemoryMap map;
    uint32_t h = 0, k = 0;
    map.Addresses("SensorKQ", h, k);
    EXPECT_EQ(h, 0xF800u);
    EXPECT_EQ(k, 0xF900u);
    map.Addresses("DRK73", h, k);
    EXPECT_EQ(h, 0xF800u);
    map.Addresses("Quvena4HT", h, k);
    EXPECT_EQ(h, 0x1234u);
    EXPECT_EQ(k, 0x5678u);
    map.HeaderAddress("Quvena4HT", h);
    EXPECT_EQ(h, 0x1234u);
    g_GlobalSettings = saved;
}

TEST(MemoryMap, RecordCrcsByIndex)
{
    SetModuleBusFactory(nullptr);
    RecordingShellServices shell;
    platform::RecordingPrompts prompts;
    auto config = std::make_unique<CConfiguration>();
    g_pConfiguration = config.get();
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, "Quvena4HT", 9);
    config->AddModule(std::make_unique<CModule>(ident, sizeof ident, 7, 0, 1, 1, nullptr, nullptr), false);
    CModule* m = config->GetModule(0);
    m->Header().SetVersion(0x0102);
    m->ChannelTable().Channel(3).Data()[0] = 'X'; // the fourth record counts (4 records)
    m->ChannelTable().Channel(4).Data()[0] = 'Y'; // the fifth does not

    CModuleMemoryMap map;
    uint32_t crc = 0;
    ASSERT_TRUE(map.HeaderCrc(0, 0, crc));
    EXPECT_EQ(crc, Crc16Continue(m->Header().Data(), 42, 0xFFFF));
    ASSERT_TRUE(map.ChannelTableCrc(0, 0, crc));
    EXPECT_EQ(crc, Crc16Continue(m->ChannelTable().RecordData(), 4 * 76, 0xFFFF));

    uint32_t untouched = 0xABCD;
    EXPECT_FALSE(map.HeaderCrc(0, 1, untouched));
    EXPECT_FALSE(map.ChannelTableCrc(0, 1, untouched));
    EXPECT_FALSE(map.Crc16(1, m->Header().Data(), 42, untouched));
    EXPECT_FALSE(map.HeaderCrc(5, 0, untouched));
    EXPECT_EQ(untouched, 0xABCDu);
    ASSERT_TRUE(map.Crc16(0, nullptr, 0, crc));
    EXPECT_EQ(crc, 0xFFFFu);
    int32_t count = 0;
    EXPECT_TRUE(map.ChannelCountOf(0, count));
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(map.ChannelCountOf(1, count));

    config.reset();
    g_pConfiguration = nullptr;
}

TEST(StationText, OnlyDecimalNumbersOf16Bits)
{
    uint16_t s = 0;
    EXPECT_TRUE(ParseStationText("0", s));
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(ParseStationText("65535", s));
    EXPECT_EQ(s, 65535);
    for (const char* bad : {"", "70000", "65536", "12a", "-1", " 5", "abc", "000001"})
        EXPECT_FALSE(ParseStationText(bad, s)) << bad;
}

} // namespace
