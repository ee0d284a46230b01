// Loading a bus's file list, merging fresh signals with the bus's records,
// and module entries decoded exactly as the DBC export writes them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DbcGrammar.h"
#include "DbcReaderSupport.h"
#include "DbcTestSupport.h"
#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "common/TestPaths.h"
#include "dbc/DbcDatabase.h"
#include "dbc/DbcExport.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleName.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"

namespace fs = std::filesystem;

namespace {

DbcFileRef Ref(const std::string& path)
{
    return {path, path.substr(path.find_last_of('/') + 1), 0};
}

DbcSignal Named(const std::string& name, const std::string& source = "")
{
    DbcSignal s;
    s.signalName = name;
    s.filePath = source;
    return s;
}

// A Quvena module "ZEB1234" with six active channels and one inactive one;
// its own channel count is 4.
std::optional<dbc::DbcModuleView> FakeModule(int32_t serial)
{
    if (serial != 1234)
        return std::nullopt;
    dbc::DbcModuleView m = dbctest::Module("Quvena8", "1234");
    m.channelCount = 4;
    for (int i = 0; i < 6; ++i) {
        dbc::DbcChannelView& ch = dbctest::Active(m, i, "K" + std::to_string(i), 700 + static_cast<uint32_t>(i / 4),
                                                  static_cast<uint16_t>(16 * (i % 4)));
        ch.rangeCode = 18; // +-10 V
        ch.scale = 2;
        ch.unit = "V";
    }
    m.channels[1].flags = 0;
    return m;
}

class DbcLoadFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "dbcloadXXXXXX").string();
        dir = mkdtemp(tmpl.data());
        fs::copy_file(dbctest::kReadData + "mixed_eol.dbc", dir + "/a.dbc");
        // A file whose name has the form of a module entry is a file.
        fs::copy_file(dbctest::kReadData + "late.dbc", dir + "/ZEB1234");
    }
    void TearDown() override { fs::remove_all(dir); }

    CDbcDatabase Database()
    {
        CDbcDatabase db(FakeModule, {});
        db.SetBaseFolder(dir);
        return db;
    }

    std::string dir;
};

