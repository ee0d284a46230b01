// Strain-gauge calibration and verification against the simulated bench:
// the arithmetic (fit, report names, supply settings), whole runs on a
// simulated "DMS8" whose live frames the receive thread decodes, and the
// early ends (no calibration module, silent meter, refusing source, dead
// channel, missing report folder).
#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <sys/stat.h>

#include "CalibrationFixture.h"
#include "DmsBench.h"
#include "ProgressProbe.h"
#include "bus/ReceiveThread.h"
#include "calibration/DmsCalibration.h"
#include "calibration/PolynomialFit.h"
#include "platform/Numbers.h"

namespace {

// True for a folder as well as a file, since it asks no more than whether stat succeeds. Any
// failure, such as a missing parent folder, counts as not existing.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// ---------------------------------------------------------------- arithmetic

struct FitCase {
    // Names the case in failure messages. The four coefficients in c run from the cubic term down
    // to the constant, the order in which FitPolynomial returns them.
    const char* what;
    std::vector<double> x;
    double c[4];
};

// Computes y from known coefficients, so the fit has an exact answer to find again. The x sets
// range from below 1 to about 26000 counts, because the powers of large counts differ hugely in
// size and strain the solver.
TEST(DmsArithmetic, ExactCubicDataGivesItsCoefficientsBack)
{
    const FitCase cases[] = {
        {"unit points", {-0.8, -0.3, 0.0, 0.3, 0.8}, {2.0, -1.5, 0.25, 3.0}},
        {"count scale", {-26213.6, -9830.1, 0.0, 9830.1, 26213.6}, {2e-9, -3e-6, 1.001, 12.5}},
        {"shifted counts", {-26000.0, -9700.0, 140.0, 9950.0, 26400.0}, {-1e-10, 4e-7, 0.9987, -3.25}},
        {"straight line", {1.0, 2.0, 3.0, 4.0, 5.0}, {0.0, 0.0, 2.0, -1.0}},
    };
    for (const FitCase& f : cases) {
        std::vector<double> y;
        // Horner's form of the cubic. For the straight line, x = 3 gives ((0 * 3 + 0) * 3 + 2) * 3
        // - 1 = 5.
        for (double x : f.x)
            y.push_back(((f.c[0] * x + f.c[1]) * x + f.c[2]) * x + f.c[3]);
        double c[4] = {};
        ASSERT_EQ(FitPolynomial(static_cast<int>(f.x.size()), 3, f.x.data(), y.data(), c), 0) << f.what;
        // The tolerance is relative for coefficients above 1 and absolute below: about 1.25e-8 for
        // 12.5, about 1e-9 for 0.25.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c[i], f.c[i], 1e-9 * std::max(1.0, std::fabs(f.c[i])) + 1e-12) << f.what << " c" << i;
    }
}

// A cubic has four unknowns and needs four different x values. The sets hold one, two or three, so
// five points alone do not make the fit solvable, and it must answer -1 instead of coefficients.
TEST(DmsArithmetic, TooFewDistinctPointsAreSingular)
{
    const std::vector<std::vector<double>> xs = {
        {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {26214, 26214, 26214, 26214, 26214}, {-7.25, -7.25, -7.25, -7.25, -7.25},
        {1, 1, 2, 2, 2}, {1, 2, 3, 3, 3},
    };
    const double y[5] = {1, 2, 3, 4, 5};
    for (const auto& x : xs) {
        double c[4] = {};
        EXPECT_EQ(FitPolynomial(5, 3, x.data(), y, c), -1) << x[0] << " " << x[4];
    }
}

// Eight channels need two files, four channels keep the chosen name. The number goes before the
// last dot of the file name itself: a dot in a folder name does not count, and neither does the
// leading dot of .hidden.
TEST(DmsArithmetic, ReportFileNames)
{
    struct Case {
        const char* chosen;
        int channels;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"/tmp/rep.html", 8, {"/tmp/rep_1.html", "/tmp/rep_2.html"}},
        {"/tmp/rep", 8, {"/tmp/rep_1", "/tmp/rep_2"}},
        {"/data/a.b/rep", 8, {"/data/a.b/rep_1", "/data/a.b/rep_2"}},
        {"/data/a.b/rep.x.html", 8, {"/data/a.b/rep.x_1.html", "/data/a.b/rep.x_2.html"}},
        {"/data/.hidden", 8, {"/data/.hidden_1", "/data/.hidden_2"}},
        {"/tmp/rep.html", 4, {"/tmp/rep.html"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DmsReportFileNames(c.chosen, c.channels), c.files) << c.chosen;
    const std::vector<std::string> files = {"a", "b"};
    // The boundary lies between 4 and 5: number 4 still goes to the first file, 5 opens the
    // second.
    EXPECT_EQ(ReportFileOfChannel(files, 4), "a");
    EXPECT_EQ(ReportFileOfChannel(files, 5), "b");
    EXPECT_EQ(ReportFileOfChannel(files, 6), "b");
}

// DMS48 contains both digits and settles the order of the checks: the 8 wins. A designation with
// neither digit counts as 16 channels.
TEST(DmsArithmetic, ChannelCountTakesEightBeforeFour)
{
    EXPECT_EQ(DmsChannelCount("DMS8"), 8);
    EXPECT_EQ(DmsChannelCount("DMS4"), 4);
    EXPECT_EQ(DmsChannelCount("DMS48"), 8);
    EXPECT_EQ(DmsChannelCount("DMS"), 16);
}

// The next setting is d - step, held within 0 to 65534. A step of -600 from 65000 would give
// 65600, so it ends at 65534 and is reported as clamped; a step of -534 lands exactly on 65534 and
// is not. The same holds at 0.
TEST(DmsArithmetic, SupplySettingStaysInItsRangeBySign)
{
    struct Case {
        int d, step, next;
        bool clamped;
    };
    // 10 V on the 1.25 V supply: step = 8.75 x 4587.45 = 40140 from 8090.
    const Case cases[] = {
        {8090, 40140, 0, true},      {8090, 100, 7990, false}, {65000, -600, 65534, true},
        {65000, -534, 65534, false}, {100, 100, 0, false},     {0, -5, 5, false},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so that a true left by the case before cannot pass for this
        // one's result.
        bool clamped = false;
        EXPECT_EQ(NextSupplySetting(c.d, c.step, clamped), c.next) << c.d << " " << c.step;
        EXPECT_EQ(clamped, c.clamped) << c.d << " " << c.step;
    }
}

TEST(DmsArithmetic, EscapesMarkup)
{
    // The ampersand has to be replaced before or together with the angle brackets; replaced
    // afterwards, it would turn &lt; into &amp;lt;.
    EXPECT_EQ(EscapeHtml("DMS8 <A&B>"), "DMS8 &lt;A&amp;B&gt;");
    EXPECT_EQ(EscapeHtml("12.5 mV"), "12.5 mV");
}

// ---------------------------------------------------------------- runs

// A host without widgets: the cells the calibration sets go into the module
// record, the module write goes over the bus, online reading runs the real
// receive thread on the record.
class DmsRecordHost : public ICalibrationHost {
public:
    DmsRecordHost(CModuleBus& bus, int index) : m_bus(bus), m_index(index) {}

    // Looks the record up in the global configuration on each call, so no reference is held from
    // one call to the next.
    CModule& Record() { return *g_pConfiguration->GetModule(m_index); }

    // Stands in for the grid: the row is the zero-based channel, and the text is converted and
    // stored in the record at once. Columns without a case change nothing but are still logged.
    void SetGridText(int column, int row, const std::string& text) override
    {
        CModuleChannel& ch = Record().ChannelTable().Channel(row);
        // Range texts begin with +-, which would keep the number from being read. After the cut,
        // +-200mV gives 200.
        const int number = platform::ParseLeadingInt32(text.rfind("+-", 0) == 0 ? text.substr(2) : text);
        switch (column) {
        case CDmsCalibration::kColOn:
            // Replaces bit 0 alone; the channel's other flags stay as they were.
            ch.SetFlags(static_cast<uint8_t>((ch.GetFlags() & ~1) | (number & 1)));
            break;
        case CDmsCalibration::kColId:
            ch.SetCanId(number);
            break;
        case CDmsCalibration::kColBitOffset:
            ch.SetBitOffset(static_cast<uint16_t>(number));
            break;
        case CDmsCalibration::kColRange:
            ch.SetRangeCode(static_cast<uint8_t>(number));
            break;
        case CDmsCalibration::kColSupply:
            // The supply is stored in tenths of a volt, so 5V becomes 50. The two texts with a
            // decimal comma need their own values, because the leading integer would make 10 of
            // 1,25V and 20 of 2,5V; 1.25 V is stored as 12.
            ch.SetSensorSupply(text == "1,25V" ? 12 : text == "2,5V" ? 25 : static_cast<uint8_t>(number * 10));
            break;
        case CDmsCalibration::kColOffset:
            ch.SetOffset(number);
            break;
        case CDmsCalibration::kColScale:
            ch.SetScale(number);
            break;
        default:
            break;
        }
        log.push_back("cell " + std::to_string(column) + "," + std::to_string(row) + "=" + text);
    }
    // Nothing to move here, as SetGridText has already put the values into the record; the call is
    // logged for its place in the order.
    void TransferGrid() override { log.push_back("transfer"); }
    void WriteModule() override
    {
        log.push_back("write");
        m_bus.WriteModuleConfiguration(m_index, 0);
    }
    void ReloadGrids() override { log.push_back("reload"); }
    // Starts the real measurement on the record. The kind is passed by address, so it is copied
    // into a member that outlives this call. The log entry is what the tests look for at the end
    // of a run: start 8/1 means that online reading was resumed.
    void StartOnline(uint16_t kind, int32_t averaging) override
    {
        log.push_back("start " + std::to_string(kind) + "/" + std::to_string(averaging));
        m_kind = kind;
        master.m_measuredModule = &Record();
        StartMeasurement(master, &m_kind, averaging, false, nullptr);
    }
    void StopOnline() override
    {
        log.push_back("stop");
        StopMeasurement();
    }
    std::string LiveValueText(int channel) override { return Record().ChannelTable().GetLiveValue(channel).GetText(); }
    double LiveValueNumber(int channel) override { return Record().ChannelTable().GetLiveValue(channel).value; }
    double LiveValueUnscaled(int channel) override { return Record().ChannelTable().GetLiveValue(channel).value2; }

    // The host's own master for online reading, separate from the fixture's master that the
    // calibration run is given.
    CCcpMaster master;
    std::vector<std::string> log;

private:
    CModuleBus& m_bus;
    int m_index;
    uint16_t m_kind = 8;
};

// Bench for whole runs: a simulated module, its strain-gauge wiring and a record read back from
// it. Time moves when the test's thread sleeps, and each such pause sends live frames while the
// receive thread runs, so the calibration reads values that have passed through the real decoding.
class DmsCalibration : public CalibrationFixture {
protected:
    void SetUp() override
    {
        CalibrationFixture::SetUp();
        // Must follow the base SetUp, so that the pumping clock and not the fixture's plain one is
        // in force during the run. Without it no frames would be sent as time passes.
        platform::SetClock(&pumpClock);
        dut = &AddModule(kStation, designation, 1010);
        gauge = std::make_unique<sim::SimStrainGauge>(*dut->memory);
        bench = std::make_unique<DmsBench>(*calib, source, *gauge);
        // The meter follows the bench wiring for DC voltage; any other function reads 0.
        meter.SetValueSource([this](const std::string& f) { return f == "VOLT:DC" ? bench->MeterVolts() : 0.0; });
        pumpClock.pump = [this] { bench->Pump(); };
        index = AddRecord(kStation, designation);
        bus->CheckAllModules(0);
        // The run works on the record, so it has to hold the module's configuration first. A
        // failure here ends SetUp, and the test body is skipped.
        ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
        host = std::make_unique<DmsRecordHost>(*bus, index);
        prompts.Clear();
    }
    // The order matters. Measurement stops while the host's master and the record are still there,
    // the pump is cleared before the bench it calls is destroyed, and the fixture's clock returns
    // before pumpClock goes away. The bench refers to the gauge and is released first.
    void TearDown() override
    {
        StopMeasurement();
        pumpClock.pump = nullptr;
        platform::SetClock(&clock);
        host.reset();
        bench.reset();
        gauge.reset();
        CalibrationFixture::TearDown();
    }

    // Runs the calibration and answers each request for a report name with the next entry of
    // names. Once they are used up it returns an empty name, which the run takes as a cancelled
    // dialog.
    void Calibrate(bool valuesOnly, std::deque<std::string> names)
    {
        CDmsCalibration run(*bus, master, *host, index, kMeterCom, kSourceCom);
        run.Calibrate(kNewSerial, valuesOnly, [&](const std::string& suggested) {
            suggestions.push_back(suggested);
            if (names.empty())
                return std::string();
            std::string name = names.front();
            names.pop_front();
            return name;
        });
        aborted = run.Aborted();
    }

    void ExpectGolden(const std::string& path, const std::string& name) { ExpectReportGolden(name, path, m_dir); }

    // The parameter words of the commands with this number, in the order in which the module
    // received them. An empty result means that the command was not sent.
    std::vector<uint16_t> DutCommands(uint16_t command) const
    {
        std::vector<uint16_t> parameters;
        for (const sim::SimCommand& c : dut->memory->Commands())
            if (c.command == command)
                parameters.push_back(c.parameterWord);
        return parameters;
    }
    bool BoxShown(const std::string& part) const
    {
        for (const std::string& b : BoxTexts())
            if (b.find(part) != std::string::npos)
                return true;
        return false;
    }

    // The whole run on a module of the designation, on a bench set up anew:
    // what RunTranscript gives, with both reports.
    std::string Calibrated(const std::string& d)
    {
        // Has to be set before SetUpAnew, because SetUp builds both the simulated module and the
        // record from the designation.
        designation = d;
        SetUpAnew();
        Calibrate(false, {m_dir + "/Bericht.html"});
        // The transcript takes a single report path, so the second file of an eight-channel run is
        // appended by hand; otherwise differences in channels 5 to 8 would go unnoticed.
        return RunTranscript(dut->memory.get(), host->log, m_dir + "/Bericht_1.html") + "-- second report\n" +
               ReadWholeFile(m_dir + "/Bericht_2.html");
    }

    static constexpr uint16_t kStation = 51;
    static constexpr uint16_t kNewSerial = 123;
    std::string designation = "DMS8";
    PumpClock pumpClock;
    Sim* dut = nullptr;
    std::unique_ptr<sim::SimStrainGauge> gauge;
    std::unique_ptr<DmsBench> bench;
    std::unique_ptr<DmsRecordHost> host;
    CCcpMaster master;
    int index = -1;
    bool aborted = false;
    std::vector<std::string> suggestions;
};

TEST_F(DmsCalibration, EightChannelsFillTwoGoldenReports)
{
    const std::string chosen = m_dir + "/Bericht.html";
    Calibrate(false, {chosen});
    ASSERT_FALSE(aborted) << (BoxTexts().empty() ? "" : BoxTexts().front());
    EXPECT_EQ(suggestions, std::vector<std::string>{"Ser123_01_03_2026_10_30.html"});
    ExpectGolden(m_dir + "/Bericht_1.html", "DMS8_123_1.html");
    ExpectGolden(m_dir + "/Bericht_2.html", "DMS8_123_2.html");
    // The chosen name serves as a pattern: with eight channels only the two numbered files may
    // appear.
    EXPECT_FALSE(Exists(chosen));
    EXPECT_EQ(BoxTexts().back(),
              "Calibration Done\nBericht: " + m_dir + "/Bericht_1.html\nBericht: " + m_dir + "/Bericht_2.html");
    EXPECT_EQ(Record(index).GetSerialNumberText(), "123");
    EXPECT_TRUE(calib->SwitchesOn().empty());
    // Every adjustment range took a correction for all channels, at the module's address.
    EXPECT_EQ(DutCommands(64), (std::vector<uint16_t>{16, 32, 48, 16, 32, 48, 16, 32, 48, 16, 32,
                                                      48, 16, 32, 48, 16, 32, 48, 16, 32, 48}));
    // Seven ranges, matching the seven groups of 16, 32, 48 above. A correction must have arrived
    // for each channel in each of them.
    for (int c = 0; c < 8; ++c)
        for (uint8_t range : {200, 100, 50, 25, 10, 4, 1})
            ASSERT_TRUE(gauge->Correction(c, range).has_value()) << c << " " << int(range);
    EXPECT_EQ(host->log.back(), "start 8/1");
}

// A kind that names the strain-gauge module in its row
// (tests/common/ExtraKinds.h) calibrates as it does: the same bench and module
// commands, messages, grid cells and reports, names swapped.
TEST_F(DmsCalibration, AKindNamingTheStrainGaugeModuleCalibratesAsIt)
{
    ExpectNamedKindsCalibrateAsTheirKind(ModuleKind::Dms, {"8"},
                                         [this](const std::string& d) { return Calibrated(d); });
}

// With valuesOnly the run measures and reports but must leave the module's adjustment alone:
// neither the adjustment command 64 nor a supply setting (command 48 plus the channel index) may
// be sent.
TEST_F(DmsCalibration, ValuesOnlyMeasuresWithoutAdjusting)
{
    const std::string chosen = m_dir + "/Pruefung.html";
    Calibrate(true, {chosen});
    ASSERT_FALSE(aborted);
    EXPECT_TRUE(DutCommands(64).empty());
    for (int c = 0; c < 8; ++c)
        EXPECT_TRUE(DutCommands(static_cast<uint16_t>(48 + c)).empty()) << c;
    const std::string first = ReadWholeFile(m_dir + "/Pruefung_1.html");
    EXPECT_NE(first.find("<!--MeasureChannelTitle--> &Uuml;berpr&uuml;fung von 5 Me&szlig;bereichen"),
              std::string::npos);
    // Unadjusted supplies are off by their own error: channel 1's 1.25 V supply by 11 mV.
    EXPECT_NE(first.find("<!--1.25V Supply1--><font color=#ff0000>1.2390 V"), std::string::npos)
        << first.substr(first.find("<!--1.25V Supply1-->"), 100);
    EXPECT_EQ(BoxTexts().back(),
              "Testing Done\nBericht: " + m_dir + "/Pruefung_1.html\nBericht: " + m_dir + "/Pruefung_2.html");
}

// The module's channel records as they were before the run.
class DmsCalibrationEarlyEnd : public DmsCalibration {
protected:
    void SetUp() override
    {
        DmsCalibration::SetUp();
        // Taken after the base SetUp, which creates the module, and before any run. The later
        // comparison is byte for byte over the records of all eight channels.
        channelsBefore = dut->module->Memory().Bytes(dut->K(), 8 * 76);
    }
    // Common end state of a run broken off on the way: the message names the step, the switches
    // are off, the channel records equal the snapshot and online reading has resumed.
    void ExpectEndedAndRestored(const std::string& message)
    {
        EXPECT_TRUE(aborted);
        EXPECT_TRUE(BoxShown(message)) << message;
        EXPECT_FALSE(BoxShown("Calibration Done"));
        EXPECT_TRUE(calib->SwitchesOn().empty());
        EXPECT_EQ(dut->module->Memory().Bytes(dut->K(), 8 * 76), channelsBefore);
        EXPECT_EQ(host->log.back(), "start 8/1");
        const std::vector<uint16_t> adjust = DutCommands(64);
        // A complete adjustment sends 16, 32 and 48 in turn. An early end may leave the first of
        // these behind, but a 48 would mean that a correction had been taken.
        EXPECT_EQ(std::count(adjust.begin(), adjust.end(), 48), 0) << "no correction taken";
    }
    // The look at the bench found something missing: one message, no report
    // asked for, nothing sent to the module, online reading again.
    void ExpectNotStarted(const std::string& missing)
    {
        // Not aborted, because the run had not begun; being refused and being broken off are
        // different outcomes.
        EXPECT_FALSE(aborted);
        ExpectBenchRefused(missing);
        EXPECT_TRUE(suggestions.empty()) << "the report was asked for";
        EXPECT_TRUE(dut->memory->Commands().empty());
        EXPECT_EQ(Record(index).GetSerialNumberText(), "51");
        EXPECT_EQ(host->log.back(), "start 8/1");
    }
    std::vector<uint8_t> channelsBefore;
};

// The first three are found by the look at the bench, so nothing starts. The last two let that
// look succeed and fail within the run.
enum class DmsFault { NoCalibrationModule, UnopenableMeterPort, UnopenableSourcePort, SilentMeter, SourceRefusing };

struct DmsEarlyEnd {
    // Becomes the suffix of the test's name, so it must be unique in its suite and hold no spaces
    // or punctuation.
    const char* name;
    DmsFault fault;
    const char* message; // part of a shown message
    uint16_t command;    // the module command whose parameters the run sent before it ended
    std::vector<uint16_t> parameters;
    const char* reportHolds; // an empty value cell of the first report, or null
};

class DmsEarlyEndCases : public DmsCalibrationEarlyEnd, public ::testing::WithParamInterface<DmsEarlyEnd> {
protected:
    // Puts the fault in place before the run. It needs the finished bench, so it is called from
    // the test body.
    void Arrange(DmsFault fault)
    {
        switch (fault) {
        case DmsFault::NoCalibrationModule:
            calib->Module().Faults().silent = true;
            // The bus has to be checked again, or the module found during SetUp would still count
            // as present.
            bus->CheckAllModules(0);
            break;
        case DmsFault::UnopenableMeterPort:
            meter.EditFaults([](sim::SimInstrumentFaults& f) { f.unopenable = true; });
            break;
        case DmsFault::UnopenableSourcePort:
            source.EditFaults([](sim::SimInstrumentFaults& f) { f.unopenable = true; });
            break;
        case DmsFault::SilentMeter:
            meter.EditFaults([](sim::SimInstrumentFaults& f) {
                f.silent = true;
                f.sparedAnswers = 1; // it answered the look at the bench
            });
            break;
        case DmsFault::SourceRefusing:
            // It answered the look at the bench; the run's voltages it refuses.
            probe.actAt = 0;
            // Set from within the run and not here, since a source that refused at once would
            // already be caught by the look at the bench. The supply steps do not need the source,
            // so the run gets as far as the first range.
            probe.onAct = [this] { source.EditFaults([](sim::SimInstrumentFaults& f) { f.nak = true; }); };
            break;
        }
        // Drops messages caused by the preparation, so that the checks see those of the run alone.
        prompts.Clear();
    }
    // Watches every case's run; only the refusing source acts on it.
    ProgressProbe probe;
};

// For refusals the command, its parameters and the report text are placeholders; NothingStarts
// does not read them.
DmsEarlyEnd DmsRefused(const char* name, DmsFault fault, const char* message)
{
    return {name, fault, message, 0, {}, nullptr};
}

std::string DmsEarlyEndName(const ::testing::TestParamInfo<DmsEarlyEnd>& info)
{
    return info.param.name;
}

// The look at the bench found something missing.
class DmsBenchRefused : public DmsEarlyEndCases {};

TEST_P(DmsBenchRefused, NothingStarts)
{
    Arrange(GetParam().fault);
    Calibrate(false, {m_dir + "/Bericht.html"});
    ExpectNotStarted(GetParam().message);
    EXPECT_FALSE(Exists(m_dir + "/Bericht_1.html"));
}

INSTANTIATE_TEST_SUITE_P(Bench, DmsBenchRefused,
                         ::testing::Values(DmsRefused("NoCalibrationModule", DmsFault::NoCalibrationModule,
                                                      "kein Kalibriermodul (\"Calib\") am CAN-Bus gefunden"),
                                           DmsRefused("UnopenableMeterPort", DmsFault::UnopenableMeterPort,
                                                      "das Multimeter an COM1 antwortet nicht"),
                                           DmsRefused("UnopenableSourcePort", DmsFault::UnopenableSourcePort,
                                                      "die Kalibrierquelle an COM2 antwortet nicht")),
                         DmsEarlyEndName);

// An instrument failing in the run: it ends at the step it was in, with the
// module restored and no correction of the range it was in.
class DmsRunEndsEarly : public DmsEarlyEndCases {};

// Checks how far the run got by the exact parameters sent for one command: a missing entry means
// it ended too soon, an extra one that it went on after the failure.
TEST_P(DmsRunEndsEarly, AtItsStepWithTheModuleRestored)
{
    const DmsEarlyEnd& c = GetParam();
    Arrange(c.fault);
    Calibrate(false, {m_dir + "/Bericht.html"});
    ExpectEndedAndRestored(c.message);
    EXPECT_EQ(DutCommands(c.command), c.parameters);
    // The 200 mV range is the first to be adjusted, so channel 1 without a correction there means
    // that no range was completed.
    EXPECT_FALSE(gauge->Correction(0, 200).has_value());
    if (c.reportHolds) {
        EXPECT_NE(ReadWholeFile(m_dir + "/Bericht_1.html").find(c.reportHolds), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Run, DmsRunEndsEarly,
                         ::testing::Values(
                             // Only the start setting went out before the failed reading.
                             DmsEarlyEnd{"SilentMeter",
                                         DmsFault::SilentMeter,
                                         "Kalibrierung abgebrochen im Schritt: Sensorversorgung 1,25V, Kanal 1",
                                         48,
                                         {8090},
                                         "<!--1.25V Supply1--></td>"},
                             // Only the zero went out before the first range.
                             DmsEarlyEnd{"SourceRefusingTheVoltage",
                                         DmsFault::SourceRefusing,
                                         "Kalibrierung abgebrochen im Schritt: Justierung +-200mV",
                                         64,
                                         {16},
                                         nullptr}),
                         DmsEarlyEndName);

// An implausible supply reading: no setting is derived from it (only the
// start setting went out); an implausible reading of the source's test
// voltage: no correction of the range is written.
class DmsImplausible : public DmsCalibrationEarlyEnd, public ::testing::WithParamInterface<ImplausibleReading> {};

// The meter is implausible from the first supply on, so a single 8090, the start setting, may
// reach channel 1. A second entry would be a setting computed from the bad reading.
TEST_P(DmsImplausible, SupplyReadingEndsBeforeAnySetting)
{
    MeterAnswers(GetParam().value(1.25));
    Calibrate(false, {m_dir + "/Bericht.html"});
    ExpectEndedAndRestored("Kalibrierung abgebrochen im Schritt: Sensorversorgung 1,25V, Kanal 1");
    ExpectImplausibleReadingMessage(GetParam(), "Kanal 1");
    EXPECT_EQ(DutCommands(48), std::vector<uint16_t>{8090});
}

TEST_P(DmsImplausible, SourceReadingEndsBeforeTheRangeCorrection)
{
    // The supplies read as the bench gives them; the source's first test point
    // (-0.8 of the 200 mV range) reads implausibly.
    meter.SetValueSource([this](const std::string& f) {
        if (f != "VOLT:DC")
            return 0.0;
        // Switch 27 tells the source readings from the supply readings. Spoiling both would end
        // the run at the first supply. The expected value is -0.8 * 200 mV = -0.16 V.
        return calib->IsOn(27) ? GetParam().value(-0.16) : bench->MeterVolts();
    });
    Calibrate(false, {m_dir + "/Bericht.html"});
    ExpectEndedAndRestored("Kalibrierung abgebrochen im Schritt: Justierung +-200mV");
    ExpectImplausibleReadingMessage(GetParam(), "Kan\xE4le 1-8");
}

INSTANTIATE_TEST_SUITE_P(Readings, DmsImplausible, ::testing::ValuesIn(kImplausibleReadings), ImplausibleReadingName);

// A stuck channel gives the same count at every test point, which leaves no curve to fit. The run
// must go on for the other channels, skip this one's coefficients and name it in its own report.
TEST_F(DmsCalibration, DeadChannelGetsNoCorrectionAndIsNamed)
{
    gauge->SetStuck(5, int16_t{1234});
    Calibrate(false, {m_dir + "/Bericht.html"});
    ASSERT_FALSE(aborted);
    EXPECT_TRUE(BoxShown("Kanal 6: Die Korrektur im Bereich +-200mV ist nicht bestimmbar"));
    const std::string second = ReadWholeFile(m_dir + "/Bericht_2.html");
    EXPECT_NE(second.find("Kanal 6: keine Korrektur im Bereich +-1mV<br>"), std::string::npos);
    // Channel 6 belongs to the second file, so the first must not mention a missing correction.
    EXPECT_EQ(ReadWholeFile(m_dir + "/Bericht_1.html").find("keine Korrektur"), std::string::npos);
    // Channel 6's slot of the coefficient block was never written; its neighbours were.
    const uint32_t slot = sim::SimStrainGauge::kCoefficientBlock + 16 * 5;
    int neighbours = 0;
    for (const sim::SimWrite& w : dut->memory->WriteLog()) {
        const uint32_t end = w.address + static_cast<uint32_t>(w.bytes.size());
        // Overlap test on half-open ranges: a write from address up to end touches the slot if it
        // starts before slot + 16 and ends after slot. This also catches a larger block written
        // across several channels.
        EXPECT_FALSE(w.address < slot + 16 && end > slot) << std::hex << w.address;
        // Counts writes that begin exactly at the slot of channel 5 or channel 7, 16 bytes to
        // either side.
        neighbours += w.address == slot + 16 || w.address == slot - 16;
    }
    // One write per neighbour in each of the seven ranges, 14 in all. It shows that the skipped
    // slot is due to the dead channel and not to coefficients missing altogether.
    EXPECT_EQ(neighbours, 2 * 7);
}

TEST_F(DmsCalibration, ReportFoldersAndExistingFilesAreAskedAgain)
{
    // The clash is with a derived name: the user chooses Alt.html, but the run would write
    // Alt_1.html and Alt_2.html.
    std::ofstream(m_dir + "/Alt_1.html") << "frueher";
    Calibrate(false, {m_dir + "/fehlt/Bericht.html", m_dir + "/Alt.html"});
    // Three requests: the first name lies in a missing folder, the second meets an existing file,
    // and the third gets the empty answer that cancels.
    EXPECT_EQ(suggestions.size(), 3u);
    EXPECT_TRUE(BoxShown("Der Ordner des Berichts existiert nicht"));
    EXPECT_TRUE(BoxShown("Ver\xE4nderter Dateiname: Datei existiert bereits"));
    EXPECT_EQ(BoxTexts().back(), "Calibration/Testing Cancelled");
    EXPECT_EQ(ReadWholeFile(m_dir + "/Alt_1.html"), "frueher");
    EXPECT_FALSE(Exists(m_dir + "/Alt_2.html"));
    // Nothing reached the module: no serial change, no calibration mode.
    EXPECT_TRUE(dut->memory->Commands().empty());
    EXPECT_EQ(Record(index).GetSerialNumberText(), "51");
    EXPECT_EQ(host->log.back(), "start 8/1");
}

// Each version is one below the minimum for its channel count, 1008 for eight and 1007 for four.
// Designation and version are changed in the record alone, which is where the run takes them from.
TEST_F(DmsCalibration, FirmwareTooOldForItsChannelCountTouchesNothing)
{
    struct Case {
        const char* designation;
        uint16_t version;
        const char* message;
    };
    const Case cases[] = {
        {"DMS8", 1007, "Kalibrierung nur mit Firmware >= 1008 m\xF6glich"},
        {"DMS4", 1006, "Kalibrierung nur mit Firmware >= 1007 m\xF6glich"},
    };
    for (const Case& c : cases) {
        host->StopOnline(); // as the dialog does before a run
        prompts.Clear();
        Record(index).SetDesignation(c.designation);
        Record(index).Header().SetVersion(c.version);
        Calibrate(false, {m_dir + "/Alt.html"});
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message}) << c.designation;
        EXPECT_TRUE(dut->memory->Commands().empty()) << c.designation;
        EXPECT_EQ(Record(index).GetSerialNumberText(), "51");
        // StopOnline logged a stop at the top of this pass, so this start can only come from the
        // refused run.
        EXPECT_EQ(host->log.back(), "start 8/1");
    }
}

// The verification: the five ranges once, into one report.
class DmsVerification : public DmsCalibration {
protected:
    // Like Calibrate, but with a single answer for the report name and no new serial number.
    void Verify(const std::string& chosen)
    {
        CDmsCalibration run(*bus, master, *host, index, kMeterCom, kSourceCom);
        run.Verify([&](const std::string& suggested) {
            suggestions.push_back(suggested);
            return chosen;
        });
        aborted = run.Aborted();
    }
};

TEST_F(DmsVerification, FillsItsReport)
{
    Verify(m_dir + "/Test.html");
    ASSERT_FALSE(aborted);
    // The unadjusted module: channel 1 reads 1 % low in the 10 mV range (its own gain error);
    // the meter's 1 V range resolves 1 µV, so the 6.0004 mV reference reads 6.000 mV.
    const std::string report = ReadWholeFile(m_dir + "/Test.html");
    EXPECT_NE(report.find("<!--6mV Keithley--> 6.000000 mV"), std::string::npos);
    // The deviation is given relative to the range: (6.000 - 5.940338) / 10 mV = 5966 ppm. For
    // channel 8 below it is (161.473999 - 159.996) / 200 mV = 7389.99, cut to 7389 and not
    // rounded.
    EXPECT_NE(report.find("<!--6mV Kanal1--> 5.940338 V <br> 5966 ppm FSR"), std::string::npos);
    EXPECT_NE(report.find("<!--81mV Kanal8--> 161.473999 V <br> 7389 ppm FSR"), std::string::npos);
    EXPECT_EQ(report.find("<!--K1-->1"), std::string::npos) << "no calibration markers";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Testing Done\nBericht: " + m_dir + "/Test.html"});
    EXPECT_TRUE(calib->SwitchesOn().empty());
    // The host is new and its log empty, so this stop comes from the verification itself, before
    // it measures.
    EXPECT_EQ(host->log.front(), "stop");
    EXPECT_EQ(host->log.back(), "start 8/1");
    EXPECT_TRUE(DutCommands(64).empty());
}

// Unlike the calibration, the verification does not take an empty name as a cancel: it saves under
// the suggested name. That name has no folder, so the test moves into its own directory first. It
// carries serial 51, as verifying changes no serial number.
TEST_F(DmsVerification, CancelledSaveDialogWritesTheProposedNameInTheWorkingFolder)
{
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    Verify("");
    // Goes back before the next ASSERT, which would leave the function on failure and strand later
    // tests in this folder.
    EXPECT_EQ(chdir(old), 0);
    ASSERT_EQ(suggestions, std::vector<std::string>{"Ser51_01_03_2026_10_30.html"});
    EXPECT_NE(ReadWholeFile(m_dir + "/Ser51_01_03_2026_10_30.html").find("<!--81mV Keithley--> 159.996000 mV"),
              std::string::npos);
}

TEST_F(DmsVerification, WithoutCalibrationModuleEndsWithTheModuleMeasuringAgain)
{
    calib->Module().Faults().silent = true;
    bus->CheckAllModules(0);
    prompts.Clear();
    Verify(m_dir + "/Test.html");
    // Found before the report is asked for: no report, nothing measured.
    ExpectBenchRefused("kein Kalibriermodul (\"Calib\") am CAN-Bus gefunden");
    EXPECT_TRUE(suggestions.empty());
    EXPECT_FALSE(Exists(m_dir + "/Test.html"));
    EXPECT_EQ(host->log.back(), "start 8/1");
}

// ----- under the progress window -----

TEST_F(DmsCalibration, ProgressNamesTheStepsAndCancelInAnAdjustmentEndsTheRunEarly)
{
    // Cancelled as the first range is adjusted: the source has been set before.
    ProgressProbe probe(34);
    CancelWatch watch(probe, meter, source, *dut, *calib, 8 * 76);
    Calibrate(false, {m_dir + "/Bericht.html"});
    EXPECT_TRUE(aborted);
    // Four supplies on eight channels, the zero, seven adjusted and five measured ranges.
    ASSERT_EQ(probe.totals, std::vector<int>{45});
    EXPECT_EQ(probe.titles[0], "Kalibrierung DMS8");
    // The probe counts from 0, so 34 cancels in step 35, the second adjusted range. No further
    // step may be announced after it.
    ASSERT_EQ(probe.lines.size(), 35u);
    // Channels are the inner loop: step 10 is 8 channels of the first supply plus 2 of the second.
    EXPECT_EQ(probe.lines[9], "Schritt 10 von 45: Sensorversorgung 2,5V, Kanal 2");
    EXPECT_EQ(probe.lines[32], "Schritt 33 von 45: Nullpunkt");
    EXPECT_EQ(probe.lines[34], "Schritt 35 von 45: Justierung +-100mV");
    watch.ExpectEarlyEnd({m_dir + "/Bericht_1.html", m_dir + "/Bericht_2.html"});
    EXPECT_FALSE(BoxShown("Calibration Done"));
    EXPECT_EQ(host->log.back(), "start 8/1");
}

TEST_F(DmsVerification, CancelEndsTheVerificationWithTheSwitchesOffAndTheReportIncomplete)
{
    size_t meterCommands = 0;
    ProgressProbe probe(2);
    // Notes how many commands the meter had received at the moment of the cancel. The equal count
    // after the run proves that no further reading was begun.
    probe.onCancel = [&] { meterCommands = meter.Commands().size(); };
    Verify(m_dir + "/Test.html");
    EXPECT_TRUE(aborted);
    ASSERT_EQ(probe.totals, std::vector<int>{5});
    // Split into pieces because a hex escape takes in every hex digit that follows: the b after
    // \xDC and the f after \xFC would otherwise become part of the character code.
    EXPECT_EQ(probe.titles[0], "\xDC"
                               "berpr\xFC"
                               "fung DMS8");
    EXPECT_EQ(meter.Commands().size(), meterCommands);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    // The report is still written after a cancel, but it has to carry the note that it is
    // incomplete.
    EXPECT_NE(ReadWholeFile(m_dir + "/Test.html").find("Bericht unvollst&auml;ndig"), std::string::npos);
    EXPECT_FALSE(BoxShown("Testing Done"));
    EXPECT_EQ(host->log.back(), "start 8/1");
}

} // namespace
