/*
 * Covers finding modules on the bus and keeping their records up to date: the CCP scan over a
 * range of stations, the search around it with its closing message, the wording of failures and
 * translated texts, the time-out taken from configuration files, and the check of recorded
 * modules. The scan takes its range from g_GlobalSettings, so the tests fill that in before they
 * start a job. ScanBus returns the number of new records and collects failures in the list handed
 * to it, while SearchModules turns its outcome into a message box. Marks such as found-on-bus and
 * in-sync are often preset to the opposite of what is expected, so that a change can be credited
 * to the job.
 */
#include <cstring>
#include <fstream>

#include "ModuleBusFixture.h"
#include "bus/CcpModuleJobs.h"
#include "bus/ScanFailures.h"
#include "common/CancellingProgress.h"
#include "model/IniDocument.h"
#include "platform/Profile.h"
#include "platform/StringTable.h"

namespace {

class ScanTest : public ModuleBusFixture {
protected:
    // Keeps the order of the records, so a comparison checks which modules were found and also in
    // which order they were added.
    std::vector<int32_t> Serials() const
    {
        std::vector<int32_t> serials;
        for (int i = 0; i < config->GetModuleCount(); ++i)
            serials.push_back(config->GetModule(i)->GetSerialNumber());
        return serials;
    }
    // Handed to ScanBus, which adds to it instead of showing a box. GoogleTest builds a new
    // fixture object for each test, so the list starts empty.
    CScanFailures failures;
};

// One start mode with the serials expected in record order; their number is also the expected
// return value of the scan.
struct StartModeCase {
    int32_t startMode;
    std::vector<int32_t> found;
};

class ScanStartModes : public ScanTest, public ::testing::WithParamInterface<StartModeCase> {};

// The range starts at 0 in both modes. Start mode 0 still leaves station 0 out and gives {2, 3},
// mode 1 gives {0, 2, 3}. Station 1 has no module and is passed over.
TEST_P(ScanStartModes, StationZeroOnlyOutsideTheNormalStart)
{
    AddSim(0, "Quvena4HT");
    AddSim(2, "Quvena8HT");
    AddSim(3, "SensorKQ");
    g_GlobalSettings.searchModulStartId = 0;
    g_GlobalSettings.searchModulEndId = 3;
    g_nStartMode = GetParam().startMode;

    EXPECT_EQ(bus->Ccp().ScanBus(failures), static_cast<int32_t>(GetParam().found.size()));
    EXPECT_EQ(Serials(), GetParam().found);
    for (int i = 0; i < config->GetModuleCount(); ++i) {
        EXPECT_EQ(Record(i).IsFoundOnBus(), 1);
        EXPECT_EQ(Record(i).IsInSync(), 1);
        EXPECT_EQ(Record(i).GetProtocolType(), kProtocolCcp);
    }
    EXPECT_GT(shell.modifiedMarks, 0);
    EXPECT_GT(shell.clearRowOrderCalls, 0);
    EXPECT_EQ(g_GlobalSettings.timeOut, 50); // the scan's default
}

INSTANTIATE_TEST_SUITE_P(Modes, ScanStartModes,
                         ::testing::Values(StartModeCase{0, {2, 3}}, StartModeCase{1, {0, 2, 3}}));

TEST_F(ScanTest, NewModuleIsReadWithItsChannelTable)
{
    Sim& s = AddSim(3, "SensorKQ");
    // A byte set in the module alone; finding it in the record shows that the table was uploaded
    // and not filled with defaults.
    s.Mem().Write8(s.K() + 7, 0x3C);
    g_GlobalSettings.searchModulStartId = 1;
    g_GlobalSettings.searchModulEndId = 3;
    ASSERT_EQ(bus->Ccp().ScanBus(failures), 1);
    const CModule& m = Record(0);
    EXPECT_EQ(m.GetDesignation(), "SensorKQ");
    EXPECT_EQ(m.ChannelTable().Channel(0).Data()[7], 0x3C);
    EXPECT_EQ(m.GetModuleCanBaudrate(), g_GlobalSettings.canBusBaudrate);
    // The sensor module keeps its header at 0xF800, its table at 0xF900.
    EXPECT_EQ(s.H(), 0xF800u);
    EXPECT_EQ(0, std::memcmp(m.ChannelTable().RecordData(), s.Mem().Bytes(0xF900, 76).data(), 76));
}

TEST_F(ScanTest, KnownConsistentStationIsMarkedAndNotReadAgain)
{
    Sim& s = AddSim(2, "Quvena4HT");
    const int index = AddRecord(2, "Quvena4HT");
    // Makes the record equal to the module's image, which the scan has to recognise. The marks are
    // then cleared so that the scan itself must set them.
    ASSERT_EQ(bus->Ccp().ReadModuleConfiguration(index, 1), 1);
    Record(index).SetFoundOnBus(0);
    Record(index).SetInSync(0);
    s.memory->StoreImageCrcs();
    // The read above has already used uploads and perhaps checksums, so only the difference
    // counts. Reading everything again would take 9 uploads for 42 header bytes and 61 for 304
    // table bytes at 5 bytes each, 70 in all and far beyond the 15 allowed below.
    const int uploadsBefore = Count(s, CCP_UPLOAD);
    const int checksumsBefore = Count(s, CCP_BUILD_CHKSUM);
    g_GlobalSettings.searchModulStartId = 1;
    g_GlobalSettings.searchModulEndId = 3;
    EXPECT_EQ(bus->Ccp().ScanBus(failures), 0);
    EXPECT_EQ(Record(index).IsFoundOnBus(), 1);
    EXPECT_EQ(Record(index).IsInSync(), 1);
    // Identification and status only: no header or table upload.
    EXPECT_LT(Count(s, CCP_UPLOAD) - uploadsBefore, 15);
    // The module builds the checksums over its own memory, which lets the scan judge consistency
    // without moving the data over the bus.
    EXPECT_EQ(Count(s, CCP_BUILD_CHKSUM) - checksumsBefore, 2);
}

TEST_F(ScanTest, KnownStationWithOtherImageIsMarkedInconsistent)
{
    AddSim(2, "Quvena4HT");
    const int index = AddRecord(2, "Quvena4HT");
    // Changes the record and not the module, so the two differ in the first table byte.
    Record(index).ChannelTable().Channel(0).Data()[0] = 'Z';
    g_GlobalSettings.searchModulStartId = 2;
    g_GlobalSettings.searchModulEndId = 2;
    // The station is already recorded, so it does not count as new. The difference is marked and
    // the record is not overwritten with the module's settings.
    EXPECT_EQ(bus->Ccp().ScanBus(failures), 0);
    EXPECT_EQ(Record(index).IsFoundOnBus(), 1);
    EXPECT_EQ(Record(index).IsInSync(), 0);
    // A changed mark on an existing record is enough to flag the configuration as modified, even
    // when no record is added.
    EXPECT_GT(shell.modifiedMarks, 0);
}

TEST_F(ScanTest, StationOfAnXcpRecordIsReplacedReadAndTheScanGoesOn)
{
    AddSim(1, "Quvena8HT");
    AddSim(3, "Quvena4HT");
    const int index = AddRecord(1, "Quvena8HT", kProtocolXcp);
    g_GlobalSettings.searchModulStartId = 1;
    g_GlobalSettings.searchModulEndId = 3;
    EXPECT_EQ(bus->Ccp().ScanBus(failures), 1); // station 3 is new
    // The index is the one from before the scan: the record changes its protocol in place, so
    // serial 1 does not get a second record.
    EXPECT_EQ(Record(index).GetProtocolType(), kProtocolCcp);
    EXPECT_EQ(Record(index).IsFoundOnBus(), 1);
    EXPECT_EQ(Record(index).IsInSync(), 1);
    EXPECT_EQ(Serials(), (std::vector<int32_t>{1, 3}));
}

// A plain analog module of firmware 13.00 keeps extended parameters: located
// with commands 254 and 253, one block of 8 bytes per channel.
TEST_F(ScanTest, NewPlainAnalogModuleIsReadWithItsExtendedParameters)
{
    // 48 is the length of the identification, 1300 the firmware version 13.00 on which the
    // extended parameters depend.
    Sim& s = AddSim(4, "Quvena4", 48, 1300);
    constexpr uint32_t kBlocks = 0x00FD1000;
    s.memory->SetQueryAnswer(254, 1);
    // The answer to command 253 is the size of one block in bytes; the answer 1 to command 254
    // says that there are extended parameters.
    s.memory->SetQueryAnswer(253, 8);
    // The module puts the address of the blocks at header offset 74 only when command 253 arrives.
    // A job that reads the address without sending the command first does not get it.
    s.memory->SetCommandHook([&](sim::SimModuleMemory& m, const sim::SimCommand& c) {
        if (c.command == 253)
            m.Module().Memory().Write32(m.Header() + 74, kBlocks);
    });
    // Each channel gets its own values, so mixed-up blocks would show. Channel 3, for example,
    // lies at 0x00FD1000 + 24 = 0x00FD1018 with offset 103 and gain 4.5.
    for (uint32_t n = 0; n < 4; ++n) {
        CSensorParams p;
        p.offset = static_cast<int32_t>(100 + n);
        p.gain = 1.5f + static_cast<float>(n);
        s.Mem().Write(kBlocks + 8 * n, reinterpret_cast<const uint8_t*>(&p), 8);
    }
    g_GlobalSettings.searchModulStartId = 4;
    g_GlobalSettings.searchModulEndId = 4;
    ASSERT_EQ(bus->Ccp().ScanBus(failures), 1);
    const CModule& m = Record(0);
    ASSERT_TRUE(m.IsCcpAnalogPlain());
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(m.ChannelTable().GetExtendedParamsFlag(n), 1) << n;
        EXPECT_EQ(m.ChannelTable().SensorParams(n).offset, 100 + n);
        EXPECT_FLOAT_EQ(m.ChannelTable().SensorParams(n).gain, 1.5f + static_cast<float>(n));
    }
}

