// A signal line gives the same record wherever it stands: at any offset of
// the text, after any other line (the reader keeps what the line before
// read as), at the text's end, and in a file read block by block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbc/DbcDatabase.h"

namespace {

const std::string kMessage = "BO_ 1 M: 8 X\n";

// Every line names its byte order, so that none takes the one before.
const std::vector<std::string> kLines = {
    " SG_ A : 0|8@1+ (0.5,-40) [-40|87.5] \"V\" X",
    // The same numbers after a "," or ")" that comes first: no number read.
    " SG_ B,x : 8|8@1+ (0.5,-40) [0|1] \"\" X",
    " SG_ C : 16|8@0- (0.5,-40) [0|1] \"km/h\" X",
    " SG_ D ) : 24|8@1+ (0.5,-40) [0|1] \"\" X",
    " SG_ E : 32|8@1+ (0.5,-40,7) [0|1] \"\" X",
    " SG_ F : 40|8@1+ (2 , 3) [0|1] \"a\"b\" X",
    "\tSG_\tG:1|2@1+(1,0)",
    " SG_ H : 0|8@1+ (1,0) [0|1] \"" + std::string(40, 'u') + "\" X",
    " SG_ " + std::string(100, 'N') + " : 5|3@0+ (0.25,1) [0|1] \"\" X",
    " SG_ I : 1|1@1+ (1,0)",
    " SG_ J|K : 2|2@1+ (1,0) [0|1] \"\" X",
    " SG_ L M : 3|4@1+ (1e3,0) [0|1] \"\" X\r",
    " SG_ O : 4|4@1+ (1,0) [0|1] \"",
    // No ":": no signal, whatever the next line holds.
    " SG_ Q 1|2@1+ (1,0)",
    " SG_ " + std::string(300, 'P') + " : 6|5@1+ (3,4) [0|1] \"" + std::string(300, 'p') + "\" X",
};

DbcSignalList Parse(const std::string& text)
{
    CDbcDatabase db(nullptr, {});
    DbcSignalList out;
    db.ParseFile(text, "p.dbc", out);
    return out;
}

// What each line gives alone, one after the other.
DbcSignalList Alone(const std::vector<std::string>& lines)
{
    DbcSignalList all;
    for (const std::string& line : lines) {
        const DbcSignalList one = Parse(kMessage + line + "\n");
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

TEST(DbcLineLayout, ALineReadsAsAloneAtEveryOffsetAndAfterEveryOtherLine)
{
    const std::vector<std::string> backwards(kLines.rbegin(), kLines.rend());
    const DbcSignalList forwards = Alone(kLines);
    DbcSignalList both = forwards;
    const DbcSignalList reversed = Alone(backwards);
    both.insert(both.end(), reversed.begin(), reversed.end());
    ASSERT_GT(forwards.size(), 6u);
    for (std::size_t pad = 0; pad <= 17; ++pad) {
        SCOPED_TRACE(pad);
        std::string text = kMessage;
        for (const std::vector<std::string>* lines : {&kLines, &backwards})
            for (const std::string& line : *lines)
                text += std::string(pad, ' ') + line + "\n";
        // The last line without its line end, its separators within the text's last bytes.
        if (pad % 2 == 1)
            text.pop_back();
        EXPECT_EQ(Parse(text), both);
    }
}

// Lines of hundreds of characters, their separators early, late or on both
// sides of the first few hundred bytes.
TEST(DbcLineLayout, LongLinesGiveTheirFields)
{
    const std::string longName(300, 'N');
    const std::string longUnit(300, 'u');
    struct Case {
        std::string line;
        std::string name;
        int start;
        int length;
        float factor;
        float offset;
        std::string unit;
    };
    const Case cases[] = {
        {" SG_ " + longName + " : 7|9@1+ (0.5,-2) [0|1] \"V\" X", "M." + longName, 7, 9, 0.5f, -2, "V"},
        {" SG_ A : 7|9@1+ (0.5,-2) [0|1] \"" + longUnit + "\" X", "M.A", 7, 9, 0.5f, -2, longUnit},
        {" SG_ A : 7|9@1+ (0.5,-2) [0|1] \"V\" " + std::string(300, 'R'), "M.A", 7, 9, 0.5f, -2, "V"},
        {" SG_ A : 7|9@1+ (0.5,-2) [0|1] " + std::string(300, ' ') + "\"V\" X", "M.A", 7, 9, 0.5f, -2, "V"},
        {" SG_ A : 7|9@1+ (0.5," + std::string(300, ' ') + "-2) \"\"", "M.A", 7, 9, 0.5f, -2, ""},
        {" SG_ A : 7|9@1+ (0.5,-2) \"" + longUnit, "M.A", 7, 9, 0.5f, -2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        for (const char* end : {"\n", "\r\n", ""}) {
            const DbcSignalList out = Parse(kMessage + c.line + end);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].signalName, c.name);
            EXPECT_EQ(out[0].startBit, c.start);
            EXPECT_EQ(out[0].bitLength, c.length);
            EXPECT_EQ(out[0].factor, c.factor);
            EXPECT_EQ(out[0].offset, c.offset);
            EXPECT_EQ(out[0].unit, c.unit);
        }
    }
}

TEST(DbcLineLayout, AFileReadInBlocksGivesWhatItsTextGives)
{
    std::string text = kMessage;
    for (int copy = 0; text.size() < (std::size_t{200} << 10); ++copy)
        for (const std::string& line : kLines)
            text += std::string(static_cast<std::size_t>(copy % 7), ' ') + line + "\n";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("morvalink_layout_" + std::to_string(::getpid()) + ".dbc");
    std::ofstream(file, std::ios::binary) << text;
    CDbcDatabase db(nullptr, {});
    DbcSignalList read;
    ASSERT_TRUE(db.ReadFile(file.string(), read));
    std::filesystem::remove(file);
    DbcSignalList parsed;
    CDbcDatabase(nullptr, {}).ParseFile(text, file.string(), parsed);
    EXPECT_EQ(read, parsed);
}

} // namespace
