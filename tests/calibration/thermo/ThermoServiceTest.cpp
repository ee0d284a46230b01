// The thermo service logic against the simulated module, calibration module
// and multimeter in fake time: the automatic four-point sequence with its
// table and report, control data round trips, the internal tests, the record
// changes, the bootloader switch and the early ends.
#include "ThermoServiceFixture.h"
#include "calibration/runs/ProgressProbe.h"
#include "common/ExtraKinds.h"
#include "common/TestPaths.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>

#include "common/RecordingPrompts.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleName.h"
#include "platform/WaitLook.h"
#include "widgets/ComPortEntry.h"

namespace {

int32_t ThermoServiceWord(const std::vector<uint8_t>& bytes, size_t index)
{
    int32_t v;
    std::memcpy(&v, bytes.data() + 4 * index, 4);
    return v;
}

// The real "COMn" parser (message 61395 on refusal).
class ParsingView : public FakeThermoView {
public:
    using FakeThermoView::FakeThermoView;
    int ParseComPort(const std::string& text) override { return ParseComPortNumber(text); }
};

class ThermoServiceTest : public ThermoServiceFixture {
protected:
    std::string Dir() const { return m_dir; }

    void ExpectGolden(const std::string& path, const std::string& name)
    {
        const std::string golden = ReadWhole(TestData("/reports/") + name);
        const std::string written = ReadWhole(path);
        if (written != golden)
            std::ofstream(m_dir + "/" + name + ".actual", std::ios::binary) << written;
        EXPECT_EQ(written, golden) << name;
    }

    void RunSequence()
    {
        Open();
        prompts.Clear();
        service->StartAutomaticAdjustment();
        RunTimers();
    }

    // While `hold` is set, work holds the event loop for 2.2 s at each
    // point's first measurement, once (its ticks then come late, once);
    // `held` collects those points.
    void HoldTheLoopOncePerPoint(const bool& hold, std::set<int>& held)
    {
        timers.fire = [this, &hold, &held](int id) {
            service->OnTimer(id);
            if (hold && service->AdjustmentRunning() && service->ProgressCounter() == 30 &&
                held.insert(service->RunningTimer()).second)
                timers.HoldFor(2200);
        };
    }

    // A fault ended the automatic adjustment: one message naming the module,
    // what failed (`what`) and the point, ending in "Abbruch".
    void ExpectOneFaultMessage(const std::string& what, int point = 1) const
    {
        ExpectOneFaultMessageAt(what, "Messpunkt " + std::to_string(point));
    }

    void ExpectOneFaultMessageAt(const std::string& what, const std::string& step) const
    {
        const auto boxes = prompts.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        const std::string& text = boxes[0].text;
        EXPECT_EQ(text.rfind("Modul 4711 (Dobrix8):\n", 0), 0u) << text;
        EXPECT_NE(text.find(what), std::string::npos) << text;
        EXPECT_NE(text.find("Kalibrierung abgebrochen im Schritt: " + step), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 8), "\nAbbruch") << text;
    }

    platform::RecordingPrompts::Box LastBox() const
    {
        const auto boxes = prompts.Boxes();
        return boxes.empty() ? platform::RecordingPrompts::Box{} : boxes.back();
    }
    // The automatic adjustment, its table and report and the control data
    // written, on a module of the designation on a bench set up anew: the
    // bench's journal, messages, the grid's cells, report, table and what
    // the module took.
    std::string Adjusted(const std::string& d)
    {
        SetUpAnew();
        MakeModule(d);
        RunSequence();
        view->tablePath = Dir() + "/t.cal";
        service->WriteTableAndReport();
        service->WriteControlDataAndReport();
        std::vector<std::string> cells;
        for (const std::vector<std::string>& row : view->cells) {
            std::string line;
            for (const std::string& cell : row)
                line += cell + "|";
            cells.push_back(line);
        }
        std::string adopted = "control data adopted " + std::to_string(thermo->ControlDataAdopted()) + "\n";
        for (int ch = 0; ch < 16; ++ch)
            adopted +=
                std::to_string(thermo->ControlWords(ch)[0]) + " " + std::to_string(thermo->ControlWords(ch)[1]) + "\n";
        return RunTranscript(nullptr, cells, Dir() + "/t.cal.html") + "-- table\n" +
               testutil::Swapped(ReadWhole(Dir() + "/t.cal"), Dir(), "DIR") + "-- module\n" + adopted;
    }
};

TEST_F(ThermoServiceTest, AutomaticSequenceFitsEveryChannelAndWritesTableAndReport)
{
    MakeModule();
    RunSequence();
    EXPECT_EQ(LastBox().text, "OK");
    EXPECT_EQ(LastBox().caption, "Kalibrieren fertig");
    // A notice: nothing is left to cancel.
    EXPECT_EQ(LastBox().type & 0xFu, unsigned{platform::MB_OK});
    // Two measurements per point: the first always differs from the grid's "0".
    EXPECT_EQ(thermo->Measurements(), 8);
    // The calibration module ends with everything off; the module is restored and not written.
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_EQ(thermo->ControlDataAdopted(), 0);
    for (int ch = 0; ch < 8; ++ch) {
        // The line undoes the module's own error: offset at 0 counts, 51020 / gain at 2^18.
        const double offset = 12.5 * ch - 40.0, gain = 1.0 + 0.0004 * ch - 0.001;
        EXPECT_EQ(view->cells[ch][CThermoService::kColStatus], "1") << ch;
        EXPECT_NEAR(std::stod(view->cells[ch][2]), offset, 2.0) << ch;
        EXPECT_NEAR(std::stod(view->cells[ch][3]), offset + 51020.0 / gain, 2.0) << ch;
        EXPECT_EQ(view->cells[ch][6], std::to_string(static_cast<int>(kReferences[0] * 1e6))) << ch;
    }
    // Points 1..4 behind selectors 3, 2, 1, 0, each with the reference path (7) and the meter check (4).
    std::vector<int> selectors;
    for (const auto& s : calib->Log())
        if (s.state == 1)
            selectors.push_back(s.number);
    EXPECT_EQ(selectors, (std::vector<int>{7, 3, 4, 7, 2, 4, 7, 1, 4, 7, 0, 4}));

    view->tablePath = Dir() + "/Dobrix8_4711.cal";
    service->WriteTableAndReport();
    ASSERT_EQ(view->proposedNames.size(), 1u);
    EXPECT_EQ(view->proposedNames[0], "Ser4711_01_03_2026_10_30");
    ExpectGolden(Dir() + "/Dobrix8_4711.cal", "Dobrix8_4711.cal");
    ExpectGolden(Dir() + "/Dobrix8_4711.cal.html", "Dobrix8_4711.html");
}

