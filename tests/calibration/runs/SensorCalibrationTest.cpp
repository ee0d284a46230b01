// Analog-sensor module calibration against the simulated bench in fake time:
// the ppm and gain arithmetic, whole runs (calibration and values only) with
// their golden reports, and the early ends.
#include <unistd.h>

#include "CalibrationFixture.h"
#include "ProgressProbe.h"
#include "RecordHost.h"
#include "SimSensorModule.h"
#include "calibration/SensorCalibration.h"
#include "common/ExtraKinds.h"
#include "common/KindRowCheck.h"
#include "instruments/KeithleyMeter.h"
#include "model/ModuleName.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "platform/WaitLook.h"

namespace {

TEST(SensorArithmetic, DeviationInPpmOfTheFourVoltRange)
{
    const struct {
        double module, meter, ppm;
    } cases[] = {
        {4.0001, 4.0, 25.0}, {3.9999, 4.0, 25.0}, {4.0, 4.0, 0.0}, {4.0037, 4.0, 925.0}, {0.0, 4.0, 1000000.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SensorDeviationPpm(c.module, c.meter), c.ppm) << c.module;
}

TEST(SensorArithmetic, GainParameterInStepsOfFiveVolts)
{
    const std::pair<double, uint32_t> cases[] = {
        {4.0, 52428u}, {4.000123, 52429u}, {5.0, 65535u}, {6.0, 65535u}, {-1.0, 0u}, {0.0, 0u},
    };
    for (const auto& [volts, parameter] : cases)
        EXPECT_EQ(SensorGainParameter(volts), parameter) << volts;
}

class SensorRun : public CalibrationFixture {
protected:
    void Start(const std::string& designation = "SensorQJ")
    {
        dut = &AddModule(kStation, designation, 1012);
        index = AddRecord(kStation, designation);
        bus->CheckAllModules(0);
        sensor = std::make_unique<sim::SimSensorModule>(*dut->module, *calib);
        sensor->AttachTo(*dut->memory);
        host = std::make_unique<RecordHost>(*bus, index);
        // The receive thread's text of the module's word (kind 12: four decimals).
        host->live = [this](int) {
            return platform::FormatC("%.4f V", sim::SimSensorModule::RawOf(sensor->Reading()) * 5.0 / 65535.0);
        };
        host->onStart = [this] { imagesAtStart.push_back(dut->memory->ImagesAccepted()); };
        report = m_dir + "/Bericht.html";
    }
    void TearDown() override
    {
        host.reset();
        sensor.reset();
        CalibrationFixture::TearDown();
    }

    void Run(bool valuesOnly, const std::string& path)
    {
        imagesBefore = dut->memory->ImagesAccepted();
        CSensorCalibration run(*bus, master, *host, index, kMeterCom);
        run.Run(kNewSerial, valuesOnly, [&](const std::string& suggested) {
            suggestedName = suggested;
            return path;
        });
        aborted = run.Aborted();
    }

    std::vector<sim::SimCommand> Commands() const
    {
        std::vector<sim::SimCommand> c;
        for (const sim::SimCommand& command : dut->memory->Commands())
            if (command.command != 158)
                c.push_back(command);
        return c;
    }

    // Zero with the input shorted, gain at the meter's 4 V, then the store command.
    void ExpectZeroGainAndStore() const
    {
        const std::vector<sim::SimCommand> c = Commands();
        ASSERT_EQ(c.size(), 3u) << dut->module->Config().designation;
        EXPECT_EQ(c[0].command, 32);
        EXPECT_EQ(c[0].parameterWord, 0);
        EXPECT_EQ(c[1].command, 32);
        EXPECT_EQ(c[1].parameterWord, 52428);
        EXPECT_EQ(c[2].command, 0);
    }

    void ExpectRestoredThenOnline()
    {
        ASSERT_FALSE(imagesAtStart.empty());
        // Calibration mode, the grid writes of the steps, the restore; nothing after online reading started.
        EXPECT_EQ(imagesAtStart.back(), imagesBefore + 2 + static_cast<int>(host->writes.size()));
        EXPECT_EQ(host->log.back(), "start 6/1");
        EXPECT_TRUE(calib->SwitchesOn().empty());
    }

    static constexpr uint16_t kStation = 61;
    static constexpr uint16_t kNewSerial = 815;
    Sim* dut = nullptr;
    std::unique_ptr<sim::SimSensorModule> sensor;
    std::unique_ptr<RecordHost> host;
    CCcpMaster master;
    int index = -1;
    int imagesBefore = 0;
    std::vector<int> imagesAtStart;
    bool aborted = false;
    std::string report;
    std::string suggestedName;
};

TEST_F(SensorRun, CalibrationCorrectsZeroAndGainAndWritesTheGoldenReport)
{
    Start();
    Run(false, report);
    EXPECT_FALSE(aborted);
    ExpectReportGolden("SensorQJ_815.html", report, m_dir);
    EXPECT_EQ(Record(index).GetSerialNumberText(), "815");
    ExpectZeroGainAndStore();
    EXPECT_NEAR(sensor->Offset(), 0.0, 1e-12);
    // The range columns of the sensor grid, before each step.
    for (int column = 5; column <= 8; ++column)
        EXPECT_EQ(host->Cell(column, 0), column % 2 ? "0" : "5") << column;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Calibration Done\nBericht: " + report});
    ExpectRestoredThenOnline();
}

// A kind whose row names the analog sensor calibrates as it does: zero, the
// four-volt gain step and the store command, and the report's values.
TEST_F(SensorRun, AKindNamingTheAnalogSensorCalibratesAsIt)
{
    std::string word;
    for (const auto& [row, theirs] : testutil::RowsResemblingAnother())
        if (theirs && theirs->kind == ModuleKind::AnalogSensor)
            word = row->word;
    ASSERT_FALSE(word.empty()) << "no row of tests/common/ExtraKinds.h names the analog sensor";
    Start(word);
    Run(false, report);
    EXPECT_FALSE(aborted);
    ExpectZeroGainAndStore();
    EXPECT_NE(ReadWholeFile(report).find("<!--Supply1-->9.99 V"), std::string::npos);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Calibration Done\nBericht: " + report});
}

TEST_F(SensorRun, ValuesOnlySendsNoCorrection)
{
    Start();
    Run(true, report);
    EXPECT_FALSE(aborted);
    ExpectReportGolden("SensorQJ_815_values.html", report, m_dir);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(sensor->Gain(), sim::SimSensorModule::kInitialGain);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Checking Done\nBericht: " + report});
    ExpectRestoredThenOnline();
}

TEST_F(SensorRun, CancelledReportQuestionWritesUnderTheSuggestedName)
{
    Start();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    Run(false, "");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(suggestedName, "Ser815_01_03_2026_10_30.html");
    const std::string written = ReadWholeFile(m_dir + "/" + suggestedName);
    EXPECT_NE(written.find("<!--Supply1-->9.99 V"), std::string::npos);
    ExpectRestoredThenOnline();
}

TEST_F(SensorRun, MissingCalibrationModuleEndsBeforeAnyCorrection)
{
    Start();
    calib->Module().Faults().silent = true;
    bus->CheckAllModules(0);
    prompts.Clear();
    Run(false, report);
    // Found before the run began: no calibration mode, no report.
    EXPECT_FALSE(aborted);
    EXPECT_TRUE(Commands().empty());
    ExpectBenchRefused("kein Kalibriermodul (\"Calib\") am CAN-Bus gefunden");
    EXPECT_TRUE(ReadWholeFile(report).empty());
    EXPECT_EQ(host->log.back(), "start 6/1");
}

TEST_F(SensorRun, SilentMeterStopsBeforeTheGainCorrection)
{
    Start();
    meter.EditFaults([](sim::SimInstrumentFaults& f) {
        f.silent = true;
        f.sparedAnswers = 1; // it answered the look at the bench
    });
    Run(false, report);
    EXPECT_TRUE(aborted);
    const std::vector<sim::SimCommand> c = Commands();
    ASSERT_EQ(c.size(), 1u); // only the zero before the failed reading
    EXPECT_EQ(c[0].parameterWord, 0);
    for (const std::string& b : BoxTexts())
        EXPECT_NE(b.rfind("Calibration Done", 0), 0u) << b;
    EXPECT_NE(BoxTexts().back().find("Referenz 4V"), std::string::npos);
    EXPECT_NE(ReadWholeFile(report).find("<td><!--4V Kanal1--></td>"), std::string::npos);
    ExpectRestoredThenOnline();
}

// A module that stops clearing its write flag once the grid has been written
// to it: the zero command's flag is never cleared.
class StuckAfterWrite : public RecordHost {
public:
    StuckAfterWrite(CModuleBus& bus, int index, sim::SimModuleMemory& memory) : RecordHost(bus, index), m_memory(memory)
    {
    }
    void WriteModule() override
    {
        RecordHost::WriteModule();
        m_memory.writeFlag.clearAfterReads = -1;
    }

private:
    sim::SimModuleMemory& m_memory;
};

TEST_F(SensorRun, StuckWriteFlagEndsTheRunWithoutFurtherCorrection)
{
    Start();
    auto stuck = std::make_unique<StuckAfterWrite>(*bus, index, *dut->memory);
    stuck->live = host->live;
    host = std::move(stuck);
    Run(false, report);
    EXPECT_TRUE(aborted);
    // The zero command never ran; no gain command followed.
    EXPECT_TRUE(Commands().empty());
    bool named = false;
    for (const std::string& b : BoxTexts())
        named = named ||
                (b.find("Schreibflag nach Kommando") != std::string::npos && b.find("nicht zur\xFC"
                                                                                    "ckgesetzt") != std::string::npos);
    EXPECT_TRUE(named);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_EQ(host->log.back(), "start 6/1");
}

// ----- under the progress window -----

// The run's wait for a write flag the module keeps set is named in the window
// and ends soon after "Abbrechen": no box about the flag, no correction.
TEST_F(SensorRun, StuckWriteFlagWaitIsNamedAndEndedByAPress)
{
    // What the instruments saw is the stuck-flag run's own test.
    compareCommandLog = false;
    Start();
    auto stuck = std::make_unique<StuckAfterWrite>(*bus, index, *dut->memory);
    stuck->live = host->live;
    host = std::move(stuck);
    ProgressProbe probe;
    std::string named;
    uint64_t lastSeenMs = 0;
    probe.pressWhen = [&] {
        const std::string waiting = platform::WaitingFor();
        if (waiting.find("setzt das Schreibflag") == std::string::npos)
            return false;
        named = waiting;
        lastSeenMs = platform::NowMs();
        return waiting.find(", 2 s von") != std::string::npos;
    };
    Run(false, report);
    EXPECT_TRUE(aborted);
    ASSERT_TRUE(probe.cancelled) << "the wait was never named";
    EXPECT_EQ(named.rfind("Warten: " + ModuleNameAt(index) +
                              " setzt das Schreibflag zur\xFC"
                              "ck, ",
                          0),
              0u)
        << named;
    // Bounded by the module's own time-out.
    EXPECT_NE(named.find(platform::FormatC("von h\xF6"
                                           "chstens %d s",
                                           g_pConfiguration->GetModule(index)->GetResponseTimeout() / 1000)),
              std::string::npos)
        << named;
    EXPECT_LE(lastSeenMs - probe.pressedAtMs, platform::ScopedWaitFor::kGraceMs + 100u)
        << "the wait outlasted the press";
    EXPECT_TRUE(Commands().empty());
    for (const std::string& b : BoxTexts())
        EXPECT_EQ(b.find("Schreibflag wurde nicht"), std::string::npos) << b;
    EXPECT_TRUE(calib->SwitchesOn().empty());
}

TEST_F(SensorRun, ProgressNamesBothStepsAndCancelEndsTheRunEarly)
{
    Start();
    {
        ProgressProbe probe;
        Run(false, report);
        ASSERT_FALSE(aborted);
        EXPECT_EQ(probe.titles, std::vector<std::string>{"Kalibrierung SensorQJ"});
        EXPECT_EQ(probe.lines,
                  (std::vector<std::string>{"Schritt 1 von 2: Referenz 4V", "Schritt 2 von 2: Sensorversorgung"}));
    }
    prompts.Clear();
    ProgressProbe probe(1);
    CancelWatch watch(probe, meter, source, *dut, *calib, 76);
    Run(false, report);
    EXPECT_TRUE(aborted);
    watch.ExpectEarlyEnd({report});
    for (const std::string& b : BoxTexts())
        EXPECT_NE(b.rfind("Calibration Done", 0), 0u) << b;
}

// The golden command log catches what the report does not: the same run with
// the meter on its 10 V range in place of 100 V reads the 4 V reference
// just as well, and only the log shows the changed range.
TEST_F(SensorRun, ChangedMeterRangeFailsTheCommandLogComparison)
{
    Start();
    SetMeterSetupHook([](CMeterSetup& setup) {
        if (setup.function == 0 && setup.range == 3)
            setup.range = 2;
    });
    Run(false, report);
    SetMeterSetupHook(nullptr);
    EXPECT_FALSE(aborted);
    ExpectReportGolden("SensorQJ_815.html", report, m_dir);
    const std::string difference =
        CompareCommandLog(journal, "SensorRun.CalibrationCorrectsZeroAndGainAndWritesTheGoldenReport", m_dir);
    EXPECT_NE(difference.find(":SENS:VOLT:DC:RANG 10"), std::string::npos) << difference;
    compareCommandLog = false; // compared above, against the right run's log
}

// No reading outside the 4 V reference's window becomes the gain: the run
// ends after the zero correction, names channel, reading and window, and the
// module is restored with its switches off.
class SensorImplausible : public SensorRun, public ::testing::WithParamInterface<ImplausibleReading> {};

TEST_P(SensorImplausible, EndsWithoutTheGainCorrection)
{
    Start();
    MeterAnswers(GetParam().value(4.0));
    Run(false, report);
    EXPECT_TRUE(aborted);
    const std::vector<sim::SimCommand> c = Commands();
    ASSERT_EQ(c.size(), 1u); // the zero, taken before the reading
    EXPECT_EQ(c[0].parameterWord, 0);
    EXPECT_EQ(sensor->Gain(), sim::SimSensorModule::kInitialGain);
    ExpectImplausibleReadingMessage(GetParam(), "Kanal 1");
    ExpectRestoredThenOnline();
}

INSTANTIATE_TEST_SUITE_P(Readings, SensorImplausible, ::testing::ValuesIn(kImplausibleReadings),
                         ImplausibleReadingName);

} // namespace
