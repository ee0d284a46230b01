// Analog module calibration against the simulated bench in fake time: the
// count and deviation arithmetic, whole runs of the module families with
// their golden reports, values only, and the early ends.
#include <cmath>
#include <fstream>
#include <sstream>

#include "CalibrationFixture.h"
#include "ProgressProbe.h"
#include "RecordHost.h"
#include "SimAnalogBench.h"
#include "calibration/AnalogCalibration.h"
#include "common/TestPaths.h"
#include "platform/Numbers.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct CountCase {
    double reading, fullScale, expected;
};

TEST(AnalogArithmetic, ExpectedCountsOfTheRanges)
{
    const CountCase cases[] = {
        {4.0, 5.0, 26213.6},    {8.0, 10.0, 26213.6}, {16.0, 20.0, 26213.6}, {48.0, 60.0, 26213.6},
        {0.02, 0.025, 26213.6}, {5.0, 20.0, 8191.75}, {-5.0, 5.0, -32767.0},
    };
    for (const CountCase& c : cases)
        EXPECT_NEAR(ExpectedCount(c.reading, c.fullScale), c.expected, 1e-6) << c.reading << " " << c.fullScale;
}

TEST(AnalogArithmetic, DeviationIsTruncatedPpmOfFullScale)
{
    EXPECT_EQ(DeviationPpm(4.000037, 4.0, 5.0), 7.0); // 7.4 truncated
    EXPECT_EQ(DeviationPpm(3.999963, 4.0, 5.0), 7.0);
    EXPECT_EQ(DeviationPpm(0.02000913, 0.02, 0.025), 365.0);
    EXPECT_EQ(DeviationPpm(48.0, 48.0, 60.0), 0.0);
}

TEST(AnalogArithmetic, TemplateByDesignation)
{
    EXPECT_EQ(AnalogReportTemplate("Quvena16p"), "Quvenap_V1.1.html");
    EXPECT_EQ(AnalogReportTemplate("Quvena8p"), "Quvenap_V1.1.html");
    EXPECT_EQ(AnalogReportTemplate("Quvena8HP"), "Quvena8HP_V1.1.html");
    EXPECT_EQ(AnalogReportTemplate("Quvena4HP"), "Quvena8HP_V1.1.html");
    EXPECT_EQ(AnalogReportTemplate("Quvena4HT"), "Quvena4HT_V1.1.html");
    EXPECT_EQ(AnalogReportTemplate("Quvena8"), "Quvena8_V1.1.html");
    EXPECT_EQ(AnalogReportTemplate("Quvena4"), "Quvena8_V1.1.html");
}

// The bench as the calibration module routes it: the range relays pick a
// reference at 0.8 of the range's full scale, relay 20 shorts the input
// (sim/SimAnalogBench), an odd input relay puts a channel's sensor supply on
// the meter.
class AnalogCalibration : public CalibrationFixture {
protected:
    void Start(const std::string& designation)
    {
        millivolt = designation.find("HT") != std::string::npos;
        pFamily = designation.find('p') != std::string::npos;
        dut = &AddModule(kStation, designation, 1012);
        index = AddRecord(kStation, designation);
        bus->CheckAllModules(0);
        host = std::make_unique<RecordHost>(*bus, index);
        meter.SetValueSource([this](const std::string& f) { return f == "VOLT:DC" ? Bench() : 0.0; });
        host->live = [this](int channel) {
            const double v = Bench() + (channel + 1) * 1e-4 * Bench();
            return platform::FormatC("%.6f", InMillivolt() ? v * 1000.0 : v);
        };
    }
    void TearDown() override
    {
        host.reset();
        CalibrationFixture::TearDown();
    }

    bool On(int n) const { return calib->IsOn(n); }
    bool InMillivolt() const { return millivolt && !On(16); }

    double Bench() const
    {
        if (!pFamily)
            for (int c = 1; c <= 8; ++c)
                if (On(2 * c - 1) && On(22)) {
                    const std::string text = host->Cell(13, c - 1);
                    return text.empty() || text == "AUS" ? 0.0 : std::atof(text.c_str()) + 0.01 * c;
                }
        // The range references as the running program's bench routes them.
        return sim::AnalogBenchVolts(*calib);
    }