// The report names the plain thermocouple word as the 16-channel module, for a
// kind that works like the thermocouple module ("Pelvar") as for our own.
class ThermoReportType : public ThermoServiceTest,
                         public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(ThermoReportType, NamesThePlainWordAsTheSixteenChannelModule)
{
    const auto& [designation, type] = GetParam();
    MakeModule(designation);
    RunSequence();
    EXPECT_EQ(LastBox().text, "OK");
    view->tablePath = Dir() + "/t.cal";
    service->WriteTableAndReport();
    EXPECT_NE(ReadWhole(Dir() + "/t.cal.html").find(std::string("<!--Typ--> ") + type + "<"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Words, ThermoReportType,
                         ::testing::Values(std::pair{"Dobrix", "ZEB Dobrix16"}, std::pair{"Pelvar", "ZEB Pelvar16"},
                                           std::pair{"Pelvar8", "ZEB Pelvar8"}),
                         [](const auto& info) { return std::string(info.param.first); });

// A kind that names the thermocouple module in its row
// (tests/common/ExtraKinds.h) is adjusted as it is: the same bench commands,
// messages, grid, report, table and control data, names swapped.
TEST_F(ThermoServiceTest, AKindNamingTheThermocoupleModuleIsAdjustedAsIt)
{
    int compared = 0;
    for (const char* suffix : {"8", ""})
        for (const testutil::DesignationPair& p : testutil::DesignationsNaming(ModuleKind::Thermo, suffix)) {
            const std::string expected = Adjusted(p.ours);
            const std::string answered = p.AsOurs(Adjusted(p.mine));
            EXPECT_NE(expected.find("\nOK\n"), std::string::npos) << expected;
            EXPECT_TRUE(answered == expected) << p.mine << " against " << p.ours << ":\n"
                                              << testutil::Differences(answered, expected);
            ++compared;
        }
    EXPECT_GE(compared, 2) << "no row of tests/common/ExtraKinds.h names the thermocouple module";
}

TEST_F(ThermoServiceTest, SequenceOnTheProgramsSimulatedBench)
{
    // The wiring MORVALINK_INSTRUMENTS=sim gives the meter and the thermocouple modules.
    MakeModule();
    sim::SimCalibHardware* hw = calib.get();
    meter.SetValueSource([hw](const std::string& f) {
        return f != "VOLT:DC" ? 0.0 : hw->IsOn(7) ? sim::BenchThermoVolts(*hw) : hw->MeterVoltage();
    });
    sim::WireThermoInputsToBench(*thermo, *hw, source);
    RunSequence();
    EXPECT_EQ(LastBox().text, "OK");
    EXPECT_EQ(view->cells[0][6], "46623");
    EXPECT_EQ(view->cells[0][12], "-1700");
    EXPECT_EQ(view->cells[0][5], "1");
}

TEST_F(ThermoServiceTest, WritingAfterTheSequenceProgramsTheFittedPairs)
{
    MakeModule();
    RunSequence();
    view->tablePath = Dir() + "/t.cal";
    service->WriteControlDataAndReport();
    EXPECT_EQ(thermo->ControlDataAdopted(), 1);
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(thermo->ControlWords(ch),
                  (std::array<int32_t, 2>{std::stoi(view->cells[ch][2]), std::stoi(view->cells[ch][3])}))
            << ch;
}

TEST_F(ThermoServiceTest, ControlDataEditedInTheGridReachTheModule)
{
    MakeModule();
    Open();
    EXPECT_EQ(service->fields.r0Text, "10000");
    EXPECT_EQ(service->fields.alphaText, "3850");
    EXPECT_EQ(service->fields.versionText, "7");
    EXPECT_EQ(service->fields.errorText, "0x0");
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(view->cells[ch][2], std::to_string(-20 + ch));
        EXPECT_EQ(view->cells[ch][3], std::to_string(51020 + 3 * ch));
    }
    view->cells[3][2] = "-321";
    view->cells[3][3] = "51111";
    view->cells[7][2] = "  42"; // as the fit writes numbers, with leading blanks
    // Cancelled save dialog: no table and no report (no hidden ".html" in the working folder).
    view->tablePath.reset();
    {
        ScopedWorkingDirectory cwd(Dir());
        service->WriteControlDataAndReport();
    }
    std::vector<uint8_t> expected;
    for (int ch = 0; ch < 8; ++ch)
        for (int col : {2, 3}) {
            const int32_t v = std::stoi(view->cells[ch][col]);
            const auto* b = reinterpret_cast<const uint8_t*>(&v);
            expected.insert(expected.end(), b, b + 4);
        }
    EXPECT_EQ(thermo->ChannelControlBytes(), expected);
    EXPECT_EQ(thermo->ControlDataAdopted(), 1);
    EXPECT_FALSE(std::ifstream(Dir() + "/.html").good());
    EXPECT_EQ(Captions(), std::vector<std::string>{"Schreibe Controldaten"});
}

TEST_F(ThermoServiceTest, CompatibilityModeWritesSixteenChannelsAndInitOnlyTheModulesOwn)
{
    MakeModule("Dobrix8", 16);
    // Preset from the firmware: an old one keeps 16 channels.
    EXPECT_TRUE(service->fields.compatibility);
    Open();
    EXPECT_EQ(service->ControlChannelCount(), 16);
    const std::vector<uint8_t> before = thermo->ChannelControlBytes();
    view->cells[0][2] = "-5";
    view->tablePath.reset();
    {
        ScopedWorkingDirectory cwd(Dir());
        service->WriteControlDataAndReport();
    }
    const std::vector<uint8_t> after = thermo->ChannelControlBytes();
    ASSERT_EQ(after.size(), 128u);
    EXPECT_EQ(ThermoServiceWord(after, 0), -5);
    // Channels without a grid row keep what the module held.
    EXPECT_TRUE(std::equal(before.begin() + 64, before.end(), after.begin() + 64));

    service->InitEeprom();
    EXPECT_EQ(thermo->Erases(), 1);
    const std::vector<uint8_t> init = thermo->ChannelControlBytes();
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(ThermoServiceWord(init, 2 * ch), 0);
        EXPECT_EQ(ThermoServiceWord(init, 2 * ch + 1), 51020);
    }
    EXPECT_TRUE(std::equal(before.begin() + 64, before.end(), init.begin() + 64));
}

// A change of one count between repetitions settles a point, two do not.
struct ThermoServiceSettleCase {
    int32_t jump;
    int measurements;
};
class ThermoSettleTest : public ThermoServiceTest, public ::testing::WithParamInterface<ThermoServiceSettleCase> {};

TEST_P(ThermoSettleTest, SecondMeasurementJumps)
{
    MakeModule();
    const int32_t jump = GetParam().jump;
    thermo->SetJitter([jump](int ch, int n) { return ch == 5 && n == 1 ? jump : 0; });
    RunSequence();
    EXPECT_EQ(thermo->Measurements(), GetParam().measurements);
    EXPECT_EQ(LastBox().text, "OK");
}

