// The export of a whole configuration object: what it reads of the module
// records, the global settings and the list of further DBC files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "DbcGrammar.h"
#include "DbcTestSupport.h"
#include "common/RecordingPrompts.h"
#include "dbc/DbcExport.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "platform/PromptHooks.h"

namespace fs = std::filesystem;

namespace {

// Checks the export of a CConfiguration to a DBC file, mainly by comparing the written text or
// parts of it. The fixture fills a configuration with modules made from a 48-byte identification
// record, and each of its tests adjusts the list, the global settings or the modules before it
// calls ExportDbcFile. The settings are process-wide, so the fixture saves them before each test
// and puts them back afterwards. The last test needs no file: it turns one module into a
// DbcModuleView and looks at the fields.
std::unique_ptr<CModule> MakeModule(const std::string& designation, int32_t serial, const std::string& userName)
{
    std::vector<uint8_t> id(48, 0);
    // At most 23 bytes are copied, so byte 23 stays zero and ends the user name. The designation
    // may fill all 16 bytes from offset 32 to the end of the record.
    std::memcpy(id.data(), userName.data(), std::min<size_t>(userName.size(), 23));
    std::memcpy(id.data() + 32, designation.data(), std::min<size_t>(designation.size(), 16));
    auto m = std::make_unique<CModule>(id.data(), id.size(), serial, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    m->SetDesignation(designation);
    return m;
}

// Reports the legacy list as present on every read and hands out the entries the test has set.
class FakeLegacy : public dbc::ILegacyAppendDbcList {
public:
    bool ReadEntries(std::vector<std::string>& out) override
    {
        out = entries;
        return true;
    }
    void DeleteKey() override {}
    std::vector<std::string> entries;
};

// Module 0 is a PT100_8 with one set-up channel; module 1 is a VanDrel, which adds no message to
// the file. Tests rely on these indices.
class DbcExportOfConfiguration : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_GlobalSettings;
        // mkdtemp needs the six X at the end and replaces them in place, hence the writable
        // string.
        std::string tmpl = (fs::temp_directory_path() / "dbccfgXXXXXX").string();
        dir = mkdtemp(tmpl.data());
        config = std::make_unique<CConfiguration>();
        auto pt = MakeModule("PT100_8", 42, "");
        pt->Header().SetByteOrder(1);
        CModuleChannel& ch = pt->ChannelTable().Channel(0);
        ch.SetName("T1");
        ch.SetCanId(600);
        ch.SetFlags(1);
        ch.SetScale(0.1);
        ch.SetOffset(-50);
        // The literal is split because C is a hex digit and would otherwise be read as part of the
        // escape.
        ch.SetUnit("\xB0"
                   "C");
        pt->ChannelTable().SetComment(0, "Vorlauf");
        config->AddModule(std::move(pt), false);
        config->AddModule(MakeModule("VanDrel", 7, ""), false);
    }
    void TearDown() override
    {
        config.reset();
        g_GlobalSettings = m_saved;
        fs::remove_all(dir);
    }

    platform::RecordingPrompts prompts;
    std::string dir;
    std::unique_ptr<CConfiguration> config;

private:
    GlobalSettings m_saved;
};

TEST_F(DbcExportOfConfiguration, WritesModulesAppendedFilesAndComments)
{
    config->SetDbcFileList({dbctest::kAppendData + "lf.dbc"});
    g_GlobalSettings.dbcFormat = 0;
    g_GlobalSettings.zebSpeedDbc = 0;
    g_GlobalSettings.zebGpsDbc = 0;
    std::string out = dir + "/anlage.dbc";
    dbc::DbcExportResult r = dbc::ExportDbcFile(*config, out);
    EXPECT_EQ(r.status, dbc::DbcExportStatus::Written);
    EXPECT_FALSE(r.fileListChanged);
    // The factor is the width of the range over 16 bits: (450 - -50) / 65536 = 0.00762939. With an
    // empty user name and format 0, the prefix is P42, from the serial number 42, on both message
    // and signal.
    EXPECT_EQ(dbctest::ReadFile(out), dbctest::kDbcHeader +
                                          "\r\nBO_ 600 P42_Botschaft1: 8 VELDRA\r\n"
                                          " SG_ P42_T1 : 0|16@1+ (0.00762939,-50) [-50|450] \"\xB0"
                                          "C\" VELDRA\r\n"
                                          "BO_ 1537 Bremse_1: 2 Vector__XXX\r\n"
                                          " SG_ Druck : 0|16@1+ (0.1,0) [0|250] \"bar\" Vector__XXX\r\n"
                                          "\r\n"
                                          "CM_ SG_ 600 P42_T1 \"Vorlauf\";\r\n");
}

