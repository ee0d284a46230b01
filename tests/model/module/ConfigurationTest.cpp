// The configuration object: module array with a list kept in step through the
// change notification, global settings read, defaulted and written.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "ModelFakes.h"
#include "ModuleTestUtil.h"
#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/IniDocument.h"
#include "model/ModuleAt.h"
#include "model/ModuleName.h"
#include "platform/Profile.h"

using testutil::MakeCcp;
using testutil::MakeXcp;

namespace {

// Stands in for the second-family list: one entry per module, by index.
struct ParallelList {
    // Entry i must belong to module i, so a test can compare this vector directly with Serials().
    std::vector<std::string> entries;
    // The callbacks capture this, so the list must stay at the same address for as long as the
    // configuration can still send notifications.
    void Attach(CConfiguration& config)
    {
        CModuleListEvents::Callbacks cb;
        cb.added = [this](CModule* m) {
            entries.push_back(m->GetSerialNumberText());
            return 1;
        };
        // Inserting at the index moves the later entries up by one, as the module array does;
        // appending here would lose the pairing by index.
        cb.inserted = [this](int index, CModule* m) {
            entries.insert(entries.begin() + index, m->GetSerialNumberText());
            return 1;
        };
        // Writes a marker instead of a serial number. A copy of settings leaves the target's
        // serial alone, so the text "copy of 11" proves that this callback ran and with which
        // source and target.
        cb.copied = [this](int s, int t) {
            entries[static_cast<size_t>(t)] = "copy of " + entries[static_cast<size_t>(s)];
            return 1;
        };
        // Takes the index on trust: erasing outside the vector is undefined, so a notification for
        // a module that does not exist would break the test run itself.
        cb.removed = [this](int index) {
            entries.erase(entries.begin() + index);
            return 1;
        };
        config.GetEvents().Register(this, cb);
    }
};

class ConfigurationTest : public testutil::ConfigurationFixture {
protected:
    // Leaves serials 11, 22 and 33 at indices 0 to 2, which the expectations in the tests below
    // count on.
    void SetUp() override
    {
        // Copied before the base set-up builds the configuration, so a change to the globals made
        // there is undone as well.
        saved = g_GlobalSettings;
        ConfigurationFixture::SetUp();
        // Must come before the first Add: modules added earlier would have no entry, and each
        // later index would be off.
        list.Attach(*config);
        for (int serial : {11, 22, 33})
            Add(MakeCcp("Quvena4", serial));
    }
    // Runs in the reverse order of SetUp. The globals are put back last, so whatever the base
    // tear-down does to them cannot leak into the next test.
    void TearDown() override
    {
        ConfigurationFixture::TearDown();
        g_GlobalSettings = saved;
    }
    // Reads the serial texts back through GetModule, independently of the notifications, so a
    // wrong array and a wrong list can be told apart.
    std::vector<std::string> Serials() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < config->GetModuleCount(); ++i)
            out.push_back(config->GetModule(i)->GetSerialNumberText());
        return out;
    }
    // Compares the counts and not the contents. Tests that care about order or identity compare
    // list.entries itself.
    void ExpectInStep() { EXPECT_EQ(list.entries.size(), static_cast<size_t>(config->GetModuleCount())); }

    // The settings are one global object shared by the whole test program, hence the copy taken
    // per test.
    GlobalSettings saved;
    ParallelList list;
};

using V = std::vector<std::string>;

// The configuration owns its records through the module array.
static_assert(std::is_same_v<CModuleArray::value_type, std::unique_ptr<CModule>>);

// Removes the middle module, so serial 33 has to move from index 2 to index 1 in the array and in
// the list alike.
TEST_F(ConfigurationTest, RemoveMovesFollowersDown)
{
    EXPECT_EQ(config->RemoveModule(1), 1);
    EXPECT_EQ(Serials(), (V{"11", "33"}));
    EXPECT_EQ(list.entries, (V{"11", "33"}));
}