INSTANTIATE_TEST_SUITE_P(Changes, ThermoSettleTest,
                         ::testing::Values(ThermoServiceSettleCase{1, 8}, ThermoServiceSettleCase{-1, 8},
                                           ThermoServiceSettleCase{2, 10}, ThermoServiceSettleCase{-2, 10}));

TEST_F(ThermoServiceTest, StopRepeatEndsTheRunningPointOnly)
{
    MakeModule();
    // Point 1 would need four measurements: the second jumps by five counts.
    thermo->SetJitter([](int ch, int n) { return ch == 2 && n == 1 ? 5 : 0; });
    Open();
    service->StartAutomaticAdjustment();
    RunTimers([this] { return thermo->Measurements() >= 2; });
    service->StopRepeat();
    RunTimers();
    EXPECT_EQ(LastBox().text, "OK");
    EXPECT_EQ(thermo->Measurements(), 8);
    EXPECT_FALSE(g_bThermoStopRepeat);
}

TEST_F(ThermoServiceTest, TimersRunAtTheirPeriods)
{
    MakeModule();
    service->Init();
    service->StartPoint(1);
    service->StartAddressTest();
    EXPECT_EQ(view->periods, (std::vector<std::pair<int, int>>{{11, 1000}, {1, 1000}, {5, 100}}));
}

TEST_F(ThermoServiceTest, AddressTestReportsOneWrongEntry)
{
    MakeModule();
    for (const bool fault : {false, true}) {
        if (fault)
            thermo->SetAddressFault(1, 7);
        prompts.Clear();
        service->StartAddressTest();
        RunTimers();
        ASSERT_EQ(prompts.Boxes().size(), 1u);
        EXPECT_EQ(prompts.Boxes()[0].text, fault ? "PIC Adressen     FEHLER" : "PIC Adressen OK");
        EXPECT_EQ(prompts.Boxes()[0].caption, "Test PIC");
        EXPECT_EQ(view->cells[1][15], fault ? "7" : "2");
        EXPECT_EQ(view->cells[2][15], "3");
        EXPECT_EQ(view->cells[0][14], std::to_string(0x40));
    }
    service->StartPt100Test();
    RunTimers();
    EXPECT_EQ(view->cells[0][14], "10971");
    EXPECT_EQ(view->cells[1][14], "10980");
    EXPECT_EQ(thermo->TestCodes(), (std::vector<uint16_t>{2, 2, 3}));
}

TEST_F(ThermoServiceTest, SetIdChangesTheRecordOnlyAndMarksItModified)
{
    MakeModule();
    const size_t commandsBefore = thermo->Memory().Commands().size();
    const int32_t idBefore = Record(index).ChannelTable().Channel(1).GetCanId();
    prompts.ScriptAnswer(platform::IDCANCEL);
    service->SetIdentifiersFromSerial();
    EXPECT_EQ(Record(index).ChannelTable().Channel(1).GetCanId(), idBefore);
    EXPECT_EQ(shell.modifiedMarks, 0);
    service->SetIdentifiersFromSerial();
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(Record(index).ChannelTable().Channel(ch).GetCanId(), 47110 + ch / 4) << ch;
    EXPECT_EQ(shell.modifiedMarks, 1);
    EXPECT_EQ(thermo->Memory().Commands().size(), commandsBefore);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Setze ID auf Serno*10", "Setze ID auf Serno*10"}));
}

// "INIT EE+CTL" after a load of the control data that failed: the default
// data could not follow, so the EEPROM is not erased either.
TEST_F(ThermoServiceTest, InitWithoutACompleteReadErasesNothing)
{
    MakeModule();
    thermo->Module().Faults().silent = true;
    Open();
    thermo->Module().Faults().silent = false;
    const std::vector<uint8_t> before = thermo->ChannelControlBytes();
    prompts.Clear();
    service->InitEeprom();
    EXPECT_EQ(thermo->Erases(), 0);
    EXPECT_EQ(thermo->ControlDataAdopted(), 0);
    EXPECT_EQ(thermo->ChannelControlBytes(), before);
    ASSERT_EQ(prompts.Boxes().size(), 2u);
    EXPECT_EQ(prompts.Boxes()[0].caption, "Schreibe INIT");
    EXPECT_NE(prompts.Boxes()[1].text.find("EEPROM wurde nicht gel\xF6scht"), std::string::npos)
        << prompts.Boxes()[1].text;

    // Loaded whole, the same button erases and writes the defaults.
    service->LoadControlData(false);
    prompts.Clear();
    service->InitEeprom();
    EXPECT_EQ(thermo->Erases(), 1);
    EXPECT_EQ(thermo->ControlDataAdopted(), 1);
    EXPECT_EQ(ThermoServiceWord(thermo->ChannelControlBytes(), 1), 51020);
}

TEST_F(ThermoServiceTest, OkStoresAChangedSerialWordAndMarksTheDocument)
{
    MakeModule();
    service->Init();
    service->StoreSerial();
    EXPECT_EQ(shell.modifiedMarks, 0);
    service->fields.serialText = "4712";
    EXPECT_TRUE(service->StoreSerial());
    EXPECT_EQ(Record(index).Header().GetSerialWord(), 4712);
    EXPECT_EQ(shell.modifiedMarks, 1);
    EXPECT_TRUE(prompts.Boxes().empty());
}

// OK refuses a typed serial word the start dialog refuses: nothing is cut to
// 16 bits, and no other module's number is taken.
struct TypedSerialCase {
    const char* typed;
    const char* message;
};

class ThermoServiceSerialTest : public ThermoServiceTest, public ::testing::WithParamInterface<TypedSerialCase> {};

TEST_P(ThermoServiceSerialTest, OkRefusesItAndChangesNothing)
{
    MakeModule();
    AddRecord(4800, "Quvena8");
    service->Init();
    prompts.Clear();
    service->fields.serialText = GetParam().typed;
    EXPECT_FALSE(service->StoreSerial());
    EXPECT_EQ(Record(index).Header().GetSerialWord(), kStation);
    EXPECT_EQ(shell.modifiedMarks, 0);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, GetParam().message);
    EXPECT_EQ(prompts.Boxes()[0].caption, "Fehler");
}

INSTANTIATE_TEST_SUITE_P(
    Typed, ThermoServiceSerialTest,
    ::testing::Values(TypedSerialCase{"70000", "Die Seriennummer muss zwischen 0 und 65535 liegen."},
                      TypedSerialCase{"-1", "Die Seriennummer muss zwischen 0 und 65535 liegen."},
                      TypedSerialCase{"abc", "Bitte eine ganze Zahl als Seriennummer eingeben."},
                      TypedSerialCase{"", "Bitte eine ganze Zahl als Seriennummer eingeben."},
                      TypedSerialCase{"4800",
                                      "Die Seriennummer 4800 hat bereits ein anderes Modul der Konfiguration."}));