    void Run(bool valuesOnly, const std::string& path)
    {
        CAnalogCalibration run(*bus, master, *host, index, kMeterCom);
        run.Run(kNewSerial, valuesOnly, [&](const std::string&) { return path; });
        aborted = run.Aborted();
    }

    std::vector<uint16_t> CommandsOfDut() const
    {
        std::vector<uint16_t> c;
        for (const sim::SimCommand& command : dut->memory->Commands())
            c.push_back(command.command);
        return c;
    }

    void ExpectGolden(const std::string& name)
    {
        const std::string golden = ReadFile(TestData("/reports/") + name);
        const std::string written = ReadFile(report);
        if (written != golden)
            std::ofstream(m_dir + "/" + name + ".actual", std::ios::binary) << written;
        EXPECT_EQ(written, golden) << name;
    }

    // The whole run on a module of the designation, on a bench set up anew.
    std::string Calibrated(const std::string& d)
    {
        SetUpAnew();
        report = m_dir + "/Bericht.html";
        Start(d);
        Run(false, report);
        return RunTranscript(dut->memory.get(), host->log, report);
    }

    static constexpr uint16_t kStation = 33;
    static constexpr uint16_t kNewSerial = 4711;
    Sim* dut = nullptr;
    std::unique_ptr<RecordHost> host;
    CCcpMaster master;
    int index = -1;
    bool millivolt = false;
    bool pFamily = false;
    bool aborted = false;
    std::string report = "";
};

struct GoldenCase {
    const char* designation;
    const char* golden;
};

class AnalogGolden : public AnalogCalibration, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(AnalogGolden, WritesTheGoldenReport)
{
    report = m_dir + "/Bericht.html";
    Start(GetParam().designation);
    Run(false, report);
    ASSERT_FALSE(aborted);
    ExpectGolden(GetParam().golden);
    EXPECT_EQ(Record(index).GetSerialNumberText(), "4711");
    EXPECT_TRUE(calib->SwitchesOn().empty());
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Calibration Done\nBericht: " + report);
    for (const std::string& b : boxes)
        EXPECT_EQ(b.find("Achtung"), std::string::npos) << b;
    EXPECT_EQ(host->log.back(), "start 0/1");
}

INSTANTIATE_TEST_SUITE_P(Modules, AnalogGolden,
                         ::testing::Values(GoldenCase{"Quvena8", "Quvena8_4711.html"},
                                           GoldenCase{"Quvena16p", "Quvena16p_4711.html"},
                                           GoldenCase{"Quvena4HT", "Quvena4HT_4711.html"}));

// A kind that names the analog module in its row (tests/common/ExtraKinds.h)
// calibrates as it does in each of its lines: the same bench and module
// commands, messages, grid cells and report, names swapped.
TEST_F(AnalogCalibration, AKindNamingTheAnalogModuleCalibratesAsIt)
{
    ExpectNamedKindsCalibrateAsTheirKind(ModuleKind::Analog, {"8", "16p", "4HT"},
                                         [this](const std::string& d) { return Calibrated(d); });
}

struct RangeStepCase {
    const char* designation;
    bool (CAnalogCalibration::*step)(const std::string&, int, int, bool);
    int channels;
    std::vector<std::string> ranges; // as set on row 0, in order
    bool supplyColumn;               // the other rows' supply set to "AUS"
};

class AnalogRangeStep : public AnalogCalibration, public ::testing::WithParamInterface<RangeStepCase> {};

