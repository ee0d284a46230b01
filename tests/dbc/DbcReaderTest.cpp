// The DBC reader: what each line of a DBC file gives, and that damaged files
// keep what could be read and are reported.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DbcReaderSupport.h"
#include "dbc/DbcDatabase.h"
#include "platform/Numbers.h"

using dbctest::ReadFile;

namespace {

struct Expect {
    const char* name;
    uint32_t id;
    int start;
    int length;
    int byteOrder;
    int isSigned;
    float factor;
    float offset;
    const char* unit;
    int muxKind;
    int muxValue;
};

struct ReadCase {
    const char* label;
    std::string text; // a fixture file name (ending ".dbc") or the text itself
    std::vector<Expect> records;
    size_t problems;
};

std::string TextOf(const ReadCase& c)
{
    if (c.text.size() > 4 && c.text.compare(c.text.size() - 4, 4, ".dbc") == 0)
        return ReadFile(dbctest::kReadData + c.text);
    return c.text;
}

class DbcParse : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DbcParse, GivesTheRecordsOfItsSignalLines)
{
    const ReadCase& c = GetParam();
    CDbcDatabase db(nullptr, {});
    DbcSignalList out;
    db.ParseFile(TextOf(c), "/data/x.dbc", out);
    ASSERT_EQ(out.size(), c.records.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const DbcSignal& s = out[i];
        const Expect& e = c.records[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(s.signalName, e.name);
        EXPECT_EQ(static_cast<uint32_t>(s.messageId), e.id);
        EXPECT_EQ(s.messageName, std::string(e.name).substr(0, std::string(e.name).find('.')));
        EXPECT_EQ(s.startBit, e.start);
        EXPECT_EQ(s.bitLength, e.length);
        EXPECT_EQ(s.byteOrder, e.byteOrder);
        EXPECT_EQ(s.isSigned, e.isSigned);
        EXPECT_FLOAT_EQ(s.factor, e.factor);
        EXPECT_FLOAT_EQ(s.offset, e.offset);
        EXPECT_EQ(s.unit, e.unit);
        EXPECT_EQ(s.multiplexKind, e.muxKind);
        EXPECT_EQ(s.multiplexValue, e.muxValue);
        EXPECT_EQ(s.filePath, "/data/x.dbc");
        EXPECT_EQ(s.selected, 0);
        EXPECT_EQ(s.index, 0);
    }
    EXPECT_EQ(db.Problems().size(), c.problems);
}

const std::string kLong300 = std::string(300, 'x') + "SG_ : 1|2@1+ (1,0)\n";

INSTANTIATE_TEST_SUITE_P(
    Table, DbcParse,
    ::testing::Values(
        // The attribute line "BA_ ... BO_ 200" is no message: "After" stays in Msg1.
        ReadCase{"sample",
                 "sample.dbc",
                 {{"Msg1.Mux M", 100, 0, 4, 1, 0, 1, 0, "", 1, 0},
                  {"Msg1.Sig m3", 100, 8, 8, 0, 1, 1, 5, "km/h", 2, 3},
                  {"Msg1.After", 100, 16, 8, 1, 0, 1, 0, "", 0, 3}},
                 0},
        // CR LF; a signal and a receiver with "BO_" inside their names;
        // SG_MUL_VAL_ and comment lines; an extended identifier; 0xB0 unchanged.
        ReadCase{"engine",
                 "engine.dbc",
                 {{"EngineData.EngineSpeed", 291, 0, 16, 1, 0, 0.125f, 0, "rpm", 0, 0},
                  {"EngineData.TURBO_Boost", 291, 16, 8, 1, 1, 1, -40, "kPa", 0, 0},
                  {"EngineData.OilTemp", 291, 31, 12, 0, 0, 1.52588e-5f, -40,
                   "\xB0"
                   "C",
                   0, 0},
                  {"GearBox.Gear", 2566848528u, 7, 4, 0, 1, 1, 0, "", 0, 0},
                  {"GearBox.Torque", 2566848528u, 8, 16, 1, 1, 0.5f, 0, "Nm", 0, 0}},
                 0},
        ReadCase{"line ends CR LF, LF and none at the end",
                 "mixed_eol.dbc",
                 {{"A.S1", 10, 0, 8, 1, 0, 1, 0, "", 0, 0},
                  {"A.S2", 10, 8, 8, 1, 0, 2, 0, "V", 0, 0},
                  {"A.S3", 10, 16, 8, 1, 1, 3, 1, "A", 0, 0}},
                 0},
        // Lines 1-39 are header, even a signal line among them.
        ReadCase{"first message on line 40", "late.dbc", {{"Late.Sig", 5, 0, 8, 1, 0, 1, 0, "", 0, 0}}, 0},
        // No "@": length 0, byte order and sign of the signal before.
        ReadCase{"missing @",
                 "BO_ 1 M: 8 X\n SG_ A : 0|8@0- (1,0) [0|0] \"\" X\n SG_ B : 8|8 (1,0) [0|0] \"\" X\n",
                 {{"M.A", 1, 0, 8, 0, 1, 1, 0, "", 0, 0}, {"M.B", 1, 8, 0, 0, 1, 1, 0, "", 0, 0}},
                 0},
        // CAN FD start bits do not fit 8 bits: the signal is left out and the file reported.
        ReadCase{"start bit beyond 255",
                 "BO_ 1 M: 64 X\n SG_ A : 300|8@1+ (1,0) [0|0] \"\" X\n SG_ B : 8|8@1+ (1,0) [0|0] \"\" X\n",
                 {{"M.B", 1, 8, 8, 1, 0, 1, 0, "", 0, 0}},
                 1},
        ReadCase{"identifier beyond 32 bits",
                 "BO_ 4294967296 Big: 8 X\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n"
                 "BO_ 4294967295 Max: 8 X\n SG_ B : 0|8@1+ (1,0) [0|0] \"\" X\n",
                 {{"Max.B", 4294967295u, 0, 8, 1, 0, 1, 0, "", 0, 0}},
                 1},
        // Bit 31 marks a 29-bit identifier and stays in the record; the
        // pseudo-message 0xC0000000 of signals sent in no frame gives none.
        ReadCase{"extended identifiers and signals without a frame",
                 "BO_ 2147549184 Ext: 8 X\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n"
                 "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n"
                 " SG_ Lost : 0|8@1+ (1,0) [0|0] \"\" X\n SG_ Gone m1 : 8|8@1+ (1,0) [0|0] \"\" X\n"
                 "BO_ 2047 Std: 8 X\n SG_ B : 8|8@1+ (1,0) [0|0] \"\" X\n",
                 {{"Ext.A", 2147549184u, 0, 8, 1, 0, 1, 0, "", 0, 0}, {"Std.B", 2047, 8, 8, 1, 0, 1, 0, "", 0, 0}},
                 0},
        // Factors and offsets that are no number the record can hold: beyond
        // or below double, hexadecimal, beyond or below float, or cut short.
        ReadCase{"factor or offset no finite number",
                 "BO_ 1 M: 8 X\n SG_ A : 0|8@1+ (1e309,0) [0|0] \"\" X\n SG_ B : 8|8@1+ (1,1e-400) [0|0] \"\" X\n"
                 " SG_ C : 16|8@1+ (0x10,0) [0|0] \"\" X\n SG_ D : 24|8@1+ (1e39,0) [0|0] \"\" X\n"
                 " SG_ E : 32|8@1+ (1e-50,0) [0|0] \"\" X\n SG_ F : 40|8@1+ (1.5e,0) [0|0] \"\" X\n"
                 " SG_ G : 48|8@1+ ( 0.5 , -2E1 ) [0|0] \"\" X\n",
                 {{"M.G", 1, 48, 8, 1, 0, 0.5f, -20, "", 0, 0}},
                 1},
        // A message's name loses every ":" wherever it stands: none, one at
        // its end or inside, several.
        ReadCase{"colons in message names",
                 "BO_ 1 Plain 8 X\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n"
                 "BO_ 2 End: 8 X\n SG_ B : 0|8@1+ (1,0) [0|0] \"\" X\n"
                 "BO_ 3 In:side 8 X\n SG_ C : 0|8@1+ (1,0) [0|0] \"\" X\n"
                 "BO_ 4 :Ma:ny:: 8 X\n SG_ D : 0|8@1+ (1,0) [0|0] \"\" X\n",
                 {{"Plain.A", 1, 0, 8, 1, 0, 1, 0, "", 0, 0},
                  {"End.B", 2, 0, 8, 1, 0, 1, 0, "", 0, 0},
                  {"Inside.C", 3, 0, 8, 1, 0, 1, 0, "", 0, 0},
                  {"Many.D", 4, 0, 8, 1, 0, 1, 0, "", 0, 0}},
                 0},
        ReadCase{"a 300-byte line without a message", kLong300, {}, 1},
        ReadCase{"binary bytes",
                 std::string("\x7F"
                             "ELF\0\x01\x02 SG_ \xFF\xFE\n\0\0",
                             16),
                 {},
                 1},
        ReadCase{"empty", "", {}, 1}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
        std::string n;
        for (char ch : std::string(info.param.label))
            n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

// The value types the file's "SIG_VALTYPE_" lines give (after the messages,
// by message identifier and the signal's name without its multiplexer
// indicator), read from a text and from a file in blocks alike; a line of no
// signal, of a type other than 1 and 2 or cut short changes nothing.
TEST(DbcParseValueTypes, SignalsTakeTheTypeTheirLineNames)
{
    std::string text = "BO_ 700 Klima: 8 X\n SG_ Temp : 0|32@1- (1,0) [0|0] \"\" X\n"
                       " SG_ Feuchte : 32|16@1+ (1,0) [0|0] \"\" X\n"
                       "BO_ 701 Mux: 8 X\n SG_ Sel M : 0|8@1+ (1,0) [0|0] \"\" X\n"
                       " SG_ Wert m1 : 8|32@1- (1,0) [0|0] \"\" X\n SG_ Genau m2 : 0|64@1- (1,0) [0|0] \"\" X\n"
                       "BO_ 2147549184 Ext: 8 X\n SG_ D : 0|64@0- (1,0) [0|0] \"\" X\n"
                       "CM_ SG_ 700 Temp \"SIG_VALTYPE_ 700 Feuchte : 1;\";\n"
                       "SIG_VALTYPE_ 700 Temp : 1;\n"
                       "SIG_VALTYPE_ 701 Wert : 1;\r\n"
                       "  SIG_VALTYPE_  2147549184  D  :  2 ;\n"
                       "SIG_VALTYPE_ 700 Feuchte : 0;\n"
                       "SIG_VALTYPE_ 702 Temp : 1;\n"
                       "SIG_VALTYPE_ 701 Sel 1;\n"
                       "SIG_VALTYPE_ x701 Genau : 2;\n"
                       "SIG_VALTYPE_ 701 Genau : 3;\n"
                       "SIG_VALTYPE_ 701\n";
    const std::vector<std::pair<std::string, int>> expected = {{"Klima.Temp", 1},   {"Klima.Feuchte", 0},
                                                               {"Mux.Sel M", 0},    {"Mux.Wert m1", 1},
                                                               {"Mux.Genau m2", 0}, {"Ext.D", 2}};
    DbcSignalList parsed;
    CDbcDatabase db(nullptr, {});
    db.ParseFile(text, "/data/x.dbc", parsed);
    ASSERT_EQ(parsed.size(), expected.size());
    for (size_t i = 0; i < parsed.size(); ++i) {
        EXPECT_EQ(parsed[i].signalName, expected[i].first);
        EXPECT_EQ(parsed[i].valueType, expected[i].second) << expected[i].first;
    }
    EXPECT_TRUE(db.Problems().empty());
    // Read from a file behind records already in the list: those keep theirs.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("morvalink_valtype_" + std::to_string(::getpid()) + ".dbc");
    std::ofstream(file, std::ios::binary) << text;
    DbcSignalList read;
    db.ParseFile("BO_ 700 Klima: 8 X\n SG_ Temp : 0|32@1- (1,0) [0|0] \"\" X\n", "/data/y.dbc", read);
    ASSERT_TRUE(db.ReadFile(file.string(), read));
    std::filesystem::remove(file);
    ASSERT_EQ(read.size(), parsed.size() + 1);
    EXPECT_EQ(read[0].valueType, 0);
    for (size_t i = 0; i < parsed.size(); ++i)
        EXPECT_EQ(read[i + 1].valueType, parsed[i].valueType) << expected[i].first;
}

// Factor and offset read as the platform's number parser reads them, the
// plain decimals of nearly every file as well as exponents, long digit runs,
// signs, points and stray characters.
TEST(DbcParseNumbers, FactorAndOffsetReadAsThePlatformParserReadsWholeNumbers)
{
    const char* const numbers[] = {
        "0.125",
        "-40",
        "1",
        "0",
        "-0",
        "+2.5",
        ".5",
        "5.",
        "-.75",
        "0.1",
        "0.3",
        "1.52587890625E-005",
        "1e-3",
        "2E3",
        "1e",
        "0x10",
        "1.2.3",
        "12abc",
        "",
        "-",
        ".",
        "+-1",
        "inf",
        "nan",
        "0.000030517578125",
        "123456789012345",
        "1234567890123456",
        "0.999999999999999",
        "9.99999999999999",
        "0.0000000000000001",
        "000000000000000001.5",
        "3.4028235e38",
        "1e39",
        "16777217",
        "0.1000000000000000055511151231257827",
    };
    std::string text = "BO_ 1 M: 8 X\n";
    for (const char* n : numbers)
        text += std::string(" SG_ S : 0|8@1+ (") + n + "," + n + ") [0|0] \"\" X\n";
    CDbcDatabase db(nullptr, {});
    DbcSignalList out;
    db.ParseFile(text, "n.dbc", out);
    size_t at = 0;
    for (const char* n : numbers) {
        SCOPED_TRACE(n);
        double expected = 0.0;
        // A field that is not one number, or beyond float, leaves the signal out.
        if (!platform::ParseDoubleStrict(n, expected) || std::fabs(expected) > 3.4028234663852886e38)
            continue;
        ASSERT_LT(at, out.size());
        EXPECT_EQ(out[at].offset, static_cast<float>(expected));
        EXPECT_EQ(std::signbit(out[at].offset), std::signbit(expected));
        EXPECT_EQ(out[at].factor, expected == 0.0 ? 1.0f : static_cast<float>(expected));
        ++at;
    }
    EXPECT_EQ(at, out.size());
}

} // namespace
