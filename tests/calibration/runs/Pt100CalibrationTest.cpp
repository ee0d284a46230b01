// PT100 module check against the reference resistors of the simulated bench
// in fake time: the resistance-temperature arithmetic, the whole check with
// its golden report, and the early ends (each leaves the switches off and
// the module restored, and puts no value into the report).
#include <cmath>

#include "CalibrationFixture.h"
#include "ProgressProbe.h"
#include "RecordHost.h"
#include "SimPt100Module.h"
#include "calibration/Pt100Calibration.h"
#include "platform/Numbers.h"

namespace {

struct TemperatureCase {
    double ohms, celsius;
};

TEST(Pt100Arithmetic, ReferenceTemperatureOfTheResistance)
{
    // Expected values solve R = R0 (1 + A T + B T^2 [+ C (T - 100) T^3 below 0]) by bisection.
    const TemperatureCase cases[] = {
        {100.0, 0.0},
        {138.5, 99.98813512307795},
        {119.4, 50.00876522078432},
        {175.86, 200.01631680456663},
        {82.0, -45.733034056211466}, // Newton
        {60.0, -100.63361177434788},
        {18.52, -200.00481118324453},
    };
    for (const TemperatureCase& c : cases) {
        double t = 1e9;
        ASSERT_TRUE(Pt100ReferenceTemperature(c.ohms, t)) << c.ohms;
        EXPECT_NEAR(t, c.celsius, 1e-6) << c.ohms;
    }
}

TEST(Pt100Arithmetic, NewtonFailsWhereItCannotConverge)
{
    double t = 0.0;
    // Far below the curve's range the first step already overshoots.
    EXPECT_FALSE(Pt100ReferenceTemperature(-2000.0, t));
}

TEST(Pt100Arithmetic, HundredOhmIsZeroDegrees)
{
    double t = 1.0;
    ASSERT_TRUE(Pt100ReferenceTemperature(100.0, t));
    EXPECT_EQ(platform::FormatC("%.2f", t), "0.00"); // not "-0.00" from rounding
}

TEST(Pt100Arithmetic, ChannelCountByDesignation)
{
    const std::pair<const char*, int> cases[] = {
        {"PT100_8", 8}, {"PT100_16", 16}, {"PT100_16_8", 16}, {"PT816", 16},
        {"PT100", 0},   {"PT100_4", 0},   {"PT100_32", 0},
    };
    for (const auto& [designation, count] : cases)
        EXPECT_EQ(Pt100CalibrationChannelCount(designation), count) << designation;
}

TEST(Pt100Arithmetic, ColourAtTheLimitComesFromTheSameDoubles)
{
    struct Case {
        double measured, reference;
        const char* colour;
    };
    const Case cases[] = {
        {100.1, 100.0, "#000000"}, // 0.09999999999999432
        {99.9, 100.0, "#000000"},  {100.11, 100.0, "#ff0000"}, {-46.0, -45.89, "#ff0000"},
        {0.1, 0.0, "#000000"},     {-0.11, 0.0, "#ff0000"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Pt100ReadingColour(c.measured, c.reference), c.colour) << c.measured << " " << c.reference;
}

// The bench: CalibHw with the five reference resistors, a PT100 module whose
// channels read the one that is switched in; live texts as the receive thread
// makes them from the module's words.
class Pt100Check : public CalibrationFixture {
protected:
    void Start(const std::string& designation = "PT100_8")
    {
        dut = &AddModule(kStation, designation, 1012);
        index = AddRecord(kStation, designation);
        bus->CheckAllModules(0);
        inputs = std::make_unique<sim::SimPt100Channels>(*dut->module, *calib, 8);
        for (int c = 0; c < 8; ++c)
            inputs->SetChannelError(c, 0.01 * (c + 1));
        inputs->SetChannelError(6, 0.15); // shown red
        host = std::make_unique<RecordHost>(*bus, index);
        host->live = [this](int channel) { return LiveText(inputs->Temperature(channel)); };
        host->onStart = [this] { imagesAtStart.push_back(dut->memory->ImagesAccepted()); };
        report = m_dir + "/Bericht.html";
        imagesBefore = dut->memory->ImagesAccepted();
    }
    void TearDown() override
    {
        host.reset();
        inputs.reset();
        CalibrationFixture::TearDown();
    }

    static std::string LiveText(double celsius)
    {
        const double decoded = sim::SimPt100Channels::RawOf(celsius) * 0.00762939453125 - 50.0;
        return platform::FormatC("%.2f \xB0"
                                 "C",
                                 decoded);
    }

    void Run(const std::string& path)
    {
        CPt100Calibration run(*bus, master, *host, index, meterPort);
        run.Run(kNewSerial, [&](const std::string& suggested) {
            suggestedName = suggested;
            return path;
        });
        aborted = run.Aborted();
    }

    // The module went back to its own configuration before online reading started again.
    void ExpectRestoredThenOnline()
    {
        ASSERT_FALSE(host->log.empty());
        EXPECT_EQ(host->log.back(), "start 5/1");
        ASSERT_FALSE(imagesAtStart.empty());
        EXPECT_EQ(imagesAtStart.back(), imagesBefore + 2); // calibration mode, then restore
        EXPECT_TRUE(calib->SwitchesOn().empty());
    }

    // The whole run on a module of the designation, on a bench set up anew.
    std::string Calibrated(const std::string& d)
    {
        SetUpAnew();
        Start(d);
        Run(report);
        return RunTranscript(dut->memory.get(), host->log, report);
    }

    static constexpr uint16_t kStation = 48;
    static constexpr uint16_t kNewSerial = 1234;
    Sim* dut = nullptr;
    std::unique_ptr<sim::SimPt100Channels> inputs;
    std::unique_ptr<RecordHost> host;
    CCcpMaster master;
    int index = -1;
    int meterPort = kMeterCom;
    int imagesBefore = 0;
    std::vector<int> imagesAtStart;
    bool aborted = false;
    std::string report;
    std::string suggestedName;
};

TEST_F(Pt100Check, WritesTheGoldenReport)
{
    Start();
    Run(report);
    EXPECT_FALSE(aborted);
    ExpectReportGolden("PT100_8_1234.html", report, m_dir);
    EXPECT_EQ(suggestedName, "Ser1234_01_03_2026_10_30.html");
    EXPECT_EQ(Record(index).GetSerialNumberText(), "1234");
    // A check: it says it ended and where its report is; nothing corrected in the module.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Die Pr\xFC"
                                                   "fung ist beendet.\nBericht: " +
                                                   report});
    for (const sim::SimCommand& c : dut->memory->Commands())
        EXPECT_EQ(c.command, 158) << c.command;
    ExpectRestoredThenOnline();
}