TEST_F(ScanTest, RangeBeyond16BitsIsClamped)
{
    AddSim(65535, "Quvena4HT");
    g_GlobalSettings.searchModulStartId = 65534;
    g_GlobalSettings.searchModulEndId = 70000; // would wrap to 4464 on the wire
    // After clamping, stations 65534 and 65535 remain. The module sits on the upper one, so the
    // end of the range must itself be asked.
    EXPECT_EQ(bus->Ccp().ScanBus(failures), 1);
    EXPECT_EQ(Serials(), (std::vector<int32_t>{65535}));
}

TEST_F(ScanTest, FailedIdentificationIsNamedAndTheScanGoesOn)
{
    Sim& s = AddSim(1, "Quvena4HT");
    AddSim(2, "Quvena4HT");
    // The module still answers CONNECT but refuses to identify itself. That makes it a failure to
    // report, unlike a silent station, which simply counts as empty.
    s.module->Faults().errorFor[CCP_EXCHANGE_ID] = 0x30;
    g_GlobalSettings.searchModulStartId = 1;
    g_GlobalSettings.searchModulEndId = 2;
    EXPECT_EQ(bus->Ccp().ScanBus(failures), 1);
    EXPECT_EQ(Serials(), (std::vector<int32_t>{2}));
    EXPECT_EQ(failures.Text(), "Modul mit Seriennummer 1: Lesen fehlgeschlagen");
}

