// The module's side of the live values: the raw form a simulated module puts
// into its frames must decode to the value it meant, for every decode kind,
// byte order and bit offset. One table: the bytes one value gives (written
// out by hand from the frame layout), then values across the channel's range
// back through the decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bus/LiveValues.h"

namespace {

// Checks encoding and decoding against each other, with hand-written bytes as an independent
// reference, so that an error made alike in both directions still shows. Each row of kCases goes
// through Plan into a module plan with one configured channel. The parameterised test first asks
// for that channel's electrical range, then compares the encoded bytes, then sends a set of values
// through EncodeChannelValue and Decode. Plan and Decode share this one identifier, so the frame
// belongs to the channel. The remaining tests cover digital channels sharing a word, refused
// requests and the choice of kind from a designation.
constexpr uint32_t kLiveEncodeId = 0x321;

// The defaults describe an active analog channel 0 at bit 0 in little-endian order, so a row
// states just what differs. The rows use designated initializers, which must follow the order of
// declaration: moving a field here can stop the table from compiling.
struct EncodeCase {
    const char* name = "";
    uint16_t kind = kLiveAnalog;
    int32_t type = 0; // channel type
    // A code whose meaning depends on the kind: 2 gives a span of 1250 in the RangeUnsigned row
    // but a span of 4 in StrainGaugeByRangeCode.
    uint8_t range = 0;
    // In the analog rows with type 3 this selects the raw form: 0x00 is 24 bits unsigned, 0x01 is
    // 32 bits unsigned, 0x02 is 32 bits signed, and 0x03 is a word read as a fraction from 0 to 1.
    uint8_t mode = 0;
    uint8_t flags = 0x01; // on
    bool swap = false;    // byte order 2
    // Divided by 8 it gives the first byte for most kinds: 48 puts a word into bytes 6 and 7. The
    // flow row sets 32 and still expects bytes 0 and 1.
    uint16_t bitOffset = 0;
    int channel = 0;
    double sensorLo = 0.0, sensorHi = 0.0;
    // Sets the range in place of the code when xcpStrainGauge is on: 2.0 runs from -2 to one count
    // below +2, a span of 4, so -1.0 becomes -16384, or 0xC000.
    double rangeValue = 0.0; // second-family strain gauge
    bool xcpStrainGauge = false;
    double value = 0.0;
    // Bytes left out of the pairs are expected to stay untouched, so a row must list each byte the
    // encoder writes, even one that is 0x00.
    std::vector<int> bytes;    // index, byte, index, byte ...: what `value` gives
    double lo = 0.0, hi = 0.0; // the electrical range
    // Sets the tolerance of the round trip at half a count. With 0 the test falls back to a
    // relative tolerance, as the float row needs.
    double step = 0.0;         // one raw count, electrically (0: exact)
};

// Lets the test framework print a failing row by its name. It has to stay in the namespace of
// EncodeCase to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const EncodeCase& c)
{
    return os << c.name;
}

// Fills in just the slot named by c.channel, which must be a valid index; the other slots keep
// their defaults. The gain of 1.0 adds no scaling of its own to the row's numbers.
LiveModulePlan Plan(const EncodeCase& c)
{
    LiveModulePlan plan;
    plan.channelCount = 32;
    plan.swapBytes = c.swap;
    plan.xcpStrainGauge = c.xcpStrainGauge;
    LiveChannelPlan& ch = plan.channels[static_cast<size_t>(c.channel)];
    ch.active = (c.flags & 0x01) != 0;
    ch.id = kLiveEncodeId;
    ch.bitOffset = c.bitOffset;
    ch.range = c.range;
    ch.mode = c.mode;
    ch.flags = c.flags;
    ch.gain = 1.0;
    ch.channelType = c.type;
    ch.rangeValue = c.rangeValue;
    ch.sensorLo = c.sensorLo;
    ch.sensorHi = c.sensorHi;
    return plan;
}

// Reads 8 bytes from data, so the caller must pass a whole frame. Only a result of exactly 1
// counts as decoded; the physical and raw results are dropped because the tests compare the
// electrical value.
bool Decode(const EncodeCase& c, const LiveModulePlan& plan, const uint8_t* data, double& electrical)
{
    CCanFrame frame;
    frame.tag = 1;
    frame.id = kLiveEncodeId;
    frame.length = 8;
    std::memcpy(frame.data, data, 8);
    double physical = 0.0;
    int32_t raw = 0;
    return DecodeChannelValue(c.kind, frame, physical, electrical, raw, plan, c.channel) == 1;
}

constexpr double kWord = 1.0 / 65535.0;

// clang-format off
const EncodeCase kCases[] = {
    // analog: span 10 (range 17) over the signed word
    {.name = "AnalogWordLittleEndian", .kind = kLiveAnalog, .range = 17, .bitOffset = 16, .value = 2.5,
     .bytes = {2, 0x00, 3, 0x40}, .lo = -10.0 * 32768 / 65535, .hi = 10.0 * 32767 / 65535, .step = 10.0 * kWord},
    {.name = "AnalogWordBigEndianNegative", .kind = kLiveAnalog, .type = 2, .range = 17, .swap = true, .bitOffset = 16,
     .channel = 1, .value = -2.5, .bytes = {2, 0xC0, 3, 0x00}, .lo = -10.0 * 32768 / 65535, .hi = 10.0 * 32767 / 65535,
     .step = 10.0 * kWord},
    {.name = "AnalogPrecise", .kind = kLiveAnalogPrecise, .range = 1, .value = 31.25, .bytes = {0, 0x00, 1, 0x20},
     .lo = -250.0 * 32768 / 65535, .hi = 250.0 * 32767 / 65535, .step = 250.0 * kWord},
    {.name = "Analog32BitSigned", .kind = kLiveAnalog, .type = 3, .mode = 0x02, .bitOffset = 32, .value = -5.0,
     .bytes = {4, 0xFB, 5, 0xFF, 6, 0xFF, 7, 0xFF}, .lo = -2147483648.0, .hi = 2147483647.0, .step = 1.0},
    {.name = "Analog32BitUnsignedBigEndian", .kind = kLiveAnalog, .type = 3, .mode = 0x01, .swap = true,
     .value = 305419896.0, .bytes = {0, 0x12, 1, 0x34, 2, 0x56, 3, 0x78}, .lo = 0.0, .hi = 4294967295.0, .step = 1.0},
    {.name = "Analog24Bit", .kind = kLiveAnalog, .type = 3, .mode = 0x00, .bitOffset = 8, .value = 1193046.0,
     .bytes = {1, 0x56, 2, 0x34, 3, 0x12}, .lo = 0.0, .hi = 16777215.0, .step = 1.0},
    {.name = "AnalogWordFraction", .kind = kLiveAnalog, .type = 3, .mode = 0x03, .value = 0.5,
     .bytes = {0, 0x00, 1, 0x80}, .lo = 0.0, .hi = 1.0, .step = kWord},
    {.name = "ThermoCelsius", .kind = kLiveThermo, .range = 1, .bitOffset = 48, .channel = 3, .value = 25.0,
     .bytes = {6, 0x5C, 7, 0x0F}, .lo = -50.0, .hi = 1200.0, .step = 1250.0 * kWord},
    {.name = "ThermoMillivoltsBigEndian", .kind = kLiveThermo, .range = 17, .swap = true, .value = 0.0,
     .bytes = {0, 0x80, 1, 0x00}, .lo = -5.0, .hi = 5.0, .step = 10.0 * kWord},
    {.name = "RangeSigned", .kind = kLiveAnalogRange, .range = 17, .bitOffset = 32, .value = 2.5,
     .bytes = {4, 0x00, 5, 0x40}, .lo = -5.0, .hi = 10.0 * 32767 / 65536, .step = 10.0 / 65536},
    {.name = "RangeUnsigned", .kind = kLiveAnalogRange, .range = 2, .value = 625.0, .bytes = {0, 0x00, 1, 0x80},
     .lo = 0.0, .hi = 1250.0 * 65535 / 65536, .step = 1250.0 / 65536},
    {.name = "Counter16", .kind = kLiveCounter, .swap = true, .bitOffset = 16, .channel = 2, .value = 4660.0,
     .bytes = {2, 0x12, 3, 0x34}, .lo = 0.0, .hi = 65535.0, .step = 1.0},
    // the 32-bit count lies in bytes 4..7 whatever the bit offset says
    {.name = "Counter32InTheSecondHalf", .kind = kLiveCounter, .flags = 0x03, .value = 100000.0,
     .bytes = {4, 0xA0, 5, 0x86, 6, 0x01, 7, 0x00}, .lo = 0.0, .hi = 4294967295.0, .step = 1.0},
    {.name = "Pt100", .kind = kLiveTemperature, .bitOffset = 16, .channel = 1, .value = 25.0,
     .bytes = {2, 0x66, 3, 0x26}, .lo = -50.0, .hi = 65535 * 0.00762939453125 - 50.0, .step = 0.00762939453125},
    {.name = "Sensor", .kind = kLiveSensor, .sensorLo = 0.0, .sensorHi = 100.0, .value = 50.0,
     .bytes = {0, 0x00, 1, 0x80}, .lo = 0.0, .hi = 100.0, .step = 100.0 * kWord},
    {.name = "SensorPreciseOffsetRange", .kind = kLiveSensorPrecise, .swap = true, .sensorLo = -1.0, .sensorHi = 1.0,
     .value = -1.0, .bytes = {0, 0x00, 1, 0x00}, .lo = -1.0, .hi = 1.0, .step = 2.0 * kWord},
    {.name = "StrainGaugeByRangeCode", .kind = kLiveStrainGauge, .range = 2, .bitOffset = 48, .channel = 3,
     .value = 1.0, .bytes = {6, 0x00, 7, 0x40}, .lo = -2.0, .hi = 4.0 * 32767 / 65536, .step = 4.0 / 65536},
    {.name = "StrainGaugeSecondFamily", .kind = kLiveStrainGaugePrecise, .range = 5, .rangeValue = 2.0,
     .xcpStrainGauge = true, .value = -1.0, .bytes = {0, 0x00, 1, 0xC0}, .lo = -2.0, .hi = 4.0 * 32767 / 65536,
     .step = 4.0 / 65536},
    // the flow word leads the frame
    {.name = "FlowWord", .kind = kLiveFlow, .swap = true, .bitOffset = 32, .value = 0.5, .bytes = {0, 0x80, 1, 0x00},
     .lo = 0.0, .hi = 1.0, .step = kWord},
    // float and 64-bit values lie as in memory, least significant byte first
    {.name = "FloatWhateverTheByteOrder", .kind = kLiveFloat, .swap = true, .value = 1.0,
     .bytes = {0, 0x00, 1, 0x00, 2, 0x80, 3, 0x3F}, .lo = -3.4028234663852886e38, .hi = 3.4028234663852886e38},
    {.name = "Int64", .kind = kLiveInt64, .swap = true, .value = -2.0,
     .bytes = {0, 0xFE, 1, 0xFF, 2, 0xFF, 3, 0xFF, 4, 0xFF, 5, 0xFF, 6, 0xFF, 7, 0xFF},
     .lo = -9223372036854775808.0, .hi = 9223372036854774784.0, .step = 1.0},
};
// clang-format on

class LiveEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(LiveEncodeTest, BytesOfOneValueAndTheRangeBackThroughTheDecoder)
{
    const EncodeCase& c = GetParam();
    const LiveModulePlan plan = Plan(c);
    double lo = 0.0, hi = 0.0;
    ASSERT_TRUE(ChannelElectricalRange(c.kind, plan, c.channel, lo, hi));
    // The allowance grows with the size of the limit, since a double cannot hold 1e-9 absolute
    // near 9.2e18; the floor of 1.0 keeps it from shrinking to nothing for a limit of 0.
    EXPECT_NEAR(lo, c.lo, 1e-9 * std::max(1.0, std::fabs(c.lo)));
    EXPECT_NEAR(hi, c.hi, 1e-9 * std::max(1.0, std::fabs(c.hi)));