// A kind that names the PT100 module in its row (tests/common/ExtraKinds.h)
// calibrates as it does: the same bench and module commands, messages, grid
// cells and report, names swapped.
TEST_F(Pt100Check, AKindNamingThePt100ModuleCalibratesAsIt)
{
    ExpectNamedKindsCalibrateAsTheirKind(ModuleKind::Pt100, {"_8"},
                                         [this](const std::string& d) { return Calibrated(d); });
}

TEST_F(Pt100Check, ResistorsAndChannelsAreSwitchedInOrder)
{
    Start();
    Run(report);
    // Point p: resistor 16 + p, then the meter (16); the meter off before the
    // channels are read one by one; the meter on again; both off.
    std::vector<std::pair<int, int>> expected;
    for (int n = 0; n < 32; ++n)
        expected.push_back({n, 0});
    for (int p = 1; p <= 5; ++p) {
        expected.insert(expected.end(), {{16 + p, 1}, {16, 1}, {16, 0}});
        for (int c = 0; c < 8; ++c)
            expected.insert(expected.end(), {{c, 1}, {c, 0}});
        expected.insert(expected.end(), {{16, 1}, {16, 0}, {16 + p, 0}});
    }
    std::vector<std::pair<int, int>> log;
    for (const auto& s : calib->Log())
        log.push_back({s.number, s.state});
    EXPECT_EQ(log, expected);
}

TEST_F(Pt100Check, SixteenChannelModuleFillsSixteenRows)
{
    Start("PT100_16");
    Run(report);
    EXPECT_FALSE(aborted);
    const std::string written = ReadWholeFile(report);
    EXPECT_NE(written.find("<!--SN--> P16.1234"), std::string::npos);
    EXPECT_NE(written.find("<!--Temp5 16--> <font color="), std::string::npos);
    // Channels 9..16 have no input on this bench: open, shown red.
    EXPECT_NE(written.find("<!--Temp1 9--> <font color=#ff0000> 449.99"), std::string::npos);
}

