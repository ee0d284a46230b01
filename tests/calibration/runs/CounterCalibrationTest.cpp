// Counter module calibration against the simulated bench in fake time: the
// supply approximation on a table of supply models, the whole run with its
// report and switching order, and the early ends.
#include <fstream>
#include <sstream>

#include "CalibrationFixture.h"
#include "ProgressProbe.h"
#include "RecordHost.h"
#include "SimCounterSupplies.h"
#include "calibration/CounterCalibration.h"
#include "common/TestPaths.h"
#include "platform/Numbers.h"

namespace {

std::string CounterCalibrationReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- approximation ----

struct ModelCase {
    int supply;   // index into kCounterSupplies
    double error; // volts off at code 128
    double slope; // relative change per code
};

class SupplyApproximation : public ::testing::TestWithParam<ModelCase> {};

TEST_P(SupplyApproximation, ConvergesIntoTheBand)
{
    const ModelCase c = GetParam();
    const CounterSupply& s = kCounterSupplies[c.supply];
    auto volts = [&](int code) { return (s.nominal + c.error) * (1.0 + (128 - code) * c.slope); };
    int probes = 0;
    const std::optional<int> code = ApproximateSupplyCode(s, [&](int code) -> std::optional<double> {
        ++probes;
        EXPECT_GE(code, 0);
        EXPECT_LE(code, 255);
        return volts(code);
    });
    ASSERT_TRUE(code.has_value());
    EXPECT_GE(volts(*code), s.lower) << *code;
    EXPECT_LE(volts(*code), s.upper) << *code;
    EXPECT_LE(probes, 10);
}

INSTANTIATE_TEST_SUITE_P(Models, SupplyApproximation,
                         ::testing::Values(ModelCase{0, 0.0, 0.002}, ModelCase{0, 0.3, 0.002},
                                           ModelCase{0, -0.3, 0.002}, ModelCase{0, 0.004, 0.0005},
                                           ModelCase{1, 0.5, 0.002}, ModelCase{1, -0.45, 0.003},
                                           ModelCase{2, 1.0, 0.002}, ModelCase{2, -0.7, 0.0025},
                                           ModelCase{3, 1.2, 0.002}, ModelCase{3, -1.0, 0.002},
                                           ModelCase{3, 0.15, 0.001}));

TEST(SupplyApproximationEdges, BandAtTheFirstReadingStopsTheApproximation)
{
    std::vector<int> codes;
    const std::optional<int> code = ApproximateSupplyCode(kCounterSupplies[1], [&](int c) -> std::optional<double> {
        codes.push_back(c);
        return 8.0 + (128 - c) * 0.016;
    });
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 128);
    EXPECT_EQ(codes, std::vector<int>{128}); // exactly nominal: no fine step
}

TEST(SupplyApproximationEdges, SilentMeterGivesNoCode)
{
    int probes = 0;
    EXPECT_FALSE(ApproximateSupplyCode(kCounterSupplies[0], [&](int) -> std::optional<double> {
                     ++probes;
                     return std::nullopt;
                 }).has_value());
    EXPECT_EQ(probes, 1);
}

TEST(SupplyApproximationEdges, ZeroVoltsNeverLeavesTheEightBitRange)
{
    // A dead supply walks to the highest voltage; the fine setting stays at 0.
    std::vector<int> codes;
    const std::optional<int> code = ApproximateSupplyCode(kCounterSupplies[0], [&](int c) -> std::optional<double> {
        codes.push_back(c);
        return 0.0;
    });
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    for (int c : codes)
        EXPECT_GE(c, 0);
}

// ---- whole run ----

class CounterCalibration : public CalibrationFixture {
protected:
    void SetUp() override
    {
        CalibrationFixture::SetUp();
        dut = &AddModule(kStation, designation);
        supplies = std::make_unique<sim::SimCounterSupplies>(*dut->memory);
        index = AddRecord(kStation, designation);
        bus->CheckAllModules(0);
        sim::SimCalibHardware* hw = calib.get();
        sim::SimCounterSupplies* sup = supplies.get();
        meter.SetValueSource([hw, sup](const std::string& f) {
            if (f != "VOLT:DC")
                return 0.0;
            for (int k = 0; k < sim::SimCounterSupplies::kChannels; ++k)
                if (hw->IsOn(2 * k + 1))
                    return sup->Voltage(k);
            return hw->MeterVoltage();
        });
        report = m_dir + "/Bericht.html";
        host = std::make_unique<RecordHost>(*bus, index);
    }
    void TearDown() override
    {
        host.reset();
        supplies.reset();
        CalibrationFixture::TearDown();
    }

    void Run(const std::string& path)
    {
        CCounterCalibration run(*bus, master, *host, index, kMeterCom);
        run.Run(kNewSerial, [&](const std::string& suggested) {
            suggestedName = suggested;
            return path;
        });
        aborted = run.Aborted();
    }

    std::vector<uint16_t> CommandsOfDut() const
    {
        std::vector<uint16_t> c;
        for (const sim::SimCommand& command : dut->memory->Commands())
            c.push_back(command.command);
        return c;
    }

