// The live-value decoder: one table of frames per decode kind and channel
// set-up, giving the decode result, electrical, physical and raw value and
// both texts; then the formatting and flow-unit rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bus/LiveValues.h"
#include "model/Module.h"
#include "model/module/ModuleTestUtil.h"

namespace {

// Runs a channel record and a CAN frame through the decoder and compares result code, electrical,
// physical and raw value, and text. In the table-driven part a DecodeCase describes both the
// channel and the expected outcome: MakeModule writes it into a module, LiveModulePlan captures
// that module, DecodeChannelValue works from the plan, and StoreChannelValue turns the numbers
// into text. The fixture tests take the same path by hand for identifiers, units and scaling that
// the table cannot express. The plan is captured after the records are set, and again after a
// record changes. The LiveFormat tests call the formatting functions without a module.
struct DecodeCase {
    const char* name;
    uint16_t kind;
    // For kind 0 the type picks the reading: types 0 and 2 scale a 16-bit word by the range code,
    // type 3 reads a 16, 24 or 32-bit value. Type 5 gives an electrical 0 but still stores the raw
    // word, so the physical value is the offset alone: 1 + 2 x 0 = 1.
    int32_t type = 0; // channel type
    // Sets full scale and sign for a given kind. With kind 0, code 17 turns 0x7FFF into 10 x 32767
    // / 65535, shown as 5.000, while code 1 is signed and turns 0x8000 into -250 x 32768 / 65535,
    // shown as -125.002. Kind 3 divides by 65536 instead.
    uint8_t range = 0;
    // For type 3, modes 1 and 2 read 32 bits, unsigned and signed, and mode 3 reads 16 bits with
    // 65535 giving 1. Modes 0 and 0x11 read 24 bits and divide by 256, so 256 becomes 1. For kind
    // 4 it selects the factor: mode 2 turns 100 counts into 40.
    uint8_t mode = 0;
    // Bit 0 switches the channel on. Bits 1 and 2 hold the counter mode, so 0x03 is mode 1, read
    // as 32 bits from byte 4 by kind 4, and 0x05 is mode 2.
    uint8_t flags = 0x01; // channel on
    // More than a label: for kinds 6 and 12 the pattern A_4p20_mA maps 0 to 65535 onto 4 to 20 and
    // displays as mA. A plain mA has no pattern and yields 0 with no unit shown.
    const char* unit = "V";
    // 1 takes the low byte first, 2 the high byte first: 7F FF under order 2 is the same 32767 as
    // FF 7F under order 1.
    uint8_t byteOrder = 1;
    // Counted from the start of the frame. Offset 48 is byte 6, so a 16-bit word there needs all
    // eight bytes; with a six-byte frame, or at offset 64, the result is -1.
    uint16_t bitOffset = 0;
    // For kind 2 the channel number also picks the bit: channel 3 reads 0x08 as 1, channel 2 reads
    // it as 0. Channel 17 lies past the 16-bit word and reads 0 even when all bits are set.
    int channel = 0;
    // Its size becomes the frame length, which is how the short-frame cases are made.
    std::vector<uint8_t> data;
    // For flow, kind 11, the gain counts in litres per minute and the unit converts from there:
    // gain 60 with l/s gives 60 / 60 = 1, gain 1 with l/h gives 1 x 60 = 60.
    double gain = 1.0;
    // Added after the gain, but not for kind 14: the float 1.5 with gain 2 and offset 5 must give
    // 3, not 8.
    double offset = 0.0;
    // 1 means decoded. 0 means the channel is switched off, with raw set to 0. -1 means this frame
    // or kind gives no value, and raw is left as it was.
    int result = 1;
    double elec = 0.0;
    double phys = 0.0;
    // Signed, so a 32-bit slot of all ones is expected as -1 even where the electrical value is
    // 4294967295. For kind 14 it holds the whole part, 1 for 1.5, and 0 for a NaN.
    int32_t raw = 0;
    const char* text = nullptr;  // value text (null: not checked)
    const char* text2 = nullptr; // electrical text
};

// GoogleTest uses this operator to print the parameter, so a failure shows the case name instead
// of a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const DecodeCase& c)
{
    return os << c.name;
}

constexpr uint32_t kLiveDecodeId = 0x123;

// A 32-channel module whose channel `c.channel` is set up as the case says.
std::unique_ptr<CModule> MakeModule(const DecodeCase& c)
{
    auto module = testutil::MakeCcp("Quvena32");
    module->Header().SetByteOrder(c.byteOrder);
    CModuleChannelTable& table = module->ChannelTable();
    table.SetTypeValues(0, 3);
    table.SetChannelType(c.channel, c.type);
    CModuleChannel& rec = table.Channel(c.channel);
    rec.SetCanId(kLiveDecodeId);
    rec.SetBitOffset(c.bitOffset);
    rec.SetRangeCode(c.range);
    rec.SetInputMode(c.mode);
    rec.SetFlags(c.flags);
    rec.SetScale(c.gain);
    rec.SetOffset(c.offset);
    rec.SetUnit(c.unit);
    return module;
}

CCanFrame Frame(uint32_t id, const std::vector<uint8_t>& data)
{
    CCanFrame f;
    f.tag = 1;
    f.id = id;
    f.length = static_cast<uint8_t>(data.size());
    // The copy stops at the eight bytes a frame can hold, whereas the length above follows the
    // vector.
    std::memcpy(f.data, data.data(), std::min<size_t>(8, data.size()));
    return f;
}

void ExpectValue(double expected, double actual)
{
    // NaN compares unequal to everything, itself included, so it needs its own check. Other values
    // get a relative tolerance, 1.2e-6 at 1200, which never falls below 1e-9 so that an expected 0
    // still has some room.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual));
    else
        EXPECT_NEAR(expected, actual, 1e-9 * std::max(1.0, std::fabs(expected)));
}

class LiveDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(LiveDecodeTest, DecodesAndFormats)
{
    const DecodeCase& c = GetParam();
    auto module = MakeModule(c);
    LiveModulePlan plan;
    plan.Capture(*module, 0, {}, false);
    // Start values that no case expects, so an output the decoder leaves untouched can be told
    // from one it wrote.
    double phys = -7, elec = -7;
    int32_t raw = -7;
    ASSERT_EQ(DecodeChannelValue(c.kind, Frame(kLiveDecodeId, c.data), phys, elec, raw, plan, c.channel), c.result);
    if (c.result == -1) {
        EXPECT_EQ(raw, -7); // nothing decoded, nothing written
        return;
    }
    EXPECT_EQ(raw, c.raw);
    // For a channel that is off only the raw value is checked; the electrical and physical values
    // are not compared.
    if (c.result == 0)
        return;
    ExpectValue(c.elec, elec);
    ExpectValue(c.phys, phys);
    char text[64];
    if (c.text) {
        // A null unit means the channel's own unit from the plan, as in "5.000 V".
        StoreChannelValue(c.kind, phys, plan, c.channel, text, sizeof text, nullptr, -1);
        EXPECT_STREQ(text, c.text);
    }
    if (c.text2) {
        // The electrical value is stored with a unit argument of its own, so the channel's unit
        // does not appear. The separating space remains: "5.000 " where the physical text is
        // "5.000 V".
        StoreChannelValue(c.kind, elec, plan, c.channel, text, sizeof text, "", -1);
        EXPECT_STREQ(text, c.text2);
    }
}

// Comes to about 100.0000007, not 100. The difference exceeds the 1e-7 that ExpectValue allows at
// this size, so the product has to be spelled out, though the text still rounds to 100.00.
const double kCounterGain2 = 65535 * 0.0015259022;

// Fields a case leaves out keep the defaults of DecodeCase, and designated initializers must
// follow its declaration order. The lambda at the end makes the case name part of the test name,
// so names have to be unique and consist of letters, digits and underscores. A new case needs only
// an entry here, unless it depends on something MakeModule does not set.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LiveDecodeTest,
    ::testing::Values(
        DecodeCase{.name = "thermo_range1_raw0",
                   .kind = 1,
                   .range = 1,
                   .data = {0, 0},
                   .elec = -50,
                   .phys = -50,
                   .raw = 0,
                   .text = "-50.00 \xB0"
                           "C",
                   .text2 = "-50.00 "},
        DecodeCase{.name = "thermo_range1_rawmax",
                   .kind = 1,
                   .range = 1,
                   .data = {0xFF, 0xFF},
                   .elec = 1200,
                   .phys = 1200,
                   .raw = 65535,
                   .text = "1200.00 \xB0"
                           "C"},
        DecodeCase{.name = "thermo_mode3",
                   .kind = 1,
                   .mode = 3,
                   .data = {0xFF, 0xFF},
                   .elec = 1750,
                   .phys = 1750,
                   .raw = 65535},
        DecodeCase{.name = "temp_raw0",
                   .kind = 5,
                   .data = {0, 0},
                   .elec = -50,
                   .phys = -50,
                   .raw = 0,
                   .text = "-50.00 \xB0"
                           "C"},
        DecodeCase{.name = "temp_rawmax",
                   .kind = 5,
                   .data = {0xFF, 0xFF},
                   .elec = 449.99237060546875,
                   .phys = 449.99237060546875,
                   .raw = 65535,
                   .text = "449.99 \xB0"
                           "C"},
        DecodeCase{.name = "digital_ch3_set",
                   .kind = 2,
                   .channel = 3,
                   .data = {0x08, 0x00},
                   .elec = 1,
                   .phys = 1,
                   .raw = 8,
                   .text = "1",
                   .text2 = "1"},
        DecodeCase{.name = "digital_ch2_clear",
                   .kind = 2,
                   .channel = 2,
                   .data = {0x08, 0x00},
                   .elec = 0,
                   .phys = 0,
                   .raw = 8,
                   .text = "0"},
        // Inputs lie in consecutive bits: input 9 at bit offset 9 is bit 9 of
        // the frame's first word, not of a word starting at byte 1.
        DecodeCase{.name = "digital_ch9_consecutive_bits",
                   .kind = 2,
                   .bitOffset = 9,
                   .channel = 9,
                   .data = {0x00, 0x02, 0x00},
                   .elec = 1,
                   .phys = 1,
                   .raw = 0x200,
                   .text = "1"},
        DecodeCase{.name = "digital_ch17_beyond_word",
                   .kind = 2,
                   .channel = 17,
                   .data = {0xFF, 0xFF},
                   .elec = 0,
                   .phys = 0,
                   .raw = 65535,
                   .text = "0"},
        DecodeCase{.name = "analog_range17",
                   .kind = 0,
                   .range = 17,
                   .data = {0xFF, 0x7F},
                   .elec = 10.0 * 32767 / 65535,
                   .phys = 10.0 * 32767 / 65535,
                   .raw = 32767,
                   .text = "5.000 V",
                   .text2 = "5.000 "},
        DecodeCase{.name = "analog_range17_byteorder2",
                   .kind = 0,
                   .range = 17,
                   .byteOrder = 2,
                   .data = {0x7F, 0xFF},
                   .elec = 10.0 * 32767 / 65535,
                   .phys = 10.0 * 32767 / 65535,
                   .raw = 32767,
                   .text = "5.000 V"},
        DecodeCase{.name = "analog_negative",
                   .kind = 0,
                   .type = 2,
                   .range = 1,
                   .data = {0x00, 0x80},
                   .elec = -250.0 * 32768 / 65535,
                   .phys = -250.0 * 32768 / 65535,
                   .raw = 32768,
                   .text = "-125.002 V"},
        DecodeCase{.name = "analog_other_type",
                   .kind = 0,
                   .type = 5,
                   .range = 17,
                   .data = {0xFF, 0x7F},
                   .gain = 2,
                   .offset = 1,
                   .elec = 0,
                   .phys = 1,
                   .raw = 32767,
                   .text = "1.000 V"},
        DecodeCase{.name = "type3_32bit_unsigned",
                   .kind = 0,
                   .type = 3,
                   .mode = 1,
                   .data = {0xFF, 0xFF, 0xFF, 0xFF},
                   .elec = 4294967295.0,
                   .phys = 4294967295.0,
                   .raw = -1,
                   .text = "4.2949673e+09 V",
                   .text2 = "4.2949673e+09 "},
        DecodeCase{.name = "type3_32bit_signed",
                   .kind = 0,
                   .type = 3,
                   .mode = 2,
                   .data = {0xFF, 0xFF, 0xFF, 0xFF},
                   .elec = -1,
                   .phys = -1,
                   .raw = -1,
                   .text = "-1 V",
                   .text2 = "-1 "},
        DecodeCase{.name = "type3_mode_0x11_is_24bit",
                   .kind = 0,
                   .type = 3,
                   .mode = 0x11,
                   .data = {0x00, 0x01, 0x00, 0x77},
                   .elec = 256,
                   .phys = 1,
                   .raw = 256,
                   .text = "1.000 V"},
        DecodeCase{.name = "type3_16bit",
                   .kind = 0,
                   .type = 3,
                   .mode = 3,
                   .data = {0xFF, 0xFF},
                   .elec = 1,
                   .phys = 1,
                   .raw = 65535,
                   .text = "1.000 V"},
        DecodeCase{.name = "type3_24bit_byteorder2",
                   .kind = 0,
                   .type = 3,
                   .byteOrder = 2,
                   .data = {0x00, 0x01, 0x02},
                   .elec = 258,
                   .phys = 258.0 / 256,
                   .raw = 258,
                   .text = "1.008 V"},
        DecodeCase{.name = "type3_32bit_byteorder2",
                   .kind = 0,
                   .type = 3,
                   .mode = 1,
                   .byteOrder = 2,
                   .data = {0x00, 0x00, 0x01, 0x00},
                   .elec = 256,
                   .phys = 256,
                   .raw = 256,
                   .text = "256 V"},
        DecodeCase{.name = "type3_24bit_short_frame", .kind = 0, .type = 3, .data = {0x00, 0x01}, .result = -1},
        DecodeCase{.name = "counter_32bit_bytes4to7",
                   .kind = 4,
                   .flags = 0x03,
                   .unit = "Hz",
                   .data = {1, 2, 3, 4, 0x10, 0, 0, 0},
                   .elec = 16,
                   .phys = 16,
                   .raw = 16,
                   .text = "16.00 Hz"},
        DecodeCase{.name = "counter_mode2_factor",
                   .kind = 4,
                   .mode = 2,
                   .unit = "Hz",
                   .data = {100, 0},
                   .elec = 100,
                   .phys = 40,
                   .raw = 100,
                   .text = "40.00 Hz"},
        DecodeCase{.name = "counter_width2_factor",
                   .kind = 4,
                   .flags = 0x05,
                   .unit = "Hz",
                   .data = {0xFF, 0xFF},
                   .elec = 65535,
                   .phys = kCounterGain2,
                   .raw = 65535,
                   .text = "100.00 Hz"},
        DecodeCase{.name = "sensor_4_20_raw0",
                   .kind = 6,
                   .unit = "A_4p20_mA",
                   .data = {0, 0},
                   .elec = 4,
                   .phys = 4,
                   .raw = 0,
                   .text = "4.00 mA",
                   .text2 = "4.00 "},
        DecodeCase{.name = "sensor_4_20_max",
                   .kind = 12,
                   .unit = "A_4p20_mA",
                   .data = {0xFF, 0xFF},
                   .elec = 20,
                   .phys = 20,
                   .raw = 65535,
                   .text = "20.0000 mA"},
        DecodeCase{.name = "sensor_unit_without_pattern",
                   .kind = 6,
                   .unit = "mA",
                   .data = {0xFF, 0xFF},
                   .elec = 0,
                   .phys = 0,
                   .raw = 65535,
                   .text = "0.00 "},
        DecodeCase{.name = "range_kind3_signed",
                   .kind = 3,
                   .range = 1,
                   .data = {0xFF, 0xFF},
                   .elec = -250.0 / 65536,
                   .phys = -250.0 / 65536,
                   .raw = 65535,
                   .text = "-0.00 V"},
        DecodeCase{.name = "range_kind3_unsigned",
                   .kind = 3,
                   .range = 30,
                   .data = {0xFF, 0xFF},
                   .elec = 4878.0 * 65535 / 65536,
                   .phys = 4878.0 * 65535 / 65536,
                   .raw = 65535,
                   .text = "4877.93 V"},
        DecodeCase{.name = "strain_gauge_ccp_range_code",
                   .kind = 8,
                   .range = 5,
                   .unit = "mV",
                   .data = {0x00, 0x40},
                   .elec = 2.5,
                   .phys = 2.5,
                   .raw = 16384,
                   .text = "2.50 mV"},
        DecodeCase{.name = "flow_l_per_s",
                   .kind = 11,
                   .unit = "l/s",
                   .data = {0xFF, 0xFF},
                   .gain = 60,
                   .elec = 1,
                   .phys = 1,
                   .raw = 65535,
                   .text = "1.000 l/s"},
        DecodeCase{.name = "flow_l_per_h",
                   .kind = 11,
                   .unit = "l/h",
                   .data = {0xFF, 0xFF},
                   .elec = 1,
                   .phys = 60,
                   .raw = 65535,
                   .text = "60.000 l/h"},
        DecodeCase{.name = "float_scaled_no_offset",
                   .kind = 14,
                   .data = {0x00, 0x00, 0xC0, 0x3F},
                   .gain = 2,
                   .offset = 5,
                   .elec = 1.5,
                   .phys = 3,
                   .raw = 1,
                   .text = "3.00 V"},
        DecodeCase{.name = "float_nan",
                   .kind = 14,
                   .data = {0x00, 0x00, 0xC0, 0x7F},
                   .elec = NAN,
                   .phys = NAN,
                   .raw = 0,
                   .text = "nan V"},
        DecodeCase{.name = "int64",
                   .kind = 15,
                   .data = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                   .elec = -2,
                   .phys = -2,
                   .raw = 65534,
                   .text = "-2 V"},
        DecodeCase{.name = "int64_short_frame", .kind = 15, .data = {1, 2, 3, 4}, .result = -1},
        DecodeCase{.name = "offset48",
                   .kind = 5,
                   .bitOffset = 48,
                   .data = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
                   .elec = 449.99237060546875,
                   .phys = 449.99237060546875,
                   .raw = 65535},
        DecodeCase{
            .name = "offset48_short_frame", .kind = 5, .bitOffset = 48, .data = {0, 0, 0, 0, 0, 0}, .result = -1},
        DecodeCase{
            .name = "offset64_not_carried", .kind = 5, .bitOffset = 64, .data = {1, 2, 3, 4, 5, 6, 7, 8}, .result = -1},
        // Raw words in hexadecimal: the sign-extended word with "%X ", no unit, in both texts.
        DecodeCase{.name = "kind7_word",
                   .kind = 7,
                   .data = {0xFF, 0x01},
                   .elec = 0x1FF,
                   .phys = 0x1FF,
                   .raw = 0x1FF,
                   .text = "1FF ",
                   .text2 = "1FF "},
        DecodeCase{.name = "kind7_sign_extended",
                   .kind = 7,
                   .data = {0x00, 0x80},
                   .elec = -32768,
                   .phys = -32768,
                   .raw = 0x8000,
                   .text = "FFFF8000 ",
                   .text2 = "FFFF8000 "},
        DecodeCase{.name = "kind7_minus_one",
                   .kind = 7,
                   .data = {0xFF, 0xFF},
                   .elec = -1,
                   .phys = -1,
                   .raw = 0xFFFF,
                   .text = "FFFFFFFF "},
        DecodeCase{.name = "kind7_byteorder2",
                   .kind = 7,
                   .byteOrder = 2,
                   .data = {0x01, 0xFF},
                   .elec = 0x1FF,
                   .phys = 0x1FF,
                   .raw = 0x1FF,
                   .text = "1FF "},
        DecodeCase{.name = "kind7_offset48",
                   .kind = 7,
                   .bitOffset = 48,
                   .data = {0, 0, 0, 0, 0, 0, 0x34, 0x12},
                   .elec = 0x1234,
                   .phys = 0x1234,
                   .raw = 0x1234,
                   .text = "1234 "},
        DecodeCase{.name = "kind7_short_frame", .kind = 7, .bitOffset = 16, .data = {1, 2, 3}, .result = -1},
        DecodeCase{.name = "kind9_not_decoded", .kind = 9, .data = {1, 2}, .result = -1},
        DecodeCase{.name = "kind16_not_decoded", .kind = 16, .data = {1, 2}, .result = -1},
        DecodeCase{.name = "inactive_channel", .kind = 5, .flags = 0x00, .data = {1, 2}, .result = 0, .raw = 0}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// Works on channel 0 of a fresh module per test. A test edits the record through rec(), then calls
// Plan() to capture it; after a further edit it has to call Plan() again.
class LiveDecodeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = testutil::MakeCcp("Quvena32");
        rec().SetCanId(kLiveDecodeId);
        rec().SetFlags(0x01);
        rec().SetScale(1.0);
        rec().SetUnit("V");
    }
    // A reference into the module's table, so edits reach the record that Plan() captures.
    CModuleChannel& rec() { return module->ChannelTable().Channel(0); }
    LiveModulePlan Plan(const std::vector<AnalogChannelParamsRecord>& analog = {}, bool forceSi = false)
    {
        LiveModulePlan plan;
        plan.Capture(*module, 0, analog, forceSi);
        return plan;
    }
    // Returns the decoder's result code and the physical value; the electrical and raw values are
    // dropped.
    int Decode(const LiveModulePlan& plan, uint16_t kind, const CCanFrame& frame, double& phys)
    {
        double elec = 0;
        int32_t raw = 0;
        return DecodeChannelValue(kind, frame, phys, elec, raw, plan, 0);
    }
    std::unique_ptr<CModule> module;
};

