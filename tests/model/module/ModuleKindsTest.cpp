// The table of module kinds against what the designation ladders it replaced
// answered (the cases in common/ModuleKindCases.h): the module record's
// columns. The bus and dialog suites check theirs.
#include <gtest/gtest.h>

#include <string>

#include "ModuleTestUtil.h"
#include "common/ModuleKindCases.h"
#include "model/GridCodeTables.h"
#include "model/ModuleKinds.h"
#include "model/VoskModuleList.h"

namespace {

using testutil::KindCase;

class ModuleKindCases : public ::testing::TestWithParam<KindCase> {};

TEST_P(ModuleKindCases, AnswerAsTheLaddersDid)
{
    const KindCase& c = GetParam();
    const std::string d = c.designation;
    auto ccp = testutil::MakeCcp(d);
    auto xcp = testutil::MakeXcp(d, 5, 730418);
    EXPECT_EQ(KindTypeCode(d), c.typeCode);
    EXPECT_EQ(ccp->GetTypeCode(), c.typeCode);
    EXPECT_EQ(KindChannelCount(d), c.channels);
    EXPECT_EQ(ccp->GetChannelCount(), c.channels);
    EXPECT_EQ(DialogChannelMask(d), c.dialogChannels);
    EXPECT_EQ(CVoskModuleList::TypeFromIdentification(*ccp), c.voskType);
    EXPECT_EQ(ccp->HasMeasurementChannels(), c.measures);
    EXPECT_EQ(ccp->IsDmsModule(), c.dms);
    EXPECT_EQ(xcp->IsXcpFlowModule(), c.xcpFlow);
}

INSTANTIATE_TEST_SUITE_P(Known, ModuleKindCases, ::testing::ValuesIn(testutil::kKindCases));

TEST(ModuleKinds, EveryKindHasOneRowAndEveryDialogItsWords)
{
    size_t count = 0;
    const ModuleKindRow* rows = ModuleKindRows(count);
    uint32_t seen = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t bit = 1u << static_cast<unsigned>(rows[i].kind);
        EXPECT_EQ(seen & bit, 0u) << rows[i].word;
        seen |= bit;
        // A row matches its own word.
        EXPECT_TRUE(ModuleKindSet(rows[i].word).Has(rows[i].kind)) << rows[i].word;
    }
    EXPECT_EQ(seen, (1u << static_cast<unsigned>(ModuleKind::Count)) - 1u);
    const char* words[4] = {};
    ASSERT_EQ(KindDialogWords(ModuleDialog::SingleSensor, words), 2);
    EXPECT_STREQ(words[0], "SensorKQ");
    EXPECT_STREQ(words[1], "DRK73");
    EXPECT_EQ(KindDialogWords(ModuleDialog::None, words), 0);
}

TEST(ModuleKinds, WholeWordRowsMatchOnlyTheWholeDesignation)
{
    EXPECT_TRUE(ModuleKindSet("Dobrix4").Has(ModuleKind::Thermo4));
    EXPECT_FALSE(ModuleKindSet("Dobrix4R").Has(ModuleKind::Thermo4));
    EXPECT_EQ(KindBusRecords("Dobrix4"), 16);
    EXPECT_EQ(KindBusRecords("Dobrix4R"), 4);
}

TEST(ModuleKinds, CountInTheDesignation)
{
    struct Case {
        const char* designation;
        int32_t count;
    };
    for (const Case& c : {Case{"", 0}, Case{"Quvena4x8", 8}, Case{"Quvena8x4", 8}, Case{"DobrixBox128", 8},
                          Case{"QuvenaBox32+8", 32}, Case{"PT100", 0}, Case{"Quvena16p", 16}, Case{"DRK73", 0}})
        EXPECT_EQ(DesignationCount(c.designation), c.count) << c.designation;
}

// The designations and counts the module descriptions themselves give as
// examples, not what older code answered: the record's channels, the grid
// type code, the records a first-family read or write moves, and the records
// of the memory map the second family transfers. -2: not stated.
TEST(ModuleKinds, StatedExamples)
{
    constexpr int32_t kUnstated = -2;
    struct Case {
        const char* designation;
        int32_t typeCode;
        int32_t channels;
        int32_t busRecords;
        int32_t memoryMapRecords;
    };
    const Case cases[] = {
        {"", -1, 16, kUnstated, kUnstated},
        {"SensorKQ", 6, 1, 1, 1},
        {"DRK73", 11, 1, 1, kUnstated},
        {"Gateway27", 9, 16, kUnstated, 16},
        {"QuvenaBox 32+8", kUnstated, 8, 32, 32},
        {"DobrixBox 128", kUnstated, 32, kUnstated, kUnstated},
        {"Universal7", kUnstated, 6, 6, kUnstated},
        {"Dobrix4", kUnstated, 4, 16, 16},
        {"Quvena8HT", kUnstated, 8, 8, kUnstated},
        {"Quvena4HT", kUnstated, 4, kUnstated, kUnstated},
        {"Dobrix32R", kUnstated, 32, kUnstated, kUnstated},
        {"Nastiku32", kUnstated, 32, 32, kUnstated},
        {"VOSK_FlowRate", kUnstated, 1, kUnstated, 1},
    };
    for (const Case& c : cases) {
        const std::string d = c.designation;
        if (c.typeCode != kUnstated)
            EXPECT_EQ(KindTypeCode(d), c.typeCode) << d;
        EXPECT_EQ(KindChannelCount(d), c.channels) << d;
        if (c.busRecords != kUnstated)
            EXPECT_EQ(KindBusRecords(d), c.busRecords) << d;
        if (c.memoryMapRecords != kUnstated)
            EXPECT_EQ(KindBusRecords(d), c.memoryMapRecords) << d; // the memory map reads the same count
    }
}

} // namespace
