// The report text replacer: its case table, a golden report filled pass by
// pass, and failures that must leave the report as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>

#include "calibration/TextFileReplacer.h"
#include "common/RecordingPrompts.h"
#include "common/TestPaths.h"
#include "platform/PromptHooks.h"

namespace {

std::string ReadAll(const std::string& path)
{
    // Binary mode rules out newline translation, so the CR LF cases compare real bytes. A file
    // that cannot be opened also reads as an empty string, which is why the tests check separately
    // whether an output exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // the replacer opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

class Replacer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/morvalink_replacer_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    int Run(ReplaceOptions options, const std::string& in, const std::string& out, const std::string& search,
            const std::string& replace)
    {
        // A fresh replacer per run carries no names or strings over from the pass before. An empty
        // out passes the input's name as the output too, which is how the in-place passes call it.
        CTextFileReplacer r(options);
        r.SetInputFile(in.c_str());
        r.SetOutputFile(out.empty() ? in.c_str() : out.c_str());
        r.SetSearchString(search.c_str());
        r.SetReplaceString(replace.c_str());
        return r.Replace();
    }

    // Installs itself as the program's prompts while it lives, so message boxes are kept in
    // Boxes() for the checks instead of waiting for an operator.
    platform::RecordingPrompts prompts;
    std::string m_dir;
};

// The report writers' options: case-sensitive, no word rules, optionally in place.
ReplaceOptions Report(bool inPlace)
{
    // The flags are positional, in the order described at kPlain. The third is set here although
    // it shows its effect in the cases only together with the first.
    return ReplaceOptions{0, 0, 1, 1, inPlace ? 1 : 0, 0, 0};
}

struct Case {
    const char* name;
    // A std::string rather than a char pointer, because one case carries a NUL in the middle of
    // its text.
    std::string text;
    std::string search;
    std::string replace;
    ReplaceOptions options;
    std::string expected;
    // What Replace() returns: the occurrences found, including those a boundary rule then leaves
    // alone. "the cat, catalog cat." gives 3 with two words replaced.
    int count;
};

class ReplacerCases : public Replacer, public ::testing::WithParamInterface<Case> {};

TEST_P(ReplacerCases, WritesTheExpectedText)
{
    const Case& c = GetParam();
    WriteAll(Path("in.txt"), c.text);
    EXPECT_EQ(Run(c.options, Path("in.txt"), Path("out.txt"), c.search, c.replace), c.count);
    EXPECT_EQ(ReadAll(Path("out.txt")), c.expected);
    EXPECT_TRUE(prompts.Boxes().empty());
}

// Flag order as the cases use it: strict boundaries, word boundaries, strict match allowed at the
// end of the text, case-sensitive, in place, LF to CR LF in the output, CR LF to LF in the search
// string.
const ReplaceOptions kPlain{0, 0, 0, 1, 0, 0, 0};
const ReplaceOptions kWords{0, 1, 0, 1, 0, 0, 0};
const ReplaceOptions kStrict{1, 0, 0, 1, 0, 0, 0};
const ReplaceOptions kStrictEnd{1, 0, 1, 1, 0, 0, 0};
const ReplaceOptions kNoCase{0, 0, 0, 0, 0, 0, 0};

// Replaced text is not searched again, so a replacement may hold its own marker and still count
// once. With word rules "ABAB x" loses only the second AB: the first is followed by a letter, the
// second by a blank, and the B before it does not matter. Strict also looks in front, so ",word"
// stays. LF to CR LF adds a CR even where one stands, hence the doubled CR. A NUL ends the text
// and what follows it is dropped. The names become test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplacerCases,
    ::testing::Values(
        Case{"copyPass", "<!--SN--> und <!--SN-->", "<!--SN-->", "<!--SN-->", kPlain, "<!--SN--> und <!--SN-->", 2},
        Case{"replacementHoldsTheSearch", "a <!--SN--> b", "<!--SN-->", "<!--SN--> 1234", kPlain, "a <!--SN--> 1234 b",
             1},
        Case{"emptyReplacementDeletes", "x-y-z", "-", "", kPlain, "xyz", 2},
        Case{"startAndAdjacentOccurrences", "ABAB x", "AB", "Z", kWords, "ABZ x", 2},
        Case{"plainWordBoundaries", "the cat, catalog cat.", "cat", "dog", kWords, "the dog, catalog dog.", 3},
        Case{"caseInsensitiveKeepsTheReplacementCase", "<!--sn--> \xE4pfel", "<!--SN-->", "Wert", kNoCase,
             "Wert \xE4pfel", 1},
        Case{"caseInsensitiveUmlaut", "\xE4pfel und \xC4PFEL", "\xC4pfel", "Birnen", kNoCase, "Birnen und Birnen", 2},
        Case{"caseSensitiveLeavesOtherCase", "abc ABC", "ABC", "x", kPlain, "abc x", 1},
        Case{"lfToCrLf", "a\r\nb\n", "b", "b", ReplaceOptions{0, 0, 0, 1, 0, 1, 0}, "a\r\r\nb\r\n", 1},
        Case{"searchCrLfToLf", "a\nb", "a\r\nb", "c", ReplaceOptions{0, 0, 0, 1, 0, 0, 1}, "c", 1},
        Case{"textEndsAtNul", std::string("abc\0abc", 7), "abc", "X", kPlain, "X", 1},
        Case{"strictFullStopAndBlank", "a word. b", "word", "W", kStrict, "a W. b", 1},
        Case{"strictCrLf", "a word\r\nb", "word", "W", kStrict, "a W\r\nb", 1},
        Case{"strictFullStopAndLetter", "a word.b", "word", "W", kStrict, "a word.b", 1},
        Case{"strictAtTextEndOff", "a word", "word", "W", kStrict, "a word", 1},
        Case{"strictAtTextEndOn", "a word", "word", "W", kStrictEnd, "a W", 1},
        Case{"strictFullStopEndsText", "a word.", "word", "W", kStrict, "a W.", 1},
        Case{"strictAfterComma", "a,word b", "word", "W", kStrict, "a,word b", 1},
        Case{"strictCountsRejected", "word words word", "word", "W", kStrictEnd, "W words W", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Replacer, FillsAReportFromItsTemplateByteForByte)
{
    const std::string data = TestData("/reports/");
    const std::string report = Path("Ser4711_14_12_2026_10_30.html");
    // Searching and replacing the same marker changes nothing but writes the template out under
    // the report's name. The 2 says that the marker occurs twice in it.
    ASSERT_EQ(Run(Report(false), data + "Kalibrierbericht.html", report, "<!--SN-->", "<!--SN-->"), 2);
    // The values come as Windows-1252 bytes: µ is 0xB5, ° is 0xB0.
    const std::pair<const char*, const char*> passes[] = {
        {"<!--SN-->", "<!--SN--> 4711"},
        {"<!--DATE-->", "<!--DATE--> 14.12.2026"},
        {"<!--5V Keithley-->", "<!--5V Keithley--> 4.999500 V"},
        {"<!--NOISE-->", "<!--NOISE--> 12 \xB5V"},
        {"<!--TEMP-->", "<!--TEMP--> 23.5 \xB0"
                        "C"},
    };
    // Each pass reads what the last one wrote. The value goes behind its marker, which stays in
    // the report, so a later pass could find it again. The degree value is split into two literals
    // because the C would otherwise be read as part of the hex escape.
    for (const auto& [marker, value] : passes)
        EXPECT_GE(Run(Report(true), report, "", marker, value), 1) << marker;
    EXPECT_EQ(ReadAll(report), ReadAll(data + "Kalibrierbericht_4711.html"));
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(Replacer, MissingMarkerWritesNothing)
{
    WriteAll(Path("in.txt"), "Inhalt");
    EXPECT_EQ(Run(Report(false), Path("in.txt"), Path("out.txt"), "<!--SN-->", "x"), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
    WriteAll(Path("empty.txt"), "");
    // An empty file takes the same way as a missing marker: result 0, one box, file untouched.
    EXPECT_EQ(Run(Report(true), Path("empty.txt"), "", "<!--SN-->", "x"), 0);
    EXPECT_EQ(ReadAll(Path("empty.txt")), "");
    ASSERT_EQ(prompts.Boxes().size(), 2u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Sorry, the supplied search string \"<!--SN-->\" was not found.");
}

TEST_F(Replacer, UnreadableInputIsReportedByName)
{
    EXPECT_EQ(Run(Report(false), Path("fehlt.html"), Path("out.txt"), "<!--SN-->", "x"), 0);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "File open error! Skipping file.\n[" + Path("fehlt.html") + "]");
    EXPECT_EQ(prompts.Boxes()[0].type, unsigned(platform::MB_ICONINFORMATION));
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
}

TEST_F(Replacer, FailedInPlacePassLeavesTheReportAsItWas)
{
    const std::string report = Path("bericht.html");
    // 216 bytes, well over the limit set below. The file has to be written before that limit
    // applies, or this write would fail as well.
    const std::string before = "<p><!--SN--></p>" + std::string(200, ' ');
    WriteAll(report, before);
    // Files may not grow beyond 64 bytes: the new report cannot be written.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. Ignored, the write beyond the limit fails
    // with an error that the replacer can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; with the hard limit kept, the old value can be restored
    // without privileges.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is only stored here and checked after limit and handler are restored, because a
    // failed assertion would leave the test early and the limit would stay for the whole process.
    const int result = Run(Report(true), report, "", "<!--SN-->", "<!--SN--> 4711");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadAll(report), before);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    // rfind from position 0 tests for a prefix, so whatever text follows the file name is left
    // open.
    EXPECT_EQ(prompts.Boxes()[0].text.rfind("Error writing output file!\nAborting.\n[" + report + "]", 0), 0u);
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().string(), report); // no temporary file left behind
}

TEST_F(Replacer, FindTellsWhetherTheTextOccurs)
{
    WriteAll(Path("in.txt"), "Kalibrierung <!--sn-->");
    CTextFileReplacer sensitive(kPlain);
    sensitive.SetInputFile(Path("in.txt").c_str());
    sensitive.SetSearchString("<!--SN-->");
    // Find() has three results: 0 for a file it cannot read, 1 for text not found, 2 for text
    // found. The file holds the marker in small letters, so only the case-insensitive search gets
    // 2.
    EXPECT_EQ(sensitive.Find(), 1);
    CTextFileReplacer insensitive(kNoCase);
    insensitive.SetInputFile(Path("in.txt").c_str());
    insensitive.SetSearchString("<!--SN-->");
    EXPECT_EQ(insensitive.Find(), 2);
    CTextFileReplacer missing(kPlain);
    missing.SetInputFile(Path("fehlt.txt").c_str());
    EXPECT_EQ(missing.Find(), 0);
}

TEST_F(Replacer, EmptyNamesAndSearchKeepTheDefaults)
{
    WriteAll(Path("in.txt"), "AppWizard");
    CTextFileReplacer r(kPlain);
    r.SetInputFile(Path("in.txt").c_str());
    r.SetOutputFile(Path("out.txt").c_str());
    // An empty argument is answered with a box and a 1, and the value already held stays: here the
    // built-in search string, below the input name set before.
    EXPECT_EQ(r.SetSearchString(""), 1);
    EXPECT_EQ(r.SetInputFile(""), 1);
    r.SetReplaceString("Assistent");
    EXPECT_EQ(r.Replace(), 1);
    EXPECT_EQ(ReadAll(Path("out.txt")), "Assistent");
    ASSERT_EQ(prompts.Boxes().size(), 2u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Search string was empty!\nWill be using default search string \"AppWizard\".");
    EXPECT_EQ(prompts.Boxes()[1].text, "No filename was selected! Will use default filename " + Path("in.txt") + ".");
}

TEST(ReplacerUpperCase, UsesTheWindows1252TableNotTheLocale)
{
    // Subtracting 0x20 would not do: 0xE4 becomes 0xC4, but 0xFF becomes 0x9F and 0x9A becomes
    // 0x8A, while the sharp s, the micro sign and the division sign stay as they are.
    EXPECT_EQ(CTextFileReplacer::ToUpperCp1252("a\xE4\xF6\xFC\xDF\xB5\xF7\xFF\x9A z"),
              "A\xC4\xD6\xDC\xDF\xB5\xF7\x9F\x8A Z");
}

} // namespace