// Each range step by its own name: its family's ranges, one adjustment of
// zero and one of the count per range in phase 1.
TEST_P(AnalogRangeStep, RunsItsFamilysRanges)
{
    const RangeStepCase& k = GetParam();
    report = m_dir + "/Bericht.html";
    Start(k.designation);
    CAnalogCalibration run(*bus, master, *host, index, kMeterCom);
    ASSERT_TRUE((run.*k.step)(report, k.channels, 1, false));
    std::vector<std::string> ranges;
    bool supply = false, lastRow = false;
    const std::string lastRowCell = "cell 6," + std::to_string(k.channels - 1) + "=";
    for (const std::string& line : host->log) {
        if (line.rfind("cell 6,0=", 0) == 0)
            ranges.push_back(line.substr(9));
        supply = supply || line.rfind("cell 13,", 0) == 0;
        lastRow = lastRow || line.rfind(lastRowCell, 0) == 0;
    }
    EXPECT_EQ(ranges, k.ranges);
    EXPECT_EQ(supply, k.supplyColumn);
    EXPECT_TRUE(lastRow);
    const std::vector<uint16_t> commands = CommandsOfDut();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 64), static_cast<std::ptrdiff_t>(2 * k.ranges.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Families, AnalogRangeStep,
    ::testing::Values(
        RangeStepCase{
            "Quvena16p", &CAnalogCalibration::CalibratePRanges, 16, {"+-5V", "+-10V", "+-20V", "+-60V"}, false},
        RangeStepCase{
            "Quvena8", &CAnalogCalibration::CalibrateVoltRanges, 8, {"+-5V", "+-10V", "+-20V", "+-60V"}, true},
        RangeStepCase{"Quvena4HT",
                      &CAnalogCalibration::CalibrateMillivoltRanges,
                      4,
                      {"+-25mV", "+-100mV", "+-500mV", "+-1000mV", "+-5V", "+-10V", "+-20V", "+-60V"},
                      true}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(AnalogCalibration, CommandsFollowTheRanges)
{
    report = m_dir + "/Bericht.html";
    Start("Quvena8");
    Run(false, report);
    const std::vector<uint16_t> c = CommandsOfDut();
    // 158 first; per range and phase: 64 (zero), 64 (count), 0; then per supply and channel 47 + c, 0.
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.front(), 158);
    const size_t adjust = static_cast<size_t>(std::count(c.begin(), c.end(), 64));
    EXPECT_EQ(adjust, 2u * 4u * 2u);
    for (int ch = 1; ch <= 8; ++ch)
        EXPECT_EQ(std::count(c.begin(), c.end(), 47 + ch), 4) << ch;
    // The count sent for the +-5V range is the reference's 4.0 V x 6553.4.
    bool found = false;
    for (const sim::SimCommand& command : dut->memory->Commands())
        found = found || (command.command == 64 && command.parameterWord == 26213);
    EXPECT_TRUE(found);
}

TEST_F(AnalogCalibration, PModuleKeepsItsInputRelaysOnUntilTheEnd)
{
    report = m_dir + "/Bericht.html";
    Start("Quvena16p");
    Run(false, report);
    const auto log = calib->Log();
    // Relays 0..15 switched on once at the start of phase 1, off only at the end of phase 2.
    int firstOff = -1;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].number == 3 && log[i].state == 0)
            firstOff = static_cast<int>(i);
    ASSERT_GE(firstOff, 0);
    int on3 = 0;
    for (const auto& s : log)
        on3 += s.number == 3 && s.state == 1;
    EXPECT_EQ(on3, 1);
}

TEST_F(AnalogCalibration, ValuesOnlySendsNoCorrection)
{
    report = m_dir + "/Bericht.html";
    Start("Quvena8");
    Run(true, report);
    ASSERT_FALSE(aborted);
    for (uint16_t c : CommandsOfDut())
        EXPECT_TRUE(c != 64 && c != 0 && !(c >= 48 && c <= 55)) << c;
    const std::string written = ReadFile(report);
    EXPECT_NE(written.find("&Uuml;berpr&uuml;fung von 4 Me&szlig;bereichen"), std::string::npos);
    EXPECT_NE(written.find("<!--5V Kanal8--> "), std::string::npos);
    EXPECT_NE(written.find("<!--12V Supply8-->12."), std::string::npos);
}