TEST_F(DbcLoadFiles, EntriesAreFilesModulesOrReportedAsMissing)
{
    struct Case {
        std::string entry;
        size_t records;
        std::string firstName;
        size_t problems;
    };
    const Case cases[] = {
        {dir + "/a.dbc", 3, "A.S1", 0}, {"a.dbc", 3, "A.S1", 0}, // relative: beside the configuration
        {"ZEB1234", 1, "Late.Sig", 0},  {"ZEB4321", 0, "", 0},   // no such file, no such module: nothing
        {"ZEB9999X", 0, "", 1},         {dir + "/missing.dbc", 0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        CDbcDatabase db = Database();
        DbcSignalList out;
        db.LoadFiles({Ref(c.entry)}, {}, out);
        ASSERT_EQ(out.size(), c.records);
        if (!out.empty()) {
            EXPECT_EQ(out[0].signalName, c.firstName);
            EXPECT_EQ(out[0].filePath, c.entry);
        }
        ASSERT_EQ(db.Problems().size(), c.problems);
        if (c.problems) {
            EXPECT_NE(db.Problems()[0].find(c.entry), std::string::npos) << db.Problems()[0];
        }
    }
    // Renamed away, "ZEB1234" is the module again.
    fs::remove(dir + "/ZEB1234");
    CDbcDatabase db = Database();
    DbcSignalList out;
    db.LoadFiles({Ref("ZEB1234")}, {}, out);
    ASSERT_EQ(out.size(), 3u); // K0, K2, K3: own count 4, K1 inactive
    EXPECT_EQ(out[0].signalName, "K0");
    EXPECT_EQ(out[0].messageName, "700");
    EXPECT_EQ(out[2].signalName, "K3");
}

TEST_F(DbcLoadFiles, SkipsRepresentedAndRepeatedEntriesAndGoesOnAfterAMissingFile)
{
    CDbcDatabase db = Database();
    const std::string a = dir + "/a.dbc";
    DbcSignalList out;
    db.LoadFiles({Ref(dir + "/gone.dbc"), Ref(a), Ref(a), Ref("ZEB1234")}, {Named("Late.Sig", "ZEB1234")}, out);
    ASSERT_EQ(out.size(), 3u); // a.dbc once; ZEB1234 represented by the bus's record
    for (const DbcSignal& s : out)
        EXPECT_EQ(s.filePath, a);
    ASSERT_EQ(db.Problems().size(), 1u);
    EXPECT_NE(db.Problems()[0].find("gone.dbc"), std::string::npos);
}

// A file read from disk gives what its bytes give parsed in memory, to the
// last line without its line feed, behind the records the list held.
TEST_F(DbcLoadFiles, FileReadsAsItsBytesParse)
{
    const std::string message = "BO_ 100 M: 8 X\r\n SG_ A : 0|8@1+ (1,0) [0|255] \"\" X\r\n";
    const std::string cases[] = {
        "",
        message,
        message + " SG_ Last : 8|8@1+ (1,0) [0|255] \"\" X",                               // no line feed at the end
        message + "CM_ \"with a NUL \0 byte\";\n\tSG_ Tab : 16|8@1+ (1,0) [0|1] \"\" X\n", // blank before SG_
        message + std::string(70000, '\n') + "BO_ 101 N: 8 X\n SG_ Far : 0|1@1+ (1,0) [0|1] \"\" X\n",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        const std::string path = dir + "/bytes.dbc";
        std::ofstream(path, std::ios::binary) << bytes;
        CDbcDatabase fromFile = Database();
        DbcSignalList read = {Named("Before")};
        ASSERT_TRUE(fromFile.ReadFile(path, read));
        CDbcDatabase inMemory = Database();
        DbcSignalList parsed = {Named("Before")};
        inMemory.ParseFile(bytes, path, parsed);
        ASSERT_EQ(read.size(), parsed.size());
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(read[i].signalName, parsed[i].signalName);
        EXPECT_EQ(read[0].signalName, "Before");
        EXPECT_EQ(fromFile.Problems(), inMemory.Problems());
    }
}

// A large file is read a block at a time: lines across the blocks' ends
// (a carriage return in one block, its line feed in the next), a line longer
// than a block and a last line without its line feed give every field as
// the file's bytes parsed whole.
TEST_F(DbcLoadFiles, FileReadInBlocksGivesEveryFieldAsItsBytesParse)
{
    std::string many = "BO_ 2147483905 Antrieb: 8 X\r\n";
    for (int i = 0; i < 9000; ++i)
        many += " SG_ Signal_" + std::to_string(i) + std::string(static_cast<size_t>(i % 23), 'x') + " : " +
                std::to_string(i % 64) + "|" + std::to_string(1 + i % 16) + (i % 2 ? "@0-" : "@1+") + " (0." +
                std::to_string(i) + ",-" + std::to_string(i % 7) + ") [0|1] \"u" + std::to_string(i % 5) + "\" X\r\n";
    const std::string longLine = "CM_ \"" + std::string(700000, 'c') + "\";\n";
    const std::string cases[] = {
        many,
        many + longLine + " SG_ After : 0|8@1+ (2,1) [0|1] \"" + std::string(300000, 'u') + "\" X",
        longLine + many + "BO_ 7 Ende: 8 X\n SG_ Letztes : 0|8@1+ (1,0) [0|1] \"V\" X",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        const std::string path = dir + "/blocks.dbc";
        std::ofstream(path, std::ios::binary) << bytes;
        CDbcDatabase fromFile = Database();
        DbcSignalList read;
        ASSERT_TRUE(fromFile.ReadFile(path, read));
        CDbcDatabase inMemory = Database();
        DbcSignalList parsed;
        inMemory.ParseFile(bytes, path, parsed);
        ASSERT_GE(parsed.size(), 9000u);
        ASSERT_EQ(read.size(), parsed.size());
        for (size_t i = 0; i < read.size(); ++i)
            ASSERT_EQ(read[i], parsed[i]) << i;
        EXPECT_EQ(fromFile.Problems(), inMemory.Problems());
    }
}

// The signals of a large file are held compactly: a record and its texts
// take far less than a record with a string of its own for each text did
// (about 400 bytes a signal with names as long as these).
TEST_F(DbcLoadFiles, ASignalReadTakesLittleMemory)
{
    std::string text = "BO_ 1 Getriebesteuerung_Status: 8 X\n";
    constexpr int kSignals = 20000;
    for (int i = 0; i < kSignals; ++i)
        text += " SG_ Temperatur_" + std::to_string(i) + "_Getriebe : 0|8@1+ (0.5,-40) [0|1] \"degC\" X\n";
    const std::string path = dir + "/ein_recht_langer_ordnername/fahrzeug.dbc";
    fs::create_directories(dir + "/ein_recht_langer_ordnername");
    std::ofstream(path, std::ios::binary) << text;
    const struct mallinfo2 before = mallinfo2();
    CDbcDatabase db = Database();
    DbcSignalList out;
    ASSERT_TRUE(db.ReadFile(path, out));
    const struct mallinfo2 after = mallinfo2();
    ASSERT_EQ(out.size(), static_cast<size_t>(kSignals));
    const double perSignal =
        static_cast<double>((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd)) / kSignals;
    EXPECT_LT(perSignal, 200.0);
    EXPECT_EQ(out[kSignals - 1].signalName, "Getriebesteuerung_Status.Temperatur_19999_Getriebe");
    EXPECT_EQ(out[kSignals - 1].filePath, path);
    EXPECT_EQ(out[kSignals - 1].unit, "degC");
}

// A message's name is kept once for all its signals: a long one under many
// signals costs its length once, not once per signal, in the read and in
// the merge with a bus's recorded signals, which still finds them by name.
TEST_F(DbcLoadFiles, ALongMessageNameIsKeptOnce)
{
    const std::string message(100000, 'N');
    std::string text = "BO_ 256 " + message + ": 8 X\r\n";
    constexpr int kSignals = 2000;
    for (int i = 0; i < kSignals; ++i)
        text += " SG_ S" + std::to_string(i) + " : " + std::to_string(i % 64) + "|1@1+ (1,0) [0|1] \"\" X\r\n";
    const std::string path = dir + "/lang.dbc";
    std::ofstream(path, std::ios::binary) << text;
    DbcSignalList bus{Named(message + ".S1999"), Named(message + ".S7#2")};
    bus[0].logging = 3;
    bus[1].logging = 4;
    const struct mallinfo2 before = mallinfo2();
    CDbcDatabase db = Database();
    db.ReloadBus({Ref(path)}, bus, true);
    const struct mallinfo2 after = mallinfo2();
    // The file once and the records: far below a name per signal (200 MB).
    const double held = static_cast<double>((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd));
    EXPECT_LT(held, 8.0 * static_cast<double>(text.size()));
    ASSERT_EQ(bus.size(), static_cast<size_t>(kSignals + 1));
    EXPECT_EQ(bus[1999].signalName, message + ".S1999");
    EXPECT_EQ(bus[1999].logging, 3);
    EXPECT_EQ(bus[1999].selected, 1);
    EXPECT_EQ(bus[kSignals].signalName, message + ".S7#2");
    EXPECT_EQ(bus[kSignals].logging, 4);
    EXPECT_EQ(bus[kSignals].startBit, 7);
    EXPECT_EQ(bus[0].signalName.find('.'), message.size());
    EXPECT_EQ(bus[0].signalName.substr(message.size() - 1), "N.S0");
}

// A file beyond the size limit is refused before it is read; the records
// the list held stay.
TEST_F(DbcLoadFiles, FileBeyondTheSizeLimitIsRefusedUnread)
{
    const std::string big = dir + "/riesig.dbc";
    std::ofstream(big, std::ios::binary) << "BO_ 1 M: 8 X\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" X\n";
    fs::resize_file(big, static_cast<std::uintmax_t>(dbc::kMaxDbcFileBytes) + 1); // sparse
    CDbcDatabase db = Database();
    DbcSignalList out = {Named("Before")};
    EXPECT_FALSE(db.ReadFile("riesig.dbc", out));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(db.Problems().size(), 1u);
    EXPECT_EQ(db.Problems()[0], "Die DBC-Datei \"riesig.dbc\" ist gr\xF6\xDF"
                                "er als 256 MB (die Grenze f\xFC"
                                "r DBC-Dateien) und wurde nicht gelesen.");
}

// Too little memory for a file within the limit: reported, nothing half read
// stays in the list, and the program goes on. Run in a child process whose
// address space is capped just above what it uses.
TEST_F(DbcLoadFiles, AllocationFailureIsReportedAndLeavesTheListAsItWas)
{
    const std::string file = dir + "/gross.dbc";
    std::ofstream(file, std::ios::binary) << "BO_ 1 M: 8 X\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" X\n";
    fs::resize_file(file, 200u << 20); // sparse
    CDbcDatabase db = Database();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::size_t used = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0)
                used = std::stoul(line.substr(7)) * 1024;
        rlimit cap{used + (64u << 20), used + (64u << 20)};
        setrlimit(RLIMIT_AS, &cap);
        DbcSignalList out = {Named("Before")};
        const bool read = db.ReadFile(file, out);
        const bool reported =
            db.Problems().size() == 1 && db.Problems()[0].find("reicht der Arbeitsspeicher nicht") != std::string::npos;
        _exit(!read && reported && out.size() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DbcRefresh, MovesKnownRecordsIntoTheFreshListWithTheirSettings)
{
    DbcSignal plain = Named("M.A");
    plain.index = 4;
    plain.logging = 5;
    plain.displayOn = 1;
    plain.alarmOn = 0x11;
    plain.displayMin = -1;
    plain.displayMax = 9;
    plain.displayTimeout = 30;
    plain.wireBreakDisplay = 1;
    plain.triggerGroup = "G1";
    DbcSignal further = Named("M.A#2");
    further.logging = 8;
    further.index = 7;
    DbcSignalList bus = {Named("Old.Gone"), plain, further};

    DbcSignal a = Named("M.A", "f.dbc");
    a.messageId = 100;
    a.startBit = 8;
    a.factor = 0.5f;
    DbcSignalList fresh = {a, Named("M.B", "f.dbc")};

    CDbcDatabase db(nullptr, {});
    db.RefreshSignals(bus, fresh);

    ASSERT_EQ(bus.size(), 1u);
    EXPECT_EQ(bus[0].signalName, "Old.Gone");
    ASSERT_EQ(fresh.size(), 3u);
    // The plain record: the file's layout with the record's settings.
    EXPECT_EQ(fresh[0].signalName, "M.A");
    EXPECT_EQ(fresh[0].messageId, 100);
    EXPECT_EQ(fresh[0].startBit, 8);
    EXPECT_FLOAT_EQ(fresh[0].factor, 0.5f);
    EXPECT_EQ(fresh[0].selected, 1);
    EXPECT_EQ(fresh[0].index, 4);
    EXPECT_EQ(fresh[0].logging, 5);
    EXPECT_EQ(fresh[0].alarmOn, 0x11);
    EXPECT_FLOAT_EQ(fresh[0].displayMin, -1);
    EXPECT_FLOAT_EQ(fresh[0].displayMax, 9);
    EXPECT_EQ(fresh[0].displayTimeout, 30);
    EXPECT_EQ(fresh[0].wireBreakDisplay, 1);
    EXPECT_EQ(fresh[0].triggerGroup, "G1");
    EXPECT_EQ(fresh[1].signalName, "M.B");
    EXPECT_EQ(fresh[1].selected, 0);
    // The further use: a copy of the file's signal under its own name.
    EXPECT_EQ(fresh[2].signalName, "M.A#2");
    EXPECT_EQ(fresh[2].messageId, 100);
    EXPECT_EQ(fresh[2].logging, 8);
    EXPECT_EQ(fresh[2].index, 7);
    EXPECT_EQ(fresh[2].selected, 1);
}

TEST(DbcRefresh, FurtherUseAloneLeavesTheFileSignalUnchangedAndEmptyFreshChangesNothing)
{
    DbcSignal s = Named("Msg1.Sig#2");
    s.selected = 1;
    s.logging = 3;
    DbcSignalList bus = {s};
    DbcSignalList fresh = {Named("Msg1.Sig", "x.dbc")};
    const DbcSignal original = fresh[0];
    CDbcDatabase db(nullptr, {});
    DbcSignalList none;
    db.RefreshSignals(bus, none);
    ASSERT_EQ(bus.size(), 1u);

    db.RefreshSignals(bus, fresh);
    EXPECT_TRUE(bus.empty());
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0], original);
    EXPECT_EQ(fresh[1].signalName, "Msg1.Sig#2");
    EXPECT_EQ(fresh[1].filePath, "x.dbc");
    EXPECT_EQ(fresh[1].logging, 3);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The file signal of a module entry's record: same frame and start bit, and