// With three modules the valid indices are 0 to 2, so -1 and 3 are the nearest values outside on
// either side. Both the array and the list must come out unchanged.
TEST_F(ConfigurationTest, BadIndicesChangeNothing)
{
    EXPECT_EQ(config->RemoveModule(-1), -1);
    EXPECT_EQ(config->RemoveModule(3), -1);
    // One index is bad in each of these two calls, first the source and then the target, so both
    // are checked separately.
    EXPECT_EQ(config->CopyModuleSettings(-1, 0), -1);
    EXPECT_EQ(config->CopyModuleSettings(0, 3), -1);
    EXPECT_EQ(config->GetModule(-1), nullptr);
    EXPECT_EQ(config->GetModule(3), nullptr);
    EXPECT_EQ(Serials(), (V{"11", "22", "33"}));
    EXPECT_EQ(list.entries, (V{"11", "22", "33"}));
    // A null module is refused before the list hears of it; the added and inserted callbacks
    // dereference the pointer they are given.
    EXPECT_EQ(config->AddModule(nullptr, false), -1);
    ExpectInStep();
}

// ModuleAt and ModuleCount take no configuration but work on g_pConfiguration, so they must agree
// with the fixture's object and cope with there being none.
TEST_F(ConfigurationTest, ModuleAtTheConfigurationInUse)
{
    EXPECT_EQ(ModuleCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ModuleAt(i), config->GetModule(i)) << i;
    // The two extremes catch a range check that would only work for indices near the valid range.
    for (int bad : {-1, 3, INT_MIN, INT_MAX})
        EXPECT_EQ(ModuleAt(bad), nullptr) << bad;
    // Only the global pointer is cleared. The object stays alive in config, so the null results
    // come from the pointer and not from an empty configuration.
    g_pConfiguration = nullptr;
    EXPECT_EQ(ModuleAt(0), nullptr);
    EXPECT_EQ(ModuleCount(), 0);
    // Points back to the fixture's object, so the tear-down finds the state that the set-up left.
    g_pConfiguration = config.get();
}

