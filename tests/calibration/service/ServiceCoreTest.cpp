// The service operations' own rules: command-record fields against 32 bits,
// hexadecimal values of the data dialog, big-endian values, relay patterns
// and the information block's texts.
#include <gtest/gtest.h>

#include "calibration/ModuleService.h"

namespace {

using service::CommandTexts;

// Checks, without a bus or a simulated module, the conversions behind the service dialogs: text to
// command record and back, hexadecimal and big-endian values, relay steps and the information
// block. The table rows of this type run through one parameterised test, while the other groups
// are plain tests that build their own input. A row's result is 0 when the four texts parse; -1 to
// -4 names the first text refused, in the order command, word, data, check. Rows that expect a
// refusal leave the value fields at their defaults, since these are not compared then.
struct CommandCase {
    const char* name;
    CommandTexts texts;
    bool hex;
    bool unsignedLong;
    int result;
    uint16_t command = 0, word = 0;
    uint32_t data = 0, check = 0;
};

class CommandFields : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandFields, ParseAsTheCLibraryWithin32Bits)
{
    const CommandCase& c = GetParam();
    CCommandRecord record;
    ASSERT_EQ(service::ParseCommandRecord(c.texts, c.hex, c.unsignedLong, record), c.result);
    // A refused row ends here, so nothing is asserted about what the record holds after a failed
    // parse.
    if (c.result != 0)
        return;
    EXPECT_EQ(record.command, c.command);
    EXPECT_EQ(record.parameterWord, c.word);
    EXPECT_EQ(record.parameter, c.data);
    EXPECT_EQ(record.crc, c.check);
}