enum class Fault { NoCalibrationModule, SilentMeter, UnopenablePort, ReadingNeverSettles, NoTemperature };

struct EarlyEnd {
    const char* name;
    Fault fault;
    const char* message; // part of the run's own message
};

class Pt100EarlyEnd : public Pt100Check, public ::testing::WithParamInterface<EarlyEnd> {
protected:
    void Arrange(Fault fault)
    {
        switch (fault) {
        case Fault::NoCalibrationModule:
            calib->Module().Faults().silent = true;
            bus->CheckAllModules(0);
            break;
        case Fault::SilentMeter:
            meter.EditFaults([](sim::SimInstrumentFaults& f) {
                f.silent = true;
                f.sparedAnswers = 1; // it answered the look at the bench
            });
            break;
        case Fault::UnopenablePort:
            meterPort = 7; // nothing behind COM7
            break;
        case Fault::NoTemperature:
            calib->SetResistance(17, -2000.0, 16); // a reading no temperature belongs to
            break;
        case Fault::ReadingNeverSettles:
            host->live = [n = 0](int) mutable { return platform::FormatC("%.2f", 20.0 + 0.01 * n++); };
            break;
        }
    }
};

TEST_P(Pt100EarlyEnd, EndsWithAMessageAndNoValues)
{
    Start();
    Arrange(GetParam().fault);
    imagesBefore = dut->memory->ImagesAccepted();
    prompts.Clear();
    Run(report);
    EXPECT_TRUE(aborted);
    // The run's own message names the step (an instrument may have said why before it).
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find(GetParam().message), std::string::npos) << boxes.back();
    // The report keeps its header and tables, but no value marker is filled.
    const std::string written = ReadWholeFile(report);
    EXPECT_NE(written.find("<!--SN--> P8.1234"), std::string::npos);
    EXPECT_NE(written.find("<td><!--CalU 1--><br></td>"), std::string::npos);
    EXPECT_NE(written.find("<td><!--Temp5 8--><br></td>"), std::string::npos);
    ExpectRestoredThenOnline();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pt100EarlyEnd,
    ::testing::Values(EarlyEnd{"SilentMeter", Fault::SilentMeter, "Messpunkt 1"},
                      EarlyEnd{"ReadingNeverSettles", Fault::ReadingNeverSettles, "Kanal 1 kommt nicht zur Ruhe"},
                      EarlyEnd{"NoTemperature", Fault::NoTemperature, "Referenzwiderstand 1: Messwert"}),
    [](const ::testing::TestParamInfo<EarlyEnd>& info) { return std::string(info.param.name); });

// A reference reading outside its resistor's window never becomes a
// temperature: the check ends at the first point with one message and no values.
class Pt100ReferenceImplausible : public Pt100Check, public ::testing::WithParamInterface<ImplausibleReading> {};

TEST_P(Pt100ReferenceImplausible, EndsAtTheFirstPointWithoutValues)
{
    Start();
    MeterAnswers(GetParam().value(82.0)); // the first reference resistor
    imagesBefore = dut->memory->ImagesAccepted();
    prompts.Clear();
    Run(report);
    EXPECT_TRUE(aborted);
    ASSERT_EQ(BoxTexts().size(), 1u) << ::testing::PrintToString(BoxTexts());
    EXPECT_NE(BoxTexts()[0].find("Messpunkt 1"), std::string::npos) << BoxTexts()[0];
    // The meter itself refuses a zero four-wire reading; the others reach the window.
    if (std::string(GetParam().name) != "Zero")
        ExpectImplausibleReadingMessage(GetParam(), "Referenzwiderstand 1");
    EXPECT_NE(ReadWholeFile(report).find("<td><!--CalU 1--><br></td>"), std::string::npos);
    ExpectRestoredThenOnline();
}

INSTANTIATE_TEST_SUITE_P(Readings, Pt100ReferenceImplausible, ::testing::ValuesIn(kImplausibleReadings),
                         ImplausibleReadingName);