// Messages, progress windows and the DBC duplicate report name a module the one way.
TEST_F(ConfigurationTest, ModuleNamesOfTheConfigurationInUse)
{
    // The serial is a text and need not be a whole number; it has to appear in the name unchanged.
    config->GetModule(1)->SetSerialNumberText("80001.2");
    config->GetModule(2)->SetDesignation("Dobrix8L");
    const V expected{"Modul 11 (Quvena4)", "Modul 80001.2 (Quvena4)", "Modul 33 (Dobrix8L)"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ModuleNameAt(i), expected[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(ModuleNameOf(config->GetModule(i)), expected[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(ModuleNameText("12", "Quvena8"), "Modul 12 (Quvena8)");
    // Empty parts are not dropped: the blank before and after the missing serial both stay, which
    // gives two blanks in a row.
    EXPECT_EQ(ModuleNameText("", ""), "Modul  ()");
    EXPECT_EQ(ModuleNameOf(nullptr), "Modul");
    // Without a module there is nothing to put in, and the name shrinks to the bare word instead
    // of showing empty brackets.
    for (int bad : {-1, 3, INT_MIN})
        EXPECT_EQ(ModuleNameAt(bad), "Modul") << bad;
    g_pConfiguration = nullptr;
    EXPECT_EQ(ModuleNameAt(0), "Modul");
    g_pConfiguration = config.get();
}

// Follows one copy from module 0 to module 2 through both of its effects: the settings in the
// target record and the copied notification to the list.
TEST_F(ConfigurationTest, CopySettingsThroughTheHub)
{
    // Gives the source values of its own in the channel table and in the header, so that finding
    // them in module 2 proves both parts were copied.
    config->GetModule(0)->ChannelTable().Channel(0).SetName("Quelle");
    config->GetModule(0)->Header().SetVersion(1234);
    EXPECT_EQ(config->CopyModuleSettings(0, 2), 1);
    EXPECT_EQ(config->GetModule(2)->ChannelTable().Channel(0).GetName(), "Quelle");
    EXPECT_EQ(config->GetModule(2)->Header().GetVersion(), 1234);
    EXPECT_EQ(config->GetModule(2)->GetSerialNumberText(), "33"); // identity stays
    EXPECT_EQ(list.entries[2], "copy of 11");
    EXPECT_EQ(config->CopyModuleSettings(1, 1), 1); // onto itself: nothing breaks
    ExpectInStep();
}

// The list registers no callback for a replacement, so a swap has to reach it as a removal
// together with an insertion or addition.
TEST_F(ConfigurationTest, ReplaceKeepsListInStep)
{
    EXPECT_EQ(config->ReplaceModule(2, MakeCcp("Dobrix8", 44), false), 1);
    EXPECT_EQ(Serials(), (V{"11", "22", "44"}));
    EXPECT_EQ(list.entries, (V{"11", "22", "44"}));
    // Index 0 shows that the position is kept. If the new module were merely appended, the list
    // would read 22, 44, 55.
    EXPECT_EQ(config->ReplaceModule(0, MakeCcp("Dobrix8", 55), false), 1);
    EXPECT_EQ(list.entries, (V{"55", "22", "44"}));
    // At the count: appended.
    EXPECT_EQ(config->ReplaceModule(3, MakeCcp("Dobrix8", 66), false), 1);
    EXPECT_EQ(list.entries, (V{"55", "22", "44", "66"}));
    // Beyond the count or negative: refused, no gap of null records.
    EXPECT_EQ(config->ReplaceModule(5, MakeCcp("Dobrix8", 77), false), -1);
    EXPECT_EQ(config->ReplaceModule(-1, MakeCcp("Dobrix8", 77), false), -1);
    EXPECT_EQ(config->GetModuleCount(), 4);
    ExpectInStep();
}

// Module 3 is added without connecting and module 4 with it, so the recorded calls show which
// operations touch the bus.
TEST_F(ConfigurationTest, ConnectAndDisconnectGoThroughTheBus)
{
    // An assertion and not an expectation, because the next lines dereference the pointer.
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->binds, 1); // the back-end handed to the XCP access at construction
    Add(MakeXcp("VOSK_Quvena4", 5, 730418));
    // The second argument asks for the connection. The single recorded call carries index 4, the
    // place this module has just taken.
    config->AddModule(MakeXcp("VOSK_Quvena4", 6, 730418), true);
    ASSERT_EQ(bus->calls.size(), 1u);
    EXPECT_STREQ(bus->calls[0].what, "Connect");
    EXPECT_EQ(bus->calls[0].index, 4);
    // Only a found XCP module is disconnected before it goes.
    config->GetModule(3)->SetFoundOnBus(0);
    config->RemoveModule(3);
    // Still one call: the module marked as not found was removed without a disconnect.
    EXPECT_EQ(bus->calls.size(), 1u);
    // The same index now means another module. Serial 6 moved down from 4 to 3 with the removal
    // before, and this one is disconnected.
    config->RemoveModule(3);
    ASSERT_EQ(bus->calls.size(), 2u);
    EXPECT_STREQ(bus->calls[1].what, "Disconnect");
    // Binds the back-end a second time, after the one at construction.
    EXPECT_EQ(config->ReinitXcpAccess(), 1);
    EXPECT_EQ(bus->binds, 2);
}

// The search goes by product number and serial. Three modules now share serial 22: the CCP one at
// index 1 and two XCP ones at 3 and 4.
TEST_F(ConfigurationTest, FindModule)
{
    Add(MakeXcp("VOSK_Quvena4", 22, 730418));
    Add(MakeXcp("VOSK_Quvena4", 22, 730418));
    // Product number 0 finds the CCP module, although XCP modules carry the same serial.
    EXPECT_EQ(config->FindModule(0, 22), config->GetModule(1));
    // Of two identical modules the first in the array is returned.
    EXPECT_EQ(config->FindModule(730418, 22), config->GetModule(3));
    EXPECT_EQ(config->FindModule(730418, 99), nullptr);
    // A serial text without digits counts as the number 0, so the module is then found under
    // serial 0.
    config->GetModule(0)->SetSerialNumberText("abc");
    EXPECT_EQ(config->FindModule(0, 0), config->GetModule(0));
}

TEST_F(ConfigurationTest, DbcFileList)
{
    std::vector<std::string> files = {"a.dbc", "b.dbc"};
    config->SetDbcFileList(files);
    EXPECT_EQ(config->GetDbcFileList(), files);
    config->GetDbcFileList().push_back("c.dbc"); // the list itself, not a copy
    EXPECT_EQ(config->GetDbcFileList().size(), 3u);
    // Hands the configuration its own list. The setter must not empty the target before it has
    // read the source, since here they are the same object.
    config->SetDbcFileList(config->GetDbcFileList());
    EXPECT_EQ(config->GetDbcFileList().size(), 3u);
}

TEST_F(ConfigurationTest, SetDefaults)
{
    // Values that differ from the defaults are set first, otherwise the reset could do nothing and
    // the test would still pass.
    g_GlobalSettings.zebSpeedDbc = 1;
    g_GlobalSettings.modulAdresse = 0x49C;
    g_GlobalSettings.softingBaudrate = 2;
    config->SetCheckScope(2);
    config->SetCheckForInput(1);
    config->SetDbcFileList({"x.dbc"});
    config->SetDefaults();
    EXPECT_EQ(g_GlobalSettings.zebSpeedDbc, 0);
    // These addresses differ from what a section without the keys yields, 0x49C and 0x4A4 in
    // MissingKeysTakeReadDefaults. The two sets of defaults must not be merged.
    EXPECT_EQ(g_GlobalSettings.modulAdresse, 0x81B00u);
    EXPECT_EQ(g_GlobalSettings.kanalAdresse, 0x81C00u);
    EXPECT_EQ(g_GlobalSettings.activeCanHardware, 1);
    EXPECT_EQ(g_GlobalSettings.softingRateCode, 1);
    EXPECT_EQ(config->GetCheckScope(), 0);
    EXPECT_EQ(config->GetCheckForInput(), 0);
    EXPECT_TRUE(config->GetDbcFileList().empty());
    EXPECT_EQ(config->GetModuleCount(), 3); // modules are the caller's business
}

// The flag says whether the rate is also applied to the hardware. Without it the value is just
// stored.
TEST_F(ConfigurationTest, SetCanBaudrate)
{
    EXPECT_EQ(config->SetCanBaudrate(250000, false), 1);
    EXPECT_EQ(g_GlobalSettings.canBusBaudrate, 250000);
    // No back-end active (no CAN hardware): applying fails and keeps the value.
    EXPECT_EQ(config->SetCanBaudrate(125000, true), -1);
    // The failed call must not leave 125000 behind, or the setting would claim a rate that was
    // never applied.
    EXPECT_EQ(g_GlobalSettings.canBusBaudrate, 250000);
}

// ---------------------------------------------------------------- global section

class GlobalSectionTest : public ConfigurationTest {
protected:
    // Parses the text in memory and reads it into the configuration. Nothing is reset first, so
    // several calls in one test act on what the earlier ones left; the tests for kept values
    // depend on that.
    void Read(const std::string& text)
    {
        platform::ProfileFile profile;
        profile.Parse(text);
        config->ReadGlobalSection(profile, 0);
    }
};

TEST_F(GlobalSectionTest, MissingKeysTakeReadDefaults)
{
    // The section exists but holds none of the keys, so the values below come from the reader
    // alone.
    Read("[Anything]\r\n");
    const GlobalSettings& g = g_GlobalSettings;
    EXPECT_EQ(g.modulAdresse, 0x49Cu);
    EXPECT_EQ(g.kanalAdresse, 0x4A4u);
    EXPECT_EQ(g.croId, 0x667u);
    EXPECT_EQ(g.dtoId, 0x7E1u);
    EXPECT_EQ(g.slaveAddr, 0x39);
    EXPECT_EQ(g.ccpVersion, 201);
    EXPECT_EQ(g.timeOut, 10);
    EXPECT_EQ(g.cycleTime, 10);
    EXPECT_EQ(g.canBusBaudrate, 500000);
    EXPECT_EQ(g.searchModulStartId, 1);
    EXPECT_EQ(g.searchModulEndId, 30);
    EXPECT_EQ(g.zebSpeedDbc, 1);
    EXPECT_EQ(g.zebGpsDbc, 1);
    EXPECT_EQ(g.idHex, 0);
    // The identifier display flag has a global of its own beside the settings field, and reading
    // must set both.
    EXPECT_EQ(g_bIdentifierHex, 0);
    EXPECT_EQ(config->GetCheckScope(), 0);
    EXPECT_TRUE(config->GetDbcFileList().empty());
}

// Covers prefix, case, overflow and text that is no number, for hexadecimal and decimal keys.
TEST_F(GlobalSectionTest, NumberForms)
{
    // The order of the rows matters. 1FFFFFFFF is too large and is capped at FFFFFFFF; xyz is no
    // number and keeps the previous value, which is FFFFFFFF only because of the row before it.
    struct {
        const char* key;
        const char* value;
        uint32_t expected;
    } hexCases[] = {
        {"CRO_ID", "0x667", 0x667},         {"CRO_ID", "0X667", 0x667},          {"CRO_ID", "667", 0x667},
        {"CRO_ID", "FFFFFFFF", 0xFFFFFFFF}, {"CRO_ID", "1FFFFFFFF", 0xFFFFFFFF}, {"CRO_ID", "xyz", 0xFFFFFFFF}};
    for (const auto& c : hexCases) {
        Read(std::string("[G]\r\n") + c.key + "=" + c.value + "\r\n");
        EXPECT_EQ(g_GlobalSettings.croId, c.expected) << c.value;
    }
    // Sets a value to be kept. 4294967796 is 2^32 + 500, so a reader that cut it to 32 bits would
    // store 500 instead.
    g_GlobalSettings.canBusBaudrate = 250000;
    Read("[G]\r\nCAN_BUS_BAUDRATE=4294967796\r\nID_HEX=1\r\nSLAVE_ADDR=0x12345\r\n");
    EXPECT_EQ(g_GlobalSettings.canBusBaudrate, 250000); // beyond 32 bits: kept
    EXPECT_EQ(g_bIdentifierHex, 1);
    // Unlike the baud rate, the slave address is cut to its low 16 bits: 0x12345 becomes 0x2345.
    EXPECT_EQ(g_GlobalSettings.slaveAddr, 0x2345);
    // The number is written as unsigned, in lower case, without prefix or leading zeros. A set top
    // bit must not turn it negative.
    EXPECT_EQ(FormatGlobalHex(0x80000000u), "80000000");
    EXPECT_EQ(FormatGlobalHex(0xFFFFFFFFu), "ffffffff");
    EXPECT_EQ(FormatGlobalHex(0x81B00u), "81b00");
}

// The scope is stored as a number chosen by a word, the two other options as 0 or 1; the 5 given
// for the raw option therefore reads back as 1.
TEST_F(GlobalSectionTest, CheckOptions)
{
    Read("[G]\r\nCHECK_MEAS_BUS_IDENT_SCOPE=SelectedModule\r\nCHECK_MEAS_BUS_IDENT_FOR_INPUT=abc\r\n"
         "CHECK_MEAS_BUS_RAW_IDENT=5\r\n");
    EXPECT_EQ(config->GetCheckScope(), 2);
    EXPECT_EQ(config->GetCheckForInput(), 1); // not a number: the working number's 1
    EXPECT_EQ(config->GetCheckRawIdentifiers(), 1);
    // Follows a read that left scope 2, so the 0 shows that the word in lower case does not leave
    // the old scope standing.
    Read("[G]\r\nCHECK_MEAS_BUS_IDENT_SCOPE=allmodule\r\n");
    EXPECT_EQ(config->GetCheckScope(), 0);
}

// The count in the file is not to be believed: two thousand million are announced and two entries
// exist. The reader must neither reserve for the count nor add empty names.
TEST_F(GlobalSectionTest, DbcCountIsBoundedByTheSection)
{
    Read("[G]\r\nDBC_FILENAME_COUNT=2000000000\r\nDBC_FILENAME_0=a.dbc\r\nDBC_FILENAME_1=b.dbc\r\n");
    EXPECT_EQ(config->GetDbcFileList(), (V{"a.dbc", "b.dbc"}));
    // Whole paths, however long.
    std::string longPath = "C:\\" + std::string(150, 'p') + "\\x.dbc";
    // Emptied so that the next expectation rests on the second read alone.
    config->SetDbcFileList({});
    Read("[G]\r\nDBC_FILENAME_COUNT=1\r\nDBC_FILENAME_0=" + longPath + "\r\n");
    EXPECT_EQ(config->GetDbcFileList(), (V{longPath}));
}

// Reads two files into the same configuration, so the second meets the values of the first and not
// fresh ones.
TEST_F(GlobalSectionTest, FixtureFilesOneAfterTheOther)
{
    platform::ProfileFile a;
    // Without the file the expectations after it would fail for a misleading reason, so the test
    // stops here.
    ASSERT_TRUE(a.Load(TestData() + "/global_section_a.vdr"));
    config->ReadGlobalSection(a, 0);
    EXPECT_EQ(g_GlobalSettings.timeOut, 50);
    EXPECT_EQ(g_GlobalSettings.croId, 0x123u);
    EXPECT_EQ(g_GlobalSettings.motorola, 0);
    EXPECT_EQ(g_GlobalSettings.zebGpsDbc, 2);
    EXPECT_EQ(config->GetCheckScope(), 1);
    // An empty entry is skipped; Windows paths stay as written.
    EXPECT_EQ(config->GetDbcFileList(), (V{"C:\\dbc\\first.dbc", "second.dbc"}));

    platform::ProfileFile b;
    ASSERT_TRUE(b.Load(TestData() + "/global_section_b.vdr"));
    config->ReadGlobalSection(b, 0);
    EXPECT_EQ(g_GlobalSettings.timeOut, 50); // "abc": file A's value stays
}

// A value that is no number changes nothing: the variable keeps its start
// value or an earlier file's; a missing key still takes the read default.
TEST_F(GlobalSectionTest, AValueThatIsNoNumberKeepsTheVariable)
{
    // Starts from the initial values of the structure, where modulAdresse is 0x81B00. That differs
    // from the read default 0x49C, so a kept value can be told from a defaulted one.
    g_GlobalSettings = GlobalSettings{};
    // A lone 0x counts as no number too, since no digit follows the prefix.
    Read("[G]\r\nMODUL_ADRESSE=xyz\r\nKANAL_ADRESSE=0x\r\nCYCLE_TIME=abc\r\nTIME_OUT=77\r\n");
    EXPECT_EQ(g_GlobalSettings.modulAdresse, 0x81B00u); // start value, not the read default 0x49C
    EXPECT_EQ(g_GlobalSettings.kanalAdresse, 0x81C00u);
    EXPECT_EQ(g_GlobalSettings.cycleTime, 10);
    EXPECT_EQ(g_GlobalSettings.timeOut, 77);
    // Swaps the roles: TIME_OUT is now the bad value and keeps 77 from the first read, while
    // CYCLE_TIME and MODUL_ADRESSE get good ones. The address 1000 is read as hexadecimal.
    Read("[G]\r\nTIME_OUT=abc\r\nCYCLE_TIME=250\r\nMODUL_ADRESSE=1000\r\n");
    EXPECT_EQ(g_GlobalSettings.timeOut, 77);
    EXPECT_EQ(g_GlobalSettings.cycleTime, 250);
    EXPECT_EQ(g_GlobalSettings.modulAdresse, 0x1000u);
    // One bad and two missing keys in one read: the bad one keeps 250, the missing ones lose what
    // the second read had stored.
    Read("[G]\r\nCYCLE_TIME=abc\r\n");
    EXPECT_EQ(g_GlobalSettings.cycleTime, 250);
    EXPECT_EQ(g_GlobalSettings.timeOut, 10);          // missing: the read default
    EXPECT_EQ(g_GlobalSettings.modulAdresse, 0x49Cu); // missing: the read default
}

// Both options are parsed into one working number that begins at 1, and text that is no number
// leaves it as it is. With ja and x both become 1; with 0 and x the 0 of the first carries over to
// the second.
TEST_F(GlobalSectionTest, CheckOptionsThatAreNoNumberKeepTheWorkingOne)
{
    struct {
        // The key lines that go below the section header; they also name the failing row in the
        // messages.
        const char* lines;
        uint8_t forInput;
        uint8_t raw;
    } cases[] = {
        {"CHECK_MEAS_BUS_IDENT_FOR_INPUT=ja\r\nCHECK_MEAS_BUS_RAW_IDENT=x\r\n", 1, 1},
        {"CHECK_MEAS_BUS_IDENT_FOR_INPUT=ja\r\n", 1, 0},                              // missing: "0"
        {"CHECK_MEAS_BUS_IDENT_FOR_INPUT=0\r\nCHECK_MEAS_BUS_RAW_IDENT=x\r\n", 0, 0}, // the first's value
        {"CHECK_MEAS_BUS_IDENT_FOR_INPUT=7\r\nCHECK_MEAS_BUS_RAW_IDENT=x\r\n", 1, 1},
        {"CHECK_MEAS_BUS_RAW_IDENT=2\r\n", 0, 1},
        {"", 0, 0},
    };
    // A row must not depend on the one before it. The last row is empty and expects 0 and 0,
    // although the row before left the raw option at 1.
    for (const auto& c : cases) {
        Read(std::string("[G]\r\n") + c.lines);
        EXPECT_EQ(config->GetCheckForInput(), c.forInput) << c.lines;
        EXPECT_EQ(config->GetCheckRawIdentifiers(), c.raw) << c.lines;
    }
}

// Compares the text of the section literally, because key names, order, number format and line
// ends are all part of what is written.
TEST_F(GlobalSectionTest, WrittenSection)
{
    // The start mode decides whether the two COM port keys are written: absent with 0, present
    // with 1.
    g_nStartMode = 0;
    config->SetDefaults();
    // The top bit is set to check that the identifier is written as 80000000 and not as a negative
    // number.
    g_GlobalSettings.croId = 0x80000000u;
    config->SetDbcFileList({"C:\\a.dbc", "b.dbc"});
    // WriteGlobalSection takes no document and writes to the current one, so it must be created
    // first, and its text must be fetched before IniFree.
    IniCreate();
    config->WriteGlobalSection();
    std::string text = IniDocument()->ToText();
    IniFree();
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // text begins with these lines.
    EXPECT_EQ(text.rfind("[TAV_KONF]\r\nCCP_VERSION = 201\r\nMOTOROLA = 0\r\nMODUL_ADRESSE = 81b00\r\n"
                         "KANAL_ADRESSE = 81c00\r\nCRO_ID = 80000000\r\nDTO_ID = 7e1\r\nSLAVE_ADDR = 39\r\n"
                         "TIME_OUT = 10\r\nCYCLE_TIME = 10\r\nCAN_BUS_BAUDRATE = 500000\r\n"
                         "SEARCH_MODUL_START_ID = 1\r\nSEARCH_MODUL_END_ID = 30\r\nCCP_SEARCH_ENABLED = 1\r\n"
                         "ACTIVE_CAN_HARDWARE = 1\r\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("DBC_FORMAT = 0\r\nCHECK_MEAS_BUS_IDENT_SCOPE = AllModule\r\n"
                        "CHECK_MEAS_BUS_IDENT_FOR_INPUT = 0\r\nCHECK_MEAS_BUS_RAW_IDENT = 0\r\n"
                        "DBC_FILENAME_COUNT = 2\r\nDBC_FILENAME_0 = C:\\a.dbc\r\nDBC_FILENAME_1 = b.dbc\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("KEITHLEY"), std::string::npos);

    g_nStartMode = 1;
    IniCreate();
    config->WriteGlobalSection();
    text = IniDocument()->ToText();
    IniFree();
    // The start mode is global as well and is not part of the settings restored in TearDown, so it
    // is set back by hand.
    g_nStartMode = 0;
    EXPECT_NE(text.find("KEITHLEY_DEF_COM_PORT_NUM = 1\r\nDIGISTANT_DEF_COM_PORT_NUM = 1\r\n"), std::string::npos);
}

// Uses no fixture, because the fixture brings a bus layer along and this test needs a
// configuration without one.
TEST(ConfigurationLifetime, NoFileAndNoBusLayerHoldsNothing)
{
    // Declared outside the inner block, so it outlives the configuration and is still there while
    // that is destroyed.
    platform::RecordingPrompts prompts;
    GlobalSettings saved = g_GlobalSettings;
    {
        // The block destroys the configuration before the globals are restored, so changes made by
        // its destructor are undone too.
        CConfiguration c;
        EXPECT_EQ(c.GetModuleCount(), 0);
        // No bus layer installed: no facade, no XCP client, no back-end chosen.
        EXPECT_EQ(c.GetBus(), nullptr);
        EXPECT_EQ(c.GetXcpClient(), nullptr);
        // Returns 0 here, against 1 in the test with a bus, since there is no access to set up
        // again.
        EXPECT_EQ(c.ReinitXcpAccess(), 0);
    }
    g_GlobalSettings = saved;
}

} // namespace

namespace {

using XcpObjects = testutil::ConfigurationFixture;

// A bind needs a valid index, an XCP module and an object for it. Each refusal is tested with just
// one of these missing.
TEST_F(XcpObjects, BindNeedsObjectAndXcpOnCan)
{
    int ccp = Add(MakeCcp("Quvena4", 1));
    int xcp = Add(MakeXcp("VOSK_Quvena4", 4465, 730418));
    EXPECT_EQ(config->BindXcpModule(xcp), 0); // no object yet
    // Naming the index creates the entry in the fake, which is how a test gives a module its
    // object. The CCP module gets one too, so its refusal below is due to its protocol.
    vosk.objects[ccp];
    vosk.objects[xcp];
    EXPECT_EQ(config->BindXcpModule(ccp), 0);
    EXPECT_EQ(config->BindXcpModule(xcp), 1);
    // Both identifiers are a base plus the serial number: 4465 is 0x1171, which gives 0x0C001171
    // and 0x14001171.
    EXPECT_EQ(vosk.objects[xcp].m2s, 0x0C000000u + 4465);
    EXPECT_EQ(vosk.objects[xcp].s2m, 0x14000000u + 4465);
    EXPECT_TRUE(vosk.objects[xcp].extended);
    EXPECT_EQ(config->BindXcpModule(-1), 0);
    EXPECT_EQ(config->BindXcpModule(7), 0);
}

// The transfers tell three outcomes apart: 0 without an object, 1 on success and -1 on failure,
// whichever negative code the object itself returned.
TEST_F(XcpObjects, TransfersReportFailure)
{
    int i = Add(MakeXcp("VOSK_Quvena4", 1, 730418));
    EXPECT_EQ(config->ReadXcpModuleParameters(i), 0);
    vosk.objects[i];
    EXPECT_EQ(config->ReadXcpModuleParameters(i), 1);
    EXPECT_EQ(config->WriteXcpModuleParameters(i), 1);
    EXPECT_EQ(config->InitXcpModule(i), 1);
    vosk.transferResult = -3;
    EXPECT_EQ(config->ReadXcpModuleParameters(i), -1);
    EXPECT_EQ(config->WriteXcpModuleParameters(i), -1);
    // Transfers work again, so the failures that follow come from the initialisation alone.
    vosk.transferResult = 0;
    vosk.initResult = -2;
    EXPECT_EQ(config->ReadXcpModuleParameters(i), -1);
    // A failed initialisation is reported as 0 here, while the transfer above turns the same
    // failure into -1.
    EXPECT_EQ(config->InitXcpModule(i), 0);
    EXPECT_EQ(vosk.log.back(), "init 0"); // a failed init transfers nothing
}

// The return value says that the comparison took place, not that it matched. The result of the
// comparison is kept in the module's in-sync mark.
TEST_F(XcpObjects, VerifyClearsInSync)
{
    int i = Add(MakeXcp("VOSK_Quvena4", 1, 730418));
    EXPECT_EQ(config->VerifyXcpModuleParameters(i), 0);
    vosk.objects[i];
    EXPECT_EQ(config->VerifyXcpModuleParameters(i), 1);
    EXPECT_EQ(config->GetModule(i)->IsInSync(), 1);
    // Verification now finds a difference: the call still returns 1, but the mark goes from 1 to
    // 0.
    vosk.verifyResult = 0;
    EXPECT_EQ(config->VerifyXcpModuleParameters(i), 1);
    EXPECT_EQ(config->GetModule(i)->IsInSync(), 0);
}

TEST_F(XcpObjects, FlowUserNameAndReset)
{
    int q = Add(MakeXcp("VOSK_Quvena4", 1, 730418));
    int f = Add(MakeXcp("VOSK_FlowRate", 2, 731620));
    vosk.objects[q];
    vosk.objects[f];
    config->GetModule(f)->SetUserName("Durchfluss");
    // Has an object and uses XCP, but is no flow module, so nothing is written.
    EXPECT_EQ(config->WriteFlowModuleUserName(q), 0);
    EXPECT_EQ(config->WriteFlowModuleUserName(f), 1);
    // The name travels as a block of 24 bytes whatever its length. Checked by assertion, since the
    // lines below index into it.
    ASSERT_EQ(vosk.objects[f].userName.size(), 24u);
    EXPECT_EQ(std::string(vosk.objects[f].userName.begin(), vosk.objects[f].userName.begin() + 10), "Durchfluss");
    // Durchfluss has ten letters at positions 0 to 9, so position 10 must hold the terminating
    // zero.
    EXPECT_EQ(vosk.objects[f].userName[10], 0);
    config->ResetVoskDefaults(f);
    // There is no module 9. The log must still end with the reset of module 1, so the second call
    // is ignored.
    config->ResetVoskDefaults(9);
    EXPECT_EQ(vosk.log.back(), "reset 1");
}

} // namespace

TEST(ShellServicesDefault, WithoutAShellNothingIsSelectedUntilOneIsInstalled)
{
    // Without an installed shell there are harmless answers: no selection is -1, repainting does
    // nothing visible, and a row stands for the module with the same number.
    EXPECT_EQ(ShellServices().GetSelectedModule(), -1);
    ShellServices().RepaintModuleList();
    EXPECT_EQ(ShellServices().RowToModule(5), 5);
    {
        // Takes the place of the default for as long as it lives. The end of the block removes it,
        // and the last expectation sees the default again.
        RecordingShellServices shell;
        shell.selectedModule = 7;
        ShellServices().MarkDocumentModified();
        ShellServices().RepaintModuleList();
        EXPECT_EQ(ShellServices().GetSelectedModule(), 7);
        EXPECT_EQ(shell.modifiedMarks, 1);
        EXPECT_EQ(shell.repaints, 1);
    }
    EXPECT_EQ(ShellServices().GetSelectedModule(), -1);
}