TEST_F(LiveDecodeFixture, OtherIdentifierIsNotDecoded)
{
    double phys = 0;
    // A foreign identifier gives -1, the same code as a short frame, not the 0 of a channel that
    // is off.
    EXPECT_EQ(Decode(Plan(), 5, Frame(kLiveDecodeId + 1, {1, 2}), phys), -1);
    EXPECT_EQ(Decode(Plan(), 5, Frame(kLiveDecodeId, {1, 2}), phys), 1);
}

TEST_F(LiveDecodeFixture, ExtendedIdentifiersCompareInOneForm)
{
    // A 29-bit identifier in the record, with or without bit 31; frames in the
    // Vector form (bit 31 marks a 29-bit identifier).
    for (uint32_t recordId : {0x18FF0001u, 0x98FF0001u}) {
        // The setter takes a signed number. The cast turns 0x98FF0001 into a negative one with the
        // same bits, which must still compare equal to the frame's identifier.
        rec().SetCanId(static_cast<int32_t>(recordId));
        const LiveModulePlan plan = Plan();
        double phys = 0;
        EXPECT_EQ(Decode(plan, 5, Frame(0x98FF0001u, {0, 0}), phys), 1) << std::hex << recordId;
        // 0x001 equals the low 11 bits of the record's identifier, so a comparison cut to 11 bits
        // would wrongly match here.
        EXPECT_EQ(Decode(plan, 5, Frame(0x001u, {0, 0}), phys), -1) << std::hex << recordId;
    }
    // An 11-bit record never matches a 29-bit frame of the same number.
    rec().SetCanId(0x123);
    double phys = 0;
    EXPECT_EQ(Decode(Plan(), 5, Frame(0x80000123u, {0, 0}), phys), -1);
}

