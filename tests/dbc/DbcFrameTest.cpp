// The DBC file frame: header, fixed blocks, appended files, value types,
// comments, and the whole-or-nothing write.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DbcGrammar.h"
#include "DbcTestSupport.h"
#include "common/RecordingPrompts.h"
#include "common/Users.h"
#include "dbc/DbcFileFrame.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"

namespace fs = std::filesystem;
using dbc::DbcModuleView;
using dbctest::Active;
using dbctest::Module;

namespace {

// Checks how the text of a DBC file is put together and written: BuildDbcText yields the text,
// AppendDbcFileBody copies the messages of one further file into it, and ExportDbcModules also
// writes the result to disk. Tests feed in DbcModuleView objects and fixture files, then compare
// bytes, status values and the message boxes recorded by RecordingPrompts. Files are written in
// binary mode, because line breaks are part of what is compared. The checker CheckDbcGrammar,
// which other tests use on exported text, is itself tested here with faulty lines.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Owns a fresh folder and deletes it with its contents at the end of the test. File() only joins
// the path and creates nothing.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "dbcXXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Counts the calls, so a test can prove that the list was not read again or that the key was not
// deleted. The return value follows exists, independently of the entries handed out.
class FakeLegacyList : public dbc::ILegacyAppendDbcList {
public:
    bool ReadEntries(std::vector<std::string>& out) override
    {
        ++reads;
        out = entries;
        return exists;
    }
    void DeleteKey() override { ++deletes; }
    bool exists = true;
    std::vector<std::string> entries;
    int reads = 0;
    int deletes = 0;
};

// One FlowRate module with the serial number 9, which gives the name prefix F9. Its 32-bit channel
// is exported as a float, so it also brings a SIG_VALTYPE_ line, and its comment brings a CM_
// line.
DbcModuleView FlowModule(const std::string& channelName)
{
    DbcModuleView m = Module("FlowRate", "9");
    dbc::DbcChannelView& ch = Active(m, 0, channelName, 1000, 0);
    ch.bitLength = 32;
    ch.unit = "l/min";
    ch.comment = "Durchfluss";
    return m;
}

TEST(DbcFrame, EmptyConfigurationGetsHeaderAndOneLineBreak)
{
    std::vector<std::string> list;
    // The line break after the header is there even when no message follows.
    EXPECT_EQ(dbc::BuildDbcText({}, {}, list, nullptr, ""), dbctest::kDbcHeader + "\r\n");
}

TEST(DbcFrame, WholeFileOfOneModuleByteForByte)
{
    platform::RecordingPrompts prompts;
    std::vector<std::string> list{dbctest::kAppendData + "no_final_break.dbc"};
    // The expected text fixes the order of the sections: own messages, appended messages, value
    // types, an empty line, comments. The appended file has to come before SIG_VALTYPE_, since
    // message definitions precede the value types in a DBC file.
    std::string text = dbc::BuildDbcText({FlowModule("Fluss%d")}, {}, list, nullptr, "");
    // "%" is no format and no character of a name: the name is written as an identifier.
    EXPECT_EQ(text, dbctest::kDbcHeader + "\r\nBO_ 1000 F9_Botschaft1: 8 VELDRA\r\n"
                                          " SG_ F9_Fluss_d : 0|32@1- (1,0) [0|10000] \"l/min\" VELDRA\r\n"
                                          "BO_ 1538 Tank_1: 1 Vector__XXX\r\n"
                                          " SG_ Fuellstand : 0|8@1+ (1,0) [0|100] \"%\" Vector__XXX\r\n"
                                          "SIG_VALTYPE_ 1000 F9_Fluss_d : 1;\r\n"
                                          "\r\n"
                                          "CM_ SG_ 1000 F9_Fluss_d \"Durchfluss\";\r\n");
    EXPECT_TRUE(prompts.Boxes().empty());
}

// One fixture file with the status and the exact bytes that appending it must give. For a file
// that adds nothing, bytes is empty.
struct AppendCase {
    const char* file;
    dbc::AppendStatus status;
    const char* bytes;
};

// Later tests use kAppends[1] as the expected text of lf.dbc, so that row must keep its place.
// Every line ends in CR LF whatever the source has, while bytes above 0x7F pass through unchanged.
// Literals are split where the next letter is a hex digit, as in "\xDF" before "entemperatur".
const AppendCase kAppends[] = {
    {"crlf.dbc", dbc::AppendStatus::Appended,
     "BO_ 1536 Motor_1: 8 Vector__XXX\r\n"
     " SG_ Drehzahl : 0|16@1+ (0.25,0) [0|16383.75] \"rpm\" Vector__XXX\r\n\r\n"
     "CM_ SG_ 1536 Drehzahl \"Kurbelwelle\";\r\n"},
    {"lf.dbc", dbc::AppendStatus::Appended,
     "BO_ 1537 Bremse_1: 2 Vector__XXX\r\n"
     " SG_ Druck : 0|16@1+ (0.1,0) [0|250] \"bar\" Vector__XXX\r\n"},
    {"no_final_break.dbc", dbc::AppendStatus::Appended,
     "BO_ 1538 Tank_1: 1 Vector__XXX\r\n"
     " SG_ Fuellstand : 0|8@1+ (1,0) [0|100] \"%\" Vector__XXX\r\n"},
    {"ns_with_bo_tx_bu.dbc", dbc::AppendStatus::Appended,
     "BO_ 1539 Lenkung_1: 2 Vector__XXX\r\n"
     " SG_ Winkel : 0|16@1- (0.1,0) [-780|780] \"Grad\" Vector__XXX\r\n"},
    {"high_bytes.dbc", dbc::AppendStatus::Appended,
     "BO_ 1540 Klima_1: 1 Vector__XXX\r\n"
     " SG_ Temperatur : 0|8@1- (1,0) [-40|80] \"\xB0"
     "C\" Vector__XXX\r\n\r\n"
     "CM_ SG_ 1540 Temperatur \"Au\xDF"
     "entemperatur \x80 \xE4\xF6\xFC \xFF\";\r\n"},
    {"mixed_breaks.dbc", dbc::AppendStatus::Appended,
     "BO_ 1541 Mixed_1: 1 Vector__XXX\r\n"
     " SG_ A : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\r\n"
     " SG_ B : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\r\n"},
    {"no_messages.dbc", dbc::AppendStatus::NoMessages, ""},
    {"empty.dbc", dbc::AppendStatus::NoMessages, ""},
    {"missing.dbc", dbc::AppendStatus::Unreadable, ""},
};

class DbcAppend : public ::testing::TestWithParam<AppendCase> {};

TEST_P(DbcAppend, CopiesTheMessageSectionWithCrLf)
{
    // The x at the start shows that the text is added behind what is already there, and that it
    // survives when the file gives nothing or cannot be read.
    std::string out = "x";
    EXPECT_EQ(dbc::AppendDbcFileBody(out, dbctest::kAppendData + GetParam().file), GetParam().status);
    EXPECT_EQ(out, std::string("x") + GetParam().bytes);
}

// Makes one test out of each row of the table.
INSTANTIATE_TEST_SUITE_P(Fixtures, DbcAppend, ::testing::ValuesIn(kAppends));

TEST(DbcFrame, AppendedEntryWithBackslashesIsFound)
{
    TempDir dir;
    fs::create_directories(dir.File("sub"));
    fs::copy_file(dbctest::kAppendData + "lf.dbc", dir.File("sub/lf.dbc"));
    std::string out;
    // On a POSIX system a backslash is an ordinary character of a file name, so the entry is found
    // only if the separators are converted first.
    EXPECT_EQ(dbc::AppendDbcFileBody(out, dir.path + "\\sub\\lf.dbc"), dbc::AppendStatus::Appended);
    EXPECT_EQ(out, kAppends[1].bytes);
}

TEST(DbcFrame, EntriesAreWindows1252TextOfUtf8FileNames)
{
    TempDir dir;
    // The same letter is the two bytes C3 BC on disk and the single byte FC in the entry, so the
    // entry must be converted before the file is opened.
    fs::copy_file(dbctest::kAppendData + "lf.dbc", dir.File("M\xC3\xBChle.dbc")); // "Mühle" on disk
    std::string out;
    EXPECT_EQ(dbc::AppendDbcFileBody(out, dir.path + "/M\xFChle.dbc"), dbc::AppendStatus::Appended);
    EXPECT_EQ(out, kAppends[1].bytes);

    platform::RecordingPrompts prompts;
    std::vector<std::string> list{dir.path + "/M\xFChle.dbc"};
    // The output path is given in UTF-8 and the list entry in Windows-1252. Both must be brought
    // to one form before they are compared, or the output would not be recognised as its own
    // source.
    dbc::BuildDbcText({}, {}, list, nullptr, dir.File("M\xC3\xBChle.dbc"));
    ASSERT_EQ(prompts.Boxes().size(), 1u) << "the entry names the output file";
}

TEST(DbcFrame, FoldersAndDevicesAreNotReadAsDbcFiles)
{
    TempDir dir;
    std::string out;
    EXPECT_EQ(dbc::AppendDbcFileBody(out, dir.path), dbc::AppendStatus::Unreadable);
    // Opening a FIFO for reading normally blocks until a writer appears, and here none ever does.
    // The file type therefore has to be checked without a blocking open.
    ASSERT_EQ(mkfifo(dir.File("pipe.dbc").c_str(), 0600), 0);
    EXPECT_EQ(dbc::AppendDbcFileBody(out, dir.File("pipe.dbc")), dbc::AppendStatus::Unreadable) << "and no hang";
    EXPECT_EQ(out, "");
}

// A further DBC file may lie in a folder others share: a device behind a
// link, or another user's link there, is refused at once, saying why.
TEST(DbcFrame, FurtherDbcFileBehindADeviceOrAnotherUsersLinkIsRefused)
{
    struct Case {
        const char* label;
        const char* what; // "own zero link", "other's zero link", "other's link"
        const char* why;
    };
    // The second row is both a device and another user's link, and the expected reason is the
    // owner: that check has to win. In the third row the target is an ordinary DBC file, so the
    // owner of the link is the only reason left.
    const Case cases[] = {
        {"own link to /dev/zero", "own zero link", "ein Ger\xE4t"},
        {"other's link to /dev/zero", "other's zero link", "geh\xF6rt einem anderen Benutzer (4242)"},
        {"other's link to a DBC file", "other's link", "geh\xF6rt einem anderen Benutzer (4242)"},
    };
    TempDir dir;
    // mkdtemp gives access to the owner alone; without this the other user could not create a link
    // in the folder.
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0); // shared
    fs::create_directories(dir.File("own"));
    WriteFile(dir.File("real.dbc"), "BO_ 1 A: 8 X\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string what = c.what;
        // The own link goes into a subfolder rather than the shared one, so that its refusal comes
        // from the device alone.
        const std::string at = dir.File(what == "own zero link" ? "own/weitere.dbc" : "weitere.dbc");
        ::unlink(at.c_str());
        if (what == "own zero link")
            ASSERT_EQ(::symlink("/dev/zero", at.c_str()), 0);
        else
            ASSERT_TRUE(testusers::AsOtherUser([&] {
                return ::symlink(what == "other's link" ? dir.File("real.dbc").c_str() : "/dev/zero", at.c_str()) == 0;
            }));
        // Reading /dev/zero never reaches an end, so a missing check would otherwise stall the
        // whole test run.
        const testusers::FailInsteadOfHanging guard;
        std::string out;
        std::string why;
        EXPECT_EQ(dbc::AppendDbcFileBody(out, at, &why), dbc::AppendStatus::Unreadable);
        EXPECT_EQ(out, "");
        // The reason is searched for as a part of the text, so the wording around it may change.
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST(DbcFrame, UnreadableAndSelfNamingEntriesAreReportedAndSkipped)
{
    TempDir dir;
    std::string out = dir.File("anlage.dbc");
    // The old output holds a message of its own, which would turn up in the new text if the file
    // were appended to itself.
    WriteFile(out, dbctest::kDbcHeader + "\r\nBO_ 1 Alt: 8 VELDRA\r\n");
    platform::RecordingPrompts prompts;
    // The third entry names the output through "/./", so comparing the two strings is not enough
    // to notice it. The readable files stand first and last, which shows that the entries after a
    // skipped one are still handled.
    std::vector<std::string> list{dbctest::kAppendData + "crlf.dbc", dir.File("fehlt.dbc"), dir.path + "/./anlage.dbc",
                                  dbctest::kAppendData + "lf.dbc"};
    dbc::DbcExportResult r = dbc::ExportDbcModules({FlowModule("Fluss")}, {}, list, nullptr, out);
    EXPECT_EQ(r.status, dbc::DbcExportStatus::Written);
    std::string text = dbctest::ReadFile(out);
    EXPECT_EQ(text.find("BO_ 1 Alt"), std::string::npos) << "the old output was appended to itself";
    size_t motor = text.find("BO_ 1536 Motor_1");
    size_t bremse = text.find("BO_ 1537 Bremse_1");
    ASSERT_NE(motor, std::string::npos);
    ASSERT_NE(bremse, std::string::npos);
    EXPECT_LT(motor, bremse);
    EXPECT_LT(bremse, text.find("SIG_VALTYPE_ 1000 F9_Fluss : 1;"));
    auto boxes = prompts.Boxes();
    // One box for each skipped entry, in the order of the list: first the missing file, then the
    // output itself.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, platform::LoadStringResource(61327) + dir.File("fehlt.dbc"));
    EXPECT_NE(boxes[1].text.find(dir.path + "/./anlage.dbc"), std::string::npos);
    EXPECT_EQ(list.size(), 4u) << "the list itself is not changed";
    EXPECT_TRUE(dbctest::CheckDbcGrammar(text).empty());
}

TEST(DbcFrame, FixedBlocksFollowTheSettings)
{
    // The value 3 selects neither GPS block, while the speed block is still written.
    for (int32_t gps : {0, 1, 2, 3}) {
        dbc::DbcFrameSettings s;
        // Any value other than 0 has to switch the speed block on, so 5 is used instead of 1.
        s.speedDbc = gps == 0 ? 0 : 5;
        s.gpsDbc = gps;
        std::vector<std::string> list;
        std::string text = dbc::BuildDbcText({}, s, list, nullptr, "");
        EXPECT_EQ(text.find("BO_ 1796 StatusSpeedTrack: 7 VELDRA\r\n") != std::string::npos, gps != 0) << gps;
        EXPECT_EQ(text.find("BO_ 1803 Msg4: 8 VELDRA\r\n") != std::string::npos, gps == 1) << gps;
        EXPECT_EQ(text.find("BO_ 1804 satellite_data: 8 ZEB_GPS_Mouse\r\n") != std::string::npos, gps == 2) << gps;
        if (gps != 0) {
            EXPECT_NE(text.find(" SG_ Fahrtrichtung : 32|16@1+ (0.01,0) [0|0] \"\xB0\" VELDRA\r\n"), std::string::npos)
                << "degree sign as the single byte 0xB0";
        }
        auto faults = dbctest::CheckDbcGrammar(text);
        EXPECT_TRUE(faults.empty()) << gps << ": " << (faults.empty() ? "" : faults.front());
    }
}

TEST(DbcFrame, LegacyListIsTakenOverOnlyIntoAnEmptyList)
{
    FakeLegacyList legacy;
    legacy.entries = {dbctest::kAppendData + "lf.dbc", dbctest::kAppendData + "crlf.dbc"};
    std::vector<std::string> list;
    bool changed = false;
    std::string text = dbc::BuildDbcText({}, {}, list, &legacy, "", &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(list, legacy.entries);
    // The files are appended in the order of the list, not by identifier: 1537 comes before 1536.
    EXPECT_LT(text.find("BO_ 1537"), text.find("BO_ 1536"));
    EXPECT_EQ(legacy.deletes, 0) << "the export only reads the legacy list";

    std::vector<std::string> own{dbctest::kAppendData + "no_final_break.dbc"};
    // changed is still true from the call before, so the export has to set it to false itself. The
    // read count stays at 1 because a list with entries of its own never consults the legacy one.
    text = dbc::BuildDbcText({}, {}, own, &legacy, "", &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(legacy.reads, 1);
    EXPECT_EQ(own.size(), 1u);

    FakeLegacyList missing;
    // A legacy list that does not exist leaves both the list and the flag as if none had been
    // passed.
    missing.exists = false;
    std::vector<std::string> none;
    dbc::BuildDbcText({}, {}, none, &missing, "", &changed);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(none.empty());
}

TEST(DbcFrame, OnlyDataLoggersWriteNoFile)
{
    TempDir dir;
    std::string out = dir.File("logger.dbc");
    WriteFile(out, "alt");
    std::vector<std::string> list;
    DbcModuleView logger = Module("VanDrel", "1");
    dbc::DbcExportResult r = dbc::ExportDbcModules({logger, logger}, {}, list, nullptr, out);
    EXPECT_EQ(r.status, dbc::DbcExportStatus::NotNeeded);
    EXPECT_EQ(dbctest::ReadFile(out), "alt");

    DbcModuleView pt = Module("PT100_8", "2");
    // A single module that is no data logger is enough for a file to be written. None of its
    // channels was made active, so the file holds just the header and a line break: the kind of
    // module decides, not the number of messages.
    r = dbc::ExportDbcModules({logger, pt}, {}, list, nullptr, out);
    EXPECT_EQ(r.status, dbc::DbcExportStatus::Written);
    EXPECT_EQ(dbctest::ReadFile(out), dbctest::kDbcHeader + "\r\n");
}

// Lowers the file-size limit of the process so that every write beyond a few
// bytes fails, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Going beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with an error code instead. This has to happen before the limit is
        // lowered.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lim = m_old;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        // The reverse order of the constructor: the signal gets its old handler back only once the
        // limit is lifted.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

TEST(DbcFrame, FailedWriteKeepsTheOldFileAndIsReported)
{
    TempDir dir;
    std::string out = dir.File("anlage.dbc");
    WriteFile(out, "alter Inhalt");
    platform::RecordingPrompts prompts;
    std::vector<std::string> list;
    dbc::DbcExportResult r;
    {
        // The message lines alone are longer than 64 bytes, so the write must fail. The inner
        // block ends the limit before the checks, as it holds for every file the process writes,
        // including a log of the test run.
        FileSizeLimit limit(64);
        r = dbc::ExportDbcModules({FlowModule("Fluss")}, {}, list, nullptr, out);
    }
    EXPECT_EQ(r.status, dbc::DbcExportStatus::Failed);
    // The old content can survive only if the new text does not go straight into the existing
    // file.
    EXPECT_EQ(dbctest::ReadFile(out), "alter Inhalt");
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find(out), std::string::npos);
    EXPECT_EQ(prompts.Boxes()[0].caption, platform::LoadStringResource(61377));
    size_t leftovers = 0;
    // Counts everything in the folder except the output, whatever name a temporary file may have.
    for (const auto& e : fs::directory_iterator(dir.path))
        leftovers += e.path().filename() != "anlage.dbc";
    EXPECT_EQ(leftovers, 0u) << "no temporary file is left behind";

    // Here the folder itself is missing, so the export fails without any limit on the size.
    r = dbc::ExportDbcModules({FlowModule("Fluss")}, {}, list, nullptr, dir.File("kein/ordner.dbc"));
    EXPECT_EQ(r.status, dbc::DbcExportStatus::Failed);
}

TEST(DbcGrammarCheck, FindsTheFaultsItIsMeantToFind)
{
    // Message 5 has 2 bytes, which is 16 bits. Each case below adds its lines to this base.
    const std::string base = dbctest::kDbcHeader + "\r\nBO_ 5 M: 2 VELDRA\r\n";
    // The valid line comes first: it shows that the faults found afterwards come from the one
    // change in each line and not from the base.
    EXPECT_TRUE(dbctest::CheckDbcGrammar(base + " SG_ S : 0|16@1+ (1,0) [0|1] \"\" VELDRA\r\n").empty());
    // Start 8 plus length 16 ends at bit 24, beyond the 16 bits of the message.
    EXPECT_FALSE(dbctest::CheckDbcGrammar(base + " SG_ S : 8|16@1+ (1,0) [0|1] \"\" VELDRA\r\n").empty());
    // The quote inside the unit ends the string too early.
    EXPECT_FALSE(dbctest::CheckDbcGrammar(base + " SG_ S : 0|16@1+ (1,0) [0|1] \"a\"b\" VELDRA\r\n").empty());
    EXPECT_FALSE(dbctest::CheckDbcGrammar(base + " SG_ S : 0|16@1+ (1,0) [0|1] \"\" VELDRA\n").empty());
    // The receiver is not among the nodes named in the header.
    EXPECT_FALSE(dbctest::CheckDbcGrammar(base + " SG_ S : 0|16@1+ (1,0) [0|1] \"\" Nobody\r\n").empty());
    EXPECT_FALSE(dbctest::CheckDbcGrammar(base + " SG_ S% : 0|16@1+ (1,0) [0|1] \"\" VELDRA\r\n").empty());
    // The comment refers to a signal T that message 5 does not have.
    EXPECT_FALSE(dbctest::CheckDbcGrammar(base + "CM_ SG_ 5 T \"x\";\r\n").empty());
    // The identifier 5 is already taken by the base.
    EXPECT_FALSE(dbctest::CheckDbcGrammar(base + "BO_ 5 N: 8 VELDRA\r\n").empty());
    EXPECT_FALSE(dbctest::CheckDbcGrammar(base + " SG_ S : 0|16@1+ (1,0) [0|1] \"\" VELDRA\r\nSG_x\r\n").empty());
    // Identifiers: 11 bits without bit 31, 29 bits with it, and the pseudo-message.
    const std::pair<const char*, bool> ids[] = {{"2047", true},       {"2048", false},       {"2147485696", true},
                                                {"2684354559", true}, {"2684354560", false}, {"3221225472", true},
                                                {"4294967296", false}};
    // 2047 is the largest 11-bit value, so 2048 fails alone but passes as 2147485696, which is
    // 2^31 + 2048. 2684354559 is 2^31 + 2^29 - 1, the largest extended identifier, and one more is
    // refused. 3221225472 is 0xC0000000, the pseudo-message, and 4294967296 no longer fits into 32
    // bits.
    for (const auto& [id, valid] : ids)
        EXPECT_EQ(dbctest::CheckDbcGrammar(dbctest::kDbcHeader + "\r\nBO_ " + id + " M: 2 VELDRA\r\n").empty(), valid)
            << id;
}

} // namespace

namespace {

// Two modules on one identifier would give the file two messages of that
// identifier: the export warns, naming the modules, and writes the file.
TEST(DbcFrame, IdentifierOfTwoModulesIsReportedWithTheModules)
{
    TempDir dir;
    const std::string out = dir.File("anlage.dbc");
    platform::RecordingPrompts prompts;
    std::vector<std::string> list;
    // All three modules use 512, while 513 and 514 each belong to one module. The warning must
    // therefore list three names under 512 and leave 513 out.
    DbcModuleView a = Module("Quvena8", "12");
    Active(a, 0, "A0", 512, 0);
    Active(a, 1, "A1", 513, 0);
    DbcModuleView b = Module("Quvena8", "40");
    Active(b, 0, "B0", 512, 0);
    Active(b, 1, "B1", 514, 0);
    DbcModuleView c = Module("Quvena8", "41");
    Active(c, 0, "C0", 512, 16);
    dbc::DbcExportResult r = dbc::ExportDbcModules({a, b, c}, {}, list, nullptr, out);
    EXPECT_EQ(r.status, dbc::DbcExportStatus::Written);
    // The conflict of three modules gives one box, not one for each pair.
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    const std::string text = prompts.Boxes()[0].text;
    EXPECT_NE(text.find("BO_ 512: Modul 12 (Quvena8), Modul 40 (Quvena8), Modul 41 (Quvena8)\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("513"), std::string::npos) << text;
    EXPECT_NE(prompts.Boxes()[0].type & platform::MB_ICONWARNING, 0u);

    // Each identifier once: not a word.
    prompts.Clear();
    // With 600 and 601 in place of two of the three 512s, the identifiers are 512 and 513, 601 and
    // 514, and 600.
    c.channels[0].identifier = 600;
    b.channels[0].identifier = 601;
    EXPECT_EQ(dbc::ExportDbcModules({a, b, c}, {}, list, nullptr, out).status, dbc::DbcExportStatus::Written);
    EXPECT_TRUE(prompts.Boxes().empty());
}

// A further DBC file beyond the size limit is not read into memory: it is
// reported as too large and the export goes on without it.
TEST(DbcFrame, AppendedFileBeyondTheSizeLimitIsRefused)
{
    TempDir dir;
    const std::string big = dir.File("riesig.dbc");
    // The file starts with a valid message, so the size is the only ground for refusing it.
    WriteFile(big, "BO_ 1 M: 8 X\r\n");
    // One byte above the limit, the smallest size that has to be refused.
    fs::resize_file(big, static_cast<std::uintmax_t>(dbc::kMaxDbcFileBytes) + 1); // sparse: no disk space used
    std::string out;
    EXPECT_EQ(dbc::AppendDbcFileBody(out, big), dbc::AppendStatus::TooLarge);
    EXPECT_EQ(out, "");
    platform::RecordingPrompts prompts;
    std::vector<std::string> list{big};
    // The same file as a list entry: the module is still exported, and the one box names the file
    // and the limit.
    EXPECT_EQ(dbc::ExportDbcModules({FlowModule("Fluss")}, {}, list, nullptr, dir.File("anlage.dbc")).status,
              dbc::DbcExportStatus::Written);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Die DBC-Datei \"" + big +
                                           "\" ist gr\xF6\xDF"
                                           "er als 256 MB (die Grenze f\xFC"
                                           "r DBC-Dateien) und wurde nicht gelesen.");
}

} // namespace