TEST_F(ThermoServiceTest, BootloaderSwitchCarriesTheGuardWord)
{
    MakeModule();
    service->SwitchToBootloader();
    EXPECT_TRUE(thermo->InBootloader());
    EXPECT_EQ(thermo->BootloaderRefusals(), 0);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(ThermoServiceTest, OnOffAndInternalTestSendTheirWords)
{
    MakeModule();
    service->Init();
    service->fields.statusIdText = "321";
    service->SwitchModule(true);
    EXPECT_TRUE(thermo->IsOn());
    EXPECT_EQ(thermo->StatusId(), 321u);
    service->SwitchModule(false);
    EXPECT_FALSE(thermo->IsOn());
    service->fields.testCodeText = "17";
    service->TestIntern();
    EXPECT_EQ(thermo->TestCodes(), std::vector<uint16_t>{17});
}

TEST_F(ThermoServiceTest, IdentifiersOnlyForXcpModules)
{
    MakeModule();
    service->WriteIdentifiers();
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Kein Xcp Modul!");
    EXPECT_EQ(thermo->Memory().WriteLog().size(), 0u);
}

TEST_F(ThermoServiceTest, ChannelCountFromTheDesignation)
{
    for (const auto& [designation, channels] : std::vector<std::pair<std::string, int>>{
             {"Dobrix4", 4}, {"Dobrix8", 8}, {"Dobrix48", 8}, {"Dobrix", 16}, {"DobrixL", 16}, {"Dobrix32", 16}})
        EXPECT_EQ(ThermoChannelCount(designation), channels) << designation;
}

// ---------------------------------------------------------------- early ends

TEST_F(ThermoServiceTest, RefusedComFieldSendsNothing)
{
    MakeModule();
    for (const char* text : {"COMX", "COM-3"}) {
        ParsingView parsing(8);
        CThermoService s(parsing, config.get(), index, kMeterCom, kSourceCom);
        s.fields.comPortText = text;
        prompts.Clear();
        calib->ClearLog();
        s.StartAutomaticAdjustment();
        ASSERT_EQ(prompts.Boxes().size(), 1u) << text;
        EXPECT_NE(prompts.Boxes()[0].text.find("COM"), std::string::npos) << prompts.Boxes()[0].text;
        EXPECT_TRUE(parsing.timers.empty());
        EXPECT_TRUE(calib->Log().empty());
        EXPECT_EQ(thermo->Measurements(), 0);
    }
}

// The bench is looked at before the module goes into calibration mode: a
// meter that does not answer on the port of the COM field, or a calibration
// module that does not answer, is named in one message, and nothing is sent
// to the module or switched.
struct MissingBench {
    const char* name;
    int comPort;
    bool silentCalib;
    const char* named;
};
class ThermoServiceBenchTest : public ThermoServiceTest, public ::testing::WithParamInterface<MissingBench> {};

TEST_P(ThermoServiceBenchTest, NamesWhatIsMissingBeforeCalibrationMode)
{
    MakeModule();
    Open();
    prompts.Clear();
    calib->ClearLog();
    compareCommandLog = false;
    const int writesBefore = thermo->Memory().ImagesAccepted();
    view->comPortAnswer = GetParam().comPort;
    calib->Module().Faults().silent = GetParam().silentCalib;
    service->StartAutomaticAdjustment();
    calib->Module().Faults().silent = false;
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Modul 4711 (Dobrix8):\nDie Kalibrierung kann nicht beginnen:", 0), 0u)
        << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(GetParam().named), std::string::npos) << boxes[0].text;
    EXPECT_EQ(thermo->Memory().ImagesAccepted(), writesBefore) << "calibration mode entered";
    EXPECT_TRUE(calib->Log().empty());
    EXPECT_TRUE(view->timers.empty());
    EXPECT_FALSE(service->AdjustmentRunning());
}