TEST_F(LiveDecodeFixture, Type3GainTakesPredividerOfAnalogParameters)
{
    module->ChannelTable().SetTypeValues(0, 3);
    module->ChannelTable().SetChannelType(0, 3);
    rec().SetFlags(0x01);
    std::vector<AnalogChannelParamsRecord> analog(1);
    // Byte 9 of the channel's analog parameters is the predivider. Without a parameter record, as
    // in the second decode below, the factor is 1.
    analog[0].bytes[9] = 4;
    double phys = 0;
    ASSERT_EQ(Decode(Plan(analog), 0, Frame(kLiveDecodeId, {0x00, 0x01, 0x00}), phys), 1);
    EXPECT_DOUBLE_EQ(phys, 4.0); // 256 x (1 / 256) x 4
    ASSERT_EQ(Decode(Plan(), 0, Frame(kLiveDecodeId, {0x00, 0x01, 0x00}), phys), 1);
    EXPECT_DOUBLE_EQ(phys, 1.0);
}

// The mixed module's counters are set up in the counter grid (time base,
// mode) and read as the counter module reads them, each in its own slot,
// not as an analog module's frequency input of the same channel type.
TEST(LiveDecodeMixed, CountersReadAsTheCounterModuleInTheirOwnSlot)
{
    auto module = testutil::MakeCcp("MixQuv4Wmb4");
    CModuleChannelTable& table = module->ChannelTable();
    table.SetTypeValues(0, 3);
    struct Slot {
        int channel;
        uint16_t bitOffset;
        uint8_t flags; // mode in bits 1-2
        uint8_t timeBase;
        double rawLo, rawHi; // what the slot carries
    };
    // Bit offsets 32, 0, 48 and 16 are bytes 4, 0, 6 and 2. Channel 5 takes four bytes and so
    // overlaps channel 7, which is why the two cannot be tested with one frame.
    const Slot slots[] = {{4, 32, 0x01, 3, 0, 65535},                   // frequency: 0.8 per count
                          {5, 0, 0x03, 0, -2147483648.0, 2147483647.0}, // up/down: signed 32 bits
                          {6, 48, 0x05, 0, 0, 65535},                   // pulse width
                          {7, 16, 0x07, 1, 0, 65535}};                  // mode 3 reads as frequency
    for (const Slot& s : slots) {
        table.SetChannelType(s.channel, 3);
        CModuleChannel& ch = table.Channel(s.channel);
        ch.SetCanId(kLiveDecodeId);
        ch.SetBitOffset(s.bitOffset);
        ch.SetFlags(s.flags);
        // For these counters the input mode field carries the time base: 1 gives 0.2 per count and
        // 3 gives 0.8.
        ch.SetInputMode(s.timeBase);
        ch.SetScale(2.0);
        ch.SetOffset(1.0);
    }
    LiveModulePlan plan;
    plan.Capture(*module, 0, {}, false);
    // -10 in the up/down slot, 1000 in the frequency slot, 65535 in the pulse width.
    const CCanFrame frame = Frame(kLiveDecodeId, {0xF6, 0xFF, 0xFF, 0xFF, 0xE8, 0x03, 0xFF, 0xFF});
    // Offset 1 plus gain 2 times the scaled count: 1601 for the frequency, -19 for the up/down
    // counter, about 201 for the pulse width and 201 for channel 7.
    const double expected[] = {1.0 + 2.0 * 0.8 * 1000, 1.0 + 2.0 * -10, 1.0 + 2.0 * 0.0015259022 * 65535,
                               1.0 + 2.0 * 0.2 * 500};
    for (size_t i = 0; i < std::size(slots); ++i) {
        const int n = slots[i].channel;
        double phys = 0, elec = 0;
        int32_t raw = 0;
        // Channel 5's 32-bit slot covers channel 7's word: 500 there in a frame of its own.
        const CCanFrame f = n == 7 ? Frame(kLiveDecodeId, {0, 0, 0xF4, 0x01}) : frame;
        ASSERT_EQ(DecodeChannelValue(kLiveAnalog, f, phys, elec, raw, plan, n), 1) << n;
        EXPECT_NEAR(phys, expected[i], 1e-9) << n;
        // The simulated module writes the same slot back.
        double lo = 0, hi = 0;
        // The limits are in counts, before time base, gain and offset, because the electrical
        // value of these counters is the count itself.
        ASSERT_TRUE(ChannelElectricalRange(kLiveAnalog, plan, n, lo, hi)) << n;
        EXPECT_EQ(lo, slots[i].rawLo) << n;
        EXPECT_EQ(hi, slots[i].rawHi) << n;
        uint8_t data[8] = {};
        // Encoding the electrical value just decoded must reproduce the frame's bytes. Only the
        // channel's own slot is compared, four bytes for channel 5 and two for the others, as the
        // rest of the buffer belongs to other channels.
        ASSERT_TRUE(EncodeChannelValue(kLiveAnalog, plan, n, elec, data)) << n;
        EXPECT_EQ(0, std::memcmp(data + slots[i].bitOffset / 8, f.data + slots[i].bitOffset / 8, n == 5 ? 4 : 2)) << n;
    }
}