    // The supply commands (48..55) among them.
    std::vector<uint16_t> SupplyCommandsOfDut() const
    {
        std::vector<uint16_t> supply;
        for (uint16_t c : CommandsOfDut())
            if (c >= 48 && c < 56)
                supply.push_back(c);
        return supply;
    }

    // The whole run on a module of the designation, on a bench set up anew.
    std::string Calibrated(const std::string& d)
    {
        designation = d;
        SetUpAnew();
        Run(report);
        return RunTranscript(dut->memory.get(), host->log, report);
    }

    static constexpr uint16_t kStation = 31;
    static constexpr uint16_t kNewSerial = 812;
    std::string designation = "Wembrok8";
    Sim* dut = nullptr;
    std::unique_ptr<sim::SimCounterSupplies> supplies;
    std::unique_ptr<RecordHost> host;
    CCcpMaster master;
    int index = -1;
    std::string report;
    std::string suggestedName;
    bool aborted = false;
};

TEST_F(CounterCalibration, WembrokEightWritesTheGoldenReport)
{
    Run(report);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(suggestedName, "Ser812_01_03_2026_10_30.html");
    const std::string golden = CounterCalibrationReadFile(TestData("/reports/Wembrok8_812.html"));
    const std::string written = CounterCalibrationReadFile(report);
    if (written != golden)
        std::ofstream(m_dir + "/Wembrok8_812.actual.html", std::ios::binary) << written;
    EXPECT_EQ(written, golden);

    // Every verified supply lies inside its band.
    for (const CounterSupply& supply : kCounterSupplies)
        for (int c = 1; c <= 8; ++c) {
            const std::string marker = platform::FormatC(supply.marker, c);
            const size_t at = written.find(marker);
            ASSERT_NE(at, std::string::npos) << marker;
            const double v = std::atof(written.c_str() + at + marker.size());
            EXPECT_GE(v, supply.lower - 0.005) << marker;
            EXPECT_LE(v, supply.upper + 0.005) << marker;
        }
    EXPECT_EQ(Record(index).GetSerialNumberText(), "812");
    EXPECT_TRUE(calib->SwitchesOn().empty());
    // Supplies off again, command 0 last, then the restore.
    EXPECT_EQ(CommandsOfDut().back(), 0);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Calibration Done\nBericht: " + report);
    EXPECT_EQ(host->log.back(), "start 4/1");
}

// A kind that names the counter module in its row (tests/common/ExtraKinds.h)
// calibrates as it does: the same bench and module commands, messages, grid
// cells and report, names swapped.
TEST_F(CounterCalibration, AKindNamingTheCounterCalibratesAsIt)
{
    ExpectNamedKindsCalibrateAsTheirKind(ModuleKind::Counter, {"8"},
                                         [this](const std::string& d) { return Calibrated(d); });
}

TEST_F(CounterCalibration, SwitchingFollowsTheChannels)
{
    Run(report);
    const auto log = calib->Log();
    // 48 off, 22 on, then per supply and channel k: 2k+1 on ... 2k+1 off.
    ASSERT_GE(log.size(), 49u);
    for (int n = 0; n < 48; ++n)
        EXPECT_EQ(log[static_cast<size_t>(n)].state, 0);
    EXPECT_EQ(log[48].number, 22);
    EXPECT_EQ(log[48].state, 1);
    std::vector<int> onOrder;
    for (size_t i = 49; i < log.size(); ++i)
        if (log[i].state == 1)
            onOrder.push_back(log[i].number);
    ASSERT_EQ(onOrder.size(), 2u * 4u * 8u);
    for (size_t i = 0; i < onOrder.size(); ++i)
        EXPECT_EQ(onOrder[i], static_cast<int>(2 * (i % 8) + 1)) << i;
}

// A supply that reads implausibly at the code the approximation chose: that
// code is not sent again as the channel's setting (every supply command was a
// probe with its reading), and the run ends at channel 1.
class CounterImplausible : public CounterCalibration, public ::testing::WithParamInterface<ImplausibleReading> {};

TEST_P(CounterImplausible, EndsWithoutTheChosenSetting)
{
    MeterAnswers(GetParam().value(5.0));
    Run(report);
    EXPECT_TRUE(aborted);
    const std::vector<uint16_t> supplyCommands = SupplyCommandsOfDut();
    EXPECT_EQ(supplyCommands, std::vector<uint16_t>(static_cast<size_t>(meter.Queries()), 48));
    ExpectImplausibleReadingMessage(GetParam(), "Kanal 1");
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_EQ(dut->Mem().Read8(dut->K() + 42), Record(index).ChannelTable().Channel(0).GetSensorSupply());
}

INSTANTIATE_TEST_SUITE_P(Readings, CounterImplausible, ::testing::ValuesIn(kImplausibleReadings),
                         ImplausibleReadingName);

