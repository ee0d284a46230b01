// The program's switches as whole tokens of the argument list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/BatchPrompts.h"
#include "app/CommandLine.h"
#include "platform/PromptHooks.h"

namespace {

// Puts a program name in front, as in a real argument list, because the parsers do not read the
// first element. Args({}) is therefore a start without arguments, not an empty list.
QStringList Args(std::initializer_list<const char*> tokens)
{
    QStringList list{QStringLiteral("morvalink")};
    for (const char* t : tokens)
        list << QString::fromUtf8(t);
    return list;
}

// One command line and what is to be read from it; an empty startFile or overridePath means the
// switch was not given or had no usable value.
struct StartCase {
    const char* label;
    QStringList args;
    int mode;
    const char* startFile;
    const char* overridePath;
};

class StartSwitchTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartSwitchTest, ReadsModeStartFileAndOverridePath)
{
    const StartCase& c = GetParam();
    const StartSwitches s = ParseStartSwitches(c.args);
    EXPECT_EQ(s.startMode, c.mode) << c.label;
    EXPECT_EQ(s.startFile, c.startFile) << c.label;
    EXPECT_EQ(s.overridePath, c.overridePath) << c.label;
}

// Where two start modes are given, the winner stands first in one row and last in the other, so
// position does not decide: 3 and 2 both beat 1. The last row bypasses Args to put "-i" in the
// program's place, where it must not claim "x.vdr" as its file.
INSTANTIATE_TEST_SUITE_P(
    Table, StartSwitchTest,
    ::testing::Values(
        StartCase{"none", Args({}), 0, "", ""}, StartCase{"intern", Args({"/Intern"}), 1, "", ""},
        StartCase{"calflowrate wins over intern", Args({"/CalFlowRate", "/Intern"}), 3, "", ""},
        StartCase{"service wins over intern", Args({"/Intern", "/Service"}), 2, "", ""},
        StartCase{"caldrk73", Args({"/CalDRK73"}), 2, "", ""},
        StartCase{"glued switch is no switch", Args({"/Internal"}), 0, "", ""},
        StartCase{"-i file", Args({"-i", "a.vdr"}), 0, "a.vdr", ""},
        StartCase{"-ifile x sets nothing", Args({"-ifile", "x"}), 0, "", ""},
        StartCase{"quoted path with blank is one token", Args({"-override_konf", "C:/my dir/o.vdr", "-i", "s.vdr"}), 0,
                  "s.vdr", "C:/my dir/o.vdr"},
        StartCase{"order does not matter", Args({"-i", "s.vdr", "-override_konf", "o.vdr"}), 0, "s.vdr", "o.vdr"},
        StartCase{"-override_konf last has no value", Args({"-i", "s.vdr", "-override_konf"}), 0, "s.vdr", ""},
        StartCase{"-i last has no value", Args({"-i"}), 0, "", ""},
        StartCase{"a switch is no value", Args({"-i", "-Q"}), 0, "", ""},
        StartCase{"the program path is never read", QStringList{QStringLiteral("-i"), QStringLiteral("x.vdr")}, 0, "",
                  ""}));

TEST(BatchSwitchTest, ReadsSerialChannelFlagAndQuit)
{
    const BatchSwitches b = ParseBatchSwitches(Args({"-i", "d.vdr", "-sn", "12", "-ch", "3", "-A", "5", "-Q"}));
    // Stops the test if either is missing, since the lines below dereference both optionals.
    ASSERT_TRUE(b.serial && b.channel);
    EXPECT_EQ(*b.serial, QStringLiteral("12"));
    EXPECT_EQ(*b.channel, QStringLiteral("3"));
    EXPECT_TRUE(b.setFlag);
    EXPECT_TRUE(b.quit);
}

TEST(BatchSwitchTest, SwitchesInsideAFileNameDoNothing)
{
    // The path contains both "-A" and "-Q"; a search through the joined command line would set
    // both flags, a comparison of whole tokens sets neither.
    const BatchSwitches b = ParseBatchSwitches(Args({"-i", "/data/run-A/-Q.vdr"}));
    EXPECT_FALSE(b.setFlag);
    EXPECT_FALSE(b.quit);
}