TEST_F(DbcExportOfConfiguration, ReadsTheGlobalSettingsAndTheUserName)
{
    g_GlobalSettings.dbcFormat = 1;
    g_GlobalSettings.zebSpeedDbc = 1;
    g_GlobalSettings.zebGpsDbc = 2;
    config->GetModule(0)->SetUserName("Kessel");
    std::string out = dir + "/anlage.dbc";
    ASSERT_EQ(dbc::ExportDbcFile(*config, out).status, dbc::DbcExportStatus::Written);
    std::string text = dbctest::ReadFile(out);
    // With format 1 and a user name, the message is named after the user name and the signal stays
    // plain T1, without the P42 prefix.
    EXPECT_NE(text.find("\r\nBO_ 600 Kessel_Botschaft1: 8 VELDRA\r\n SG_ T1 : "), std::string::npos);
    EXPECT_NE(text.find("BO_ 1796 StatusSpeedTrack"), std::string::npos);
    EXPECT_NE(text.find("BO_ 1804 satellite_data"), std::string::npos);
    EXPECT_TRUE(dbctest::CheckDbcGrammar(text).empty());
}

TEST_F(DbcExportOfConfiguration, TakesTheLegacyListIntoAnEmptyConfigurationList)
{
    FakeLegacy legacy;
    legacy.entries = {dbctest::kAppendData + "crlf.dbc"};
    dbc::DbcExportOptions options;
    options.legacy = &legacy;
    // The configuration's own list was never filled here, which is the condition for taking over
    // the legacy entries.
    dbc::DbcExportResult r = dbc::ExportDbcFile(*config, dir + "/anlage.dbc", options);
    EXPECT_EQ(r.status, dbc::DbcExportStatus::Written);
    EXPECT_TRUE(r.fileListChanged) << "the document must stay modified so that the list is saved";
    EXPECT_EQ(config->GetDbcFileList(), legacy.entries);
    EXPECT_NE(dbctest::ReadFile(dir + "/anlage.dbc").find("BO_ 1536 Motor_1"), std::string::npos);
}

TEST_F(DbcExportOfConfiguration, OnlyDataLoggersLeaveAnOldFileAlone)
{
    // Removes the PT100_8, so that only the VanDrel is left.
    config->RemoveModule(0);
    std::string out = dir + "/anlage.dbc";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the export runs.
    std::ofstream(out) << "alt";
    EXPECT_EQ(dbc::ExportDbcFile(*config, out).status, dbc::DbcExportStatus::NotNeeded);
    EXPECT_EQ(dbctest::ReadFile(out), "alt");
}

TEST_F(DbcExportOfConfiguration, PreDividersComeFromTheSecondFamilyRecords)
{
    auto q = MakeModule("Quvena8", 77, "");
    q->Header().SetByteOrder(1);
    q->ChannelTable().SetChannelType(0, 3);
    CModuleChannel& ch = q->ChannelTable().Channel(0);
    ch.SetName("F");
    ch.SetCanId(900);
    ch.SetFlags(1);
    ch.SetScale(1);
    ch.SetInputMode(0x10);
    config->AddModule(std::move(q), false);
    dbc::DbcExportOptions options;
    // Stays at -1 if the callback is never called; index 2 is the module added after the two of
    // the fixture.
    int asked = -1;
    options.preDividers = [&asked](const CConfiguration&, int index) {
        asked = index;
        return std::vector<uint8_t>{128};
    };
    ASSERT_EQ(dbc::ExportDbcFile(*config, dir + "/anlage.dbc", options).status, dbc::DbcExportStatus::Written);
    EXPECT_EQ(asked, 2) << "asked for the Quvena module only";
    std::string text = dbctest::ReadFile(dir + "/anlage.dbc");
    // The divider 128 turns the scale 1 into the factor 0.5. The upper limit is 2^24 * 0.5 =
    // 8388608, printed with six significant digits and a three-digit exponent, so the C library's
    // usual two digits would not match.
    EXPECT_NE(text.find(" SG_ Q77_F : 0|24@1+ (0.5,0) [0|8.38861e+006] \"\" VELDRA\r\n"), std::string::npos) << text;
}

TEST(DbcModuleSnapshot, TakesTheModelsBitLengthsAndRanges)
{
    auto m = MakeModule("FlowRate", 9, "Zulauf");
    m->ChannelTable().SetCalibrationValue(0, 250);
    m->Header().SetByteOrder(0);
    m->ChannelTable().Channel(0).SetCanId(-1); // an extended identifier read back as a negative number
    dbc::DbcModuleView v = dbc::MakeDbcModuleView(*m);
    // The 32 bits are kept and only read as unsigned: -1 becomes 2^32 - 1.
    EXPECT_EQ(v.channels[0].identifier, 4294967295u);
    EXPECT_EQ(v.designation, "FlowRate");
    EXPECT_EQ(v.serialText, "9");
    EXPECT_EQ(v.userName, "Zulauf");
    EXPECT_EQ(v.byteOrder, 0);
    EXPECT_EQ(v.channels[0].bitLength, 32u);
    EXPECT_TRUE(v.channels[0].calibrationSet);
    EXPECT_EQ(v.channels[0].calibrationValue, 250);
    // Only channel 0 was given a calibration value; the flag tells a value that was set from one
    // that was not.
    EXPECT_FALSE(v.channels[1].calibrationSet);
}

} // namespace