TEST_F(LiveDecodeFixture, ForcedSiUnitsScaleAndShowFiveDigits)
{
    rec().SetRangeCode(13);
    const LiveModulePlan plan = Plan({}, true);
    double phys = 0;
    ASSERT_EQ(Decode(plan, 0, Frame(kLiveDecodeId, {0xFF, 0x7F}), phys), 1);
    // 0.05 x 32767 / 65535 is about 0.0249996. Five significant digits round that to 0.025, with
    // the trailing zeros dropped.
    EXPECT_NEAR(phys, 0.05 * 32767 / 65535, 1e-12);
    char text[64];
    StoreChannelValue(0, phys, plan, 0, text, sizeof text, nullptr, -1);
    EXPECT_STREQ(text, "0.025 V");
}

TEST_F(LiveDecodeFixture, UnitFieldWithoutNulIsReadAsFifteenCharacters)
{
    // Fills all 16 bytes of the unit field, so nothing in it ends the string. The reader has to
    // stop by itself after 15 characters.
    std::memset(rec().bytes + 60, 'x', 16); // from the module: no NUL
    const LiveModulePlan plan = Plan();
    char text[64];
    StoreChannelValue(3, 1.0, plan, 0, text, sizeof text, nullptr, -1);
    EXPECT_EQ(std::string(text), "1.00 " + std::string(15, 'x'));
    // The 16 characters fill the field exactly and the literal's own NUL is not copied. The sensor
    // pattern starts but never completes, so the text ends after the space with no unit.
    std::memcpy(rec().bytes + 60, "A_4p20xxxxxxxxxx", 16); // sensor pattern cut off
    StoreChannelValue(6, 1.0, Plan(), 0, text, sizeof text, nullptr, -1);
    EXPECT_STREQ(text, "1.00 ");
}