// A module that never confirms the read flag has not copied its settings
// into the image: what could be uploaded is not its configuration.
TEST_F(ScanTest, ReadFlagNeverClearedLeavesTheStationOut)
{
    Sim& s = AddSim(1, "Quvena4HT");
    s.memory->readFlag.clearAfterReads = -1;
    g_GlobalSettings.searchModulStartId = 1;
    g_GlobalSettings.searchModulEndId = 1;
    EXPECT_EQ(bus->Ccp().ScanBus(failures), 0);
    // The station gets no record at all, since one without a confirmed read would show settings
    // that are not the module's.
    EXPECT_EQ(config->GetModuleCount(), 0);
    EXPECT_EQ(failures.Text(), "Modul mit Seriennummer 1: Lesen fehlgeschlagen");
}

TEST_F(ScanTest, SearchWithoutFindsShowsTheRange)
{
    g_GlobalSettings.searchModulStartId = 1;
    g_GlobalSettings.searchModulEndId = 200;
    // 1 means that the search ran, not that it found something; the empty result is told by the
    // box.
    EXPECT_EQ(bus->SearchModules(), 1);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text,
              "Keine neuen Module gefunden!\n\n(im CCP Seriennummernbereich von 1 bis 200 \n sowie kompletter XCP "
              "Bereich)");
    // Without the CCP search the message must not name a serial number range, since none was
    // asked.
    g_GlobalSettings.ccpSearchEnabled = 0;
    prompts.Clear();
    EXPECT_EQ(bus->SearchModules(), 1);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Keine neuen Module gefunden!\n\n(Kompletter XCP Bereich)");
}