TEST_F(CounterCalibration, SilentMeterEndsTheRunBeforeAnyCorrection)
{
    meter.EditFaults([](sim::SimInstrumentFaults& f) {
        f.silent = true;
        f.sparedAnswers = 1; // it answered the look at the bench
    });
    Run(report);
    EXPECT_TRUE(aborted);
    // The first supply command was the probe at code 128; nothing after the failed reading.
    const std::vector<uint16_t> supplyCommands = SupplyCommandsOfDut();
    EXPECT_LE(supplyCommands.size(), 1u);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    const std::vector<std::string> boxes = BoxTexts();
    bool named = false;
    for (const std::string& b : boxes)
        named = named || b.find("Versorgung 5V, Kanal 1") != std::string::npos;
    EXPECT_TRUE(named);
    for (const std::string& b : boxes)
        EXPECT_NE(b.rfind("Calibration Done", 0), 0u) << b;
    // Restored: the module's supplies are what they were before calibration mode.
    EXPECT_EQ(dut->Mem().Read8(dut->K() + 42), Record(index).ChannelTable().Channel(0).GetSensorSupply());
    EXPECT_EQ(host->log.back(), "start 4/1");
}

TEST_F(CounterCalibration, MissingCalibrationModuleEndsTheRun)
{
    calib->Module().Faults().silent = true;
    bus->CheckAllModules(0);
    prompts.Clear();
    Run(report);
    // Found before the run began: nothing reached the module.
    EXPECT_TRUE(CommandsOfDut().empty());
    ExpectBenchRefused("kein Kalibriermodul (\"Calib\") am CAN-Bus gefunden");
}

TEST_F(CounterCalibration, CancelledReportStillRestoresTheModule)
{
    Run("");
    EXPECT_FALSE(aborted);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[boxes.size() - 2], "Calibration Cancelled");
    // No report was written, so none is named.
    EXPECT_EQ(boxes.back(), "Calibration Done");
    EXPECT_TRUE(calib->Log().empty());
}

TEST_F(CounterCalibration, ModuleThatCannotEnterCalibrationModeIsLeftAlone)
{
    // It takes its serial number, but its configuration cannot be read.
    dut->module->Faults().errorFor[CCP_BUILD_CHKSUM] = 0x33;
    Run(report);
    const std::vector<std::string> boxes = BoxTexts();
    bool mode = false;
    for (const std::string& b : boxes)
        mode = mode || b.find("Kalibrierungsmodus") != std::string::npos;
    EXPECT_TRUE(mode);
    EXPECT_TRUE(calib->Log().empty());
    EXPECT_EQ(host->log.back(), "start 4/1");
}

TEST_F(CounterCalibration, SilentModuleKeepsItsSerialNumberAndTheRunDoesNotStart)
{
    dut->module->Faults().silent = true;
    const std::string before = Record(index).GetSerialNumberText();
    Run(report);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_NE(BoxTexts().back().find("antwortet nicht"), std::string::npos) << BoxTexts().back();
    EXPECT_EQ(Record(index).GetSerialNumberText(), before);
    EXPECT_TRUE(calib->Log().empty());
    EXPECT_EQ(host->log.back(), "start 4/1");
}

// ----- under the progress window -----

TEST_F(CounterCalibration, ProgressNamesEverySupplyAndChannel)
{
    ProgressProbe probe;
    Run(report);
    ASSERT_FALSE(aborted);
    // Four supplies adjusted on eight channels, then checked.
    ASSERT_EQ(probe.totals, std::vector<int>{64});
    ASSERT_EQ(probe.lines.size(), 64u);
    EXPECT_EQ(probe.titles[0], "Kalibrierung Wembrok8");
    EXPECT_EQ(probe.lines[9], "Schritt 10 von 64: Versorgung 8V, Kanal 2");
    EXPECT_EQ(probe.lines[32], "Schritt 33 von 64: Versorgung 5V, Kanal 1 (Kontrolle)");
}

TEST_F(CounterCalibration, CancelEndsTheRunEarly)
{
    ProgressProbe probe(12);
    CancelWatch watch(probe, meter, source, *dut, *calib, 8 * 76);
    Run(report);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(probe.lines.size(), 13u);
    watch.ExpectEarlyEnd({report});
    for (const std::string& b : BoxTexts())
        EXPECT_NE(b.rfind("Calibration Done", 0), 0u) << b;
}

// While a supply's setting is written ("Einstellungen schreiben") the window
// answers and takes the press at once; the cancel waits until the write has
// ended: no further supply command, the configuration written back.
TEST_F(CounterCalibration, WindowAnswersAtLeastEveryTenthOfASecondThroughTheRun)
{
    ProgressProbe probe;
    Run(report);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(probe.ended, 1);
    EXPECT_LE(probe.LongestSilenceMs(), 100u);
}

TEST_F(CounterCalibration, CancelWhileASupplySettingIsWrittenIsTakenWhenTheWriteEnds)
{
    ProgressProbe probe;
    // The 8 V supply's setting, written in the step of its first channel.
    WriteCancelWatch watch(probe, *host, *dut, 8);
    Run(report);
    EXPECT_TRUE(aborted);
    watch.ExpectTakenWhenTheWriteEnded(*calib, BoxTexts());
}

} // namespace
