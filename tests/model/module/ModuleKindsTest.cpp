// The table of module kinds against what the designation ladders it replaced
// answered (the cases in common/ModuleKindCases.h): the module record's
// columns. The bus and dialog suites check theirs.
#include <gtest/gtest.h>

#include <string>

#include "ModuleTestUtil.h"
#include "common/KindRowCheck.h"
#include "common/ModuleKindCases.h"
#include "model/ExtCounterParams.h"
#include "model/GridCodeTables.h"
#include "model/ModuleKinds.h"
#include "model/OwnKindRowTests.h"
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
    const std::span<const ModuleKindRow> rows = ownrow::AllRows();
    const size_t count = rows.size();
    uint32_t seen = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t bit = 1u << static_cast<unsigned>(rows[i].kind);
        EXPECT_EQ(seen & bit, 0u) << rows[i].word;
        seen |= bit;
        // A row matches its own word.
        EXPECT_TRUE(ownrow::Rows(rows[i].word).Has(rows[i].kind)) << rows[i].word;
    }
    EXPECT_EQ(seen, (1u << static_cast<unsigned>(ModuleKind::Count)) - 1u);
    const char* words[4] = {};
    // Ours first; a row added later that opens the dialog follows them.
    ASSERT_GE(KindDialogWords(ModuleDialog::SingleSensor, words), 2);
    EXPECT_STREQ(words[0], "SensorKQ");
    EXPECT_STREQ(words[1], "DRK73");
    EXPECT_EQ(KindDialogWords(ModuleDialog::None, words), 0);
}

TEST(ModuleKinds, EveryRowNamesWhatItBehavesLike)
{
    EXPECT_EQ(ownrow::RowsWithMissingBehaviours(), "");
}

// A row no case covers is a kind no suite checks.
TEST(ModuleKinds, EveryRowHasCases)
{
    const std::span<const ModuleKindRow> rows = ownrow::AllRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        int cases = 0;
        for (const KindCase& c : testutil::kKindCases)
            cases += ownrow::Rows(c.designation).Has(rows[i].kind) ? 1 : 0;
        EXPECT_GT(cases, 0) << "no case in common/ModuleKindCases.h names \"" << rows[i].word << "\"";
    }
}