// A search cancelled through its progress window says so and how far it
// came; the records of stations it did not ask keep what they held. Stations
// 1 to 80: a module that cannot be read at 3, a new one at 5, a record at 30
// whose module is gone (found by an earlier check), a record at 40 whose
// module is back (not found by an earlier check).
struct CancelCase {
    const char* name;
    const char* job; // the job whose step `cancelAt` is cancelled
    // Counted from 0, while the stations here start at 1: step 26 is station 27, so 26 stations
    // have been asked by then.
    int cancelAt;
    const char* text;
    // Record 30 starts with 1 and drops to 0 once its silent station is asked. Record 40 starts
    // with 0 and rises to 1 once its module answers. The unchanged value therefore means that the
    // station was not reached.
    int found30, found40; // found-on-bus flags of the records afterwards
};

class CancelledSearch : public ScanTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledSearch, SaysHowFarItCameAndLeavesWhatItDidNotAsk)
{
    const CancelCase& c = GetParam();
    AddSim(3, "Quvena4HT").module->Faults().errorFor[CCP_EXCHANGE_ID] = 0x30;
    AddSim(5, "Quvena4HT");
    AddSim(40, "Quvena4HT");
    const int gone = AddRecord(30, "Quvena4HT");
    Record(gone).SetFoundOnBus(1);
    Record(gone).SetInSync(1);
    Record(gone).SetStatusState(0);
    const int back = AddRecord(40, "Quvena4HT");
    Record(back).SetFoundOnBus(0);
    // -2 is the state that a check gives to a module that does not answer, so the record looks as
    // such a check would have left it.
    Record(back).SetStatusState(-2);
    g_GlobalSettings.searchModulStartId = 1;
    g_GlobalSettings.searchModulEndId = 80;

    // Has to exist before the search starts, as it is what cancels the named job at the given
    // step.
    CancellingProgress progress(c.job, c.cancelAt);
    EXPECT_EQ(bus->SearchModules(), 1);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{c.text});
    // The caption follows the content: a listed failed read makes it "Fehler", a cancelled search
    // without one is a "Hinweis". AtTheFirstStation stops before the bad module at 3 and so gets
    // "Hinweis".
    const bool failed = std::string(c.text).find("fehlgeschlagen") != std::string::npos;
    EXPECT_EQ(prompts.Boxes()[0].caption, failed ? "Fehler" : "Hinweis");
    EXPECT_EQ(Record(gone).IsFoundOnBus(), c.found30);
    EXPECT_EQ(Record(back).IsFoundOnBus(), c.found40);
    if (c.found30 == 1) { // not asked: as the earlier check left it
        EXPECT_EQ(Record(gone).IsInSync(), 1);
        EXPECT_EQ(Record(gone).GetStatusState(), 0);
    }
    // Station 40 was not asked, so the state of the earlier check must stand as well as its flag.
    if (c.found40 == 0) {
        EXPECT_EQ(Record(back).GetStatusState(), -2);
    }
}