INSTANTIATE_TEST_SUITE_P(Parts, ThermoServiceBenchTest,
                         ::testing::Values(MissingBench{"MeterOnAnotherPort", 3, false, "das Multimeter an COM3"},
                                           MissingBench{"SilentCalibrationModule", 1, true,
                                                        "das Kalibriermodul antwortet nicht"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThermoServiceTest, SilentMeterEndsInAbbruchWithTheModuleRestored)
{
    MakeModule();
    // The meter answered the look at the bench, and falls silent as the first point starts.
    ProgressProbe probe;
    probe.actAt = 0;
    probe.onAct = [this] { meter.Faults().silent = true; };
    RunSequence();
    ExpectOneFaultMessage("Keine g\xFCltige Messung vom Multimeter.");
    EXPECT_EQ(thermo->Measurements(), 0);
    EXPECT_EQ(thermo->ControlDataAdopted(), 0);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_TRUE(view->timers.empty());
}

// ----- the automatic adjustment under the progress window -----

TEST_F(ThermoServiceTest, ProgressWindowNamesEveryPoint)
{
    MakeModule();
    ProgressProbe probe;
    RunSequence();
    EXPECT_EQ(LastBox().text, "OK");
    EXPECT_EQ(probe.titles, std::vector<std::string>{"Automatische Justierung Dobrix8"});
    EXPECT_EQ(probe.lines, (std::vector<std::string>{"Schritt 1 von 4: Messpunkt 1", "Schritt 2 von 4: Messpunkt 2",
                                                     "Schritt 3 von 4: Messpunkt 3", "Schritt 4 von 4: Messpunkt 4"}));
    EXPECT_GT(probe.calls, 4) << "every tick of a point asks the window";
    EXPECT_EQ(probe.open, 0);
}

// Presses once the bench has come to the chosen moment; every look of the
// window (between two commands as well) then sees it.
class BenchPress : public ProgressProbe {
public:
    BenchPress(int cancelAt, std::function<bool()> pressed) : ProgressProbe(cancelAt), m_pressed(std::move(pressed)) {}
    bool StepProgress(int index, const std::string& text) override
    {
        if (!cancelRequested && m_pressed && m_pressed())
            cancelRequested = true;
        return ProgressProbe::StepProgress(index, text);
    }

private:
    std::function<bool()> m_pressed;
};

TEST_F(ThermoServiceTest, CancelEndsTheAutomaticAdjustmentBeforeTheNextCommand)
{
    // At the start of point 3, and on a tick while point 1 is measured.
    for (const int cancelAt : {2, -1}) {
        SCOPED_TRACE(cancelAt);
        MakeModule();
        BenchPress probe(cancelAt,
                         cancelAt < 0 ? std::function<bool()>([this] { return thermo->Measurements() > 0; }) : nullptr);
        size_t meterCommands = 0, switchings = 0;
        int measurements = 0;
        probe.onCancel = [&] {
            meterCommands = meter.Commands().size();
            switchings = calib->Log().size();
            measurements = thermo->Measurements();
        };
        RunSequence();
        ASSERT_TRUE(probe.cancelled);
        EXPECT_EQ(probe.lines.size(), cancelAt < 0 ? 1u : 3u);
        EXPECT_EQ(LastBox().text, "Abbruch");
        EXPECT_EQ(meter.Commands().size(), meterCommands);
        EXPECT_EQ(thermo->Measurements(), measurements);
        const auto log = calib->Log();
        for (size_t i = switchings; i < log.size(); ++i)
            EXPECT_EQ(log[i].state, 0) << log[i].number;
        EXPECT_TRUE(calib->SwitchesOn().empty());
        EXPECT_EQ(thermo->ControlDataAdopted(), 0);
        EXPECT_TRUE(view->timers.empty());
        EXPECT_EQ(probe.open, 0);
        thermo.reset();
    }
}

// "Abbrechen" at point 2, as it starts or while the module measures it:
// the grid shows again what the module holds (as loaded at the opening),
// nothing of point 1's fit or readings, and "Control + Kalibrierungsprotokoll
// schreiben" afterwards gives the module its own control data back and
// writes no reading of the ended run into the table.
struct CancelAtPointTwo {
    const char* name;
    int cancelAt;       // the step whose announcement is cancelled, or -1
    int measurementsBy; // with -1: pressed once the module measured this often
};

class ThermoCancelAtPointTwo : public ThermoServiceTest, public ::testing::WithParamInterface<CancelAtPointTwo> {};

TEST_P(ThermoCancelAtPointTwo, LeavesNothingOfTheRunToShowOrWrite)
{
    const CancelAtPointTwo c = GetParam();
    MakeModule();
    Open();
    const std::vector<std::vector<std::string>> opened = view->cells;
    const std::array<std::string, 4> pt100Opened = service->fields.pt100Texts;
    std::vector<std::array<int32_t, 2>> held;
    for (int ch = 0; ch < 8; ++ch)
        held.push_back(thermo->ControlWords(ch));
    BenchPress probe(c.cancelAt, c.cancelAt >= 0 ? std::function<bool()>() : std::function<bool()>([&] {
                         return thermo->Measurements() >= c.measurementsBy;
                     }));
    prompts.Clear();
    service->StartAutomaticAdjustment();
    RunTimers();
    ASSERT_TRUE(probe.cancelled);
    ASSERT_EQ(probe.lines.size(), 2u) << "ended in point 2";
    EXPECT_EQ(LastBox().text, "Abbruch");
    // Point 1 was measured and fitted on the way.
    EXPECT_GE(thermo->Measurements(), 2);
    EXPECT_EQ(view->cells, opened);
    EXPECT_EQ(service->fields.pt100Texts, pt100Opened);

    view->tablePath = Dir() + "/t.cal";
    service->WriteControlDataAndReport();
    EXPECT_EQ(thermo->ControlDataAdopted(), 1);
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(thermo->ControlWords(ch), held[static_cast<size_t>(ch)]) << ch;
    const std::string table = ReadWhole(Dir() + "/t.cal");
    const std::string pointOne = std::to_string(static_cast<int>(kReferences[0] * 1e6));
    EXPECT_EQ(table.find(pointOne), std::string::npos) << table;
    EXPECT_NE(table.find("\t-20\t51020\t"), std::string::npos) << table;
}

INSTANTIATE_TEST_SUITE_P(Moments, ThermoCancelAtPointTwo,
                         ::testing::Values(CancelAtPointTwo{"AsItStarts", 1, 0},
                                           CancelAtPointTwo{"WhileTheModuleMeasures", -1, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Abbrechen" pressed while a point change switches the calibration module
// (48 commands off, then the point's on) or reads the reference: the press is
// taken at the look before the next command, nothing is switched on or asked
// of the meter after it, and the run ends early with the module as it was.
struct PressInWork {
    const char* name;
    bool onMeter; // counted in meter commands, else in switchings
    int point;    // from the announcement of this point on
    int after;    // commands of the point change before the press
};

class ThermoPressTest : public ThermoServiceTest, public ::testing::WithParamInterface<PressInWork> {};

TEST_P(ThermoPressTest, TakenBeforeTheNextCommand)
{
    const PressInWork c = GetParam();
    MakeModule();
    std::optional<size_t> base;
    const auto sent = [&] { return c.onMeter ? meter.Commands().size() : calib->Log().size(); };
    BenchPress probe(-1, [&] { return base && sent() >= *base + c.after; });
    probe.actAt = c.point - 1;
    probe.onAct = [&] { base = sent(); };
    size_t meterCommands = 0, switchings = 0, sentAtPress = 0;
    int measurements = 0;
    probe.onCancel = [&] {
        sentAtPress = sent();
        meterCommands = meter.Commands().size();
        switchings = calib->Log().size();
        measurements = thermo->Measurements();
    };
    RunSequence();
    ASSERT_TRUE(probe.cancelled);
    ASSERT_TRUE(base.has_value());
    const auto commands = meter.Commands();
    if (c.onMeter) {
        // One set-up command may hold several lines: the reading itself is not asked for.
        for (size_t i = *base; i < commands.size(); ++i)
            EXPECT_EQ(commands[i].find("read?"), std::string::npos) << commands[i];
    } else {
        EXPECT_EQ(sentAtPress, *base + c.after) << "commands went out after the press";
    }
    EXPECT_EQ(probe.lines.size(), static_cast<size_t>(c.point));
    for (size_t i = meterCommands; i < commands.size(); ++i)
        EXPECT_TRUE(commands[i].find("SYST:LOC") != std::string::npos ||
                    commands[i].find("AVER:STAT OFF") != std::string::npos)
            << commands[i];
    const auto log = calib->Log();
    EXPECT_LE(log.size() - switchings, 3u) << "only what the point switched on goes off";
    for (size_t i = switchings; i < log.size(); ++i)
        EXPECT_EQ(log[i].state, 0) << log[i].number;
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_EQ(thermo->Measurements(), measurements);
    EXPECT_EQ(thermo->ControlDataAdopted(), 0);
    EXPECT_EQ(LastBox().text, "Abbruch");
    EXPECT_TRUE(view->timers.empty());
    EXPECT_EQ(probe.open, 0);
}

INSTANTIATE_TEST_SUITE_P(Moments, ThermoPressTest,
                         ::testing::Values(PressInWork{"StartWhileSwitchingOff", false, 1, 10},
                                           PressInWork{"PointTwoWhileSwitchingOff", false, 2, 20},
                                           PressInWork{"PointTwoBetweenReferenceAndSelector", false, 2, 49},
                                           PressInWork{"PointThreeWhileTheMeterReads", true, 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The automatic adjustment keeps its steps' periods on the program's clock:
// ticks the event loop could not deliver in time (held by work for longer
// than a period, the timer then comes once, late) neither lengthen the run
// nor change its result.
TEST_F(ThermoServiceTest, TicksLostToAHeldEventLoopDoNotLengthenTheAdjustment)
{
    MakeModule();
    Open();
    bool hold = false;
    std::set<int> held; // points whose first measurement met a held loop
    HoldTheLoopOncePerPoint(hold, held);
    std::array<uint64_t, 2> length{};
    std::array<std::vector<std::string>, 2> fitted;
    for (int run = 0; run < 2; ++run) {
        hold = run == 1;
        prompts.Clear();
        // Each run from the grid as the dialog opens (a point settles against its last reading).
        view->cells = FakeThermoView(view->GridRows()).cells;
        const uint64_t start = clock.NowMs();
        service->StartAutomaticAdjustment();
        RunTimers();
        length[static_cast<size_t>(run)] = clock.NowMs() - start;
        EXPECT_EQ(LastBox().text, "OK") << run;
        for (int row = 0; row < view->GridRows(); ++row)
            fitted[static_cast<size_t>(run)].push_back(view->Cell(CThermoService::kColRefLow, row) + "/" +
                                                       view->Cell(CThermoService::kColRefHigh, row));
    }
    EXPECT_EQ(held.size(), 4u);
    EXPECT_EQ(length[1], length[0]);
    EXPECT_EQ(fitted[1], fitted[0]);
}

// Runs one after another in one dialog last as long as the first, whatever
// the grid holds from the run before and however the event loop meets their
// ticks: each point settles against readings of its own (the readings an
// earlier run left let every point pass at its first measurement, a minute
// less, with readings that had never been seen to settle).
TEST_F(ThermoServiceTest, RunAfterRunInOneDialogLastsAsLong)
{
    MakeModule();
    compareCommandLog = false;
    Open();
    bool hold = false;
    std::set<int> held;
    HoldTheLoopOncePerPoint(hold, held);
    std::array<uint64_t, 3> length{};
    std::array<int, 3> measurements{};
    for (size_t run = 0; run < 3; ++run) {
        hold = run == 2;
        prompts.Clear();
        const int before = thermo->Measurements();
        const uint64_t start = clock.NowMs();
        service->StartAutomaticAdjustment();
        RunTimers();
        length[run] = clock.NowMs() - start;
        measurements[run] = thermo->Measurements() - before;
        EXPECT_EQ(LastBox().text, "OK") << run;
    }
    EXPECT_EQ(held.size(), 4u) << "the third run met a held loop at every point";
    EXPECT_EQ(measurements, (std::array<int, 3>{8, 8, 8}));
    EXPECT_EQ(length[1], length[0]);
    EXPECT_EQ(length[2], length[0]);
}

// While a point change works its window answers, and the timers' ticks that
// come meanwhile (the event loop runs there) wait for the next period: the
// run is the same as without them.
TEST_F(ThermoServiceTest, TicksDuringAPointChangeWait)
{
    MakeModule();
    InWorkProbe probe;
    int inWork = 0;
    probe.inWork = [&] {
        ++inWork;
        EXPECT_TRUE(service->Busy());
        const std::map<int, int> timers = view->timers;
        for (const auto& [id, period] : timers)
            service->OnTimer(id);
    };
    RunSequence();
    EXPECT_EQ(LastBox().text, "OK");
    EXPECT_EQ(thermo->Measurements(), 8);
    EXPECT_GT(inWork, 4 * 48) << "the window is asked between the switchings";
    std::vector<int> selectors;
    for (const auto& s : calib->Log())
        if (s.state == 1)
            selectors.push_back(s.number);
    EXPECT_EQ(selectors, (std::vector<int>{7, 3, 4, 7, 2, 4, 7, 1, 4, 7, 0, 4}));
    EXPECT_FALSE(service->Busy());
}

// The window answers while a step works on the program's thread (the
// calibration mode, the switchings, the meter's readings, the configuration
// written back): never a tenth of a second of the clock without a look.
TEST_F(ThermoServiceTest, WindowAnswersAtLeastEveryTenthOfASecondThroughTheAdjustment)
{
    MakeModule();
    ProgressProbe probe;
    RunSequence();
    EXPECT_EQ(LastBox().text, "OK");
    EXPECT_EQ(probe.ended, 1);
    EXPECT_LE(probe.LongestSilenceMs(), platform::ScopedWaitLook::kLongestSilenceMs);
}

// "Abbrechen" pressed while the module goes into calibration mode: the
// window notes it from inside the write, the write ends whole, no point is
// announced and nothing is switched; the module's configuration comes back.
TEST_F(ThermoServiceTest, CancelWhileGoingIntoCalibrationModeIsTakenWhenTheWriteEnds)
{
    MakeModule();
    Open();
    const int images = thermo->Memory().ImagesAccepted();
    const auto table = thermo->Module().Memory().Bytes(thermo->Config().channelAddress, 8 * 76);
    ProgressProbe probe;
    int imagesAtPress = -1;
    size_t meterCommandsAtPress = 0;
    // The window's first look is its opening; the next ones come from inside the write.
    probe.pressWhen = [&] { return probe.prepared.size() == 2; };
    probe.onCancel = [&] {
        imagesAtPress = thermo->Memory().ImagesAccepted();
        meterCommandsAtPress = meter.Commands().size();
    };
    prompts.Clear();
    service->StartAutomaticAdjustment();
    RunTimers();
    ASSERT_TRUE(probe.cancelled) << "the window did not answer while the module went into calibration mode";
    EXPECT_EQ(imagesAtPress, images) << "pressed before the calibration-mode image was complete";
    EXPECT_TRUE(probe.lines.empty()) << "no point after the cancel";
    EXPECT_TRUE(calib->Log().empty());
    EXPECT_EQ(thermo->Memory().ImagesAccepted(), images + 2);
    EXPECT_EQ(thermo->Module().Memory().Bytes(thermo->Config().channelAddress, 8 * 76), table);
    EXPECT_EQ(meter.Commands().size(), meterCommandsAtPress);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(LastBox().text, "Abbruch");
    EXPECT_TRUE(view->timers.empty());
    EXPECT_EQ(probe.open, 0);
}

// A calibration module slow to answer (each switching takes a third of a
// second): "Abbrechen" pressed in the middle of a switching of point 2's
// change shows within a tenth of a second, and no switching follows the one
// under way but the early end's switch-offs.
TEST_F(ThermoServiceTest, SlowSwitchingTakesACancelBetweenItsCommands)
{
    MakeModule();
    calib->Module().Faults().answerDelayMs = 40;
    ProgressProbe probe;
    std::optional<uint64_t> pressAt;
    size_t switchingsAtPress = 0, logAtStart = 0;
    probe.actAt = 1;
    probe.onAct = [&] {
        pressAt = platform::NowMs() + 1000;
        logAtStart = calib->Log().size();
    };
    probe.pressWhen = [&] { return pressAt && platform::NowMs() >= *pressAt; };
    probe.onCancel = [&] { switchingsAtPress = calib->Log().size(); };
    RunSequence();
    ASSERT_TRUE(probe.cancelled);
    ASSERT_TRUE(pressAt.has_value());
    EXPECT_LE(probe.pressedAtMs - *pressAt, platform::ScopedWaitLook::kLongestSilenceMs) << "the press showed late";
    const auto log = calib->Log();
    ASSERT_GT(switchingsAtPress, logAtStart + 1) << "pressed before the switchings";
    ASSERT_LT(switchingsAtPress, logAtStart + 48) << "pressed after the switchings";
    // The switching under way, then only what is still on goes off (reference, selector, meter).
    EXPECT_LE(log.size() - switchingsAtPress, 4u);
    for (size_t i = switchingsAtPress; i < log.size(); ++i)
        EXPECT_EQ(log[i].state, 0) << log[i].number;
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_EQ(probe.lines.size(), 2u);
    EXPECT_EQ(thermo->ControlDataAdopted(), 0);
    EXPECT_EQ(LastBox().text, "Abbruch");
    EXPECT_TRUE(view->timers.empty());
    EXPECT_EQ(probe.open, 0);
}

// Between the ticks the program's own event loop runs: the bus work of
// another button then lets no window answer (a look there would run the
// adjustment's next tick inside it).
TEST_F(ThermoServiceTest, WorkOfAnotherButtonDuringTheAdjustmentRunsNoTick)
{
    MakeModule();
    Open();
    ProgressProbe probe;
    service->StartAutomaticAdjustment();
    ASSERT_TRUE(service->AdjustmentRunning());
    const size_t looks = probe.times.size();
    service->LoadControlData(false);
    EXPECT_EQ(probe.times.size(), looks);
    RunTimers();
    EXPECT_EQ(LastBox().text, "OK");
}

// A module under test that does not answer: the calibration mode fails, and
// one message names the module, what failed and the step; nothing is switched.
TEST_F(ThermoServiceTest, SilentModuleGivesOneMessageNamingItAndTheStep)
{
    MakeModule();
    ProgressProbe probe;
    thermo->Module().Faults().silent = true;
    RunSequence();
    ExpectOneFaultMessageAt("Kalibrierungsmodus versetzt werden", "Kalibriermodus");
    EXPECT_EQ(LastBox().caption, "Fehler");
    EXPECT_TRUE(calib->Log().empty());
    EXPECT_TRUE(view->timers.empty());
    EXPECT_EQ(probe.open, 0);
    // The window shows from the start, and answers while the module's time-outs run.
    ASSERT_FALSE(probe.prepared.empty());
    for (const std::string& text : probe.prepared)
        EXPECT_EQ(text, "Kalibriermodus");
}

// The write into calibration mode fails after the read passed: one message
// that says what became of the module, no point, and the user's values in
// the record, a save and (unless it took the default image) the module.
class ThermoServiceEntryFault : public ThermoServiceTest, public ::testing::WithParamInterface<EntryWriteFault> {};

TEST_P(ThermoServiceEntryFault, LeavesTheRecordAsTheUserHadIt)
{
    MakeModule();
    compareCommandLog = false;
    GiveChannelOwnValues(thermo->Memory(), index);
    ArmEntryWriteFault(thermo->Memory(), GetParam());
    RunSequence();
    ExpectOneEntryFaultMessage(GetParam());
    EXPECT_EQ(LastBox().caption, "Fehler");
    EXPECT_EQ(thermo->Measurements(), 0);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_TRUE(view->timers.empty());
    ExpectEntryFaultLeftTheUsersValues(thermo->Memory(), index, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Faults, ThermoServiceEntryFault, ::testing::ValuesIn(kEntryWriteFaults), EntryWriteFaultName);

// The same module that never confirms, cancelled: the wait for it is named in
// the window and left within a second of "Abbrechen"; the record keeps the
// user's values, and one message ("Abbruch") says what the module may hold.
TEST_F(ThermoServiceTest, StuckFlagEntryIsLeftWithinASecondOfThePress)
{
    MakeModule();
    compareCommandLog = false;
    GiveChannelOwnValues(thermo->Memory(), index);
    const EntryWriteFault& stuck = kEntryWriteFaults[0];
    ASSERT_TRUE(stuck.stuckWriteFlag);
    ArmEntryWriteFault(thermo->Memory(), stuck);
    ProgressProbe probe;
    const std::string waiting =
        "Kalibriermodus\nWarten: " + ModuleNameAt(index) + " \xFC" + "bernimmt die Konfiguration (Schreibflag), ";
    probe.pressWhen = [&] {
        return !probe.prepared.empty() && probe.prepared.back().rfind(waiting + "2 s von h\xF6"
                                                                                "chstens ",
                                                                      0) == 0;
    };
    RunSequence();
    ASSERT_TRUE(probe.cancelled) << ::testing::PrintToString(probe.prepared);
    EXPECT_LE(probe.endedAtMs - probe.pressedAtMs, 1000u) << "the press was taken late";
    EXPECT_TRUE(probe.lines.empty());
    EXPECT_TRUE(calib->Log().empty());
    EXPECT_EQ(thermo->Measurements(), 0);
    ASSERT_EQ(prompts.Boxes().size(), 1u) << ::testing::PrintToString(BoxTexts());
    const std::string box = LastBox().text;
    EXPECT_NE(box.find("Konfiguration kann nicht wieder hergestellt werden. Fehler: -2"), std::string::npos) << box;
    EXPECT_EQ(box.find("Kalibrierungsmodus versetzt"), std::string::npos) << box;
    EXPECT_EQ(box.substr(box.size() - 8), "\nAbbruch") << box;
    EXPECT_TRUE(view->timers.empty());
    EXPECT_EQ(probe.open, 0);
    ExpectEntryFaultLeftTheUsersValues(thermo->Memory(), index, stuck);
}

// A point started by hand never put the module into calibration mode: its
// end has nothing to restore and writes nothing.
TEST_F(ThermoServiceTest, PointStartedByHandEndsWithoutARestore)
{
    MakeModule();
    Open();
    const int images = thermo->Memory().ImagesAccepted() + thermo->Memory().ImagesRejected();
    const size_t writes = thermo->Memory().WriteLog().size();
    prompts.Clear();
    service->StartPoint(4);
    RunTimers();
    ASSERT_EQ(prompts.Boxes().size(), 1u) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(LastBox().text, "OK");
    EXPECT_EQ(thermo->Memory().ImagesAccepted() + thermo->Memory().ImagesRejected(), images);
    for (size_t w = writes; w < thermo->Memory().WriteLog().size(); ++w)
        EXPECT_NE(thermo->Memory().WriteLog()[w].address, thermo->Memory().Header()) << "image written";
}

// The same module as the dialog opens: its control data are not shown, and
// the one message names the module.
TEST_F(ThermoServiceTest, SilentModuleAtOpeningIsNamed)
{
    MakeModule();
    thermo->Module().Faults().silent = true;
    Open();
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Modul 4711 (Dobrix8):\nDie Controldaten konnten nicht gelesen werden.");
    EXPECT_EQ(view->cells[0][CThermoService::kColRefHigh], "");
}

// The first point's reference (type K at 1150 °C, 46623 µV) read
// implausibly: no point is measured, no control data reach the module, and
// the module is restored with the switches off. The overflow case is the one
// whose conversion to microvolts used to overflow 32 bits.
class ThermoServiceImplausible : public ThermoServiceTest, public ::testing::WithParamInterface<ImplausibleReading> {};

TEST_P(ThermoServiceImplausible, EndsBeforeThePointWithoutControlData)
{
    MakeModule();
    MeterAnswers(GetParam().value(0.046623));
    RunSequence();
    ExpectOneFaultMessage("au\xDF"
                          "erhalb des Bereichs");
    ExpectImplausibleReadingMessage(GetParam(), "Kan\xE4le 1-8");
    EXPECT_EQ(thermo->Measurements(), 0);
    EXPECT_EQ(thermo->ControlDataAdopted(), 0);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_TRUE(view->timers.empty());
}

INSTANTIATE_TEST_SUITE_P(Readings, ThermoServiceImplausible, ::testing::ValuesIn(kImplausibleReadings),
                         ImplausibleReadingName);

struct ReferenceCase {
    double drift; // volts the second reading lies above the first
    bool accepted;
};
class ThermoReferenceTest : public ThermoServiceTest, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(ThermoReferenceTest, SecondReadingWithinFiveMicrovolts)
{
    MakeModule();
    calib->SetReference(4, GetParam().drift);
    RunSequence();
    if (GetParam().accepted)
        EXPECT_EQ(LastBox().text, "OK");
    else
        ExpectOneFaultMessage("Kalibrierspannung au\xDF"
                              "erhalb +-5\xB5V");
    EXPECT_EQ(thermo->Measurements(), GetParam().accepted ? 8 : 0);
}

INSTANTIATE_TEST_SUITE_P(Drift, ThermoReferenceTest,
                         ::testing::Values(ReferenceCase{4e-6, true}, ReferenceCase{-4e-6, true},
                                           ReferenceCase{6e-6, false}, ReferenceCase{-2e-5, false}));

TEST_F(ThermoServiceTest, ModuleThatNeverFinishesEndsAfterTheBound)
{
    MakeModule();
    thermo->SetNeverFinishes(true);
    RunSequence();
    EXPECT_EQ(thermo->Measurements(), 1);
    ExpectOneFaultMessage("Das Modul liefert kein Messergebnis.");
    EXPECT_TRUE(calib->SwitchesOn().empty());
}

TEST_F(ThermoServiceTest, PointThatNeverSettlesEndsAfterThirtyRepeats)
{
    MakeModule();
    thermo->SetJitter([](int ch, int n) { return ch == 2 ? (n % 2) * 5 : 0; });
    RunSequence();
    EXPECT_EQ(thermo->Measurements(), 1 + CThermoService::kMaxRepeats);
    ExpectOneFaultMessage("nicht eingeschwungen");
    EXPECT_TRUE(view->timers.empty());
}

TEST_F(ThermoServiceTest, ChannelWithoutALineIsMarkedAndNeverWritten)
{
    MakeModule();
    // A dead channel: the same reading at every point.
    thermo->SetChannelError(5, 0.0, 0.0);
    RunSequence();
    EXPECT_EQ(view->cells[5][CThermoService::kColStatus], "Fehler");
    EXPECT_EQ(view->cells[5][2], "-15"); // as loaded from the module
    view->cells[5][2] = "0";             // even when the grid says otherwise
    view->tablePath = Dir() + "/t.cal";
    service->WriteControlDataAndReport();
    EXPECT_EQ(thermo->ControlWords(5), (std::array<int32_t, 2>{-15, 51035}));
    EXPECT_EQ(view->cells[4][CThermoService::kColStatus], "1");
    EXPECT_EQ(thermo->ControlWords(4)[0], std::stoi(view->cells[4][2]));
}

// The boxes of the service grid ticked again during the run: every channel
// is still measured and fitted, however the box spells its value.
TEST_F(ThermoServiceTest, ChannelsTickedAgainAreMeasuredAndFitted)
{
    MakeModule();
    view->reTicked = true;
    RunSequence();
    EXPECT_EQ(LastBox().text, "OK");
    for (int ch = 0; ch < 8; ++ch) {
        const double offset = 12.5 * ch - 40.0;
        EXPECT_EQ(view->cells[ch][CThermoService::kColStatus], "1") << ch;
        EXPECT_NEAR(std::stod(view->cells[ch][2]), offset, 2.0) << ch;
        EXPECT_EQ(view->cells[ch][6], std::to_string(static_cast<int>(kReferences[0] * 1e6))) << ch;
    }
}

TEST_F(ThermoServiceTest, LineFitOfFourPoints)
{
    const double x[4] = {1000, 2000, 3000, 4000};
    const double y[4] = {110, 210, 310, 410};
    CThermoService::Fit fit;
    ASSERT_TRUE(CThermoService::FitLine(x, y, fit));
    EXPECT_NEAR(fit.low, 10.0, 1e-9);
    EXPECT_NEAR(fit.high, 10.0 + 0.1 * 262144, 1e-6);
    EXPECT_NEAR(fit.residual, 0.0, 1e-9);
    const double flat[4] = {7, 7, 7, 7};
    EXPECT_FALSE(CThermoService::FitLine(flat, y, fit));
    const double bent[4] = {110, 210, 320, 410};
    ASSERT_TRUE(CThermoService::FitLine(x, bent, fit));
    // Residual is the root of the sum of squares, not divided by n.
    // Line 10 + 0.101 x: deviations 1, 2, -7, 4.
    EXPECT_NEAR(fit.residual, std::sqrt(70.0), 1e-9);
}

} // namespace