TEST(Pt100Arithmetic, ReferenceWindowOfEveryResistor)
{
    for (int p = 1; p <= kPt100Points; ++p) {
        const double nominal = kPt100ReferenceOhms[p - 1];
        EXPECT_TRUE(Pt100ReferenceInWindow(p, nominal)) << p;
        EXPECT_TRUE(Pt100ReferenceInWindow(p, nominal * 1.019)) << p;
        EXPECT_FALSE(Pt100ReferenceInWindow(p, nominal * 1.021)) << p;
        EXPECT_FALSE(Pt100ReferenceInWindow(p, nominal * 0.979)) << p;
    }
    // The neighbouring resistor is never taken for the point's own.
    for (int p = 1; p < kPt100Points; ++p) {
        EXPECT_FALSE(Pt100ReferenceInWindow(p, kPt100ReferenceOhms[p])) << p;
        EXPECT_FALSE(Pt100ReferenceInWindow(p + 1, kPt100ReferenceOhms[p - 1])) << p;
    }
    EXPECT_FALSE(Pt100ReferenceInWindow(0, 100.0));
    EXPECT_FALSE(Pt100ReferenceInWindow(6, 100.0));
}

// A meter port with nothing behind it, or no calibration module on the bus:
// named before anything is asked or changed; the module keeps its number.
class Pt100BenchMissing : public Pt100EarlyEnd {};

TEST_P(Pt100BenchMissing, IsNamedBeforeTheRunStarts)
{
    Start();
    Arrange(GetParam().fault);
    prompts.Clear();
    Run(report);
    EXPECT_FALSE(aborted);
    ExpectBenchRefused(GetParam().message);
    EXPECT_TRUE(suggestedName.empty()) << "the report was asked for";
    EXPECT_TRUE(dut->memory->Commands().empty());
    EXPECT_EQ(Record(index).GetSerialNumberText(), "48");
    EXPECT_EQ(host->log.back(), "start 5/1");
}

INSTANTIATE_TEST_SUITE_P(Bench, Pt100BenchMissing,
                         ::testing::Values(EarlyEnd{"NoCalibrationModule", Fault::NoCalibrationModule,
                                                    "kein Kalibriermodul (\"Calib\") am CAN-Bus gefunden"},
                                           EarlyEnd{"UnopenablePort", Fault::UnopenablePort,
                                                    "das Multimeter an COM7 antwortet nicht"}),
                         [](const ::testing::TestParamInfo<EarlyEnd>& info) { return std::string(info.param.name); });

TEST_F(Pt100Check, CancelledReportRestoresBeforeOnlineReading)
{
    Start();
    imagesBefore = dut->memory->ImagesAccepted();
    Run("");
    EXPECT_FALSE(aborted);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(calib->Log().empty()); // nothing measured
    ExpectRestoredThenOnline();
}

TEST_F(Pt100Check, ReportInAMissingFolderIsRefusedAndTheModuleRestored)
{
    Start();
    imagesBefore = dut->memory->ImagesAccepted();
    report = m_dir + "/fehlt/Bericht.html";
    Run(report);
    EXPECT_TRUE(aborted);
    bool named = false;
    for (const std::string& b : BoxTexts())
        named = named || b.find("Der Kalibrierbericht kann nicht angelegt werden.") != std::string::npos;
    EXPECT_TRUE(named);
    for (const auto& s : calib->Log())
        EXPECT_EQ(s.state, 0) << s.number; // nothing measured
    std::ifstream missing(report);
    EXPECT_FALSE(missing.good());
    ExpectRestoredThenOnline();
}

TEST_F(Pt100Check, DesignationIsEscapedInTheReport)
{
    Start("PT100_8<&>");
    Run(report);
    EXPECT_NE(ReadWholeFile(report).find("<!--Type--> ZEB PT100_8&lt;&amp;&gt;"), std::string::npos);
}

// ----- under the progress window -----

TEST_F(Pt100Check, ProgressNamesEveryPointAndChannel)
{
    Start();
    ProgressProbe probe;
    Run(report);
    ASSERT_FALSE(aborted);
    // Five points: the reference, then eight channels each.
    ASSERT_EQ(probe.totals, std::vector<int>{45});
    ASSERT_EQ(probe.lines.size(), 45u);
    EXPECT_EQ(probe.lines[0], "Schritt 1 von 45: Messpunkt 1");
    EXPECT_EQ(probe.lines[12], "Schritt 13 von 45: Messpunkt 2, Kanal 3");
}

TEST_F(Pt100Check, CancelEndsTheRunEarlyWithoutValues)
{
    Start();
    ProgressProbe probe(20);
    CancelWatch watch(probe, meter, source, *dut, *calib, 8 * 76);
    Run(report);
    EXPECT_TRUE(aborted);
    watch.ExpectEarlyEnd({report});
    ExpectRestoredThenOnline();
}

} // namespace