// The first two cases stop before station 30, so both records keep their flags (1, 0). The others
// are past station 40, which gives (0, 1). In the last case three records exist, 30, 40 and the
// new 5, and the cancel at step 2 leaves two of them done.
INSTANTIATE_TEST_SUITE_P(
    Cancels, CancelledSearch,
    ::testing::Values(
        CancelCase{"AtStation27", "CCP-Stationen werden gesucht", 26,
                   "Die Suche wurde abgebrochen.\n\nCCP: Stationen 1 bis 26 abgefragt, 27 bis 80 nicht.\nXCP: nicht "
                   "gesucht.\n\nBis dahin 1 neues Modul gefunden.\n\nModul mit Seriennummer 3: Lesen fehlgeschlagen",
                   1, 0},
        CancelCase{"AtTheFirstStation", "CCP-Stationen werden gesucht", 0,
                   "Die Suche wurde abgebrochen.\n\nCCP: keine Station abgefragt (Stationen 1 bis 80 nicht).\nXCP: "
                   "nicht gesucht.\n\nBis dahin keine neuen Module gefunden.",
                   1, 0},
        CancelCase{"AtTheLastStation", "CCP-Stationen werden gesucht", 79,
                   "Die Suche wurde abgebrochen.\n\nCCP: Stationen 1 bis 79 abgefragt, 80 nicht.\nXCP: nicht "
                   "gesucht.\n\nBis dahin 1 neues Modul gefunden.\n\nModul mit Seriennummer 3: Lesen fehlgeschlagen",
                   0, 1},
        CancelCase{"BeforeTheXcpSearch", "Module werden gesucht", 0,
                   "Die Suche wurde abgebrochen.\n\nCCP: Stationen 1 bis 80 abgefragt.\nXCP: nicht gesucht.\n\nBis "
                   "dahin 1 neues Modul gefunden.\n\nModul mit Seriennummer 3: Lesen fehlgeschlagen",
                   0, 1},
        CancelCase{"AtTheFirmwareVersions", "Module werden gesucht", 2,
                   "Die Suche wurde abgebrochen.\n\nCCP: Stationen 1 bis 80 abgefragt.\nXCP: kompletter Bereich "
                   "abgefragt.\nFirmware-Versionen: von 2 der 3 Module gelesen, von den \xFC"
                   "brigen nicht.\n\nBis dahin 1 neues Modul gefunden.\n\nModul mit Seriennummer 3: Lesen "
                   "fehlgeschlagen",
                   0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The search's end message: a module of either family heard but not taken,
// named by its serial number where the search learned it, else by the
// identifier it answered on.
struct FailureLine {
    const char* name;
    // In order: the kind, the serial number or -1 if it was not learned, the identifier, and
    // whether the module already has a record.
    ScanFailure failure;
    const char* line;
};

// Needs no bus or configuration, since the line is built from the failure alone.
class ScanFailureLines : public ::testing::TestWithParam<FailureLine> {};

TEST_P(ScanFailureLines, NameTheModuleAndWhatBecameOfItsRecord)
{
    EXPECT_EQ(ScanFailureLine(GetParam().failure), GetParam().line);
}

using Kind = ScanFailure::Kind;
// A known serial wins over the identifier, and 0 is a valid serial; only -1 switches to the
// identifier. That is printed in hex without leading zeros, so 0x0C00189D reads 0xC00189D. A
// failed read of a recorded module also says that its consistency is unknown.
INSTANTIATE_TEST_SUITE_P(Failures, ScanFailureLines,
                         ::testing::Values(FailureLine{"ReadOfANewStation",
                                                       {Kind::ReadFailed, 3, 0, false},
                                                       "Modul mit Seriennummer 3: Lesen fehlgeschlagen"},
                                           FailureLine{"ReadOfARecordedModule",
                                                       {Kind::ReadFailed, 90002, 0x0C015F92, true},
                                                       "Modul mit Seriennummer 90002: Lesen fehlgeschlagen, \xDC"
                                                       "bereinstimmung mit der Konfiguration unbekannt"},
                                           FailureLine{"ReadOfAnUnknownSerial",
                                                       {Kind::ReadFailed, -1, 0x0C00189D, false},
                                                       "XCP-Modul mit Kennung 0xC00189D: Lesen fehlgeschlagen"},
                                           FailureLine{"TwoOnAStation",
                                                       {Kind::TwoModules, 0, 0, false},
                                                       "Modul mit Seriennummer 0: zwei Module antworten"},
                                           FailureLine{"TwoOnIdentifiers",
                                                       {Kind::TwoModules, -1, 0x1FFFFFFF, false},
                                                       "XCP-Modul mit Kennung 0x1FFFFFFF: zwei Module antworten"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScanFailures, OneLinePerFailureInTheOrderMet)
{
    CScanFailures failures;
    EXPECT_TRUE(failures.Empty());
    EXPECT_EQ(failures.Text(), "");
    failures.TwoModules(7, 0);
    // Combines both special cases: an unknown serial, so the identifier is named, and an existing
    // record, so the clause on consistency is added.
    failures.ReadFailed(-1, 0x0C000010, true);
    failures.ReadFailed(4711, 0x0C001267, false);
    EXPECT_FALSE(failures.Empty());
    ASSERT_EQ(failures.Items().size(), 3u);
    // Line feeds stand between the entries and not after the last one, so the text can be put into
    // a message as it is.
    EXPECT_EQ(failures.Text(), "Modul mit Seriennummer 7: zwei Module antworten\n"
                               "XCP-Modul mit Kennung 0xC000010: Lesen fehlgeschlagen, \xDC"
                               "bereinstimmung mit der Konfiguration unbekannt\n"
                               "Modul mit Seriennummer 4711: Lesen fehlgeschlagen");
}

// Texts of a language library are never printf formats: a stray "%s" shows as it is.
class TranslatedTexts : public ScanTest {
protected:
    // Returns pointers to static strings, which stay valid after the call. For all other ids it
    // returns a null pointer and so offers no replacement text.
    static const std::string* Lookup(uint32_t id)
    {
        static const std::string search = "%s: keine Module von %ld bis %lu, %s %d %%";
        static const std::string notice = "%s bis %ld s %s";
        return id == 61242 ? &search : id == 62000 ? &notice : nullptr;
    }
    void SetUp() override
    {
        // The fixture is set up first and taken down last, so the replacement texts are in force
        // only while it is complete.
        ScanTest::SetUp();
        platform::SetStringOverride(&Lookup);
    }
    void TearDown() override
    {
        // The override belongs to the platform layer and not to this object. Left in place, it
        // would give the replaced texts to later tests in the same process.
        platform::SetStringOverride(nullptr);
        ScanTest::TearDown();
    }
};

TEST_F(TranslatedTexts, FillInOnlyTheirPlaceholdersInOrder)
{
    g_GlobalSettings.searchModulStartId = 3;
    g_GlobalSettings.searchModulEndId = 9;
    EXPECT_EQ(bus->SearchModules(), 1);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    // The search supplies two values, 3 and 9, which fill %s and %ld in turn whatever type the
    // placeholder names. The placeholders left over stay as written, and %% becomes a single
    // percent sign. As a printf format the same text would read arguments that were not passed.
    EXPECT_EQ(prompts.Boxes()[0].text, "3: keine Module von 9 bis %lu, %s %d %");

    prompts.Clear();
    Sim& s = AddSim(42, "DMS4");
    const int index = AddRecord(42, "DMS4");
    Record(index).Header().SetVersion(1100);
    for (int n = 0; n < 4; ++n)
        Record(index).ChannelTable().Channel(n).SetInputMode(10);
    Record(index).ChannelTable().Channel(0).SetFlags(2 | 1); // averaging over 62 s
    Record(index).ChannelTable().Channel(0).SetInputMode(0);
    // The notice comes before any traffic, so it is box 0 even though the module does not answer.
    s.module->Faults().silent = true;
    bus->WriteModuleConfiguration(index, 0);
    ASSERT_FALSE(prompts.Boxes().empty());
    // There is one value here, the 62 seconds; it goes to the first placeholder and the other two
    // remain.
    EXPECT_EQ(prompts.Boxes()[0].text, "62 bis %ld s %s");
}

// TIME_OUT as the first family's jobs read it from the file follows the
// loader's rule: a value that is no number keeps the time-out the files
// before gave, a missing key takes the job's default. A search over silent
// stations waits that long per station, and the next save writes it.
struct TimeOutFiles {
    const char* first;
    const char* second;
    // What must be in force after both files have been loaded and a scan has run.
    int32_t timeOut;
};

class TimeOutOfTheFiles : public ScanTest, public ::testing::WithParamInterface<TimeOutFiles> {
protected:
    // Loads one file the way a configuration is opened: its global section goes into the settings
    // and its path becomes the current one, from which the scan reads TIME_OUT again.
    void Load(const char* line, const std::string& name)
    {
        const std::string path = m_dir + "/" + name;
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete when it is loaded below. Binary mode keeps the line ends exactly as written.
        std::ofstream(path, std::ios::binary) << "[TAV_KONF]\r\n" << line << "\r\nCCP_VERSION = 201\r\n";
        platform::ProfileFile profile;
        // A failed assertion leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(profile.Load(path));
        config->ReadGlobalSection(profile, 0);
        g_configFilePath = path;
    }
};

TEST_P(TimeOutOfTheFiles, AJobAfterThemWaitsWhatTheyGave)
{
    Load(GetParam().first, "first.vdr");
    Load(GetParam().second, "second.vdr");
    g_GlobalSettings.searchModulStartId = 1;
    g_GlobalSettings.searchModulEndId = 80;
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(bus->Ccp().ScanBus(failures), 0);
    EXPECT_EQ(g_GlobalSettings.timeOut, GetParam().timeOut);
    // Each silent station's CONNECT waits out the time-out (to the next millisecond).
    const auto timeOut = static_cast<uint64_t>(GetParam().timeOut);
    // With a time-out of 7 the 80 silent stations take 560 to 640 ms, with 50 they take 4000 to
    // 4080 ms. This shows that the value is really waited for and not just stored.
    EXPECT_GE(clock.NowMs() - start, 80u * timeOut);
    EXPECT_LE(clock.NowMs() - start, 80u * (timeOut + 1));
    IniCreate();
    config->WriteGlobalSection();
    // The text is copied out before the document is freed.
    const std::string text = IniDocument()->ToText();
    IniFree();
    EXPECT_NE(text.find("TIME_OUT = " + std::to_string(GetParam().timeOut) + "\r\n"), std::string::npos) << text;
}

// "abc" keeps the 7 of the first file, or the 10 in force before any file if the first one gave no
// number either. 4294967303 is 2^32 + 7, too large for 32 bits, and leaves 7. A second file
// without the key gives the default of 50, and the earlier 7 does not carry over.
INSTANTIATE_TEST_SUITE_P(Files, TimeOutOfTheFiles,
                         ::testing::Values(TimeOutFiles{"TIME_OUT = 7", "TIME_OUT = abc", 7},
                                           TimeOutFiles{"TIME_OUT = 7", "TIME_OUT = 12", 12},
                                           TimeOutFiles{"TIME_OUT = 7", "TIME_OUT = 4294967303", 7},
                                           TimeOutFiles{"TIME_OUT = abc", "TIME_OUT = abc", 10},
                                           TimeOutFiles{"TIME_OUT = 7", "CYCLE_TIME = 10", 50}));

TEST_F(ScanTest, SearchThatFindsSetsTheRowCountWithoutABox)
{
    AddSim(5, "Quvena4HT");
    g_GlobalSettings.searchModulStartId = 4;
    g_GlobalSettings.searchModulEndId = 6;
    EXPECT_EQ(bus->SearchModules(), 1);
    EXPECT_TRUE(prompts.Boxes().empty());
    // The row count follows the number of records, which is the one module found.
    EXPECT_EQ(shell.rowCount, 1);
    EXPECT_GT(shell.syncRowCountCalls, 0);
}

} // namespace

namespace {

class CheckTest : public ModuleBusFixture {};

TEST_F(CheckTest, SilentModuleIsNotConnectedAndFailedChecksumIsInconsistent)
{
    Sim& silent = AddSim(42, "Quvena4HT");
    Sim& refusing = AddSim(43, "Quvena4HT");
    silent.module->Faults().silent = true;
    // This module answers but refuses to build a checksum, so it counts as connected while its
    // consistency cannot be confirmed.
    refusing.module->Faults().errorFor[CCP_BUILD_CHKSUM] = 0x30;
    const int a = AddRecord(42, "Quvena4HT");
    const int b = AddRecord(43, "Quvena4HT");
    // No module is simulated for serial 44, so checking this record would clear its found flag.
    const int logger = AddRecord(44, "VanDrel");
    Record(a).SetFoundOnBus(1);
    Record(b).SetInSync(1);
    Record(logger).SetFoundOnBus(1);

    // The check returns 1 although one module is silent and one refuses; the outcome shows in the
    // marks of the records, without a box.
    EXPECT_EQ(bus->CheckAllModules(0), 1);
    EXPECT_EQ(Record(a).IsFoundOnBus(), 0);
    EXPECT_EQ(Record(a).GetStatusState(), -2);
    EXPECT_EQ(Record(b).IsFoundOnBus(), 1);
    EXPECT_EQ(Record(b).IsInSync(), 0);
    EXPECT_EQ(Record(logger).IsFoundOnBus(), 1); // the data logger is not checked here
    EXPECT_TRUE(prompts.Boxes().empty());
}

} // namespace
