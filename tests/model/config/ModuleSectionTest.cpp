/*
 * Loads modules from INI text, writes them back and compares the result with the text or with
 * expected values. LoadAll and LoadOne parse text with ProfileFile and build one CModule per
 * section. WriteModules and WriteOne send modules through the shared INI document, which must be
 * created before WriteSection, turned into text and only then freed. On top of these helpers sit a
 * byte-exact save of a fixture, defaults for absent keys, corrections of out-of-range values,
 * number formats, channel counts, and text or locale that could disturb the format.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <fstream>
#include <memory>

#include "common/TestPaths.h"
#include "model/IniDocument.h"
#include "model/Module.h"
#include "platform/Profile.h"
#include "protocol/XcpCanAddress.h"

namespace {

// Binary mode keeps the "\r\n" line ends, which the byte-exact comparison and the line splitting
// in WithoutExtras need. A file that cannot be opened gives an empty string rather than an error,
// so a caller has to check for that.
std::string ReadFixture(const std::string& name)
{
    std::ifstream in(TestData() + "/config/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fixture without the second-family extra keys, which the configuration
// writes for the module's second-family object, not the module record.
std::string WithoutExtras(const std::string& text)
{
    std::string out;
    // Each step takes one line with its "\r\n", so the kept lines join up again unchanged. Text
    // after the last "\r\n" is dropped, so the fixture has to end with a line break.
    for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        const std::string line = text.substr(pos, end + 2 - pos);
        bool extra = false;
        // The space after LED_INTENSITY and FABPARAM_OPTIONS ends the key, so a longer key that
        // begins the same way stays. The other entries are prefixes: "AC_" drops every line that
        // starts with it.
        for (const char* key : {"LED_INTENSITY ", "FABPARAM_OPTIONS ", "AC_", "FILTER_NAME_", "FILTER_PERCENT_"})
            extra = extra || line.rfind(key, 0) == 0;
        if (!extra)
            out += line;
    }
    return out;
}

// Writes the modules into a fresh document under their own section names.
std::string WriteModules(const std::vector<std::unique_ptr<CModule>>& modules, const std::vector<std::string>& names)
{
    IniCreate();
    for (size_t i = 0; i < modules.size(); ++i)
        modules[i]->WriteSection(names[i]);
    // The text is a copy taken before IniFree, because the document is gone afterwards.
    std::string text = IniDocument()->ToText();
    IniFree();
    return text;
}

// The two vectors run in parallel: names[i] is the section modules[i] was read from, and
// WriteModules pairs them by index.
struct Loaded {
    std::vector<std::unique_ptr<CModule>> modules;
    std::vector<std::string> names;
};

Loaded LoadAll(std::string_view text)
{
    platform::ProfileFile p;
    p.Parse(text);
    Loaded out;
    for (size_t i = 0; i < p.SectionCount(); ++i) {
        out.modules.push_back(std::make_unique<CModule>(p, i));
        out.names.push_back(p.SectionName(i));
    }
    return out;
}

// Puts the keys under a section "[S]" and loads it as index 0; an empty body gives a section
// without keys. The profile ends with this function, so the module must have taken what it needs
// in its constructor.
std::unique_ptr<CModule> LoadOne(const std::string& body)
{
    platform::ProfileFile p;
    p.Parse("[S]\r\n" + body);
    return std::make_unique<CModule>(p, 0);
}

std::string WriteOne(const CModule& m)
{
    IniCreate();
    m.WriteSection("S");
    std::string text = IniDocument()->ToText();
    IniFree();
    return text;
}

} // namespace

// Checks chosen values first and the whole text last. The values show that keys reach the right
// fields, which a text comparison alone would miss if reading and writing shared the same mix-up.
TEST(ModuleSection, HandWrittenFixtureSavesByteExact)
{
    const std::string fixture = WithoutExtras(ReadFixture("modules.vdr"));
    ASSERT_FALSE(fixture.empty());
    Loaded loaded = LoadAll(fixture);
    ASSERT_EQ(loaded.modules.size(), 4u);

    const CModule& a = *loaded.modules[0];
    EXPECT_EQ(a.GetDesignation(), "Quvena8");
    EXPECT_EQ(a.GetUserName(), "Motor links");
    EXPECT_EQ(a.Header().GetSerialWord(), 1234);
    EXPECT_EQ(a.Header().GetByteOrder(), 2);
    EXPECT_EQ(a.Header().GetSendMode(), 3);
    EXPECT_EQ(a.GetModuleCanBaudrate(), 1000000);
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "be" of "ber" would become part of \xFC.
    EXPECT_EQ(a.ChannelTable().Channel(0).GetName(), "Druck \xFC"
                                                     "ber Boden");
    EXPECT_EQ(a.ChannelTable().Channel(1).GetFlags(), 0x83);
    EXPECT_DOUBLE_EQ(a.ChannelTable().Channel(1).GetOffset(), 1e-5);
    // Key suffixes count from 1 and indexes from 0, so index 0 holds the values of the keys ending
    // in _1.
    EXPECT_EQ(a.ChannelTable().SensorParams(0).offset, -12);
    EXPECT_FLOAT_EQ(a.ChannelTable().SensorParams(0).gain, 1.5f);
    EXPECT_EQ(a.ChannelTable().GetComment(0), "Kommentar 1");

    const CModule& c = *loaded.modules[2];
    ASSERT_NE(c.GetXcpAddress(), nullptr);
    // 201331415 is 0x0C0012D7, above the 11-bit limit of 2047, so this case needs a 29-bit CAN
    // identifier to come through whole.
    EXPECT_EQ(c.GetXcpAddress()->masterToSlaveId, 201331415u);
    EXPECT_EQ(c.GetXcpAddress()->masterToSlaveFlags, 4u);
    EXPECT_EQ(c.ChannelTable().GetChannelType(1), 3);
    // Only bit 0x40 is compared; the other flag bits of this channel are left open here.
    EXPECT_EQ(c.ChannelTable().Channel(1).GetFlags() & 0x40, 0x40);

    // Compares every byte, so a change in key order, spacing, number format or line ends fails
    // here even when the values still load correctly.
    EXPECT_EQ(WriteModules(loaded.modules, loaded.names), fixture);
}

// Pins what a module holds when its section has no keys. Names, unit and serial number get the
// visible text "can't read INI", while a channel comment becomes an empty string. Changing a
// default changes how files that lack the key are loaded.
TEST(ModuleSection, EmptySectionGivesEveryDefault)
{
    auto m = LoadOne("");
    EXPECT_EQ(m->GetDesignation(), "can't read INI");
    EXPECT_EQ(m->GetUserName(), "can't read INI");
    EXPECT_EQ(m->GetSerialNumberText(), "can't read INI");
    EXPECT_EQ(m->GetProtocolType(), 1);
    EXPECT_EQ(m->GetTransportType(), 1);
    EXPECT_EQ(m->GetProductNumber(), 0);
    EXPECT_EQ(m->Header().GetVersion(), 3);
    EXPECT_EQ(m->Header().GetBaudRateCode(), 3);
    EXPECT_EQ(m->Header().GetByteOrder(), 1);
    EXPECT_EQ(m->Header().GetSendMode(), 1);
    EXPECT_EQ(m->Header().GetTypeText(), "THERMO");
    EXPECT_EQ(m->GetModuleCanBaudrate(), 500000);
    EXPECT_EQ(m->IsFoundOnBus(), 0);
    EXPECT_EQ(m->IsInSync(), 1);
    EXPECT_EQ(m->GetStatusState(), -1);
    // The default protocol type is 1; XcpAddressRules shows that an address object appears with
    // type 2.
    EXPECT_EQ(m->GetXcpAddress(), nullptr);
    const CModuleChannelTable& t = m->ChannelTable();
    // The defaults are the same for each channel: the CAN id, for example, is 1001 throughout and
    // does not count up with n.
    for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
        const CModuleChannel& ch = t.Channel(n);
        EXPECT_EQ(ch.GetName(), "can't read INI");
        EXPECT_EQ(ch.GetCanId(), 1001);
        EXPECT_EQ(ch.GetBitOffset(), 0);
        EXPECT_EQ(ch.GetRangeCode(), 1);
        EXPECT_EQ(ch.GetSampleRateCode(), 1);
        EXPECT_EQ(ch.GetInputMode(), 1);
        EXPECT_EQ(ch.GetSensorSupply(), 1);
        EXPECT_EQ(ch.GetFlags(), 2);
        EXPECT_EQ(ch.GetUnit(), "can't read INI");
        EXPECT_EQ(ch.GetOffset(), 0.0);
        EXPECT_EQ(ch.GetScale(), 0.0);
        EXPECT_EQ(t.GetAutoZeroMode(n), 1);
        EXPECT_EQ(t.SensorParams(n).offset, 0);
        EXPECT_EQ(t.SensorParams(n).gain, 1.0f);
        EXPECT_EQ(t.GetComment(n), "");
    }
}

// Keys to load and the header values expected from them. The write flag has no field because the
// test expects 0 in every case.
struct HeaderCase {
    const char* keys;
    int version;
    int extra;
    int byteOrder;
    int sendMode;
    int readFlag;
};

class ModuleHeaderKeys : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ModuleHeaderKeys, ReadAsStored)
{
    const HeaderCase c = GetParam();
    auto m = LoadOne(c.keys);
    EXPECT_EQ(m->Header().GetVersion(), c.version);
    EXPECT_EQ(m->GetExtraVersion(), c.extra);
    EXPECT_EQ(m->Header().GetByteOrder(), c.byteOrder);
    EXPECT_EQ(m->Header().GetSendMode(), c.sendMode);
    EXPECT_EQ(m->Header().GetReadFlag(), c.readFlag);
    EXPECT_EQ(m->Header().GetWriteFlag(), 0);
}

// VERSION_EXTRA counts only beside VERSION=1: with VERSION=5 the stored 1234 is ignored and 0
// comes back, while VERSION=1 alone gives 1. Byte order accepts 1 and 2, so 0 and 3 fall back to
// 1; send mode 3 is kept, but 0 and 4 fall back to 1. READ=1 and WRITE=1 are not taken over, and
// both flags stay 0.
INSTANTIATE_TEST_SUITE_P(Cases, ModuleHeaderKeys,
                         ::testing::Values(HeaderCase{"VERSION=5\r\nVERSION_EXTRA=1234\r\n", 5, 0, 1, 1, 0},
                                           HeaderCase{"VERSION=1\r\n", 1, 1, 1, 1, 0},
                                           HeaderCase{"VERSION=1\r\nVERSION_EXTRA=1105\r\n", 1, 1105, 1, 1, 0},
                                           // Byte order and send mode of the global settings dialog survive a reload.
                                           HeaderCase{"BYTEORDER=2\r\nSENDMOD=3\r\n", 3, 0, 2, 3, 0},
                                           HeaderCase{"BYTEORDER=0\r\nSENDMOD=0\r\n", 3, 0, 1, 1, 0},
                                           HeaderCase{"BYTEORDER=3\r\nSENDMOD=4\r\nREAD=1\r\nWRITE=1\r\n", 3, 0, 1, 1,
                                                      0}));

// 536870912 is 0x20000000, one more than the largest 29-bit CAN identifier, and -5 is negative.
// Both turn into 0xFFFFFFFF, which is written as -1. Transport type 3 falls back to 1.
TEST(ModuleSection, XcpAddressRules)
{
    auto m =
        LoadOne("MEASCALIBPROTOCOLTYPE=2\r\nTRANSPORTLAYERTYPE=3\r\nXCPMASTERADDR=536870912\r\nXCPSLAVEADDR=-5\r\n");
    EXPECT_EQ(m->GetTransportType(), 1);
    ASSERT_NE(m->GetXcpAddress(), nullptr);
    EXPECT_NE(m->GetXcpSlaveInfo(), nullptr);
    EXPECT_EQ(m->GetXcpAddress()->masterToSlaveId, 0xFFFFFFFFu);
    EXPECT_EQ(m->GetXcpAddress()->slaveToMasterId, 0xFFFFFFFFu);
    const std::string text = WriteOne(*m);
    EXPECT_NE(text.find("XCPMASTERADDR = -1\r\nXCPSLAVEADDR = -1\r\n"), std::string::npos);

    // Without the XCP protocol type the address key is neither loaded nor written back, so saving
    // drops it from the section.
    auto ccp = LoadOne("XCPMASTERADDR=1000\r\n");
    EXPECT_EQ(ccp->GetXcpAddress(), nullptr);
    EXPECT_EQ(WriteOne(*ccp).find("XCPMASTERADDR"), std::string::npos);
}

struct NumberCase {
    double offset;
    double scale;
    const char* offsetText; // as written
    const char* scaleText;
};

class ChannelNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ChannelNumbers, WrittenFormAndExactReload)
{
    const NumberCase c = GetParam();
    auto m = LoadOne("MODUL_NAME=Quvena4HT\r\n");
    m->ChannelTable().Channel(0).SetOffset(c.offset);
    m->ChannelTable().Channel(0).SetScale(c.scale);
    const std::string text = WriteOne(*m);
    // The "\r\n" after the number makes the match end there: a value written as 0.50 would not
    // pass for 0.5.
    EXPECT_NE(text.find(std::string("OFFSET_1 = ") + c.offsetText + "\r\n"), std::string::npos) << text.substr(0, 900);
    EXPECT_NE(text.find(std::string("SKALIERUNG_1 = ") + c.scaleText + "\r\n"), std::string::npos);

    platform::ProfileFile p;
    p.Parse(text);
    CModule back(p, 0);
    // Compares the raw channel bytes, not just offset and scale, so any other field that changes
    // in the round trip fails too.
    EXPECT_EQ(
        std::memcmp(back.ChannelTable().Channel(0).Data(), m->ChannelTable().Channel(0).Data(), CModuleChannel::kSize),
        0);
}

// Exponents have three digits, 1e-005 where glibc's printf would give 1e-05. A third needs 16
// digits to read back as the same double, while 0.1 stays short.
INSTANTIATE_TEST_SUITE_P(Values, ChannelNumbers,
                         ::testing::Values(NumberCase{0.0, 0.0, "0", "0"}, NumberCase{0.5, 0.1, "0.5", "0.1"},
                                           NumberCase{1e-5, 1e20, "1e-005", "1e+020"},
                                           NumberCase{1.2345678, 1.0 / 3.0, "1.2345678", "0.3333333333333333"},
                                           NumberCase{-273.15, 0.001, "-273.15", "0.001"}));

TEST(ModuleSection, SensorGainKeepsItsFloat)
{
    auto m = LoadOne("MODUL_NAME=Quvena8\r\nVERSION=1203\r\nEXTENDED_PARAMETERS_ACTIVATED_1=1\r\n"
                     "SENSOR_OFFSET_1=7\r\nSENSOR_GAIN_1=1.5\r\n");
    ASSERT_TRUE(m->IsCcpAnalogPlain());
    // The nearest float to 1.2345678 is about 1.23456776. The text must therefore be the short
    // form that gives the same float again, not the digits of the value widened to double.
    m->ChannelTable().SensorParams(0).gain = 1.2345678f;
    const std::string text = WriteOne(*m);
    EXPECT_NE(text.find("SENSOR_OFFSET_1 = 7\r\nSENSOR_GAIN_1 = 1.2345678\r\n"), std::string::npos);
    platform::ProfileFile p;
    p.Parse(text);
    CModule back(p, 0);
    EXPECT_EQ(back.ChannelTable().SensorParams(0).gain, 1.2345678f);
    EXPECT_EQ(back.ChannelTable().GetExtendedParamsFlag(0), 1);
    EXPECT_EQ(back.ChannelTable().GetExtendedParamsFlag(1), 0);
}

struct CountCase {
    const char* designation;
    int channels;
};

// Counts the KANALNAME_ keys written for a designation. The number in the name does not settle it:
// DobrixBox_128 writes 32 channels, Sensor writes 2, and CalibHw writes none.
class WrittenChannels : public ::testing::TestWithParam<CountCase> {};

TEST_P(WrittenChannels, KeysForEveryChannelTheModuleHas)
{
    const CountCase c = GetParam();
    auto m = LoadOne(std::string("MODUL_NAME=") + c.designation + "\r\n");
    const std::string text = WriteOne(*m);
    int count = 0;
    for (size_t pos = 0; (pos = text.find("KANALNAME_", pos)) != std::string::npos; ++pos)
        ++count;
    EXPECT_EQ(count, c.channels);
}

INSTANTIATE_TEST_SUITE_P(Designations, WrittenChannels,
                         ::testing::Values(CountCase{"QuvenaBox_32_8", 32}, CountCase{"Dobrix4", 16},
                                           CountCase{"Quvena4HT", 4}, CountCase{"Dobrix16L", 16},
                                           CountCase{"SensorKQ", 1}, CountCase{"Sensor", 2},
                                           CountCase{"DobrixBox_128", 32}, CountCase{"Universal", 16},
                                           CountCase{"CalibHw", 0}, CountCase{"VanDrel", 0}));

TEST(ModuleSection, TextsCannotInjectKeysOrSections)
{
    auto m = LoadOne("MODUL_NAME=Quvena4\r\nOUT_1=3\r\n");
    // If the line break reached the file, the rest of the name would become a second OUT_1 line.
    // The flags are loaded from OUT_1, so the test expects the stored 3 and not 255.
    m->ChannelTable().Channel(0).SetName("a\r\nOUT_1 = 255");
    m->ChannelTable().SetComment(1, "x\n[MODUL_9_X]");
    m->SetDesignation("Quvena4]x");
    IniCreate();
    m->WriteSection("MODUL_1_ZEB_Quvena4]x");
    const std::string text = IniDocument()->ToText();
    IniFree();
    // Every line is "key = value" or the one section line.
    size_t lines = 0;
    // A comment that broke out as "[MODUL_9_X]" would form a line without " = " and fail here. The
    // section name has its "]" replaced by "_", since that character would end the header early.
    for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2, ++lines) {
        const std::string line = text.substr(pos, end - pos);
        if (lines == 0)
            EXPECT_EQ(line, "[MODUL_1_ZEB_Quvena4_x]");
        else
            EXPECT_NE(line.find(" = "), std::string::npos) << line;
    }
    platform::ProfileFile p;
    p.Parse(text);
    ASSERT_EQ(p.SectionCount(), 1u);
    CModule back(p, 0);
    // In a value "]" has no special meaning, so the designation keeps it. CR and LF each become
    // one space, which is why the name comes back with two spaces and the comment with one.
    EXPECT_EQ(back.GetDesignation(), "Quvena4]x");
    EXPECT_EQ(back.ChannelTable().Channel(0).GetFlags(), 3);
    EXPECT_EQ(back.ChannelTable().Channel(0).GetName(), "a  OUT_1 = 255");
    EXPECT_EQ(back.ChannelTable().GetComment(1), "x [MODUL_9_X]");
}

TEST(ModuleSection, GermanNumericLocaleChangesNothing)
{
    const std::string fixture = WithoutExtras(ReadFixture("modules.vdr"));
    // LC_NUMERIC holds for the whole process, and German uses a decimal comma, so locale-dependent
    // conversion would write 0,5 or stop reading 0.5 at the point. A failed setlocale changes
    // nothing, so the assertion below may leave without a reset.
    const char* locale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ASSERT_NE(locale, nullptr) << "locale de_DE.UTF-8 is missing: the test would prove nothing";
    Loaded loaded = LoadAll(fixture);
    const std::string text = WriteModules(loaded.modules, loaded.names);
    // The reset comes before the checks so that later tests run with the "C" locale whatever the
    // outcome here.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, fixture);
    EXPECT_DOUBLE_EQ(loaded.modules[0]->ChannelTable().Channel(0).GetOffset(), 0.5);
}