TEST_F(AnalogCalibration, SilentMeterEndsTheRunWithTheRelaysOff)
{
    report = m_dir + "/Bericht.html";
    Start("Quvena8");
    meter.EditFaults([](sim::SimInstrumentFaults& f) {
        f.silent = true;
        f.sparedAnswers = 1; // it answered the look at the bench
    });
    Run(false, report);
    EXPECT_TRUE(aborted);
    // Only the adjustment to 0 came before the failed reading.
    const std::vector<uint16_t> c = CommandsOfDut();
    EXPECT_EQ(std::count(c.begin(), c.end(), 64), 1);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    bool named = false;
    for (const std::string& b : BoxTexts()) {
        named = named || b.find("Me\xDF"
                                "bereich +-5V") != std::string::npos;
        EXPECT_NE(b.rfind("Calibration Done", 0), 0u) << b;
    }
    EXPECT_TRUE(named);
    // The report keeps its unfilled markers.
    EXPECT_NE(ReadFile(report).find("<!--5V Keithley--></td>"), std::string::npos);
    EXPECT_EQ(host->log.back(), "start 0/1");
    // The meter the failed step had set up is back in local control.
    ASSERT_FALSE(meter.Commands().empty());
    EXPECT_NE(meter.Commands().back().find(":SYST:LOC"), std::string::npos) << meter.Commands().back();
}

// The bus falls silent in the middle of the run (module under test and
// calibration module alike): the run stops with one message naming the
// module, the step and what failed, and writes no further correction.
TEST_F(AnalogCalibration, SilentBusMidRunShowsOneMessage)
{
    report = m_dir + "/Bericht.html";
    Start("Quvena8");
    ProgressProbe probe;
    probe.actAt = 2;
    size_t commandsAtSilence = 0;
    probe.onAct = [&] {
        calib->Module().Faults().silent = true;
        dut->module->Faults().silent = true;
        commandsAtSilence = dut->memory->Commands().size();
    };
    Run(false, report);
    EXPECT_TRUE(aborted);
    ASSERT_TRUE(probe.acted);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find("Modul 4711 (Quvena8)"), std::string::npos) << boxes[0];
    const std::string step = probe.lines[2].substr(probe.lines[2].find(": ") + 2);
    EXPECT_NE(boxes[0].find("Kalibrierung abgebrochen im Schritt: " + step), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Keine Verbindung"), std::string::npos) << boxes[0];
    EXPECT_EQ(dut->memory->Commands().size(), commandsAtSilence);
    EXPECT_NE(ReadFile(report).find("Bericht unvollst&auml;ndig"), std::string::npos);
    EXPECT_EQ(host->log.back(), "start 0/1");
}

// A reading outside the reference's count band (0.8 of full scale) never
// becomes the range's correction: only the zero went to the module.
class AnalogImplausible : public AnalogCalibration, public ::testing::WithParamInterface<ImplausibleReading> {};

TEST_P(AnalogImplausible, EndsBeforeTheRangeCorrection)
{
    report = m_dir + "/Bericht.html";
    Start("Quvena8");
    MeterAnswers(GetParam().value(4.0)); // the reference of the +-5V range
    Run(false, report);
    EXPECT_TRUE(aborted);
    const std::vector<uint16_t> c = CommandsOfDut();
    EXPECT_EQ(std::count(c.begin(), c.end(), 64), 1);
    for (const sim::SimCommand& command : dut->memory->Commands())
        if (command.command == 64) {
            EXPECT_EQ(command.parameterWord, 0);
        }
    ExpectImplausibleReadingMessage(GetParam(), "Kan\xE4le 1-8");
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_EQ(host->log.back(), "start 0/1");
}

INSTANTIATE_TEST_SUITE_P(Readings, AnalogImplausible, ::testing::ValuesIn(kImplausibleReadings),
                         ImplausibleReadingName);

// Before the report is asked for, the run looks at the bench: a meter that
// does not answer on its port, or a calibration module that is not on the
// bus, is named in one message, and the module keeps its number and settings.
enum class Missing { MeterPort, SilentMeter, CalibrationModule, CalibrationModuleInSetUp };
struct MissingCase {
    const char* name;
    Missing what;
    const char* named;
};

