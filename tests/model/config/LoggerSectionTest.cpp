/*
 * Checks that logger settings survive being written to an ini section and read back, as text in
 * memory and through CConfiguration files. The helpers write through the global ini document and
 * parse the text with ProfileFile; FullLogger supplies a filled record that several tests share.
 * An access point's key is encrypted on writing unless its text is the one it was read with, so
 * round trips with a new key need the key pairs made once for the suite, and the fixture points
 * the key folder at them before each test. Other tests cover damaged counts, old files and keys
 * that can't be decrypted or encrypted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include "common/RecordingPrompts.h"
#include "common/TestPaths.h"
#include "logger/TestKeys.h"
#include "model/ConfigFile.h"
#include "model/Configuration.h"
#include "model/IniDocument.h"
#include "model/LoggerSection.h"
#include "model/Module.h"
#include "model/PasswordCrypto.h"
#include "platform/Profile.h"
#include "platform/PromptHooks.h"

namespace fs = std::filesystem;

namespace {

// The document is global, so it is created and freed around each write and nothing carries over to
// the next; the text is taken in between. The caller may leave out ok and error.
std::string WriteLogger(const LoggerSettings& logger, bool* ok = nullptr, std::string* error = nullptr)
{
    IniCreate();
    const bool done = WriteLoggerSection("S", logger, error);
    if (ok != nullptr)
        *ok = done;
    std::string text = IniDocument()->ToText();
    IniFree();
    return text;
}

LoggerSettings ReadLogger(const std::string& text, int* undecryptable = nullptr)
{
    platform::ProfileFile p;
    // Text that starts with a section header is used as it is, bare keys get "[S]" put before
    // them. Either way the logger section must be the first, as index 0 is read.
    p.Parse(text.rfind("[", 0) == 0 ? text : "[S]\r\n" + text);
    LoggerSettings logger;
    ReadLoggerSection(p, 0, logger, undecryptable);
    return logger;
}

bool HasLine(const std::string& text, const std::string& line)
{
    // Matches whole lines: "X = 1" isn't found in "X = 10". The second half covers the first line
    // of the text, which has no line break before it.
    return text.find("\r\n" + line + "\r\n") != std::string::npos || text.rfind(line + "\r\n", 0) == 0;
}

// A logger with something in every list; only the stored fields are set.
LoggerSettings FullLogger()
{
    LoggerSettings l;
    LogCanSettings& g = l.can[0];
    g.pathPrefix = "D:\\data\\";
    g.gpsOn = 1;
    g.motorolaFormat = 1;
    g.noMessageName = 1;
    g.shiftOn = 1;
    g.shiftMode = 2;
    g.distanceSignal = "GPS.Distance";
    g.globalTimeout = 5;
    // Three buses are counted, yet bus 5 has signals and bus 12 has a file; the round trip expects
    // them back regardless of the count.
    g.canCount = 3;
    g.commentOptions1 = "Fahrer A\r\nFahrer B\r\n";
    // Begins with the word that ends a list in old files, to show that a written item of this kind
    // comes back.
    g.commentOptions2 = "nothing special\r\n";
    // The empty entries between filled ones must keep their places, and \xD6 is a single byte that
    // has to pass unchanged.
    g.comments = {"Projekt", "", "Strecke \xD6sterreich", "", "", "Sechs"};
    g.commentList = "erste Zeile\r\n\r\nnothing but a line\r\n";
    g.specialConfigPath = "/tmp/special";
    for (int b = 0; b < kLoggerBusCount; ++b) {
        LogCanSettings& c = l.can[static_cast<size_t>(b)];
        // Several values vary with b, so that settings ending up at the wrong bus are noticed.
        c.baud = b == 1 ? 1234 : 500;
        c.busTimeout = 10000 + b;
        c.wakeOnCanMode = b % 3;
        c.wakeId = 0x100 + b;
        c.wakeIdMask = 0x7FF;
        // 4294967295 is the largest unsigned 32-bit value, held here as a double; it must come out
        // in full digits, without sign or exponent.
        c.wakeData = b == 0 ? 4294967295.0 : 255.0;
        c.wakeDataMask = 4278190080.0;
        c.silent = b == 2;
        c.raw = b == 3;
        c.fileFormat = b % 2;
    }
    // The second member is the file name that reading takes from the path, with either kind of
    // separator; a path without one is its own name.
    l.busFiles[0] = {DbcFileRef{"C:\\dbc\\motor.dbc", "motor.dbc", 0}, DbcFileRef{"/home/u/gear.dbc", "gear.dbc", 0}};
    l.busFiles[11] = {DbcFileRef{"plain.dbc", "plain.dbc", 0}};
    DbcSignal s;
    s.signalName = "Motor.Drehzahl";
    s.triggerGroup = "Gruppe 1";
    s.logging = 1;
    s.displayOn = 1;
    s.alarmOn = 0;
    // Halves and quarters are exact in binary, so such values can be compared for equality after
    // going through text.
    s.displayMin = -10.5f;
    s.displayMax = 7000.0f;
    s.displayTimeout = 3;
    s.wireBreakDisplay = 0;
    s.index = 4;
    s.selected = 1;
    l.busSignals[0] = {s};
    s.signalName = "Motor.Temp#2";
    s.index = 9;
    l.busSignals[4] = {s};

    LogCalcChannel c;
    c.name = "Leistung";
    c.operand1 = "Motor.Drehzahl";
    c.op = "*";
    c.operand2 = "Motor.Moment";
    c.formula = "a*b/9550";
    c.unit = "kW";
    c.updateRate = 10.0;
    c.log = 1;
    c.display = 1;
    c.alarmOn = 1;
    c.minimum = -1.5;
    c.maximum = 250.0;
    c.timeGroup = "Gruppe 1";
    l.calcChannels = {c};
    l.calcTables = {LogCalcTable{"Kennlinie", {{0.0, 1.0}, {2.5, -3.25}}}, LogCalcTable{"leer", {}}};
    LogClassing k;
    k.name = "Verweil";
    k.type = 1;
    k.sampleRate = 0.5f;
    k.channel1 = LogClassingChannel{"Motor.Drehzahl", 20, 0.0, 7000.0, 0, 0};
    k.channel2 = LogClassingChannel{"Motor.Moment", 10, -50.0, 400.0, 0, 0};
    l.classings = {k};
    l.triggerFormulas = {LogTriggerFormula{"Start", "Motor.Drehzahl > 1000"}};
    // 3000000000 lies above the signed 32-bit maximum of 2147483647 and would turn negative if it
    // were handled as signed.
    l.timeGroups = {LogTimeGroup{"Gruppe 1", 3000000000u, 500, "Start", "Stop", 100.0}};
    LogTriggerEvent e;
    e.id = 7;
    e.channel = "Motor.Temp";
    e.type = 2;
    e.condition = 1;
    e.value = 90.0;
    l.triggerEvents = {e};
    l.triggerTerms = {LogTriggerTerm{3, 7, 1, 8, "Term A"}};
    l.channelTriggers = {LogChannelTrigger{2, 1, "Motor.Temp", "Term A", 100, 200}};
    l.defaultTransfer = -1;
    l.interactive = true;
    l.usbOn = true;
    l.usbDataDir = "Data dir: ";
    l.usbConfigDir = "Cfg dir: cfg";
    l.wlanOn = true;
    VanDrelAccessPoint ap;
    ap.ssid = "SSID: ";
    ap.key = "Key: geheim";
    ap.loggerIp = "Logger IP: 192.168.0.10";
    ap.fileServers = {
        VanDrelFileServer{"File server IP: 10.0.0.1", "Data dir: ", "Cfg dir: /cfg", "User: ", "Pass: 0A1B", ""}};
    ap.timeServers = {VanDrelTimeServer{"Time server IP: 10.0.0.2"}};
    l.accessPoints = {ap};
    return l;
}

class LoggerSection : public ::testing::Test {
protected:
    // One set of key pairs for the whole suite: making them takes a while.
    static void SetUpTestSuite()
    {
        dir = fs::temp_directory_path() / ("morvalink_logger_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Stops at the first step that fails. The tests that need the keys assert haveKeys instead
        // of skipping, so a machine without the tools fails visibly. The pair in "other" plays the
        // key of a different owner.
        haveKeys = HaveOpenSsl() && MakeKeyPair(dir / "keys", 1024) && MakeKeyPair(dir / "other", 1024);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    // Set anew for each test, because some tests point the folder elsewhere.
    void SetUp() override { SetKeyFileFolder((dir / "keys").string()); }
    void TearDown() override { SetKeyFileFolder(""); }

    // Static because the folder and the keys outlive the single test. Files such as in.vdr and
    // out.vdr are shared by name, so each test writes its own input before opening it.
    static inline fs::path dir;
    static inline bool haveKeys = false;
};

} // namespace

TEST_F(LoggerSection, EveryListRoundTrips)
{
    ASSERT_TRUE(haveKeys) << "openssl/xxd could not make test keys: run tools/install-deps.sh";
    const LoggerSettings original = FullLogger();
    bool ok = false;
    const std::string text = WriteLogger(original, &ok);
    ASSERT_TRUE(ok);
    // The key never goes out in clear.
    EXPECT_EQ(text.find("geheim"), std::string::npos);
    LoggerSettings back = ReadLogger(text);

    LoggerSettings expected = original;
    // What reading adds: the comment lists end each item with CR LF, and the
    // access point remembers the ciphertext it came from.
    expected.can[0].commentOptions2 = "nothing special\r\n";
    ASSERT_EQ(back.accessPoints.size(), 1u);
    EXPECT_EQ(back.accessPoints[0].key, "Key: geheim");
    EXPECT_EQ(back.accessPoints[0].storedKeyText, "Key: geheim");
    // A 1024-bit key gives a block of 128 bytes, which makes 256 characters at two hex digits a
    // byte.
    EXPECT_EQ(back.accessPoints[0].storedKey.size(), 256u);
    // The test has no ciphertext of its own to expect, so it takes over the one that was read;
    // otherwise the comparison of the whole records below would fail.
    expected.accessPoints[0].storedKey = back.accessPoints[0].storedKey;
    expected.accessPoints[0].storedKeyText = "Key: geheim";
    // Compared list by list first, so that a failure names the list; the last comparison also
    // covers members not named here.
    EXPECT_EQ(back.can, expected.can);
    EXPECT_EQ(back.busFiles, expected.busFiles);
    EXPECT_EQ(back.busSignals, expected.busSignals);
    EXPECT_EQ(back.calcChannels, expected.calcChannels);
    EXPECT_EQ(back.calcTables, expected.calcTables);
    EXPECT_EQ(back.classings, expected.classings);
    EXPECT_EQ(back.triggerFormulas, expected.triggerFormulas);
    EXPECT_EQ(back.timeGroups, expected.timeGroups);
    EXPECT_EQ(back.triggerEvents, expected.triggerEvents);
    EXPECT_EQ(back.triggerTerms, expected.triggerTerms);
    EXPECT_EQ(back.channelTriggers, expected.channelTriggers);
    EXPECT_EQ(back, expected);

    // Unchanged key text: the ciphertext is written again as it was (no second
    // encryption), so a second save gives the same file.
    EXPECT_EQ(WriteLogger(back), text);
    for (const char* line :
         {"LOG_WOK_DATA_CAN1 = 4294967295", "LOG_TRANSFER_DEFAULT_TRANSFER = -1", "LOG_TIMEGROUP1_PRETIME = 3000000000",
          "LOG_CALC_CHANNEL_SIGNAL1_LOG = 1", "LOG_TRANSFER_ACCESSPOINT1_SID = SSID: ", "LOG_WOK_DATA_CAN2 = 255"})
        EXPECT_TRUE(HasLine(text, line)) << line;
}

TEST_F(LoggerSection, ThroughTheConfigurationFile)
{
    ASSERT_TRUE(haveKeys) << "openssl/xxd could not make test keys: run tools/install-deps.sh";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // CConfiguration opens it.
    std::ofstream(dir / "in.vdr", std::ios::binary)
        << "[TAV_KONF]\r\n\r\n\r\n[MODUL_42_VanDrel]\r\nMODUL_NAME = VanDrel\r\n"
           "MODUL_VERSIONSNUMMER = 42\r\n";
    CConfiguration cfg((dir / "in.vdr").string());
    ASSERT_EQ(cfg.GetModuleCount(), 1);
    // The input has no logger keys; the settings are put in memory and reach the file through
    // SaveAs.
    cfg.GetModule(0)->Logger() = FullLogger();
    ASSERT_TRUE(cfg.SaveAs((dir / "out.vdr").string()));
    CConfiguration back((dir / "out.vdr").string());
    ASSERT_EQ(back.GetModuleCount(), 1);
    EXPECT_EQ(back.GetModule(0)->Logger().timeGroups, FullLogger().timeGroups);
    EXPECT_EQ(back.GetModule(0)->Logger().accessPoints[0].key, "Key: geheim");
    // A logger section has no channel keys.
    std::ifstream in(dir / "out.vdr", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("KANALNAME_"), std::string::npos);
}

// Texts of any length come back whole through save and open, and the next
// save writes them whole again.
TEST_F(LoggerSection, LongTextsSurviveSaveAndOpen)
{
    struct Field {
        const char* label;
        std::size_t length;
        // Returns a reference, so the same function sets the field before the save and reads it
        // from the reopened module.
        std::function<std::string&(LoggerSettings&)> text;
    };
    const Field fields[] = {
        {"path prefix", 1100, [](LoggerSettings& l) -> std::string& { return l.can[0].pathPrefix; }},
        {"calculation formula", 1202, [](LoggerSettings& l) -> std::string& { return l.calcChannels[0].formula; }},
        {"trigger formula", 1000, [](LoggerSettings& l) -> std::string& { return l.triggerFormulas[0].formula; }},
        {"time group start", 999, [](LoggerSettings& l) -> std::string& { return l.timeGroups[0].startTrigger; }},
        {"comment", 4000, [](LoggerSettings& l) -> std::string& { return l.can[0].comments[0]; }},
    };
    std::ofstream(dir / "long.vdr", std::ios::binary)
        << "[TAV_KONF]\r\n\r\n\r\n[MODUL_42_VanDrel]\r\nMODUL_NAME = VanDrel\r\nMODUL_VERSIONSNUMMER = 42\r\n";
    LoggerSettings logger = FullLogger();
    logger.accessPoints.clear(); // no key to encrypt
    // The label at the end makes a text that lost its tail differ, and tells the fields apart
    // should two be swapped.
    for (const Field& f : fields)
        f.text(logger) = std::string(f.length, 'x') + f.label;
    // signalName is not a plain std::string, as str() below shows, so it can't stand in the table
    // above. The ending after 1511 characters serves the same purpose as the labels.
    const std::string signal = std::string(1511, 's') + ".end";
    logger.busSignals[0][0].signalName = signal;

    CConfiguration cfg((dir / "long.vdr").string());
    ASSERT_EQ(cfg.GetModuleCount(), 1);
    cfg.GetModule(0)->Logger() = logger;
    ASSERT_TRUE(cfg.SaveAs((dir / "long_out.vdr").string()));
    CConfiguration back((dir / "long_out.vdr").string());
    ASSERT_EQ(back.GetModuleCount(), 1);
    LoggerSettings& read = back.GetModule(0)->Logger();
    for (const Field& f : fields)
        EXPECT_EQ(f.text(read), f.text(logger)) << f.label;
    ASSERT_FALSE(read.busSignals[0].empty());
    EXPECT_EQ(read.busSignals[0][0].signalName.str(), signal);

    // Saved again: the same file.
    ASSERT_TRUE(back.SaveAs((dir / "long_again.vdr").string()));
    std::ifstream first(dir / "long_out.vdr", std::ios::binary), second(dir / "long_again.vdr", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>()),
              std::string((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>()));
}

// The whole section as the program writes it, every key once: written from a
// full logger whose access point key is unchanged (so no encryption runs) and
// written again after reading it, byte for byte.
TEST(LoggerSectionWrite, WholeSectionAsStored)
{
    LoggerSettings l = FullLogger();
    l.accessPoints[0].storedKey = "0A1B2C3D";
    // Must equal the key text: a difference would start an encryption, for which this test, being
    // outside the fixture, has set up no keys.
    l.accessPoints[0].storedKeyText = l.accessPoints[0].key;
    // Distinct values, so that two keys trading places show.
    DbcSignal& s = l.busSignals[0][0];
    s.logging = 4;
    s.alarmOn = 2;
    s.wireBreakDisplay = 3;
    s.displayTimeout = -1;
    l.calcChannels[0].display = 2;
    l.calcChannels[0].alarmOn = 3;
    l.can[0].intelFormat = 7;
    std::ifstream in(TestData("/config/logger_section.txt"), std::ios::binary);
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(WriteLogger(l), golden);
    // The first check covers writing alone, this one adds reading: a value read into the wrong
    // field would change the text.
    EXPECT_EQ(WriteLogger(ReadLogger(golden)), golden);
}

struct ListCase {
    const char* options1;
    const char* options2;
    const char* comments;
    std::vector<const char*> lines; // expected item keys
};

class CommentLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(CommentLists, KeysPerItem)
{
    const ListCase c = GetParam();
    LoggerSettings l;
    l.can[0].commentOptions1 = c.options1;
    l.can[0].commentOptions2 = c.options2;
    l.can[0].commentList = c.comments;
    const std::string text = WriteLogger(l);
    for (const char* line : c.lines)
        EXPECT_TRUE(HasLine(text, line)) << line << "\n" << text.substr(0, 2000);
    // Counts the item keys, so that one written in excess is found too. The leading line break
    // keeps "COMMENT" from matching inside "LIST1_COMMENT_OPTION". The character after the prefix
    // must not be '_' and must sort at or after '1', which takes COMMENT7 but passes over a key
    // that goes on with a space or an underscore.
    size_t items = 0;
    for (const char* prefix : {"\r\nLIST1_COMMENT_OPTION", "\r\nLIST2_COMMENT_OPTION", "\r\nCOMMENT"})
        for (size_t pos = 0; (pos = text.find(prefix, pos)) != std::string::npos; ++pos)
            if (text.compare(pos + std::string(prefix).size(), 1, "_") != 0 &&
                text.compare(pos + std::string(prefix).size(), 1, "1") >= 0)
                ++items;
    EXPECT_EQ(items, c.lines.size());
    // Read back: every item followed by CR LF.
    const LoggerSettings back = ReadLogger(text);
    // Brings the input to the form expected back: CR dropped, and a final LF added unless the text
    // is empty or already has one. The first case, a and b with an empty line between, becomes
    // "a\n\nb\n", so its empty item is kept.
    auto normal = [](std::string s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] != '\r')
                out += s[i];
        if (!out.empty() && out.back() != '\n')
            out += '\n';
        return out;
    };
    // Drops CR and adds nothing, so a line end missing after the last item isn't hidden.
    auto strip = [](std::string s) {
        std::string out;
        for (char ch : s)
            if (ch != '\r')
                out += ch;
        return out;
    };
    EXPECT_EQ(strip(back.can[0].commentOptions1), normal(c.options1));
    EXPECT_EQ(strip(back.can[0].commentOptions2), normal(c.options2));
    EXPECT_EQ(strip(back.can[0].commentList), normal(c.comments));
}

// The second list goes on numbering after the first: a and b take 1 and 2, so c is
// LIST2_COMMENT_OPTION3, while after an empty first list x gets 1. The comment list starts at
// COMMENT7 even though one option precedes it. A plain LF parts items just as CR LF does.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommentLists,
    ::testing::Values(ListCase{"a\r\n\r\nb",
                               "",
                               "",
                               {"LIST1_COMMENT_OPTION1 = a", "LIST1_COMMENT_OPTION2 = ", "LIST1_COMMENT_OPTION3 = b"}},
                      ListCase{"a\r\nb", "", "", {"LIST1_COMMENT_OPTION1 = a", "LIST1_COMMENT_OPTION2 = b"}},
                      ListCase{"", "x\r\n", "", {"LIST2_COMMENT_OPTION1 = x"}},
                      ListCase{"a\nb\n",
                               "c",
                               "",
                               {"LIST1_COMMENT_OPTION1 = a", "LIST1_COMMENT_OPTION2 = b", "LIST2_COMMENT_OPTION3 = c"}},
                      ListCase{"nothing else",
                               "",
                               "nothing\r\nmore",
                               {"LIST1_COMMENT_OPTION1 = nothing else", "COMMENT7 = nothing", "COMMENT8 = more"}}));

// In these sections a value that begins with "nothing" ends its list: the second list stops at
// number 4 and doesn't reach d at 5, and "nothingness" at COMMENT7 leaves the comment list empty
// although COMMENT8 follows.
TEST(LoggerSectionRead, OldFilesEndListsAtNothing)
{
    const LoggerSettings l = ReadLogger("LIST1_COMMENT_OPTION1=a\r\nLIST1_COMMENT_OPTION2=b\r\n"
                                        "LIST2_COMMENT_OPTION3=c\r\nLIST2_COMMENT_OPTION4=nothing\r\n"
                                        "LIST2_COMMENT_OPTION5=d\r\nCOMMENT7=nothingness\r\nCOMMENT8=x\r\n");
    EXPECT_EQ(l.can[0].commentOptions1, "a\r\nb\r\n");
    EXPECT_EQ(l.can[0].commentOptions2, "c\r\n");
    EXPECT_EQ(l.can[0].commentList, "");
    // The first list ends at once without items, so the second one starts at number 1.
    const LoggerSettings first = ReadLogger("LIST1_COMMENT_OPTION1=nothingX\r\nLIST2_COMMENT_OPTION1=y\r\n");
    EXPECT_EQ(first.can[0].commentOptions1, "");
    EXPECT_EQ(first.can[0].commentOptions2, "y\r\n");
}

TEST(LoggerSectionRead, DefaultsAndDamagedCounts)
{
    // Counts are limited at both ends. A CAN_COUNT of 99 becomes 12 and -1 becomes 0, while a
    // missing key gives 8. Counts of 2000000000 in this section of twelve keys may yield no more
    // than 20 entries, and -2 points give an empty table.
    const LoggerSettings l =
        ReadLogger("CAN_COUNT=99\r\nLOG_DBC_CAN1_SIGNAL_COUNT=2000000000\r\nLOG_DBC_CAN1_SIGNAL1_NAME=a.b\r\n"
                   "LOG_CALC_TABLE_COUNT=2\r\nLOG_CALC_TABLE1_POINTS=2000000000\r\nLOG_CALC_TABLE2_POINTS=-2\r\n"
                   "LOG_TIMEGROUP_COUNT=1\r\nLOG_CLASS_CHANNEL_COUNT=1\r\nLOG_CLASS_CHANNEL1_TYPE=3\r\n"
                   "LOG_DBC_FILE_CAN2_COUNT=2\r\nLOG_DBC_FILE_CAN2_1=C:\\x\\a.dbc\r\nLOG_DBC_FILE_CAN2_2=/y/b.dbc\r\n");
    EXPECT_EQ(l.can[0].canCount, 12);
    EXPECT_EQ(l.can[0].globalTimeout, 2);
    EXPECT_EQ(l.can[5].busTimeout, 10000);
    EXPECT_LE(l.busSignals[0].size(), 20u);
    EXPECT_EQ(l.busSignals[0][0].signalName, "a.b");
    EXPECT_EQ(l.busSignals[0][0].selected, 1);
    EXPECT_EQ(l.busSignals[0][0].displayOn, 1);
    // Signal 2 lies within the limited count but has no keys, so its name is the text the reader
    // uses for a missing string.
    EXPECT_EQ(l.busSignals[0][1].signalName, "can't read INI");
    ASSERT_EQ(l.calcTables.size(), 2u);
    EXPECT_LE(l.calcTables[0].points.size(), 20u);
    EXPECT_TRUE(l.calcTables[1].points.empty());
    // The group exists through its count alone, so its members show the defaults.
    ASSERT_EQ(l.timeGroups.size(), 1u);
    EXPECT_EQ(l.timeGroups[0].preTime, 0u);
    EXPECT_EQ(l.timeGroups[0].postTime, 0u);
    EXPECT_EQ(l.timeGroups[0].sampleRate, 1.0);
    ASSERT_EQ(l.classings.size(), 1u);
    EXPECT_EQ(l.classings[0].channel2.name, "can't read INI");
    EXPECT_EQ(l.classings[0].channel2.classes, 0);
    ASSERT_EQ(l.busFiles[1].size(), 2u);
    EXPECT_EQ(l.busFiles[1][0].fileName, "a.dbc");
    EXPECT_EQ(l.busFiles[1][1].fileName, "b.dbc");
    EXPECT_EQ(ReadLogger("CAN_COUNT=-1\r\n").can[0].canCount, 0);
    EXPECT_EQ(ReadLogger("").can[0].canCount, 8);
}

TEST(LoggerSectionWrite, SelectedSignalsAndClassingChannels)
{
    LoggerSettings l;
    DbcSignal s;
    s.selected = 1;
    s.signalName = "one";
    l.busSignals[0].push_back(s);
    // An unselected signal is left out and the numbers close up: "three" becomes SIGNAL2 and the
    // count is 2, not 3.
    s.selected = 0;
    s.signalName = "two";
    l.busSignals[0].push_back(s);
    s.selected = 1;
    s.signalName = "three";
    l.busSignals[0].push_back(s);
    LogClassing k;
    // Type 3 is written without a second channel, so no CH2 key may appear for it.
    k.type = 3;
    l.classings = {k};
    l.can[0].canCount = 2;
    const std::string text = WriteLogger(l);
    EXPECT_TRUE(HasLine(text, "LOG_DBC_CAN1_SIGNAL1_NAME = one"));
    EXPECT_TRUE(HasLine(text, "LOG_DBC_CAN1_SIGNAL2_NAME = three"));
    EXPECT_TRUE(HasLine(text, "LOG_DBC_CAN1_SIGNAL_COUNT = 2"));
    EXPECT_EQ(text.find("LOG_CLASS_CHANNEL1_CH2"), std::string::npos);
    // canCount is 2, yet the keys of bus 12 are written as well.
    EXPECT_TRUE(HasLine(text, "LOG_BAUD_CAN12 = 0"));
}

TEST_F(LoggerSection, KeyOfAnotherKeyPairIsKeptAndReported)
{
    ASSERT_TRUE(haveKeys) << "openssl/xxd could not make test keys: run tools/install-deps.sh";
    std::string foreign;
    // Encrypted for the other pair, so the private key in the fixture's folder can't open it.
    ASSERT_TRUE(EncryptWithPublicKeyFile((dir / "other" / "public.key").string(), "", "Key: fremd", &foreign));
    // Must be in place before the module is built, as the warning comes up during the constructor.
    platform::RecordingPrompts prompts;
    platform::ProfileFile p;
    p.Parse("[MODUL_1_VanDrel]\r\nMODUL_NAME=VanDrel\r\nMODUL_VERSIONSNUMMER=1\r\n"
            "LOG_TRANSFER_ACCESSPOINT_COUNT=1\r\nLOG_TRANSFER_ACCESSPOINT1_KEY=" +
            foreign + "\r\n");
    CModule m(p, 0);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("nicht entschl"), std::string::npos);
    ASSERT_EQ(m.Logger().accessPoints.size(), 1u);
    // The ciphertext takes the place of the key text, and the write below puts it out unchanged;
    // encrypting it once more would lose the key for its owner.
    EXPECT_EQ(m.Logger().accessPoints[0].key, foreign);
    IniCreate();
    ASSERT_TRUE(m.WriteSection("S"));
    const std::string text = IniDocument()->ToText();
    IniFree();
    EXPECT_TRUE(HasLine(text, "LOG_TRANSFER_ACCESSPOINT1_KEY = " + foreign));
}

// Where the private key file is refused (a pipe another user put in a shared
// working folder, another user's file), the warning names it and why: a
// missing key and a planted one must not read alike.
TEST_F(LoggerSection, RefusedKeyFileIsNamedInTheWarning)
{
    ASSERT_TRUE(haveKeys) << "openssl/xxd could not make test keys: run tools/install-deps.sh";
    std::string stored;
    // Made with the fixture's own public key, so the text itself could be decrypted and the pipe
    // is what stands in the way.
    ASSERT_TRUE(EncryptWithPublicKeyFile((dir / "keys" / "public.key").string(), "", "Key: eigen", &stored));
    const fs::path folder = dir / "planted";
    fs::create_directories(folder);
    const std::string key = (folder / "pirvat.key").string();
    // Opening a pipe for reading normally waits for a writer, and there is none here: a plain
    // blocking open would hang this test.
    ASSERT_EQ(::mkfifo(key.c_str(), 0666), 0);
    SetKeyFileFolder(folder.string());
    platform::RecordingPrompts prompts;
    platform::ProfileFile p;
    p.Parse("[MODUL_1_VanDrel]\r\nMODUL_NAME=VanDrel\r\nMODUL_VERSIONSNUMMER=1\r\n"
            "LOG_TRANSFER_ACCESSPOINT_COUNT=1\r\nLOG_TRANSFER_ACCESSPOINT1_KEY=" +
            stored + "\r\n");
    CModule m(p, 0);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    const std::string text = prompts.Boxes()[0].text;
    // \xFC is a u umlaut in one byte, as the warning uses a single-byte encoding. Path and reason
    // are searched for in one piece, so both must stand in the same sentence.
    EXPECT_NE(text.find("kann nicht entschl\xFCsselt werden. Die Schl\xFCsseldatei \"" + key +
                        "\" kann nicht gelesen werden: die Datei ist eine Pipe (FIFO)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Er bleibt unver\xE4ndert gespeichert."), std::string::npos) << text;
    ASSERT_EQ(m.Logger().accessPoints.size(), 1u);
    EXPECT_EQ(m.Logger().accessPoints[0].key, stored);
}

TEST_F(LoggerSection, KeyThatCannotBeEncryptedFailsTheSave)
{
    // This folder is never created, so there is no public key to encrypt the new key text with.
    SetKeyFileFolder((dir / "missing").string());
    std::ofstream(dir / "in.vdr", std::ios::binary)
        << "[TAV_KONF]\r\n\r\n\r\n[MODUL_42_VanDrel]\r\nMODUL_NAME = VanDrel\r\n";
    CConfiguration cfg((dir / "in.vdr").string());
    ASSERT_EQ(cfg.GetModuleCount(), 1);
    VanDrelAccessPoint ap;
    ap.ssid = "SSID: net";
    // No stored ciphertext goes with this text, so the save has to encrypt it.
    ap.key = "Key: new";
    cfg.GetModule(0)->Logger().accessPoints.push_back(ap);
    // Stands for an earlier save: a failed one must leave it as it was, which the last check reads
    // back.
    std::ofstream(dir / "out.vdr", std::ios::binary) << "old";
    EXPECT_FALSE(cfg.SaveAs((dir / "out.vdr").string()));
    // The access point is named by its SSID, without the node's label.
    const std::string error = GetConfigurationSaveError();
    EXPECT_NE(error.find("Accesspoints \"net\""), std::string::npos) << error;
    EXPECT_EQ(error.find("SSID"), std::string::npos) << error;
    std::ifstream in(dir / "out.vdr", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "old");
}
