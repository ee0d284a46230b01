/*
 * Tests the step that copies grid cells into a module record, using fake cell sources, and the
 * tables that turn cell texts into stored codes. A transfer picks a map by grid kind or by type
 * code, checks that the needed grids are present and filled, and lets the map write the channels.
 * Its return value tells whether that worked. The target is given as a module pointer or, with a
 * null pointer, by its index. The table tests at the end call the conversion functions directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "model/GridCodeTables.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "modulegrids/ProgramGridTransfer.h"
#include "modulegrids/TransferTestSupport.h"

namespace {

using transfertest::FakeCellSource;
using transfertest::MakeModule;
using transfertest::NameCommentIdOffsetMap;

// Installs one small map under the Thermo kind, so the tests exercise cell reading without a real
// grid's column layout. The tests address the name as column 1 and the identifier as column 3.
class GridTransferTest : public ::testing::Test {
protected:
    void SetUp() override { transfer.SetMap(TransferGrid::Thermo, &NameCommentIdOffsetMap); }

    CGridTransfer transfer;
};

// A cell without text reads as "" and 0, never as the cell read before it.
TEST_F(GridTransferTest, CellsWithoutTextGiveEmptyAndZero)
{
    FakeCellSource grid(1);
    // Heading rows have negative numbers: -1 is the lower one, right above row 0. The identifier's
    // base is read from here.
    grid.Set(3, -1, "Identifier\n(hex)");
    grid.Set(1, 0, "Fahrer");
    auto module = MakeModule("Dobrix4");
    // Old values are planted in the fields whose cells stay unset, so a skipped field would be
    // noticed as well as a wrong one.
    module->ChannelTable().SetComment(0, "alt");
    module->ChannelTable().Channel(0).SetCanId(77);
    module->ChannelTable().Channel(0).SetOffset(2.5);

    ASSERT_TRUE(transfer.GridToModule(TransferGrid::Thermo, {&grid, nullptr}, -1, module.get()));
    EXPECT_EQ(module->ChannelTable().Channel(0).GetName(), "Fahrer");
    EXPECT_EQ(module->ChannelTable().GetComment(0), "");
    EXPECT_EQ(module->ChannelTable().Channel(0).GetCanId(), 0);
    EXPECT_EQ(module->ChannelTable().Channel(0).GetOffset(), 0.0);
}

TEST_F(GridTransferTest, RowsPastTheGridAreNotTransferred)
{
    FakeCellSource grid(4);
    for (int32_t row = 0; row < 4; ++row)
        grid.Set(1, row, "N" + std::to_string(row));
    auto module = MakeModule("Dobrix16");
    for (int n = 0; n < 16; ++n) {
        module->ChannelTable().Channel(n).SetName("Kanal" + std::to_string(n));
        module->ChannelTable().Channel(n).SetCanId(100 + n);
    }
    // The copy is taken after the names and identifiers are set, so it holds exactly what the
    // transfer must leave in channels 4 to 15.
    const auto before = std::make_unique<CModule>(*module);

    ASSERT_TRUE(transfer.GridToModule(TransferGrid::Thermo, {&grid, nullptr}, -1, module.get()));
    EXPECT_EQ(module->ChannelTable().Channel(3).GetName(), "N3");
    for (int n = 4; n < 16; ++n) {
        // The whole channel record is compared, so a stray write to a field this test does not set
        // would also fail.
        EXPECT_EQ(std::memcmp(module->ChannelTable().Channel(n).bytes, before->ChannelTable().Channel(n).bytes,
                              CModuleChannel::kSize),
                  0)
            << "channel " << n;
    }
}

struct IdentifierCase {
    const char* heading;
    const char* text;
    int32_t expected;
};

class IdentifierReading : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(IdentifierReading, HeadingDecidesTheBase)
{
    const IdentifierCase& c = GetParam();
    FakeCellSource grid(1);
    grid.Set(3, -1, c.heading);
    grid.Set(3, 0, c.text);
    CGridTransfer transfer;
    EXPECT_EQ(transfer.CellIdentifier(grid, 0, 3), c.expected);
}

// In hexadecimal 7E1 is 7 * 256 + 14 * 16 + 1 = 2017, with or without 0x. In decimal, reading
// stops at the E and gives 7. An empty cell gives 0, and a minus sign is kept.
INSTANTIATE_TEST_SUITE_P(Bases, IdentifierReading,
                         ::testing::Values(IdentifierCase{"Identifier\n(hex)", "7E1", 2017},
                                           IdentifierCase{"Identifier\n(dec)", "7E1", 7},
                                           IdentifierCase{"Identifier\n(hex)", "0x7E1", 2017},
                                           IdentifierCase{"Identifier\n(hex)", "", 0},
                                           IdentifierCase{"Identifier\n(dec)", "2030", 2030},
                                           IdentifierCase{"Identifier\n(dec)", "-5", -5}));

TEST(GridTransferHeading, UpperHeadingRowIsAskedWhenTheLowerNamesNoBase)
{
    // Row -2 is the upper heading. With the lower one empty, its (hex) applies and "10" reads as
    // 16.
    FakeCellSource grid(1);
    grid.Set(3, -2, "Identifier\n(hex)");
    grid.Set(3, -1, "");
    grid.Set(3, 0, "10");
    EXPECT_EQ(CGridTransfer().CellIdentifier(grid, 0, 3), 16);
}

// Every type code the transfer handles needs its program-wide grid; without
// it nothing changes and the call reports failure. Other codes change nothing
// and succeed.
struct TypeCase {
    int32_t typeCode;
    bool result;
};

class MissingGrid : public ::testing::TestWithParam<TypeCase> {};

TEST_P(MissingGrid, LeavesTheRecordUnchanged)
{
    // No grid is opened here, so the outcome depends on the program-wide grid pointers being null.
    // A grid test that left its pointer set would disturb this one.
    CProgramGridTransfer transfer;
    auto module = MakeModule("Quvena8");
    module->ChannelTable().Channel(0).SetName("Vorher");
    const auto before = std::make_unique<CModule>(*module);
    EXPECT_EQ(transfer.GridToModule(GetParam().typeCode, 0, module.get()), GetParam().result);
    // Compares the records of all kChannels channels at once, not just the one that was named.
    EXPECT_EQ(std::memcmp(module->ChannelTable().RecordData(), before->ChannelTable().RecordData(),
                          CModuleChannel::kSize * CModuleChannelTable::kChannels),
              0);
}

INSTANTIATE_TEST_SUITE_P(TypeCodes, MissingGrid,
                         ::testing::Values(TypeCase{0, false}, TypeCase{1, false}, TypeCase{2, false},
                                           TypeCase{3, false}, TypeCase{4, false}, TypeCase{5, false},
                                           TypeCase{6, false}, TypeCase{8, false}, TypeCase{9, false},
                                           TypeCase{11, false}, TypeCase{14, false}, TypeCase{15, false},
                                           TypeCase{kMixGridTypeCode, false}, TypeCase{-1, true}, TypeCase{7, true},
                                           TypeCase{10, true}, TypeCase{12, true}, TypeCase{13, true},
                                           TypeCase{17, true}));

// What a dialog hands over: the map runs only with every grid it needs, each
// filled from its module.
struct HandedCase {
    const char* what;
    TransferGrid map;
    bool grid;
    bool second;
    bool filled;
    bool result;
};

class HandedGrids : public ::testing::TestWithParam<HandedCase> {};

// Has rows like its base but says it cannot be transferred, as a grid would that has not been
// filled from its module.
class UnfilledSource : public FakeCellSource {
public:
    using FakeCellSource::FakeCellSource;
    bool CanTransfer() const override { return false; }
};

TEST_P(HandedGrids, RunTheMapOnlyWhenComplete)
{
    const HandedCase& c = GetParam();
    // A static can be used in the lambda below without a capture. It keeps its value between the
    // parameter runs, hence the separate reset.
    static int calls = 0;
    calls = 0;
    CGridTransfer transfer;
    transfer.SetMap(c.map, [](CGridTransfer&, const TransferSources&, CModule&, int32_t) { ++calls; });
    FakeCellSource filled(16);
    UnfilledSource unfilled(16);
    IGridCellSource* grid = c.filled ? static_cast<IGridCellSource*>(&filled) : &unfilled;
    FakeCellSource second(16);
    auto module = MakeModule("Quvena8");
    EXPECT_EQ(transfer.GridToModule(c.map, {c.grid ? grid : nullptr, c.second ? &second : nullptr}, -1, module.get()),
              c.result)
        << c.what;
    // The return value alone would not show a map that ran and was then reported as failed, so the
    // calls are counted too.
    EXPECT_EQ(calls, c.result ? 1 : 0) << c.what;
}

// The second grid is optional for Analog but required for DigitalIn and MixAnalog. The first must
// be present and filled.
INSTANTIATE_TEST_SUITE_P(
    Grids, HandedGrids,
    ::testing::Values(HandedCase{"analog alone", TransferGrid::Analog, true, false, true, true},
                      HandedCase{"analog with counters", TransferGrid::Analog, true, true, true, true},
                      HandedCase{"no grid", TransferGrid::Analog, false, true, true, false},
                      HandedCase{"analog not filled", TransferGrid::Analog, true, false, false, false},
                      HandedCase{"digital without outputs", TransferGrid::DigitalIn, true, false, true, false},
                      HandedCase{"digital with outputs", TransferGrid::DigitalIn, true, true, true, true},
                      HandedCase{"mixed without counters", TransferGrid::MixAnalog, true, false, true, false},
                      HandedCase{"mixed with counters", TransferGrid::MixAnalog, true, true, true, true}));

TEST(GridTransferDispatch, WithoutAMapNothingIsRead)
{
    CGridTransfer transfer;
    // A null map removes the entry, and the call then fails although grid and module are both
    // there. Count is refused in the same way.
    transfer.SetMap(TransferGrid::Thermo, nullptr);
    FakeCellSource grid(16);
    auto module = MakeModule("Dobrix8");
    EXPECT_FALSE(transfer.GridToModule(TransferGrid::Thermo, {&grid, nullptr}, -1, module.get()));
    EXPECT_FALSE(transfer.GridToModule(TransferGrid::Count, {&grid, nullptr}, -1, module.get()));
}

TEST(GridTransferDispatch, NoTargetGivesFailure)
{
    CProgramGridTransfer transfer;
    FakeCellSource grid(16);
    // With a null module the index 12345 has to find the target, and no module has it. The second
    // call hands over a grid, so a missing grid cannot be the reason for its failure.
    EXPECT_FALSE(transfer.GridToModule(1, 12345, nullptr));
    EXPECT_FALSE(transfer.GridToModule(TransferGrid::Thermo, {&grid, nullptr}, 12345, nullptr));
}

// ---- text <-> code tables ----

TEST(GridCodeTables, RateListsPerRowKind)
{
    struct Row {
        const char* text;
        RateList list;
        int code; // -1: not in the list
    };
    // The same text can be valid in one list and unknown in another: 2kHz belongs to Analog only
    // among the lists tried here. Matching respects case, so "1hz" is not found.
    const Row rows[] = {
        {"2kHz", RateList::Analog, 11},       {"2kHz", RateList::Standard, -1},  {"2kHz", RateList::Universal, -1},
        {"1kHz", RateList::Standard, 10},     {"100Hz", RateList::Thermo, 7},    {"200Hz", RateList::Thermo, -1},
        {"Periode", RateList::Universal, 65}, {"Periode", RateList::Analog, -1}, {"1hz", RateList::Analog, -1},
        {"", RateList::Analog, -1},           {"10kHz", RateList::Analog, 13}};
    for (const Row& r : rows) {
        // 222 is no expected code; finding it again after a failed search proves that the output
        // was left untouched.
        uint8_t code = 222;
        const bool found = RateCodeFromText(r.text, r.list, code);
        EXPECT_EQ(found, r.code >= 0) << r.text;
        EXPECT_EQ(code, r.code >= 0 ? r.code : 222) << r.text;
        if (found) {
            // The way back needs no list, since a code stands for the same text in each of the
            // lists tried.
            EXPECT_EQ(RateTextFromCode(code), r.text);
        }
    }
}

TEST(GridCodeTables, SupplyListsPerRowKind)
{
    struct Row {
        const char* text;
        SupplyList list;
        int code;
    };
    // The codes here are tenths of a volt with the rest cut off: 8V gives 80 and 1,25V gives 12.
    // "OFF" and "AUS" both give 0, so there is no general way back to the text; 0 always reads
    // "AUS".
    const Row rows[] = {{"8V", SupplyList::Analog, 80},     {"8V", SupplyList::Universal, 80},
                        {"8V", SupplyList::Dms, -1},        {"OFF", SupplyList::Dms, 0},
                        {"1,25V", SupplyList::Dms, 12},     {"1,25V", SupplyList::Analog, -1},
                        {"20V", SupplyList::Universal, -1}, {"AUS", SupplyList::Analog, 0}};
    for (const Row& r : rows) {
        uint8_t code = 222;
        EXPECT_EQ(SupplyCodeFromText(r.text, r.list, code), r.code >= 0) << r.text;
        EXPECT_EQ(code, r.code >= 0 ? r.code : 222) << r.text;
    }
    EXPECT_EQ(SupplyTextFromCode(0), "AUS");
    EXPECT_EQ(SupplyTextFromCode(25), "2,5V");
}

TEST(GridCodeTables, AutoZeroTextsSetBitsOneToThree)
{
    for (int mode = 0; mode < 6; ++mode) {
        uint8_t flags = 0xFF;
        ASSERT_TRUE(ApplyAutoZeroText(AutoZeroTextFromMode(mode), flags)) << mode;
        // Only bits 1 to 3 are replaced. Starting from 0xFF, mode 5 gives 0xF1 | 0x0A = 0xFB, and
        // mode 0 clears the three bits to 0xF1.
        EXPECT_EQ(flags, 0xF1 | (mode << 1)) << mode;
    }
    // The list holds the umlaut as the single byte F6. The escape ends by itself before the g,
    // which is no hexadecimal digit.
    EXPECT_EQ(AutoZeroModeFromText("Init verz\xF6gert"), 5);
    uint8_t flags = 0x0B;
    EXPECT_FALSE(ApplyAutoZeroText("Init verzögert", flags)); // UTF-8 is not the list's text
    EXPECT_EQ(flags, 0x0B);
}

TEST(GridCodeTables, CounterModesAndEdges)
{
    // The results add up from two parts: "L -> H" gives 8 and "H -> L" gives 4, up/down in any
    // case adds 2, so 2 + 8 = 10 and 2 + 4 = 6. An unknown mode adds nothing, which leaves the 8.
    EXPECT_EQ(CounterModeFromTexts("Up/DOWN", "L -> H"), 10);
    EXPECT_EQ(CounterModeFromTexts("UP/down", "H -> L"), 6);
    EXPECT_EQ(CounterModeFromTexts("Beliebig", "L -> H"), 8);
    EXPECT_EQ(CounterModeFromTexts("Z\xE4hler", ""), 1);
    EXPECT_EQ(CounterModeFromTexts("PWM", ""), 3);
}

TEST(GridCodeTables, SwitchingThresholdRoundsUpFromHalf)
{
    // The factor is 255 / 60 = 4.25 per unit. Above 60 the result is not limited but wraps: 259 -
    // 256 = 3.
    EXPECT_EQ(SwitchingThresholdCode(2.0), 9);    // 8.5
    EXPECT_EQ(SwitchingThresholdCode(1.0), 4);    // 4.25
    EXPECT_EQ(SwitchingThresholdCode(60.0), 255); // 255
    EXPECT_EQ(SwitchingThresholdCode(61.0), 3);   // 259.25: low 8 bits
    EXPECT_EQ(SwitchingThresholdCode(1e300), 0);
}

TEST(GridCodeTables, ChannelCountOfTheDesignation)
{
    // The first number in the designation counts: letters after it and a second number such as the
    // +8 are ignored. Without a number the count is 16.
    const std::pair<const char*, int> rows[] = {
        {"Dobrix4", 4}, {"Dobrix8HT", 8}, {"Dobrix16", 16}, {"Dobrix", 16}, {"QuvenaBox 32+8", 32}};
    for (const auto& [designation, count] : rows)
        EXPECT_EQ(TransferChannelCount(designation), count) << designation;
}

} // namespace