class AnalogBenchMissing : public AnalogCalibration, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(AnalogBenchMissing, IsNamedBeforeTheReportIsAskedForAndNothingChanges)
{
    report = m_dir + "/Bericht.html";
    Start("Quvena8");
    switch (GetParam().what) {
    case Missing::MeterPort:
        meter.EditFaults([](sim::SimInstrumentFaults& f) { f.unopenable = true; });
        break;
    case Missing::SilentMeter:
        meter.EditFaults([](sim::SimInstrumentFaults& f) { f.silent = true; });
        break;
    case Missing::CalibrationModule:
        calib->Module().Faults().silent = true;
        break;
    case Missing::CalibrationModuleInSetUp:
        Record(FindModuleBySerial(calib->Station())).SetDesignation("Quvena8");
        break;
    }
    prompts.Clear();
    bool asked = false;
    CAnalogCalibration run(*bus, master, *host, index, kMeterCom);
    run.Run(kNewSerial, false, [&](const std::string&) {
        asked = true;
        return report;
    });
    EXPECT_FALSE(asked);
    ExpectBenchRefused(GetParam().named);
    EXPECT_TRUE(dut->memory->Commands().empty());
    EXPECT_EQ(Record(index).GetSerialNumberText(), "33");
    EXPECT_TRUE(calib->Log().empty());
    EXPECT_EQ(host->log.back(), "start 0/1");
}

