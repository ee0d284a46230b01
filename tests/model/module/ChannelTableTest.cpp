/*
 * Checks the 32-channel table a module carries and the defaults a module writes into it. The first
 * tests work on a bare table: values go in through the setters and come back as ranges, types or
 * bit lengths. The table holds a pair of types shared by its channels, and a flag bit in the
 * channel tells which of the two applies, so the pair has to be set before types are assigned or
 * derived. The later tests go through a whole module, whose designation decides which channels a
 * reset touches and what it writes, with a snapshot to undo it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ModuleTestUtil.h"
#include "model/Module.h"

using testutil::MakeCcp;

namespace {

// A fresh table already answers for its 32 channels. The live value reads "0" rather than empty,
// and a calibration value that was never set is a null pointer, which keeps it apart from a stored
// 0.
TEST(ChannelTable, EmptyState)
{
    CModuleChannelTable t;
    for (int n = 0; n < 32; ++n) {
        EXPECT_EQ(t.GetLiveValue(n).GetText(), "0");
        EXPECT_EQ(t.GetLiveValue(n).GetText2(), "");
        EXPECT_EQ(t.GetComment(n), "");
        EXPECT_EQ(t.GetChannelType(n), 0);
        EXPECT_EQ(t.GetCalibrationValue(n), nullptr);
    }
    EXPECT_EQ(t.GetFirstType(), 0);
    EXPECT_EQ(t.GetSecondType(), 0);
}

// Raw codes as stored in a channel and the range they stand for. Bit 0x10 of the input mode makes
// the range relative to the supply.
struct RangeCase {
    uint8_t range;
    uint8_t inputMode;
    uint8_t supply;
    double expected;
};

class RangeValueCases : public ::testing::TestWithParam<RangeCase> {};

// The separate finiteness check covers the division by the supply, where an undefined code could
// otherwise give infinity.
TEST_P(RangeValueCases, Value)
{
    const RangeCase& c = GetParam();
    CModuleChannelTable t;
    t.Channel(5).SetRangeCode(c.range);
    t.Channel(5).SetInputMode(c.inputMode);
    t.Channel(5).SetSensorSupply(c.supply);
    double v = t.GetRangeValue(5);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_DOUBLE_EQ(v, c.expected);
}

// Codes are mostly the range itself, but 254 gives 2, 255 gives 40 and an unknown 7 gives 0.
// Supply codes are tenths of a volt, except that 12 counts as 1.25: 10 / 1.25 = 8, and code 25
// gives 10 / 2.5 = 4. For a relative range 255 counts as 40000 mV, so 40000 / 5 = 8000.
INSTANTIATE_TEST_SUITE_P(ChannelTable, RangeValueCases,
                         ::testing::Values(RangeCase{1, 0, 0, 1}, RangeCase{2, 0, 0, 2}, RangeCase{5, 0, 0, 5},
                                           RangeCase{10, 0, 0, 10}, RangeCase{20, 0, 0, 20}, RangeCase{50, 0, 0, 50},
                                           RangeCase{100, 0, 0, 100}, RangeCase{200, 0, 0, 200},
                                           RangeCase{254, 0, 0, 2}, RangeCase{255, 0, 0, 40}, RangeCase{7, 0, 0, 0},
                                           // relative (mV/V): divided by the bridge supply, no volt conversion
                                           RangeCase{255, 0x10, 50, 8000}, RangeCase{10, 0x10, 12, 8},
                                           RangeCase{10, 0x10, 25, 4}, RangeCase{20, 0x13, 100, 2},
                                           // relative with an undefined supply code: 0, never inf/nan
                                           RangeCase{10, 0x10, 0, 0}, RangeCase{10, 0x10, 33, 0}));

TEST(ChannelTable, ChannelTypeKeepsSecondTypeBit)
{
    CModuleChannelTable t;
    t.Channel(2).SetFlags(0x01);
    t.SetChannelType(2, 0);
    EXPECT_EQ(t.Channel(2).GetFlags(), 0x01); // second type 0: never set, not even for type 0

    // With 3 as the second type, choosing it adds 0x40 to the flags (0x01 to 0x41), and choosing
    // the first type removes that bit again. The other flag bits stay.
    t.SetTypeValues(2, 3);
    t.SetChannelType(2, 3);
    EXPECT_EQ(t.Channel(2).GetFlags(), 0x41);
    EXPECT_EQ(t.GetChannelType(2), 3);
    t.SetChannelType(2, 2);
    EXPECT_EQ(t.Channel(2).GetFlags(), 0x01);

    // Bad indices: no effect, type 0.
    t.SetChannelType(32, 3);
    t.SetChannelType(-1, 3);
    EXPECT_EQ(t.GetChannelType(32), 0);
    EXPECT_EQ(t.GetChannelType(-1), 0);
}

// The opposite direction: types are worked out from the flag bits already there. 0x41 carries bit
// 0x40 and gives the second type, 0x01 the first. Channel 31 was never touched and gets the first
// type too. The pair and the flags must be in place before the call.
TEST(ChannelTable, DeriveChannelTypes)
{
    CModuleChannelTable t;
    t.SetTypeValues(2, 3);
    t.Channel(0).SetFlags(0x41);
    t.Channel(1).SetFlags(0x01);
    t.DeriveChannelTypes();
    EXPECT_EQ(t.GetChannelType(0), 3);
    EXPECT_EQ(t.GetChannelType(1), 2);
    EXPECT_EQ(t.GetChannelType(31), 2);
}

// The valid indices are 0 to 31. Outside them the setter returns false and the getter null, so
// callers have to test the pointer before reading through it.
TEST(ChannelTable, CalibrationValueChecksIndex)
{
    CModuleChannelTable t;
    EXPECT_TRUE(t.SetCalibrationValue(31, 2.5));
    ASSERT_NE(t.GetCalibrationValue(31), nullptr);
    EXPECT_EQ(*t.GetCalibrationValue(31), 2.5);
    EXPECT_FALSE(t.SetCalibrationValue(32, 1.0));
    EXPECT_FALSE(t.SetCalibrationValue(-1, 1.0));
    EXPECT_EQ(t.GetCalibrationValue(32), nullptr);
    EXPECT_EQ(t.GetCalibrationValue(-1), nullptr);
}

TEST(ChannelTable, CopyChannelsLeavesCommentsCalibrationAndModuleTypes)
{
    CModuleChannelTable a, b;
    a.Channel(4).SetName("Temp");
    a.SensorParams(4) = {123, 1.5f};
    a.SetExtendedParamsFlag(4, 1);
    a.SetAutoZeroMode(4, 9);
    CLiveValue lv;
    lv.SetText("12.5");
    lv.raw = 99;
    a.SetLiveValue(4, lv);
    a.SetTypeValues(2, 3);
    a.SetChannelType(4, 3);
    a.SetComment(4, "from a");
    a.SetCalibrationValue(4, 7.0);
    // Gives the target its own comment, so that an overwritten one can be told from one left
    // alone.
    b.SetComment(4, "mine");

    b.CopyChannels(a);
    EXPECT_EQ(b.Channel(4).GetName(), "Temp");
    EXPECT_EQ(b.SensorParams(4).offset, 123);
    EXPECT_EQ(b.SensorParams(4).gain, 1.5f);
    EXPECT_EQ(b.GetExtendedParamsFlag(4), 1);
    EXPECT_EQ(b.GetAutoZeroMode(4), 9);
    EXPECT_EQ(b.GetLiveValue(4).GetText(), "12.5");
    EXPECT_EQ(b.GetLiveValue(4).raw, 99);
    EXPECT_EQ(b.GetChannelType(4), 3);
    EXPECT_EQ(b.GetComment(4), "mine");
    EXPECT_EQ(b.GetCalibrationValue(4), nullptr);
    // Channel 4 arrived with type 3, but the pair that gives the flag bit its meaning didn't.
    // Deriving types in the copy needs the pair set there first.
    EXPECT_EQ(b.GetFirstType(), 0);
    EXPECT_EQ(b.GetSecondType(), 0);
}

// Longer texts are shortened without an error: 200 characters leave 127 in a comment, and 100
// leave 63 in a live value.
TEST(ChannelTable, TextFieldsAreCut)
{
    CModuleChannelTable t;
    t.SetComment(0, std::string(200, 'c'));
    EXPECT_EQ(t.GetComment(0).size(), 127u);
    CLiveValue v;
    v.SetText(std::string(100, 'v'));
    EXPECT_EQ(v.GetText().size(), 63u);
}

struct BitLengthCase {
    const char* designation;
    int channel;
    uint8_t flags0; // flag byte of channel 0
    uint8_t flagsN; // flag byte of the channel asked
    uint8_t inputMode;
    int32_t type;
    int32_t expected;
};

class DbcBitLengthCases : public ::testing::TestWithParam<BitLengthCase> {};

// Channel 0 gets its flags first because its width also affects the channel after it. The type is
// set after the flags, since it changes bit 0x40 in the same byte and a later SetFlags would wipe
// it.
TEST_P(DbcBitLengthCases, Bits)
{
    const BitLengthCase& c = GetParam();
    CModuleChannelTable t;
    t.SetTypeValues(2, 3);
    t.Channel(0).SetFlags(c.flags0);
    // For channel 0 the second flag byte would overwrite the first, so it is skipped.
    if (c.channel != 0)
        t.Channel(c.channel).SetFlags(c.flagsN);
    t.Channel(c.channel).SetInputMode(c.inputMode);
    t.SetChannelType(c.channel, c.type);
    EXPECT_EQ(t.GetDbcBitLength(c.designation, c.channel), c.expected);
}

// The counter width sits in bits 1 and 2 of the flags: 0x03 is width 1 and gives 32 bits, 0x05 is
// width 2 and gives 16. For Quvena4 the input mode counts just with the second type, 3: mode 0x10
// gives 24 bits and mode 0x03 gives 16.
INSTANTIATE_TEST_SUITE_P(
    ChannelTable, DbcBitLengthCases,
    ::testing::Values(BitLengthCase{"Nastiku32", 3, 0, 0, 0, 0, 1},
                      // counter widths 0..3 on channel 0
                      BitLengthCase{"Wembrok8", 0, 0x01, 0, 0, 0, 48}, BitLengthCase{"Wembrok8", 0, 0x03, 0, 0, 0, 32},
                      BitLengthCase{"Wembrok8", 0, 0x05, 0, 0, 0, 16}, BitLengthCase{"Wembrok8", 0, 0x07, 0, 0, 0, 16},
                      // odd channel after a width-1 channel: 0 whatever its own width
                      BitLengthCase{"Wembrok8", 1, 0x03, 0x05, 0, 0, 0},
                      BitLengthCase{"Wembrok8", 1, 0x05, 0x05, 0, 0, 16},
                      BitLengthCase{"Quvena4", 2, 0, 0, 0x01, 3, 32}, BitLengthCase{"Quvena4", 2, 0, 0, 0x02, 3, 32},
                      BitLengthCase{"Quvena4", 2, 0, 0, 0x03, 3, 16}, BitLengthCase{"Quvena4", 2, 0, 0, 0x10, 3, 24},
                      BitLengthCase{"Quvena4", 2, 0, 0, 0x01, 2, 16}, // type 2: analog, 16
                      BitLengthCase{"VOSK_FlowRate", 0, 0, 0, 0, 0, 32}, BitLengthCase{"CAN_Clock", 0, 0, 0, 0, 0, 64},
                      BitLengthCase{"Dobrix8", 0, 0, 0, 0, 0, 16}));

// ---------------------------------------------------------------- channel defaults

TEST(ChannelDefaults, DobrixResetLeavesOtherChannels)
{
    auto m = MakeCcp("Dobrix8");
    // Marks the 32 channels with values the defaults don't use, so that the loops below can tell
    // the 8 reset channels from the 24 left alone.
    for (int n = 0; n < 32; ++n) {
        m->ChannelTable().Channel(n).SetOffset(9.0);
        m->ChannelTable().Channel(n).SetFlags(0x80);
        m->ChannelTable().Channel(n).SetSampleRateCode(77);
    }
    ASSERT_TRUE(m->ResetChannelDefaults());
    for (int n = 0; n < 8; ++n) {
        const CModuleChannel& ch = m->ChannelTable().Channel(n);
        EXPECT_EQ(ch.GetOffset(), -50.0);
        EXPECT_EQ(ch.GetScale(), 0.0190741);
        EXPECT_EQ(ch.GetFlags(), 1);
        EXPECT_EQ(ch.GetSampleRateCode(), 4);
    }
    for (int n = 8; n < 32; ++n) {
        EXPECT_EQ(m->ChannelTable().Channel(n).GetOffset(), 9.0);
        EXPECT_EQ(m->ChannelTable().Channel(n).GetSampleRateCode(), 77);
    }
    // The reset saved the channels it was about to change. Restoring brings back the old offset
    // 9.0 and flags 0x80.
    EXPECT_EQ(m->Snapshot().GetCount(), 8);
    ASSERT_TRUE(m->RestoreSnapshot());
    EXPECT_EQ(m->ChannelTable().Channel(0).GetOffset(), 9.0);
    EXPECT_EQ(m->ChannelTable().Channel(7).GetFlags(), 0x80);
}

// A unit of "old" or a rate of 99 means that the reset must leave that field as the test set it.
struct DefaultsCase {
    const char* designation;
    const char* unit;
    uint8_t rate;
};

class ChannelDefaultsCases : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(ChannelDefaultsCases, UnitAndRate)
{
    const DefaultsCase& c = GetParam();
    auto m = MakeCcp(c.designation);
    m->ChannelTable().Channel(0).SetUnit("old");
    m->ChannelTable().Channel(0).SetSampleRateCode(99);
    ASSERT_TRUE(m->ResetChannelDefaults());
    const CModuleChannel& ch = m->ChannelTable().Channel(0);
    EXPECT_EQ(ch.GetUnit(), c.unit);
    EXPECT_EQ(ch.GetSampleRateCode(), c.rate);
    // The std::string makes this a comparison of contents; two plain char pointers would be
    // compared by address.
    EXPECT_EQ(ch.GetScale(), c.designation == std::string("Dobrix8") ? 0.0190741 : 1.0);
}

// QuvenaDMS4 contains both words and gets mV, so DMS wins over Quvena. Nastiku8 keeps its unit and
// rate, yet the reset still succeeds.
INSTANTIATE_TEST_SUITE_P(ChannelDefaults, ChannelDefaultsCases,
                         ::testing::Values(DefaultsCase{"Quvena4HT", "V", 10}, DefaultsCase{"DMS4", "mV", 10},
                                           DefaultsCase{"QuvenaDMS4", "mV", 10}, DefaultsCase{"Sensor", "old", 10},
                                           DefaultsCase{"DRK73", "old", 10}, DefaultsCase{"Wembrok8", "old", 8},
                                           DefaultsCase{"PT100_8", "old", 4}, DefaultsCase{"Nastiku8", "old", 99}));

// This module mixes channel kinds, so rates and offsets go by position: channels 2 and 3 get the
// -50 offset that Dobrix8 has, with rate 3 instead of 4.
TEST(ChannelDefaults, UniversalLayout)
{
    auto m = MakeCcp("Universal7");
    ASSERT_TRUE(m->ResetChannelDefaults());
    const uint8_t rates[6] = {8, 8, 3, 3, 8, 1};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(m->ChannelTable().Channel(n).GetSampleRateCode(), rates[n]) << n;
    EXPECT_EQ(m->ChannelTable().Channel(2).GetOffset(), -50.0);
    EXPECT_EQ(m->ChannelTable().Channel(3).GetOffset(), -50.0);
    EXPECT_EQ(m->ChannelTable().Channel(4).GetOffset(), 0.0);
}

// Without channels to reset the call returns false and must not touch the table.
TEST(ChannelDefaults, LoggerHasNoChannelsToReset)
{
    auto m = MakeCcp("VanDrel");
    m->ChannelTable().Channel(0).SetOffset(3.0);
    EXPECT_FALSE(m->ResetChannelDefaults());
    EXPECT_EQ(m->ChannelTable().Channel(0).GetOffset(), 3.0);
}

} // namespace
