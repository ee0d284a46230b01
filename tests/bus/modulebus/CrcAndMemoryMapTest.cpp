/*
 * Checks the calculations that the bus code builds on: the CRC-16, the number of channel records
 * for a designation, the header and channel addresses, and the reading of a station number. Nearly
 * all of it calls plain functions without a module. The CRC by record index needs a configuration,
 * which its test installs in the global pointer and removes at the end; the address test likewise
 * puts the global settings back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "bus/CcpModuleJobs.h"
#include "bus/ModuleMemoryMap.h"
#include "common/ModuleKindCases.h"
#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "protocol/Crc16.h"

namespace {

// CRC of a whole text in one call. The last argument 1 starts afresh, so the 0 in crc has no
// effect.
uint16_t Crc(const std::string& text)
{
    uint16_t crc = 0;
    Crc16Ccp(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), crc, 1);
    return crc;
}

TEST(Crc16, CheckValuesOfTheTable)
{
    // No bytes leave the start value 0xFFFF as it is.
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
    // The 0 continues from the value of the first block; a 1 here would restart and give the CRC
    // of "56789" alone.
    Crc16Ccp(reinterpret_cast<const uint8_t*>(all.data()) + 4, 5, crc, 0);
    EXPECT_EQ(crc, 0x6F91);

    // Crc16Update has no restart argument, so the caller must set the start value.
    uint32_t running = 0xFFFF;
    EXPECT_TRUE(Crc16Update(0, reinterpret_cast<const uint8_t*>(all.data()), 9, running));
    EXPECT_EQ(running, 0x6F91u);
    EXPECT_TRUE(Crc16Update(0, nullptr, 0, running));
    EXPECT_EQ(running, 0x6F91u);
    // A first argument other than 0 is refused and the running value is kept.
    EXPECT_FALSE(Crc16Update(1, reinterpret_cast<const uint8_t*>(all.data()), 9, running));
    EXPECT_EQ(running, 0x6F91u);
}

// The memory map (XCP jobs, simulated modules) and the CCP jobs read one
// count of the records a device holds.
class ChannelCounts : public ::testing::TestWithParam<testutil::KindCase> {};

// A device whose count differed between the two paths would have a different part of its channel
// table read or checked on each. The -1 shows that the map really sets the count.
TEST_P(ChannelCounts, OneCountForEveryBusPath)
{
    const testutil::KindCase& c = GetParam();
    int32_t count = -1;
    CModuleMemoryMap().ChannelCount(c.designation, count);
    EXPECT_EQ(count, c.busRecords);
    EXPECT_EQ(CcpChannelRecords(c.designation), c.busRecords);
}

INSTANTIATE_TEST_SUITE_P(Designations, ChannelCounts, ::testing::ValuesIn(testutil::kKindCases));

TEST(ChannelCounts, DevicesThatDifferFromTheirDesignation)
{
    // The mixed module keeps its counters in records 5-8, the universal module
    // six records, the single-channel second-family modules one.
    for (const auto& [designation, records] : {std::pair<const char*, int32_t>{"MixQuv4Wmb4", 8},
                                               {"MixQuv4Wmb4HT", 8},
                                               {"Universal7", 6},
                                               {"VOSK_FlowRate", 1},
                                               {"CAN_Clock", 1},
                                               {"QuvenaBox 32+8", 32},
                                               {"Dobrix4", 16}}) {
        int32_t count = -1;
        CModuleMemoryMap().ChannelCount(designation, count);
        EXPECT_EQ(count, records) << designation;
        EXPECT_EQ(CcpChannelRecords(designation), records) << designation;
    }
}

TEST(ChannelCounts, TableCrcTestsUnivBeforeSensor)
{
    // The designation contains both words, so the order of the tests decides: normally the
    // sensor's single record, with the second argument true the six records of a universal module.
    EXPECT_EQ(CcpChannelRecords("SensorUniv"), 1);
    EXPECT_EQ(CcpChannelRecords("SensorUniv", true), 6);
}

TEST(MemoryMap, SensorModulesKeepFixedAddresses)
{
    // The settings are global, so a copy is kept and put back at the end; otherwise later tests
    // would work with these addresses.
    const GlobalSettings saved = g_GlobalSettings;
    g_GlobalSettings.modulAdresse = 0x1234;
    g_GlobalSettings.kanalAdresse = 0x5678;
    CModuleMemoryMap map;
    uint32_t h = 0, k = 0;
    map.Addresses("SensorKQ", h, k);
    // Sensor modules ignore the addresses set above, while other designations such as Quvena4HT
    // take them.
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
    // The designation stands at byte 32 of the identification block; the zeros behind its nine
    // characters end it.
    std::memcpy(ident + 32, "Quvena4HT", 9);
    config->AddModule(std::make_unique<CModule>(ident, sizeof ident, 7, 0, 1, 1, nullptr, nullptr), false);
    CModule* m = config->GetModule(0);
    m->Header().SetVersion(0x0102);
    m->ChannelTable().Channel(3).Data()[0] = 'X'; // the fourth record counts (4 records)
    m->ChannelTable().Channel(4).Data()[0] = 'Y'; // the fifth does not

    CModuleMemoryMap map;
    uint32_t crc = 0;
    ASSERT_TRUE(map.HeaderCrc(0, 0, crc));
    // The header CRC covers 42 bytes and starts from 0xFFFF.
    EXPECT_EQ(crc, Crc16Continue(m->Header().Data(), 42, 0xFFFF));
    ASSERT_TRUE(map.ChannelTableCrc(0, 0, crc));
    // Four records of 76 bytes are 304 bytes. The 'Y' is the first byte behind them, so counting a
    // fifth record would change the CRC.
    EXPECT_EQ(crc, Crc16Continue(m->ChannelTable().RecordData(), 4 * 76, 0xFFFF));

    // The failing calls, by a non-zero selector or an index without a record, must leave the
    // caller's value as it was.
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
    // The configuration is gone, so a pointer left here would dangle for the tests that follow.
    g_pConfiguration = nullptr;
}

TEST(StationText, OnlyDecimalNumbersOf16Bits)
{
    uint16_t s = 0;
    EXPECT_TRUE(ParseStationText("0", s));
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(ParseStationText("65535", s));
    EXPECT_EQ(s, 65535);
    // 65536 is one above the largest 16-bit number. "000001" has the value 1 and is refused all
    // the same, so the form of the text counts as well as its value.
    for (const char* bad : {"", "70000", "65536", "12a", "-1", " 5", "abc", "000001"})
        EXPECT_FALSE(ParseStationText(bad, s)) << bad;
}

} // namespace