TEST(ModuleKinds, WholeWordRowsMatchOnlyTheWholeDesignation)
{
    EXPECT_TRUE(ownrow::Rows("Dobrix4").Has(ModuleKind::Thermo4));
    EXPECT_FALSE(ownrow::Rows("Dobrix4R").Has(ModuleKind::Thermo4));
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

// Every count read from a designation's digits follows one rule: the largest
// of the counts its reader knows whose digits the designation holds. A serial
// after the word ("_1234") or a second count never wins over a larger one,
// whichever comes first in the text.
TEST(ModuleKinds, OneRuleForEveryCountInTheDigits)
{
    struct Case {
        const char* designation;
        std::initializer_list<int32_t> counts;
        int32_t otherwise;
        int32_t count;
    };
    const Case cases[] = {
        {"Quvena4HT", {4, 8}, 16, 4},
        {"Dobrix8", {4, 8}, 16, 8},
        {"Quvena8_1234", {4, 8}, 16, 8}, // the "4" of a serial
        {"Quvena4x8", {4, 8}, 16, 8},
        {"Quvena8x4", {4, 8}, 16, 8},
        {"Dobrix48", {4, 8}, 16, 8},
        {"Quv4x16", {4, 8, 16}, 0, 16},
        {"Quvena16p", {4, 8}, -1, -1}, // "16" holds neither a "4" nor an "8"
        {"PT100_16_8", {8, 16}, 0, 16},
        {"PT100_32", {8, 16}, 0, 0},
        {"Dobrix32", {4, 8}, 16, 16},
        {"QuvenaBox_32_8", {4, 8, 16, 32}, 16, 32},
        {"QuvenaBox_32_8", {4, 8, 16}, 16, 8},
        {"QuvenaBox 32+8", {4, 8}, 0, 8},
        {"DobrixBox 128", {4, 8, 16, 32}, 16, 8},
        {"MixQuv4Wmb4", {4, 8}, 0, 4},
        {"Wembrok4 ", {4, 8}, 0, 4},
        {"Sensor", {4, 8}, 16, 16},
        {"SensorKQ_648207", {4, 8}, 0, 8},
        {"Gateway27", {4, 8, 16, 32}, 0, 0},
        {"DRK73", {4, 8, 16, 32}, 0, 0},
        {"Universal7", {4, 8, 16, 32}, 6, 6},
        {"Quvena99999999999999999999", {4, 8, 16, 32}, 16, 16},
        {"", {4, 8, 16, 32}, 16, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesignationCount(c.designation, c.counts, c.otherwise), c.count) << c.designation;
    // The box of 128 holds an "8" but 32 channels per device.
    EXPECT_TRUE(NamesBoxOf128("DobrixBox 128"));
    EXPECT_EQ(KindChannelCount("DobrixBox 128"), 32);
    EXPECT_FALSE(NamesBoxOf128("Dobrix8"));
}

// The grids that show a row per channel count "16", "8" or "4" only: a
// 32-channel box keeps the grid's own count, and "4x8" shows eight rows
// whichever count comes first.
TEST(ModuleKinds, RowsOfTheChannelGrids)
{
    struct Case {
        const char* designation;
        int32_t digitalRows; // otherwise 16
        int32_t analogRows;  // otherwise 1 for a sensor, else 16
        int32_t transferChannels;
    };
    const Case cases[] = {
        {"Quvena", 16, 16, 16},   {"Quvena4", 4, 4, 4},        {"Quvena4x8", 8, 8, 8},      {"Quvena8x4", 8, 8, 8},
        {"Quv4x16", 16, 16, 16},  {"QuvenaBox32", 16, 16, 32}, {"QuvenaBox32+8", 8, 8, 32}, {"SensorQJ", 16, 1, 16},
        {"DMS4_Sensor", 4, 4, 4}, {"Nastiku32", 16, 16, 32},   {"DobrixBox128", 8, 8, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DigitalRowCount(c.designation), c.digitalRows) << c.designation;
        EXPECT_EQ(ExtCounterRowCount(c.designation), c.digitalRows) << c.designation;
        EXPECT_EQ(AnalogRowCount(c.designation), c.analogRows) << c.designation;
        EXPECT_EQ(TransferChannelCount(c.designation), c.transferChannels) << c.designation;
    }
}

// Exact words: the logger code, the single-channel kinds and the plain
// thermocouple word look for the word itself, nothing added.
TEST(ModuleKinds, KindWordIsTheWholeDesignation)
{
    struct Case {
        const char* designation;
        ModuleKind kind;
        bool word;
    };
    const Case cases[] = {
        {"VanDrel", ModuleKind::Logger, true},      {"VanDrel2", ModuleKind::Logger, false},
        {"XVanDrel", ModuleKind::Logger, false},    {"", ModuleKind::Logger, false},
        {"Dobrix", ModuleKind::Thermo, true},       {"Dobrix16", ModuleKind::Thermo, false},
        {"Sensor", ModuleKind::Sensor, true},       {"SensorKQ", ModuleKind::Sensor, false},
        {"SensorKQ", ModuleKind::FlowSensor, true}, {"DRK73", ModuleKind::Pressure, true},
        {"CAN_Clock", ModuleKind::CanClock, true},  {"VOSK_FlowRate", ModuleKind::FlowRate, false},
        {"CalibHw", ModuleKind::CalibModule, true}, {"Dobrix4", ModuleKind::Thermo4, true},
        {"Pt100", ModuleKind::Pt100Word, true},     {"PT100", ModuleKind::Pt100Word, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ownrow::IsKindWord(c.designation, c.kind), c.word) << c.designation;
}

// What the sensor rows, the logger and the calibration module decide: the
// fixed sensor addresses, the single-sensor dialog's subtype (the highest
// matching row wins) and whether the file and the DBC file carry channels.
TEST(ModuleKinds, SensorAddressesSubtypesAndModulesWithoutChannels)
{
    struct Case {
        const char* designation;
        bool fixedAddress;
        int32_t subtype;
        bool withoutChannels;
    };
    const Case cases[] = {
        {"SensorQJ", true, 0, false},   {"SensorKQ", true, 1, false},        {"DMS4_Sensor", true, 0, false},
        {"DRK73", true, 1, false},      {"FlowRate", false, 2, false},       {"VOSK_FlowRate", false, 2, false},
        {"CAN_Clock", false, 3, false}, {"DRK73 CAN_Clock", true, 3, false}, {"FlowRate SensorKQ", true, 2, false},
        {"VanDrel", false, 0, true},    {"VanDrel_2", false, 0, true},       {"CalibHw", false, 0, true},
        {"CalibHw2", false, 0, false},  {"Quvena8", false, 0, false},        {"", false, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFixedAddressModule(c.designation), c.fixedAddress) << c.designation;
        EXPECT_EQ(KindSensorSubtype(c.designation), c.subtype) << c.designation;
        EXPECT_EQ(KindWithoutChannels(c.designation), c.withoutChannels) << c.designation;
    }
}

// The analog lines the calibration tells apart, and the report each fills:
// "8HT" is a volt line with the plain report, "4pHP" a high-power volt line
// whose report is still the plain one (the report looks for "4HP" and "8HP").
TEST(ModuleKinds, AnalogLinesAndReports)
{
    struct Case {
        const char* designation;
        AnalogLine line;
        int32_t channels;
        bool hp;
        AnalogReport report;
    };
    const Case cases[] = {
        {"Quvena16p", AnalogLine::P, 16, false, AnalogReport::P},
        {"Quvena8p", AnalogLine::P, 8, false, AnalogReport::P},
        {"Quvena8HP", AnalogLine::Volt, 8, true, AnalogReport::Hp},
        {"Quvena4HP", AnalogLine::Volt, 4, true, AnalogReport::Hp},
        {"Quvena4HT", AnalogLine::Millivolt, 4, false, AnalogReport::Ht},
        {"Quvena8HT", AnalogLine::Volt, 8, false, AnalogReport::Plain},
        {"Quvena4", AnalogLine::Volt, 4, false, AnalogReport::Plain},
        {"Quvena4pHP", AnalogLine::Volt, 4, true, AnalogReport::Plain},
        {"Quvena16HP", AnalogLine::None, 0, true, AnalogReport::Plain},
        {"Quvena", AnalogLine::None, 0, false, AnalogReport::Plain},
    };
    for (const Case& c : cases) {
        const AnalogLineOfDesignation got = AnalogLineOf(c.designation);
        EXPECT_EQ(got.line, c.line) << c.designation;
        EXPECT_EQ(got.channels, c.channels) << c.designation;
        EXPECT_EQ(HasHpSupplies(c.designation), c.hp) << c.designation;
        EXPECT_EQ(AnalogReportOf(c.designation), c.report) << c.designation;
    }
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
        if (c.typeCode != kUnstated) {
            EXPECT_EQ(KindTypeCode(d), c.typeCode) << d;
        }
        EXPECT_EQ(KindChannelCount(d), c.channels) << d;
        if (c.busRecords != kUnstated) {
            EXPECT_EQ(KindBusRecords(d), c.busRecords) << d;
        }
        if (c.memoryMapRecords != kUnstated) {
            EXPECT_EQ(KindBusRecords(d), c.memoryMapRecords) << d; // the memory map reads the same count
        }
    }
}

} // namespace