TEST(BatchSwitchTest, AWithoutValueStillQuitsAndReadsNothingPastTheEnd)
{
    // "-Q" directly after "-A" must keep its own meaning and not be swallowed as the value of
    // "-A".
    BatchSwitches b = ParseBatchSwitches(Args({"-A", "-Q"}));
    EXPECT_TRUE(b.setFlag);
    EXPECT_TRUE(b.quit);
    // A switch at the end of the list is reported as given with an empty value, which differs from
    // not given, the unset optional checked at the end of this test.
    b = ParseBatchSwitches(Args({"-sn"}));
    ASSERT_TRUE(b.serial);
    EXPECT_TRUE(b.serial->isEmpty());
    b = ParseBatchSwitches(Args({"-A"}));
    EXPECT_TRUE(b.setFlag);
    EXPECT_FALSE(b.serial);
}

// What a run cannot act on is collected to be named: unknown switches, and
// "-i"/"-override_konf" without their file. A switch's value is neither.
TEST(BatchSwitchTest, NamesUnknownSwitchesAndSwitchesWithoutTheirFile)
{
    struct Case {
        QStringList args;
        QStringList unknown, withoutValue;
    };
    // Switches differ in what they accept as a value. "-sn" takes "-5" although it begins with
    // "-", while "-A" leaves "-bogus" to be reported as unknown. "-SA" takes no value, or "-x"
    // would not be named. "-i" refuses "-Q", a switch of its own, and an empty token. Case
    // matters: "-q" is unknown although "-Q" exists.
    const Case cases[] = {
        {Args({"-bogus", "-Q"}), {"-bogus"}, {}},
        {Args({"-sn", "-5", "-ch", "-1"}), {}, {}},
        {Args({"-A", "-bogus"}), {"-bogus"}, {}},
        {Args({"-SA", "-x", "-A", "1"}), {"-x"}, {}},
        {Args({"-i", "a.vdr", "/Intern", "plain.vdr", "-", "-q"}), {"-", "-q"}, {}},
        {Args({"-i", "-Q"}), {}, {"-i"}},
        {Args({"-i", ""}), {}, {"-i"}},
        {Args({"-i", "a.vdr", "-override_konf"}), {}, {"-override_konf"}},
        {Args({"-i", "-bogus.vdr"}), {}, {}}, // a file may begin with "-"
        // Start modes are written exactly; a path is a file name.
        {Args({"/intern", "/Intern", "/Internal", "/Service", "/CalDRK73", "/CalFlowRate", "/", "/data/a.vdr"}),
         {"/intern", "/Internal"},
         {}},
        {Args({"-i", "/x.vdr", "-sn", "/7"}), {}, {}}, // a switch's value is neither
    };
    for (const Case& c : cases) {
        const BatchSwitches b = ParseBatchSwitches(c.args);
        EXPECT_EQ(b.unknown, c.unknown) << c.args.join(' ').toStdString();
        EXPECT_EQ(b.withoutValue, c.withoutValue) << c.args.join(' ').toStdString();
    }
    // The names come back in a fixed order, not the order given: "-A", "-ch", "-sn" yields "-sn",
    // "-ch", "-A". "-i", "-SA" and "-Q" are not among them.
    EXPECT_EQ(ParseBatchSwitches(Args({"-A", "-ch", "2", "-sn", "3"})).BusSwitches(),
              (QStringList{"-sn", "-ch", "-A"}));
    EXPECT_TRUE(ParseBatchSwitches(Args({"-i", "a.vdr", "-SA", "-Q"})).BusSwitches().isEmpty());
}

// A text with its inclusive limits. The marker -999 lies outside the ranges used in the table, so
// it cannot be mistaken for an accepted number.
struct NumberCase {
    const char* text;
    int min, max;
    int expected; // -999: refused
};

class BoundedNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(BoundedNumberTest, AcceptsWholeNumbersInRangeOnly)
{
    const NumberCase& c = GetParam();
    const std::optional<int> v = ParseBoundedNumber(QString::fromLatin1(c.text), c.min, c.max);
    if (c.expected == -999)
        EXPECT_FALSE(v) << c.text;
    else
        EXPECT_EQ(v.value_or(-999), c.expected) << c.text;
}

// The whole text has to be the number, so "7x" and " 5" are refused. 70000 must not be cut to 16
// bits, which would give 4464 and fall in range, and 99999999999 does not fit a 32-bit int at all.
// 65535 equals its limit and is accepted.
INSTANTIATE_TEST_SUITE_P(Table, BoundedNumberTest,
                         ::testing::Values(NumberCase{"7", 0, 65535, 7}, NumberCase{"7x", 0, 65535, -999},
                                           NumberCase{"70000", 0, 65535, -999}, NumberCase{"-1", 0, 31, -999},
                                           NumberCase{"", 0, 31, -999}, NumberCase{"-", 0, 31, -999},
                                           NumberCase{" 5", 0, 31, -999}, NumberCase{"65535", 0, 65535, 65535},
                                           NumberCase{"99999999999", 0, 65535, -999}));

// A batch run's message line: the caption, ": " and the text, unless the text
// already begins with its caption.
TEST(BatchPromptsTest, OneLinePerMessageWithTheCaptionOnce)
{
    struct Case {
        const char* caption;
        const char* text;
        const char* line;
    };
    // "ACHTUNG:" matches its caption regardless of case, so nothing is put in front. "Hinweise"
    // merely starts with the letters of "Hinweis" and still gets the caption, and its line break
    // becomes a blank to keep one line per message. An empty caption is replaced by "Morvalink".
    for (const Case& c :
         {Case{"Achtung", "ACHTUNG: Keine CAN-Hardware vorhanden!", "ACHTUNG: Keine CAN-Hardware vorhanden!"},
          Case{"Fehler", "Modul antwortet nicht.", "Fehler: Modul antwortet nicht."},
          Case{"Hinweis", "Hinweise\nfolgen", "Hinweis: Hinweise folgen"}, Case{"", "Text", "Morvalink: Text"}}) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        {
            // While this object lives, the free function ShowMessage ends up in its file. The
            // inner block ends its life before the file is rewound and closed, so it never holds a
            // closed stream.
            CBatchPrompts prompts(out);
            platform::ShowMessage(c.text, c.caption, platform::MB_OK);
        }
        std::rewind(out);
        char buffer[256] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
        std::fclose(out);
        // Compares everything read, including the final line break, so a second line or a doubled
        // caption would fail too.
        EXPECT_EQ(std::string(buffer, n), std::string(c.line) + "\n") << c.text;
    }
}

// A note (the work was done all the same) is written as a message is, but
// leaves the run's count of faults alone.
TEST(BatchPromptsTest, NoticesAreWrittenButNotCounted)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        CBatchPrompts prompts(out);
        // The text passes the single byte E4 for the umlaut; the "t" after it is no hex digit and
        // so ends the escape. The notice returns IDOK without waiting for an answer.
        EXPECT_EQ(platform::ShowNotice("Anderes Ger\xE4t", "Achtung", platform::MB_OK), platform::IDOK);
        EXPECT_EQ(prompts.MessageCount(), 0);
        // A real message after the notice shows that the counter works, so the 0 above is not just
        // a counter standing still.
        platform::ShowMessage("Fehlt", "Fehler", platform::MB_OK);
        EXPECT_EQ(prompts.MessageCount(), 1);
    }
    std::rewind(out);
    char buffer[256] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    // The output is decoded in the local 8-bit encoding, so the umlaut must have been converted
    // from the byte passed in. Both lines appear, in the order of the calls.
    EXPECT_EQ(QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n)),
              QString::fromUtf8("Achtung: Anderes Ger\u00e4t\nFehler: Fehlt\n"));
}

} // namespace
