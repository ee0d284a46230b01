// Universal and mixed module calibration against their simulated benches in
// fake time: the arithmetic, the step plan of the mixed designations, whole
// runs with golden reports, and the early ends (failed reading, no
// calibration module, meter port, report folder, write flag).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "CalibrationFixture.h"
#include "ProgressProbe.h"
#include "RecordHost.h"
#include "SimMixed.h"
#include "SimUniversal.h"
#include "calibration/MixedCalibration.h"
#include "calibration/UniversalCalibration.h"
#include "common/TestPaths.h"
#include "model/ModuleChannel.h"
#include "platform/Numbers.h"
#include "platform/TextParts.h"

namespace {

// ---------------------------------------------------------------- arithmetic

TEST(UniversalArithmetic, ReferenceCountIsTruncatedTowardsZero)
{
    struct Case {
        double value, factor;
        uint32_t count;
    };
    const Case cases[] = {
        {4.9995, 6553.4, 32763},                                   // 32763.7
        {0.0150004, 1638350.0, 24575},                             // 20 mA scale
        {-4.9995, 6553.4, static_cast<uint32_t>(int32_t{-32763})}, // not -32764
        {0.0, 546.1166666666667, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReferenceCount(c.value, c.factor), c.count) << c.value;
}

TEST(UniversalArithmetic, DeviationIsTruncatedBeforeTheSignIsDropped)
{
    EXPECT_EQ(DeviationByFactor(5.001234, 4.9995, 200000), 346.0);
    EXPECT_EQ(DeviationByFactor(4.997766, 4.9995, 200000), 346.0);
    EXPECT_EQ(DeviationByFactor(4.9995, 4.9995, 200000), 0.0);
}

TEST(UniversalArithmetic, MillivoltAcceptanceBand)
{
    EXPECT_TRUE(MillivoltReadingAccepted(12.003, 0.012));  // 0.025 %
    EXPECT_TRUE(MillivoltReadingAccepted(11.995, 0.012));  // 0.042 %
    EXPECT_FALSE(MillivoltReadingAccepted(12.012, 0.012)); // 0.1 %
    EXPECT_FALSE(MillivoltReadingAccepted(0.0, 0.0));      // no reference: never accepted, no crash
}

TEST(MixedSteps, DesignationsChooseTheirSteps)
{
    using R = MixedStepPlan::Ranges;
    struct Case {
        const char* designation;
        R ranges;
        int channels;
        bool supplies, six;
    };
    const Case cases[] = {
        {"MixQuv4Wmb4", R::Volt, 4, true, false},
        {"MixQuv4Wmb4HP", R::Volt, 4, true, true},
        {"MixQuv4Wmb4 Sensor", R::Volt, 4, true, false},
        {"MixQuv4Wmb4HT", R::All, 4, true, false},
        {"MixQuv4Wmb4-8", R::Volt, 8, true, false},
        {"MixQuv4Wmb4-8p", R::AllInputs, 8, false, false},
        {"MixQuv4Wmb4-16p", R::AllInputs, 16, false, false},
        {"Mix", R::None, 0, false, false},
    };
    for (const Case& c : cases) {
        const MixedStepPlan p = MixedStepsFor(c.designation);
        EXPECT_EQ(p.ranges, c.ranges) << c.designation;
        EXPECT_EQ(p.channels, c.channels) << c.designation;
        EXPECT_EQ(p.supplies, c.supplies) << c.designation;
        EXPECT_EQ(p.sixSupplies, c.six) << c.designation;
    }
}

TEST(MixedSteps, DesignationsChooseTheirShippedReportTemplates)
{
    struct Case {
        const char* designation;
        const char* name;
    };
    const Case cases[] = {
        {"MixQuv4Wmb4-16p", "Quvena16p.html"}, {"MixQuv4Wmb4-8p", "Quvena16p.html"},
        {"MixQuv4Wmb4HP", "Quvena8HP.html"},   {"MixQuv4Wmb8HP", "Quvena8HP.html"},
        {"MixQuv4Wmb4HT", "Quvena4HT.html"},   {"MixQuv4Wmb4", "Quvena8.html"},
        {"MixQuv4Wmb4-8", "Quvena8.html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MixedReportTemplate(c.designation), c.name) << c.designation;
        EXPECT_TRUE(QFileInfo::exists(TestDataQ("/../../src/res/reports/") + QString::fromLatin1(c.name))) << c.name;
    }
}

// ---------------------------------------------------------------- benches

// The host puts the cells the calibrations write into the module record, so
// that the module write carries channel selection, ranges and supplies.
class BenchHost : public RecordHost {
public:
    BenchHost(CModuleBus& bus, int index, int rangeColumn, int supplyColumn)
        : RecordHost(bus, index), m_index(index), m_rangeColumn(rangeColumn), m_supplyColumn(supplyColumn)
    {
    }
    void SetGridText(int column, int row, const std::string& text) override
    {
        RecordHost::SetGridText(column, row, text);
        CModuleChannel& ch = g_pConfiguration->GetModule(m_index)->ChannelTable().Channel(row);
        if (column == 0)
            ch.bytes[41] = static_cast<uint8_t>(text == "1" ? ch.bytes[41] | CModuleChannel::kFlagOn
                                                            : ch.bytes[41] & ~CModuleChannel::kFlagOn);
        else if (column == m_rangeColumn)
            ch.SetRangeCode(RangeCode(text));
        else if (column == m_supplyColumn)
            ch.SetSensorSupply(SupplyCode(text));
    }
    static uint8_t RangeCode(const std::string& text)
    {
        static const char* kTexts[] = {"+-5V",   "+-10V",   "+-20V",   "+-60V",   "+-15mV",   "+-30mV",
                                       "+-60mV", "+-125mV", "+-250mV", "+-500mV", "+-1000mV", "+-2000mV"};
        static const uint8_t kCodes[] = {17, 18, 19, 20, 41, 42, 43, 44, 45, 46, 47, 48};
        for (size_t i = 0; i < std::size(kTexts); ++i)
            if (text == kTexts[i])
                return kCodes[i];
        return 0;
    }

private:
    int m_index;
    int m_rangeColumn;
    int m_supplyColumn;
};

// The early ends both runs share. The look at the bench refuses a missing
// calibration module or meter port before anything is asked or changed;
// a meter falling silent at the first reference, or a report that cannot
// be created, ends the run with the module restored.
enum class BenchFault { NoCalibrationModule, UnopenableMeterPort, SilentMeter, ReportFolderMissing };

struct BenchEarlyEnd {
    const char* name;
    BenchFault fault;
    const char* message;     // part of a shown message
    size_t rangeCommands;    // range corrections sent: only the zero of the first range, or none
    const char* reportHolds; // an empty value cell the report keeps; null: no report file at all
};

// The table of both runs; `firstRangeStep` is the kind's message for its first range.
std::vector<BenchEarlyEnd> BenchEarlyEnds(const char* firstRangeStep)
{
    return {
        {"NoCalibrationModule", BenchFault::NoCalibrationModule, "kein Kalibriermodul (\"Calib\") am CAN-Bus gefunden",
         0, nullptr},
        {"UnopenableMeterPort", BenchFault::UnopenableMeterPort, "das Multimeter an COM1 antwortet nicht", 0, nullptr},
        {"SilentMeter", BenchFault::SilentMeter, firstRangeStep, 1, "<!--5V Keithley--></td>"},
        {"ReportFolderMissing", BenchFault::ReportFolderMissing, "Der Kalibrierbericht kann nicht angelegt werden", 0,
         nullptr},
    };
}

std::string BenchEarlyEndName(const ::testing::TestParamInfo<BenchEarlyEnd>& info)
{
    return info.param.name;
}

class BenchRun : public CalibrationFixture {
protected:
    void TearDown() override
    {
        host.reset();
        CalibrationFixture::TearDown();
    }

    void StartModule(const std::string& designation, int rangeColumn, int supplyColumn)
    {
        dut = &AddModule(kStation, designation, 1012);
        index = AddRecord(kStation, designation);
        bus->CheckAllModules(0);
        host = std::make_unique<BenchHost>(*bus, index, rangeColumn, supplyColumn);
        report = m_dir + "/Bericht.html";
    }

    std::vector<sim::SimCommand> CommandsOf(uint16_t command) const
    {
        std::vector<sim::SimCommand> c;
        for (const sim::SimCommand& s : dut->memory->Commands())
            if (s.command == command)
                c.push_back(s);
        return c;
    }

    void ExpectGolden(const std::string& name) { ExpectReportGolden(name, report, m_dir); }

    bool BoxContains(const std::string& part) const
    {
        for (const std::string& b : BoxTexts())
            if (platform::Contains(b, part))
                return true;
        return false;
    }

    std::vector<uint8_t> ModuleChannels() const { return dut->module->Memory().Bytes(dut->K(), 76 * 8); }

    // The run ended early: its message, all switches off, the module
    // restored (its channel table as before the run) and online reading again.
    void ExpectEndedEarly(const std::string& endKind)
    {
        EXPECT_TRUE(aborted);
        EXPECT_TRUE(calib->SwitchesOn().empty());
        EXPECT_EQ(ModuleChannels(), channelsBefore);
        EXPECT_FALSE(BoxContains("Calibration Done"));
        EXPECT_EQ(host->log.back(), endKind);
    }

    void Arrange(BenchFault fault)
    {
        switch (fault) {
        case BenchFault::NoCalibrationModule:
            calib->Module().Faults().silent = true;
            bus->CheckAllModules(0);
            break;
        case BenchFault::UnopenableMeterPort:
            meter.EditFaults([](sim::SimInstrumentFaults& f) { f.unopenable = true; });
            break;
        case BenchFault::SilentMeter:
            meter.EditFaults([](sim::SimInstrumentFaults& f) {
                f.silent = true;
                f.sparedAnswers = 1; // it answered the look at the bench
            });
            break;
        case BenchFault::ReportFolderMissing:
            report = m_dir + "/fehlt/Bericht.html";
            break;
        }
        prompts.Clear();
    }

    // `online`: the kind's online reading as the run leaves it; `rangeCommand`:
    // the command that carries its range corrections.
    void ExpectEarlyEnd(const BenchEarlyEnd& c, const std::string& online, uint16_t rangeCommand)
    {
        if (c.fault == BenchFault::NoCalibrationModule || c.fault == BenchFault::UnopenableMeterPort) {
            // Found before the run began: nothing reached the module, no report.
            EXPECT_FALSE(aborted);
            ExpectBenchRefused(c.message);
            EXPECT_TRUE(dut->memory->Commands().empty());
            EXPECT_EQ(Record(index).GetSerialNumberText(), "35");
            EXPECT_EQ(host->log.back(), online);
        } else {
            ExpectEndedEarly(online);
            EXPECT_TRUE(BoxContains(c.message)) << ::testing::PrintToString(BoxTexts());
            const std::vector<sim::SimCommand> range = CommandsOf(rangeCommand);
            ASSERT_EQ(range.size(), c.rangeCommands);
            if (!range.empty()) {
                EXPECT_EQ(range[0].parameterWord, 0u);
            }
        }
        if (c.reportHolds)
            EXPECT_TRUE(platform::Contains(ReadWholeFile(report), c.reportHolds));
        else
            EXPECT_FALSE(std::ifstream(report).good());
    }

    static constexpr uint16_t kStation = 35;
    static constexpr uint16_t kNewSerial = 4711;
    Sim* dut = nullptr;
    std::unique_ptr<BenchHost> host;
    CCcpMaster master;
    int index = -1;
    bool aborted = false;
    std::string report;
    std::vector<uint8_t> channelsBefore;
};

class UniversalRun : public BenchRun {
protected:
    void Start(const std::string& designation = "Universal7")
    {
        StartModule(designation, CUniversalCalibration::kRangeColumn, CUniversalCalibration::kSupplyColumn);
        module = std::make_unique<sim::SimUniversal>(*dut->memory);
        bench = std::make_unique<sim::SimUniversalBench>(*calib, *module);
        module->SetInput([this](int channel) { return bench->Input(channel); });
        meter.SetValueSource([this](const std::string& f) { return bench->MeterValue(f); });
        host->live = [this](int channel) {
            const double v = module->Reading(channel);
            return platform::FormatC(channel == 2 ? "%.2f" : "%.6f", v);
        };
    }
    void TearDown() override
    {
        meter.SetValueSource(nullptr);
        bench.reset();
        module.reset();
        BenchRun::TearDown();
    }
    void Run(const std::string& path)
    {
        channelsBefore = ModuleChannels();
        CUniversalCalibration run(*bus, master, *host, index, kMeterCom);
        run.Run(kNewSerial, [&](const std::string& suggested) {
            suggestedName = suggested;
            return path;
        });
        aborted = run.Aborted();
    }

    // The whole run on a module of the designation, on a bench set up anew.
    std::string Calibrated(const std::string& d)
    {
        SetUpAnew();
        Start(d);
        Run(report);
        return RunTranscript(dut->memory.get(), host->log, report);
    }

    std::unique_ptr<sim::SimUniversal> module;
    std::unique_ptr<sim::SimUniversalBench> bench;
    std::string suggestedName;
};

// A kind that names the universal module in its row (tests/common/ExtraKinds.h)
// calibrates as it does: the same bench and module commands, messages, grid
// cells and report, names swapped.
TEST_F(UniversalRun, AKindNamingTheUniversalModuleCalibratesAsIt)
{
    ExpectNamedKindsCalibrateAsTheirKind(ModuleKind::Universal, {""},
                                         [this](const std::string& d) { return Calibrated(d); });
}

// The bench gives a range reference only in the switch set of its range, so
// a sequence that switches in another order reads another value.
TEST_F(UniversalRun, BenchGivesTheRangeReferenceOnlyInItsSwitchSet)
{
    Start();
    struct Case {
        std::vector<int> on;
        double volts;
    };
    const Case cases[] = {
        {{22}, 0.0},
        {{22, 17}, 3.99987},
        {{17}, 0.0},
        {{22, 29, 17}, 0.0},
        {{22, 17, 25}, 0.0},
        {{22, 25, 23}, 0.0},
        {{22, 17, 25, 23}, 8.00021},
        {{22, 17, 25, 21}, 15.99968},
        {{22, 17, 25, 19}, 48.0011},
    };
    for (const Case& c : cases) {
        for (int n = 0; n < 48; ++n)
            Switch(n, 0);
        for (int n : c.on)
            Switch(n, 1);
        EXPECT_DOUBLE_EQ(bench->MeterValue("VOLT:DC"), c.volts) << c.on.size() << " switches, last " << c.on.back();
        EXPECT_DOUBLE_EQ(bench->Input(0), c.volts);
    }
}

TEST_F(UniversalRun, WritesTheGoldenReport)
{
    Start();
    Run(report);
    ASSERT_FALSE(aborted);
    ExpectGolden("Universal7_4711.html");
    EXPECT_EQ(suggestedName, "Ser4711_01_03_2026_10_30.html");
    EXPECT_EQ(Record(index).GetSerialNumberText(), "4711");
    EXPECT_TRUE(calib->SwitchesOn().empty());
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "Calibration Done\nBericht: " + report);
    EXPECT_EQ(host->log.back(), "start 3/1");
}

TEST_F(UniversalRun, CommandsFollowTheSteps)
{
    Start();
    Run(report);
    ASSERT_FALSE(aborted);
    std::vector<uint16_t> order;
    for (const sim::SimCommand& c : dut->memory->Commands())
        if (c.command != 0 && (order.empty() || order.back() != c.command))
            order.push_back(c.command);
    EXPECT_EQ(order, (std::vector<uint16_t>{158, 32, 48, 33, 34, 35, 36}));
    // Zero and reference per voltage range; the first reference is 3.99987 V x 6553.4.
    const std::vector<sim::SimCommand> voltage = CommandsOf(32);
    ASSERT_EQ(voltage.size(), 8u);
    EXPECT_EQ(voltage[0].parameterWord, 0u);
    EXPECT_EQ(voltage[1].parameterWord, 26212u);
    EXPECT_EQ(CommandsOf(48).size(), 4u);
    ASSERT_EQ(CommandsOf(34).size(), 2u);
    EXPECT_EQ(CommandsOf(34)[1].parameterWord, 0xFFFFu);
    // One zero and one accepted reference per millivolt range.
    EXPECT_EQ(CommandsOf(36).size(), 16u);
}

TEST_F(UniversalRun, MillivoltReadingOutsideTheBandIsTriedFourTimes)
{
    Start();
    module->SetMillivoltStubborn(true);
    Run(report);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(CommandsOf(36).size(), 8u * 5u);
    // The report shows the last (still 0.1 % off) reading: 12.0003 mV x 1.001.
    EXPECT_TRUE(platform::Contains(ReadWholeFile(report), "<!--12mV Modul-->12.012 mV")) << ReadWholeFile(report);
}

class UniversalEarlyEnd : public UniversalRun, public ::testing::WithParamInterface<BenchEarlyEnd> {};

TEST_P(UniversalEarlyEnd, EndsWithItsMessageAndTheModuleRestored)
{
    Start();
    Arrange(GetParam().fault);
    Run(report);
    ExpectEarlyEnd(GetParam(), "start 3/1", 32);
}

INSTANTIATE_TEST_SUITE_P(Cases, UniversalEarlyEnd,
                         ::testing::ValuesIn(BenchEarlyEnds("Kalibrierung abgebrochen im Schritt: Spannung +-5V")),
                         BenchEarlyEndName);

// The first range's reference (0.8 of 5 V) read implausibly: no count from it
// reaches the module, only the zero went before.
class UniversalImplausible : public UniversalRun, public ::testing::WithParamInterface<ImplausibleReading> {};

TEST_P(UniversalImplausible, EndsBeforeTheRangeCorrection)
{
    Start();
    MeterAnswers(GetParam().value(4.0));
    Run(report);
    ExpectEndedEarly("start 3/1");
    const std::vector<sim::SimCommand> voltage = CommandsOf(32);
    ASSERT_EQ(voltage.size(), 1u);
    EXPECT_EQ(voltage[0].parameterWord, 0u);
    ExpectImplausibleReadingMessage(GetParam(), "Kanal 1");
}

INSTANTIATE_TEST_SUITE_P(Readings, UniversalImplausible, ::testing::ValuesIn(kImplausibleReadings),
                         ImplausibleReadingName);

TEST_F(UniversalRun, CancelledReportQuestionKeepsTheDefaultNameInTheWorkingFolder)
{
    Start();
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    Run("");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_FALSE(aborted);
    const std::string written = ReadWholeFile(m_dir + "/Ser4711_01_03_2026_10_30.html");
    EXPECT_TRUE(platform::Contains(written, "<!--SN--> UNI.4711")) << written.size();
    EXPECT_TRUE(platform::Contains(written, "<!--450 Temp-->4"));
}

TEST_F(UniversalRun, DesignationAndLiveTextsAreEscaped)
{
    Start("Universal7 <A&B>");
    host->live = [this](int channel) {
        return channel == 1 ? std::string("15.0 <mA> & mehr") : platform::FormatC("%.6f", module->Reading(channel));
    };
    Run(report);
    ASSERT_FALSE(aborted);
    const std::string written = ReadWholeFile(report);
    EXPECT_TRUE(platform::Contains(written, "<!--Type--> ZEB Universal7 &lt;A&amp;B&gt;"));
    EXPECT_TRUE(platform::Contains(written, "<!--Strom Modul-->15.0 &lt;mA&gt; &amp; mehr"));
}

// ---------------------------------------------------------------- mixed

class MixedRun : public BenchRun {
protected:
    void Start(const std::string& designation = "MixQuv4Wmb4")
    {
        StartModule(designation, CMixedCalibration::kRangeColumn, CMixedCalibration::kSupplyColumn);
        module = std::make_unique<sim::SimMixed>(*dut->memory, *calib);
        meter.SetValueSource([this](const std::string& f) { return module->MeterValue(f); });
        host->live = [this](int channel) { return platform::FormatC("%.6f", module->Reading(channel)); };
    }
    void TearDown() override
    {
        meter.SetValueSource(nullptr);
        module.reset();
        BenchRun::TearDown();
    }
    void Run(const std::string& path)
    {
        channelsBefore = ModuleChannels();
        CMixedCalibration run(*bus, master, *host, index, kMeterCom);
        run.Run(kNewSerial, [&](const std::string&) { return path; });
        aborted = run.Aborted();
    }

    // The whole run on a module of the designation, on a bench set up anew.
    std::string Calibrated(const std::string& d)
    {
        SetUpAnew();
        Start(d);
        Run(report);
        return RunTranscript(dut->memory.get(), host->log, report);
    }

    std::unique_ptr<sim::SimMixed> module;
};

// A kind that names the mixed module in its row (tests/common/ExtraKinds.h)
// calibrates as it does in each analog line ("-8": eight inputs, yet the
// report names the mixed module's four): the same bench and module commands,
// messages, grid cells and report, names swapped.
TEST_F(MixedRun, AKindNamingTheMixedModuleCalibratesAsIt)
{
    ExpectNamedKindsCalibrateAsTheirKind(ModuleKind::Mixed, {"", "-8"},
                                         [this](const std::string& d) { return Calibrated(d); });
}

TEST_F(MixedRun, WritesTheGoldenReport)
{
    Start();
    Run(report);
    ASSERT_FALSE(aborted);
    ExpectGolden("MixQuv4Wmb4_4711.html");
    EXPECT_EQ(Record(index).GetSerialNumberText(), "4711");
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_EQ(BoxTexts().back(), "Calibration Done\nBericht: " + report);
    EXPECT_EQ(host->log.back(), "start 0/1");
    // Two passes of four ranges, zero and reference each.
    EXPECT_EQ(CommandsOf(64).size(), 16u);
    // Four supplies, each sent twice, per channel.
    for (uint16_t c = 48; c <= 51; ++c)
        EXPECT_EQ(CommandsOf(c).size(), 8u) << c;
}

struct MixedStepCase {
    const char* name;
    const char* designation;
    int channels;
    bool (CMixedCalibration::*step)(const std::string&, int, int);
    const char* firstRange; // set in row 0 first
    int rangeRows;          // rows that get the range
    bool supplyColumn;      // supplies switched off in the same rows
    bool oddInputs;         // all sixteen inputs switched, not only the even ones
};

class MixedRangeStep : public MixedRun, public ::testing::WithParamInterface<MixedStepCase> {};

// Each range step by its own name sets up its own ranges, rows and inputs.
TEST_P(MixedRangeStep, SetsUpItsRanges)
{
    const MixedStepCase& k = GetParam();
    Start(k.designation);
    CMixedCalibration run(*bus, master, *host, index, kMeterCom);
    (run.*k.step)(report, k.channels, 1);
    std::string first;
    int rows = 0;
    bool supply = false;
    for (const std::string& line : host->log) {
        if (first.empty() && line.rfind("cell 6,0=", 0) == 0)
            first = line.substr(9);
        if (line.rfind("transfer", 0) == 0 && !first.empty())
            break; // the first range only
        rows += line.rfind("cell 6,", 0) == 0;
        supply = supply || line.rfind("cell 13,", 0) == 0;
    }
    EXPECT_EQ(first, k.firstRange);
    EXPECT_EQ(rows, k.rangeRows);
    EXPECT_EQ(supply, k.supplyColumn);
    bool odd = false;
    for (const auto& s : calib->Log())
        odd = odd || (s.number == 1 && s.state == 1);
    EXPECT_EQ(odd, k.oddInputs);
    ASSERT_FALSE(CommandsOf(64).empty());
    EXPECT_EQ(CommandsOf(64)[0].parameterWord, 0u); // the zero adjustment first
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MixedRangeStep,
    ::testing::Values(
        MixedStepCase{"Volt", "MixQuv4Wmb4", 4, &CMixedCalibration::CalibrateVoltageRanges, "+-5V", 8, true, false},
        MixedStepCase{"AllInputs", "MixQuv4Wmb4-8p", 8, &CMixedCalibration::CalibrateVoltageRangesAllInputs, "+-5V", 8,
                      false, true},
        MixedStepCase{"All", "MixQuv4Wmb4HT", 4, &CMixedCalibration::CalibrateAllRanges, "+-25mV", 8, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MixedRun, NeedsOnlyTheMixedTemplates)
{
    const QString folder = QString::fromStdString(m_dir + "/templates");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"Quvena16p.html", "Quvena8HP.html", "Quvena4HT.html", "Quvena8.html"})
        ASSERT_TRUE(QFile::copy(TestDataQ("/../../src/res/reports/") + QString::fromLatin1(name),
                                folder + QLatin1Char('/') + QString::fromLatin1(name)));
    SetReportTemplateFolder(folder.toStdString());
    Start();
    Run(report);
    ASSERT_FALSE(aborted);
    ExpectGolden("MixQuv4Wmb4_4711.html");
}

TEST_F(MixedRun, HpModuleChecksSixSuppliesPerChannel)
{
    Start("MixQuv4Wmb4HP");
    Run(report);
    ASSERT_FALSE(aborted);
    for (uint16_t c = 48; c <= 51; ++c)
        EXPECT_EQ(CommandsOf(c).size(), 12u) << c;
    const std::string written = ReadWholeFile(report);
    EXPECT_TRUE(platform::Contains(written, "<!--SN--> A4.4711"));
    // 0x7CCC is 19.5 V on the module's scale of 1638.4 per volt.
    EXPECT_TRUE(platform::Contains(written, "<!--20V Supply4-->19.5")) << written;
    EXPECT_TRUE(platform::Contains(written, "<!--20V Supply5--></td>"));
}

class MixedEarlyEnd : public MixedRun, public ::testing::WithParamInterface<BenchEarlyEnd> {};

TEST_P(MixedEarlyEnd, EndsWithItsMessageAndTheModuleRestored)
{
    Start();
    Arrange(GetParam().fault);
    Run(report);
    ExpectEarlyEnd(GetParam(), "start 0/1", 64);
}

INSTANTIATE_TEST_SUITE_P(Cases, MixedEarlyEnd,
                         ::testing::ValuesIn(BenchEarlyEnds("Kalibrierung abgebrochen im Schritt: Me\xDF"
                                                            "bereich +-5V (1. Durchgang)")),
                         BenchEarlyEndName);

class MixedImplausible : public MixedRun, public ::testing::WithParamInterface<ImplausibleReading> {};

TEST_P(MixedImplausible, EndsBeforeTheRangeCorrection)
{
    Start();
    MeterAnswers(GetParam().value(4.0));
    Run(report);
    ExpectEndedEarly("start 0/1");
    ASSERT_EQ(CommandsOf(64).size(), 1u);
    EXPECT_EQ(CommandsOf(64)[0].parameterWord, 0u);
    ExpectImplausibleReadingMessage(GetParam(), "Kan\xE4le 1-4");
}

INSTANTIATE_TEST_SUITE_P(Readings, MixedImplausible, ::testing::ValuesIn(kImplausibleReadings), ImplausibleReadingName);

TEST_F(MixedRun, WriteFlagThatStaysSetEndsTheRunAfterTheBound)
{
    Start();
    // From the first reading on the module keeps its write flag set.
    meter.SetValueSource([this](const std::string& f) {
        dut->memory->writeFlag.clearAfterReads = -1;
        return module->MeterValue(f);
    });
    Run(report);
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(BoxContains("Das Modul hat das Schreibflag nicht zur\xFC"
                            "ckgesetzt."));
    // Nothing after the reference that was not confirmed: no further range, no supplies.
    EXPECT_LE(CommandsOf(64).size(), 2u);
    EXPECT_TRUE(CommandsOf(48).empty());
    EXPECT_TRUE(calib->SwitchesOn().empty());
}

// ----- under the progress window -----

TEST_F(UniversalRun, ProgressNamesEveryStep)
{
    Start();
    ProgressProbe probe;
    Run(report);
    ASSERT_FALSE(aborted);
    ASSERT_EQ(probe.totals.size(), 1u);
    EXPECT_EQ(probe.lines.size(), static_cast<size_t>(probe.totals[0])) << "every step announced, none more";
    const std::string total = std::to_string(probe.totals[0]);
    EXPECT_EQ(probe.lines.front(), "Schritt 1 von " + total + ": Spannung +-5V");
    EXPECT_EQ(probe.lines[9], "Schritt 10 von " + total + ": PT100");
}

TEST_F(UniversalRun, CancelEndsTheRunEarly)
{
    Start();
    ProgressProbe probe(6);
    CancelWatch watch(probe, meter, source, *dut, *calib, 8 * 76);
    Run(report);
    EXPECT_TRUE(aborted);
    watch.ExpectEarlyEnd({report});
    EXPECT_EQ(ModuleChannels(), channelsBefore);
    for (const std::string& b : BoxTexts())
        EXPECT_NE(b.rfind("Calibration Done", 0), 0u) << b;
}

TEST_F(MixedRun, ProgressNamesEveryRangeAndSupplyAndCancelEndsTheRunEarly)
{
    Start();
    {
        ProgressProbe probe;
        Run(report);
        ASSERT_FALSE(aborted);
        // Four ranges in two passes, four supplies on four channels.
        ASSERT_EQ(probe.totals, std::vector<int>{24});
        ASSERT_EQ(probe.lines.size(), 24u);
        EXPECT_EQ(probe.lines[5], "Schritt 6 von 24: Me\xDF"
                                  "bereich +-10V (2. Durchgang)");
        EXPECT_EQ(probe.lines[9], "Schritt 10 von 24: Versorgung 5V, Kanal 2");
    }
    ProgressProbe probe(10);
    CancelWatch watch(probe, meter, source, *dut, *calib, 8 * 76);
    Run(report);
    EXPECT_TRUE(aborted);
    watch.ExpectEarlyEnd({report});
}

} // namespace