// named after the channel (a counter module's signals carry their kind).
const DbcSignal* FileSignalOf(const DbcSignalList& fromFile, const DbcSignal& r)
{
    for (const DbcSignal& f : fromFile)
        if (f.messageId == r.messageId && f.startBit == r.startBit &&
            (EndsWith(f.signalName, r.signalName) || EndsWith(f.signalName, r.signalName + "_Freq") ||
             EndsWith(f.signalName, r.signalName + "_PWM")))
            return &f;
    return nullptr;
}

class DbcModuleEntries : public ::testing::TestWithParam<const char*> {};

// Every active channel of the fixture configuration decodes from the
// logger's record exactly as from the DBC file the save writes, and both say
// 29-bit for an identifier above 0x7FF.
TEST_P(DbcModuleEntries, RecordsMatchTheExportedDbcFile)
{
    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    const GlobalSettings saved = g_GlobalSettings;
    std::string tmpl = (fs::temp_directory_path() / "dbcmodXXXXXX").string();
    const std::string dir = mkdtemp(tmpl.data());
    {
        CConfiguration config(TestData() + "/" + GetParam());
        ASSERT_GT(config.GetModuleCount(), 0);
        const std::string out = dir + "/out.dbc";
        ASSERT_NE(dbc::ExportDbcFile(config, out).status, dbc::DbcExportStatus::Failed);
        const std::vector<std::string> faults = dbctest::CheckDbcGrammar(dbctest::ReadFile(out));
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << (faults.empty() ? "" : faults[0]);
        CDbcDatabase reader(nullptr, {});
        DbcSignalList fromFile;
        ASSERT_TRUE(reader.ReadFile(out, fromFile));
        EXPECT_TRUE(reader.Problems().empty());

        CDbcDatabase db(dbc::ConfiguredModuleFinder(&config, {}), {g_GlobalSettings.dbcFormat, false});
        size_t compared = 0;
        for (int i = 0; i < config.GetModuleCount(); ++i) {
            const CModule* m = config.GetModule(i);
            const std::string entry = "ZEB" + m->GetSerialNumberText();
            DbcSignalList records;
            db.LoadModuleSignals(entry, records);
            int active = 0;
            for (int n = 0; n < std::min(m->GetChannelCount(), 32); ++n)
                active += m->ChannelTable().Channel(n).GetFlags() & 1;
            // Rows a later row of their frame overwrites (an older file's
            // overlapping counter rows) are in neither; the save names them.
            int overwritten = 0;
            const std::string named = ModuleNameText(m->GetSerialNumberText(), m->GetDesignation()) + ", BO_";
            for (const auto& box : prompts.Boxes())
                for (size_t at = box.text.find(named); at != std::string::npos; at = box.text.find(named, at + 1))
                    for (size_t k = box.text.find("(\xFC"
                                                  "berschrieben",
                                                  at);
                         k < box.text.find("\r\n", at); k = box.text.find("(\xFC"
                                                                          "berschrieben",
                                                                          k + 1))
                        ++overwritten;
            if (!dbc::IsExcludedFromDbc(m->GetDesignation())) {
                EXPECT_EQ(static_cast<int>(records.size()) + overwritten, active) << entry;
            }
            for (const DbcSignal& r : records) {
                SCOPED_TRACE(entry + " " + r.signalName);
                const DbcSignal* match = FileSignalOf(fromFile, r);
                ASSERT_NE(match, nullptr);
                EXPECT_EQ(match->bitLength, r.bitLength);
                EXPECT_EQ(match->byteOrder, r.byteOrder);
                EXPECT_EQ(match->isSigned, r.isSigned);
                // The file holds six significant digits.
                EXPECT_NEAR(match->factor, r.factor, std::fabs(r.factor) * 1e-5);
                EXPECT_NEAR(match->offset, r.offset, std::fabs(r.offset) * 1e-5 + 1e-9);
                EXPECT_EQ(r.messageName, std::to_string(static_cast<uint32_t>(r.messageId)));
                ++compared;
            }
            // The identifier as the receive thread takes it: bit 31 above 0x7FF.
            for (int n = 0; n < std::min(m->GetChannelCount(), 32); ++n) {
                const uint32_t id = static_cast<uint32_t>(m->ChannelTable().Channel(n).GetCanId());
                const bool extended = id > 0x7FFu;
                for (const DbcSignal& r : records)
                    if (r.signalName == m->ChannelTable().Channel(n).GetName()) {
                        SCOPED_TRACE(entry + " " + r.signalName);
                        const uint32_t got = static_cast<uint32_t>(r.messageId);
                        EXPECT_EQ((got & 0x80000000u) != 0, extended);
                        EXPECT_EQ(got & 0x1FFFFFFFu, id & (extended ? 0x1FFFFFFFu : 0x7FFu));
                    }
            }
        }
        EXPECT_GT(compared, 3u);
    }
    g_GlobalSettings = saved;
    fs::remove_all(dir);
}

// modules.vdr: 11-bit identifiers only. extended_ids.vdr: the 11-bit limit,
// 29-bit identifiers (one stored with bit 31) and mixed modules in both byte orders.
INSTANTIATE_TEST_SUITE_P(SetUps, DbcModuleEntries, ::testing::Values("config/modules.vdr", "dbc_read/extended_ids.vdr"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? std::string("ElevenBit") : std::string("ExtendedAndMixed");
                         });

} // namespace