// The limits differ by field: 65535 passes as command while 65536 is refused as word, hence -2.
// The data text follows the signed or unsigned choice: "2147483648" gives -3 as signed, and "-1"
// becomes 0xFFFFFFFF as unsigned. An empty text counts as 0, and reading stops at the first
// character that is no digit, so "12abc" gives 12.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandFields,
    ::testing::Values(
        CommandCase{"HexFFFFAccepted", {"FFFF", "0", "0", "0"}, true, false, 0, 0xFFFF, 0, 0, 0},
        CommandCase{"Hex10000Refused", {"10000", "0", "0", "0"}, true, false, -1},
        CommandCase{"DecimalWordLimit", {"65535", "65536", "0", "0"}, false, false, -2},
        CommandCase{"MinusOneIsNoWord", {"-1", "0", "0", "0"}, false, false, -1},
        CommandCase{"SignedLongLimits",
                    {"1", "2", "-2147483648", "2147483647"},
                    false,
                    false,
                    0,
                    1,
                    2,
                    0x80000000u,
                    0x7FFFFFFFu},
        CommandCase{"SignedLongOverflow", {"1", "2", "2147483648", "0"}, false, false, -3},
        // strtol of a 32-bit long: FFFFFFFF is beyond its range, not -1.
        CommandCase{"SignedHexOverflow", {"1", "2", "FFFFFFFF", "0"}, true, false, -3},
        CommandCase{"UnsignedHexFits", {"1", "2", "FFFFFFFF", "0x10"}, true, true, 0, 1, 2, 0xFFFFFFFFu, 0x10},
        CommandCase{"UnsignedHexBeyond32Bits", {"1", "2", "FFFFFFFF1", "0"}, true, true, -3},
        CommandCase{"UnsignedNegativeWraps", {"1", "2", "-1", "0"}, false, true, 0, 1, 2, 0xFFFFFFFFu, 0},
        CommandCase{"CheckWordOverflow", {"1", "2", "3", "99999999999"}, false, true, -4},
        CommandCase{"TrailingCharactersAndEmpty", {"12abc", "", "  +7", "0"}, false, false, 0, 12, 0, 7, 0},
        CommandCase{"SameDigitsReadAsHex", {"12", "10", "0", "0"}, true, false, 0, 0x12, 0x10, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses no fixture and no table row. In decimal the data long alone is shown signed: 0xFFFFFFFE
// becomes -2, while the command 0xF200 stays 61952 although its top bit is set.
TEST(CommandFields, ShownAsHexOrSignedDecimal)
{
    CCommandRecord r;
    r.command = 0xF200;
    r.parameterWord = 7;
    r.parameter = 0xFFFFFFFEu;
    r.crc = 0xBEEF;
    const CommandTexts hex = service::FormatCommandRecord(r, true);
    EXPECT_EQ(hex.command, "F200");
    EXPECT_EQ(hex.dataLong, "FFFFFFFE");
    EXPECT_EQ(hex.check, "BEEF");
    const CommandTexts dec = service::FormatCommandRecord(r, false);
    EXPECT_EQ(dec.command, "61952");
    EXPECT_EQ(dec.dataWord, "7");
    EXPECT_EQ(dec.dataLong, "-2");
    EXPECT_EQ(dec.check, "48879");
}

TEST(DataValues, HexadecimalWithin32Bits)
{
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    // Blank text is accepted as 0, but "zz", which has no digit to start with, is refused. The
    // limit is on the value, not the length: twelve digits with leading zeros pass, nine
    // significant ones do not.
    for (const Case& c : {Case{"", true, 0}, Case{"  ", true, 0}, Case{"1F", true, 0x1F}, Case{"0x1f", true, 0x1F},
                          Case{"FFFFFFFF", true, 0xFFFFFFFFu}, Case{"000000001234", true, 0x1234},
                          Case{"12zz", true, 0x12}, Case{"zz", false, 0}, Case{"FFFFFFFF1", false, 0}}) {
        // The start value differs from every expected one, so a parse that reports success without
        // writing its output fails, even in the rows that expect 0.
        uint32_t value = 0xDEAD;
        EXPECT_EQ(service::ParseHex32(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(DataValues, FirstByteInMemoryIsTheMostSignificant)
{
    uint8_t bytes[4] = {};
    service::PackBigEndian(0x1234, 4, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x00, 0x00, 0x12, 0x34}));
    // The second call overwrites the first two bytes, which were 0x00 from the four-byte call, so
    // 0x12 and 0x34 show that a width of 2 puts the value at the start of the buffer.
    service::PackBigEndian(0x1234, 2, bytes);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    const uint8_t memory[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(service::UnpackBigEndian(memory, 2), 0x1234u);
    EXPECT_EQ(service::UnpackBigEndian(memory, 4), 0x12345678u);
    EXPECT_EQ(service::DataTypeSize(3), 0u);
}

TEST(Relays, ChannelTextAndPatterns)
{
    int channel = -1;
    EXPECT_TRUE(service::ParseRelayChannel(" 255 ", channel));
    EXPECT_EQ(channel, 255);
    // Surrounding blanks are allowed, trailing letters are not: "12a" is refused here, whereas a
    // command field reads "12abc" as 12.
    for (const char* bad : {"x", "", "256", "-1", "12a"})
        EXPECT_FALSE(service::ParseRelayChannel(bad, channel)) << bad;

    // Flattens the steps into plain numbers so that a whole sequence compares at once. Facade-only
    // steps become -channel - 1000; the offset keeps channel 0 distinguishable, as a mere sign
    // change would leave it 0.
    auto channels = [](int n) {
        std::vector<int> out;
        for (const auto& s : service::RelaySequence(n))
            out.push_back(s.facadeOnly ? -s.channel - 1000 : s.channel);
        return out;
    };
    // Order and repeats are part of the pattern: 101 lists 24 twice, and the vectors are compared
    // element by element.
    EXPECT_EQ(channels(100), (std::vector<int>{36, 32, 31, 26, 25, 21, 13, 2, 100}));
    EXPECT_EQ(channels(101), (std::vector<int>{35, 30, 29, 24, 24, 2, 11, 3}));
    EXPECT_EQ(channels(7), (std::vector<int>{7}));
    const auto all = channels(255);
    // An assertion that stops the test, because the index 35 below needs the elements to exist.
    ASSERT_EQ(all.size(), 37u);
    EXPECT_EQ(all.front(), -1000); // channel 0, facade only
    EXPECT_EQ(all[35], -1035);     // channel 35, facade only
    EXPECT_EQ(all.back(), 35);     // then one relay step for 35
}

TEST(ModuleInfo, FieldsOfTheBlock)
{
    uint8_t block[kModuleInfoSize] = {};
    block[0] = 0x34;
    block[1] = 0x12;
    // Hundredths of a degree, low byte first: -1234 is 0xFB2E, stored as 0x2E, 0xFB and shown as
    // "-12.34".
    const int16_t temperature = -1234;
    block[2] = static_cast<uint8_t>(temperature);
    block[3] = static_cast<uint8_t>(static_cast<uint16_t>(temperature) >> 8);
    block[4] = 85;
    // The low byte 0xEC and the 0xFF after it form 0xFFEC, which is -20 as a signed 16-bit value.
    block[6] = static_cast<uint8_t>(-20);
    block[7] = 0xFF;
    block[8] = 3;
    block[10] = 2;
    block[11] = 14;
    block[12] = 7;
    block[13] = 11;
    block[14] = 30;
    block[16] = 0x10;
    block[17] = 0x01;
    const service::InfoTexts t = service::FormatModuleInfo(block);
    EXPECT_EQ(t.error, "0x1234");
    EXPECT_EQ(t.temperature, "-12.34");
    EXPECT_EQ(t.maxTemperature, "85");
    EXPECT_EQ(t.minTemperature, "-20");
    EXPECT_EQ(t.resets, "3");
    EXPECT_EQ(t.version, "2");
    EXPECT_EQ(t.revision, "14");
    // The block stores 7 and the text adds the century.
    EXPECT_EQ(t.year, "2007");
    EXPECT_EQ(t.month, "11");
    EXPECT_EQ(t.day, "30");
    EXPECT_EQ(t.canOff, "272");

    // Both bytes must be replaced, since a leftover high byte 0xFB would keep the value negative.
    block[2] = 5; // 0.05 keeps the field width of "%5.2f"
    block[3] = 0;
    EXPECT_EQ(service::FormatModuleInfo(block).temperature, " 0.05");
}

} // namespace