INSTANTIATE_TEST_SUITE_P(
    Bench, AnalogBenchMissing,
    ::testing::Values(MissingCase{"MeterPort", Missing::MeterPort, "das Multimeter an COM1 antwortet nicht"},
                      MissingCase{"SilentMeter", Missing::SilentMeter, "das Multimeter an COM1 antwortet nicht"},
                      MissingCase{"CalibrationModule", Missing::CalibrationModule,
                                  "das Kalibriermodul antwortet nicht am CAN-Bus"},
                      MissingCase{"CalibrationModuleInSetUp", Missing::CalibrationModuleInSetUp,
                                  "kein Kalibriermodul (\"Calib\") am CAN-Bus gefunden"}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

TEST_F(AnalogCalibration, CancelledReportLeavesTheModuleOutOfCalibrationMode)
{
    Start("Quvena8");
    const int writesBefore = dut->memory->ImagesAccepted();
    Run(false, "");
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Calibration Cancelled");
    EXPECT_EQ(dut->memory->ImagesAccepted(), writesBefore);
    EXPECT_EQ(host->log.back(), "start 0/1");
}

// ----- under the progress window -----

TEST_F(AnalogCalibration, ProgressWindowNamesEveryStepAndRepaintsInThePauses)
{
    report = m_dir + "/Bericht.html";
    Start("Quvena8");
    ProgressProbe probe;
    Run(false, report);
    ASSERT_FALSE(aborted);
    // Four ranges in two phases, then four supplies on eight channels.
    EXPECT_EQ(probe.titles, std::vector<std::string>{"Kalibrierung Quvena8"});
    ASSERT_EQ(probe.totals, std::vector<int>{40});
    EXPECT_TRUE(probe.counted);
    ASSERT_EQ(probe.lines.size(), 40u);
    EXPECT_EQ(probe.lines[2], "Schritt 3 von 40: Me\xDF"
                              "bereich +-20V");
    EXPECT_EQ(probe.lines[11], "Schritt 12 von 40: Versorgung 5V, Kanal 4");
    EXPECT_EQ(probe.lines[39], "Schritt 40 von 40: Versorgung 12V, Kanal 8");
    EXPECT_GT(probe.calls, 400) << "the pauses let the windows paint every 100 ms";
    EXPECT_EQ(probe.ended, 1);
    EXPECT_EQ(ReadFile(report).find("unvollst"), std::string::npos);
}

class AnalogCancel : public AnalogCalibration, public ::testing::WithParamInterface<int> {};

TEST_P(AnalogCancel, EndsBeforeTheNextCommandWithOutputsOffTableRestoredReportIncomplete)
{
    report = m_dir + "/Bericht.html";
    Start("Quvena8");
    ProgressProbe probe(GetParam());
    CancelWatch watch(probe, meter, source, *dut, *calib, 8 * 76);
    Run(false, report);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(probe.lines.size(), static_cast<size_t>(GetParam() + 1));
    watch.ExpectEarlyEnd({report});
    for (const std::string& b : BoxTexts())
        EXPECT_NE(b.rfind("Calibration Done", 0), 0u) << b;
    EXPECT_EQ(host->log.back(), "start 0/1");
}

// The first range, a range of the second phase, a supply channel and the last step.
INSTANTIATE_TEST_SUITE_P(Steps, AnalogCancel, ::testing::Values(0, 5, 20, 39));

} // namespace

// ----- the window answers during the bus work -----

namespace {

// While the module is written (into calibration mode, or a step's
// "Einstellungen schreiben") the window repaints and takes the press on
// "Abbrechen" at once; the cancel itself waits until the write has ended, and
// the run then ends early: no further step, no further correction, the
// configuration written back, no message box.
TEST_F(AnalogCalibration, WindowAnswersAtLeastEveryTenthOfASecondThroughTheRun)
{
    report = m_dir + "/Bericht.html";
    Start("Quvena8");
    ProgressProbe probe;
    Run(false, report);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(probe.ended, 1);
    EXPECT_LE(probe.LongestSilenceMs(), 100u);
}

TEST_F(AnalogCalibration, CancelWhileGoingIntoCalibrationModeIsTakenWhenTheWriteEnds)
{
    report = m_dir + "/Bericht.html";
    Start("Quvena8");
    const std::vector<uint8_t> table = dut->Mem().Bytes(dut->K(), 8 * 76);
    const int images = dut->memory->ImagesAccepted();
    ProgressProbe probe;
    int imagesAtPress = -1;
    size_t meterCommandsAtPress = 0;
    // The window's first look is its opening ("Kalibriermodus"); the next ones come from inside the write.
    probe.pressWhen = [&] { return probe.prepared.size() == 3; };
    probe.onCancel = [&] {
        imagesAtPress = dut->memory->ImagesAccepted();
        meterCommandsAtPress = meter.Commands().size();
    };
    Run(false, report);
    ASSERT_TRUE(probe.cancelled) << "the window did not answer while the module went into calibration mode";
    EXPECT_EQ(imagesAtPress, images) << "pressed before the calibration-mode image was complete";
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(probe.lines.empty()) << "no step after the cancel";
    // The calibration-mode image written whole, then the configuration written back.
    EXPECT_EQ(dut->memory->ImagesAccepted(), images + 2);
    EXPECT_EQ(dut->Mem().Bytes(dut->K(), 8 * 76), table);
    for (uint16_t c : CommandsOfDut())
        EXPECT_EQ(c, 158) << "only the serial number's command before the cancel";
    EXPECT_EQ(meter.Commands().size(), meterCommandsAtPress);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(host->log.back(), "start 0/1");
}

TEST_F(AnalogCalibration, CancelWhileTheStepWritesTheModuleIsTakenWhenTheWriteEnds)
{
    report = m_dir + "/Bericht.html";
    Start("Quvena8");
    const std::vector<uint8_t> table = dut->Mem().Bytes(dut->K(), 8 * 76);
    ProgressProbe probe;
    // The sixth step (a range of the second phase) writes its range setting.
    WriteCancelWatch watch(probe, *host, *dut, 5);
    Run(false, report);
    EXPECT_TRUE(aborted);
    watch.ExpectTakenWhenTheWriteEnded(*calib, BoxTexts());
    EXPECT_EQ(dut->Mem().Bytes(dut->K(), 8 * 76), table);
    EXPECT_NE(ReadFile(report).find("Bericht unvollst&auml;ndig"), std::string::npos);
}

} // namespace