    // Bytes the channel does not use keep what the frame held.
    uint8_t data[8];
    // The filler matches the start value of `expected`, so a write outside the listed bytes fails
    // the comparison.
    std::memset(data, 0xEE, sizeof data);
    ASSERT_TRUE(EncodeChannelValue(c.kind, plan, c.channel, c.value, data));
    std::vector<int> expected(8, 0xEE);
    // Walks the pairs: {2, 0x00, 3, 0x40} sets expected[2] to 0x00 and then expected[3] to 0x40.
    for (size_t i = 0; i + 1 < c.bytes.size(); i += 2)
        expected[static_cast<size_t>(c.bytes[i])] = c.bytes[i + 1];
    EXPECT_EQ(std::vector<int>(data, data + 8), expected);

    // Across the range, and beyond it (held at the ends).
    const bool huge = hi - lo > 1e12;
    // For float and 64-bit ranges a step of 1.0 past an end is lost in a double's rounding, so
    // moderate values replace the ends. The 32-bit ranges span about 4.3e9 and still take the full
    // list.
    const std::vector<double> values =
        huge ? std::vector<double>{c.value, -1234.25, 0.0, 98765.0}
             : std::vector<double>{lo, hi, (lo + hi) / 2, lo + 0.3 * (hi - lo), c.value, lo - 1.0, hi + 1.0};
    for (double v : values) {
        std::memset(data, 0, sizeof data);
        // Encoding must succeed for lo - 1.0 and hi + 1.0 too: a value out of range is held at the
        // nearer end, not refused.
        ASSERT_TRUE(EncodeChannelValue(c.kind, plan, c.channel, v, data)) << v;
        double electrical = 0.0;
        ASSERT_TRUE(Decode(c, plan, data, electrical)) << v;
        const double meant = std::clamp(v, lo, hi);
        // Rounding to the nearest count may miss by half a step. The middle of Counter16 is
        // 32767.5, a tie that is off by exactly 0.5, so the small extra terms leave room for
        // floating-point error. In the Int64 row -1234.25 may come back as -1234.
        const double tolerance =
            c.step > 0.0 ? c.step / 2 * (1 + 1e-9) + 1e-12 : 1e-6 * std::max(1.0, std::fabs(meant));
        EXPECT_NEAR(electrical, meant, tolerance) << v;
    }
}

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, LiveEncodeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

// A digital channel's number is its bit within the word at bitOffset: with offset 16, channel 3 is
// bit 3 of byte 2 and channel 15 is the top bit of byte 3.
TEST(LiveEncode, DigitalChannelsShareTheWordBitByBit)
{
    EncodeCase c;
    c.kind = kLiveDigital;
    c.bitOffset = 16;
    LiveModulePlan plan = Plan(c);
    // Copying slot 0 makes these channels active on the same identifier, so that one frame serves
    // them all.
    for (int n : {3, 15, 16}) {
        plan.channels[static_cast<size_t>(n)] = plan.channels[0];
        plan.channels[static_cast<size_t>(n)].bitOffset = 16;
    }
    double lo = 0.0, hi = 0.0;
    ASSERT_TRUE(ChannelElectricalRange(kLiveDigital, plan, 15, lo, hi));
    EXPECT_EQ(hi, 1.0);
    // Channel 16 still reports a range, but one that ends at 0.0, so success alone does not mean
    // that the channel can carry a 1.
    ASSERT_TRUE(ChannelElectricalRange(kLiveDigital, plan, 16, lo, hi));
    EXPECT_EQ(hi, 0.0); // the word has no bit 16

    uint8_t data[8] = {};
    data[2] = 0x08; // bit 3 already set, to be cleared
    // Each call must change its own bit and keep the others: byte 2 goes from 0x08 to 0x09 to
    // 0x01, then byte 3 from 0x00 to 0x80.
    ASSERT_TRUE(EncodeChannelValue(kLiveDigital, plan, 0, 1.0, data));
    ASSERT_TRUE(EncodeChannelValue(kLiveDigital, plan, 3, 0.0, data));
    ASSERT_TRUE(EncodeChannelValue(kLiveDigital, plan, 15, 1.0, data));
    EXPECT_EQ(data[2], 0x01);
    EXPECT_EQ(data[3], 0x80);
    for (auto [n, bit] : {std::pair{0, 1.0}, {3, 0.0}, {15, 1.0}}) {
        c.channel = n;
        // Starts at a value that neither bit state gives, so a decode that leaves it unwritten
        // cannot pass.
        double electrical = -1.0;
        ASSERT_TRUE(Decode(c, plan, data, electrical));
        EXPECT_EQ(electrical, bit) << n;
    }
}

TEST(LiveEncode, NothingForAnInactiveChannelAKindNotDecodedOrBytesBeyondTheFrame)
{
    EncodeCase c;
    c.flags = 0x00;
    uint8_t data[8] = {};
    double lo = 0.0, hi = 0.0;
    EXPECT_FALSE(EncodeChannelValue(kLiveAnalog, Plan(c), 0, 1.0, data));
    EXPECT_FALSE(ChannelElectricalRange(kLiveAnalog, Plan(c), 0, lo, hi));
    // Switches the channel on again, so that the next two refusals come from the kind and not from
    // the inactive channel.
    c.flags = 0x01;
    EXPECT_FALSE(EncodeChannelValue(kLiveRawWord2, Plan(c), 0, 1.0, data));
    EXPECT_FALSE(ChannelElectricalRange(kLiveRawWord2, Plan(c), 0, lo, hi));
    c.bitOffset = 56; // a word from byte 7 does not fit
    EXPECT_FALSE(EncodeChannelValue(kLiveAnalog, Plan(c), 0, 1.0, data));
    EXPECT_FALSE(EncodeChannelValue(kLiveAnalog, Plan(c), 0, std::nan(""), data));
    // The buffer is not reset between the calls, so this one comparison shows that none of the
    // refused encodes wrote a byte.
    EXPECT_EQ(std::vector<uint8_t>(data, data + 8), std::vector<uint8_t>(8, 0));
}

// The dialogs measure with these kinds (the module dialog tests check each dialog against it).
TEST(LiveEncode, DecodeKindOfADesignation)
{
    // Several rows hold names that could match more than one kind, and pin which one wins:
    // "Quvena4 Sensor" and "DMS_Sensor" are sensors, while "SensorKQ" is flow. A designation with
    // no known kind, such as "VOSK-AI8", gives kLiveNone.
    const std::pair<const char*, uint16_t> cases[] = {
        {"Quvena8", kLiveAnalog},
        {"VOSK Quvena4HT", kLiveAnalog},
        {"Quvena4 Sensor", kLiveSensor},
        {"Dobrix8", kLiveThermo},
        {"Nastiku16", kLiveDigital},
        {"Universal7", kLiveAnalogRange},
        {"Wembrok4", kLiveCounter},
        {"PT100_8", kLiveTemperature},
        {"SensorQJ", kLiveSensor},
        {"SensorKQ", kLiveFlow},
        {"DRK73", kLiveFlow},
        {"VOSK_FlowRate", kLiveFloat},
        {"CAN_Clock", kLiveInt64},
        {"DMS8", kLiveStrainGauge},
        {"DMS_Sensor", kLiveSensor},
        {"Gateway4", kLiveRawWord2},
        {"MixQuv4Wmb4", kLiveAnalog},
        {"VanDrel", kLiveNone},
        {"VOSK-AI8", kLiveNone},
    };
    for (const auto& [designation, kind] : cases)
        EXPECT_EQ(LiveDecodeKindFor(designation), kind) << designation;
}

} // namespace