TEST_F(LiveDecodeFixture, HugeValueIsCutToTheTextSize)
{
    rec().SetRangeCode(1);
    // -125.0019 x 1e300 needs about 300 digits in fixed notation, far more than the 64 bytes of
    // the buffer.
    rec().SetScale(1e300);
    const LiveModulePlan plan = Plan();
    double phys = 0;
    ASSERT_EQ(Decode(plan, 0, Frame(kLiveDecodeId, {0x00, 0x80}), phys), 1);
    char text[64];
    // With no NUL beforehand, a length of 63 proves that the call cut the text and put the
    // terminator in the last byte.
    std::memset(text, '#', sizeof text);
    StoreChannelValue(0, phys, plan, 0, text, sizeof text, nullptr, -1);
    EXPECT_EQ(std::strlen(text), 63u);
    EXPECT_EQ(std::string(text, 9), "-12500190");
}

struct FormatCase {
    double value;
    int decimals;
    // When set, significant digits count instead of decimals: 12345.678 with 3 decimals requested
    // shows as 12346.
    bool precise;
    const char* text;
};

TEST(LiveFormat, ChannelValueForms)
{
    // Fixed notation holds up to 99999999.4; at 100000000 the text changes to 1e+08. In the
    // precise form 12345.678 is cut to five significant digits, while 123456.78 keeps all eight.
    const FormatCase cases[] = {
        {1.5, 3, false, "1.500 V"},      {99999999.4, 1, false, "99999999.4 V"}, {100000000.0, 3, false, "1e+08 V"},
        {12345.678, 3, true, "12346 V"}, {123456.78, 3, true, "123456.78 V"},    {-0.0001234, 3, true, "-0.0001234 V"},
        {2.5, 0, false, "2 V"}, // rounding as the C library does it
    };
    for (const FormatCase& c : cases) {
        char text[64];
        FormatChannelValue(text, sizeof text, c.value, c.decimals, "V", c.precise);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST(LiveFormat, LimitAndBufferRules)
{
    char text[64];
    // The last whole number below the limit prints in full. One more, and the text has eight
    // significant digits with an exponent.
    FormatValueBelowLimit(text, sizeof text, 1410065407.0, "V");
    EXPECT_STREQ(text, "1410065407 V");
    FormatValueBelowLimit(text, sizeof text, 1410065408.0, "V");
    EXPECT_STREQ(text, "1.4100654e+09 V");
    // A unit longer than the buffer writes nothing.
    char small[4] = {'a', 'b', 'c', '\0'};
    // The five characters of the unit do not fit into four bytes, so the earlier content must
    // survive unchanged.
    FormatChannelValue(small, sizeof small, 1.0, 2, "units", false);
    EXPECT_STREQ(small, "abc");
    // Otherwise the text is cut to the buffer, always terminated.
    FormatChannelValue(small, sizeof small, 123.0, 2, "V", false);
    EXPECT_STREQ(small, "123");
}

TEST(LiveFormat, FlowUnitsFirstSubstringDecides)
{
    // The order of the substring checks matters: "gal/min" contains "l/min", so gallons must be
    // recognised first or they would get the factor 60000. A unit that matches nothing, such as
    // m3/s, keeps the value as it is.
    const struct {
        const char* unit;
        double factor;
    } cases[] = {{"l/s", 1000.0},    {"gal/min", 60000.0 * 0.26417205235814845},
                 {"l/min", 60000.0}, {"l/h", 3600000.0},
                 {"m3/s", 1.0},      {"", 1.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ConvertFlowFromSi(2.0, c.unit), 2.0 * c.factor) << c.unit;
}

} // namespace
