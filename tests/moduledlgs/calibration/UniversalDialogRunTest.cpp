// Whole calibration runs of the universal and the mixed module from their
// dialogs' "Justierung" button in the running program (start mode 1, PEAK
// stand-in) on the simulated modules of tests/data/calibration/universal_bench.vdr
// and their benches: the live values the sequence reads come through the
// receive thread in fake time (one round of frames per pause), and the report
// must equal its golden byte for byte.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "SimBenchFrames.h"
#include "SimBus.h"
#include "SimMixed.h"
#include "SimSerialInstrument.h"
#include "SimUniversal.h"
#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "bus/LiveValues.h"
#include "bus/ModuleBus.h"
#include "calibration/ReportTemplates.h"
#include "calibration/runs/CalibrationFixture.h"
#include "calibration/runs/DmsBench.h"
#include "candrv/StandIns.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleChannel.h"
#include "moduledlgs/MixModuleDlg.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/UniversalModuleDlg.h"
#include "platform/qt/QtProgressHooks.h"

namespace {

// Must agree with the "COM1" that RunJustierung types into the start dialog.
constexpr int kUniversalDialogRunMeterCom = 1;

// The word the receive thread decodes into `value` for channel n of the plan
// (the decoding is linear in the word; signed or unsigned by the range).
uint16_t WordFor(uint16_t kind, const LiveModulePlan& plan, int n, double value)
{
    // `n` is not checked, so the plan must have at least n + 1 channels.
    const LiveChannelPlan& c = plan.channels[static_cast<size_t>(n)];
    CCanFrame frame;
    frame.tag = 1;
    frame.id = c.id;
    frame.length = 8;
    const unsigned at = c.bitOffset / 8u;
    // The two bytes must lie inside the 8-byte frame. Bit offset 48 gives byte 6, which just fits;
    // 56 gives byte 7, whose second byte would be outside, so the word is 0.
    if (at + 2 > 8)
        return 0;
    // Uses the receive thread's own decoder instead of a second formula, so scaling and range
    // can't drift apart from the program. With `swapBytes` the high byte comes first: 0x1234 is
    // laid down as 12 34, otherwise as 34 12.
    const auto decode = [&](uint16_t word) {
        frame.data[at] = static_cast<uint8_t>(plan.swapBytes ? word >> 8 : word);
        frame.data[at + 1] = static_cast<uint8_t>(plan.swapBytes ? word : word >> 8);
        double phys = 0.0, elec = 0.0;
        int32_t raw = 0;
        DecodeChannelValue(kind, frame, phys, elec, raw, plan, n);
        return phys;
    };
    // Two decoded words fix the straight line. If 0 reads as 0.0 and 1 as 0.5, a value of 100
    // needs the word 200.
    const double zero = decode(0);
    const double slope = decode(1) - zero;
    // A channel whose value doesn't change with the word can't be inverted, and the division below
    // would be by zero.
    if (slope == 0.0)
        return 0;
    // 0xFFFF lies 65535 steps above zero if the word is unsigned, but one step below if it is
    // signed. The quotient is thus 65535 or -1, whatever the slope's sign.
    const bool isSigned = (decode(0xFFFF) - zero) / slope < 0.0;
    // Values beyond the range stop at its end instead of wrapping round. At 0.5 per step, 20000
    // needs 40000: an unsigned word holds it, a signed one stays at 32767.
    const double word =
        std::clamp(std::round((value - zero) / slope), isSigned ? -32768.0 : 0.0, isSigned ? 32767.0 : 65535.0);
    // Goes through int32_t because converting a negative double straight to an unsigned type is
    // undefined. So -1 becomes 0xFFFF as intended.
    return static_cast<uint16_t>(static_cast<int32_t>(word));
}

// Frames of the module under test: each round encodes the simulated module's
// present readings for the plan of the record being measured.
class BenchFrames : public sim::SimBenchFrames {
public:
    BenchFrames(sim::SimCcpModule& module, uint16_t kind, int channels, std::function<double(int)> reading)
        : SimBenchFrames(module), m_kind(kind), m_channels(channels), m_reading(std::move(reading))
    {
    }
    // Stop has to be called here, while this part of the object still exists. In the base
    // destructor, Update would no longer reach this override and `m_reading` would already be
    // gone.
    ~BenchFrames() override { Stop(); }
    // Set only while a module dialog is open in RunJustierung, null otherwise. It leads Update to
    // the record that the dialog is measuring with.
    CModuleDlg* dialog = nullptr;

protected:
    void Update(sim::SimLiveFrames& frames) override
    {
        // The dialog's measured record comes first, since its ranges may differ from those in the
        // set-up. Without one, the configuration's module at the measured index is used; if that
        // is missing too, the frames stay as they are.
        CModule* measured = dialog ? dialog->Master().m_measuredModule : nullptr;
        const int index = MeasuredModuleIndex();
        if (!measured && g_pConfiguration)
            measured = g_pConfiguration->GetModule(index);
        if (!measured)
            return;
        LiveModulePlan plan;
        // Captured anew in every round, so a range that the run switches is used for the next
        // frames. With an old plan, the words would be encoded for the wrong scale.
        plan.Capture(*measured, index, GetAnalogChannelParams(index), g_RxForceSiUnits.load());
        // A sequence of a single word: the channel holds this reading until the next Update.
        for (int n = 0; n < m_channels; ++n)
            frames.SetChannelSequence(n, {WordFor(m_kind, plan, n, m_reading(n))});
    }

private:
    uint16_t m_kind;
    int m_channels;
    // Asks the simulated module for its present reading of a channel, so that module must outlive
    // this object.
    std::function<double(int)> m_reading;
};

struct RunCase {
    const char* name;
    // Also chooses the bench: SetUp builds the universal module for 44 and the mixed one for any
    // other station.
    int station;
    const char* golden;
};

// Starts the program with the module under test on its simulated bench. The command line sets the
// internal start mode, and the pump clock sends one round of frames per pause. The parameter
// decides which of `universal` with `bench`, or `mixed`, exists; the others stay null.
class UniversalDialogRunTest : public AppTest, public ::testing::WithParamInterface<RunCase> {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        platform::SetClock(&pumpClock);
        CTAV_KonfigView::ParseCommandLineAgain();
        QDir().mkpath(Path("cfg"));
        ASSERT_TRUE(QFile::copy(TestDataQ("/calibration/universal_bench.vdr"), Path("cfg/bench.vdr")));
        QFile::setPermissions(Path("cfg/bench.vdr"), QFile::ReadOwner | QFile::WriteOwner);
        const std::string value = "peak:sim=" + Path("cfg/bench.vdr").toStdString();
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        setup.canlibDir = BinPath();
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
        SetReportTemplateFolder(TestData("/../../src/res/reports"));
        SetCalibrationNowHook([] { return LocalTime(2026, 3, 1, 10, 30); });

        // The module under test on its bench.
        calib = std::make_unique<sim::SimCalibHardware>();
        sim::SimCcpModule* dut = nullptr;
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
            if (m->Config().station == GetParam().station)
                dut = m;
        ASSERT_NE(dut, nullptr);
        // The module memory takes the commands from the raised flags, so the
        // module must leave them for it (the demo set-up's modules clear them at once).
        const_cast<sim::SimCcpConfig&>(dut->Config()).autoClearFlags = false;
        memory = std::make_unique<sim::SimModuleMemory>(*dut);
        if (GetParam().station == 44) {
            universal = std::make_unique<sim::SimUniversal>(*memory);
            bench = std::make_unique<sim::SimUniversalBench>(*calib, *universal);
            // Module and bench depend on each other: the bench is built on the module, and the
            // module takes its inputs from the bench. The callback goes through the fixture's
            // pointer, so `bench` must be alive whenever an input is read.
            universal->SetInput([this](int channel) { return bench->Input(channel); });
            meter.SetValueSource([this](const std::string& f) { return bench->MeterValue(f); });
            frames = std::make_unique<BenchFrames>(*dut, kLiveAnalogRange, sim::SimUniversal::kChannels,
                                                   [this](int c) { return universal->Reading(c); });
        } else {
            mixed = std::make_unique<sim::SimMixed>(*memory, *calib);
            meter.SetValueSource([this](const std::string& f) { return mixed->MeterValue(f); });
            frames = std::make_unique<BenchFrames>(*dut, kLiveAnalog, sim::SimMixed::kAnalogChannels,
                                                   [this](int c) { return mixed->Reading(c); });
        }
        ports.AttachCom(kUniversalDialogRunMeterCom, meter);
        // Set before Start, so pauses during start-up already send frames. `frames` must therefore
        // exist by now.
        pumpClock.pump = [this] { HandToReceiveThread([this] { frames->SendFrames(); }); };

        AppStartOptions options = Options();
        options.arguments << QStringLiteral("/Intern") << QStringLiteral("-i") << Path("cfg/bench.vdr");
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* {
            view = new CTAV_KonfigView(a);
            return view;
        };
        Start(std::move(options));
        ASSERT_NE(view, nullptr);
        // Nothing in this set-up assigns the mode, so it has to come from the "/Intern" argument.
        ASSERT_EQ(g_nStartMode, 1);
        // The calibration module joins the set-up.
        uint8_t ident[48] = {};
        std::memcpy(ident + 32, "CalibHw", 7);
        g_pConfiguration->AddModule(std::make_unique<CModule>(ident, sizeof ident, calib->Station(), 0, kProtocolCcp,
                                                              kTransportCan, nullptr, nullptr),
                                    false);
        const int index = FindModuleBySerial(GetParam().station);
        ASSERT_GE(index, 0);
        // A set-up as it comes from the module: scale 1, the mixed module's
        // analog inputs on.
        CModuleChannelTable& channels = g_pConfiguration->GetModule(index)->ChannelTable();
        for (int n = 0; n < 6; ++n) {
            CModuleChannel& ch = channels.Channel(n);
            ch.SetScale(1.0);
            // The flag is or-ed in, which keeps the other bits of the byte. Only the first four
            // channels of the mixed module are switched on, while all six in the loop get scale 1.
            if (GetParam().station == 52 && n < 4)
                ch.bytes[41] |= CModuleChannel::kFlagOn;
        }
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(index));
        ASSERT_EQ(view->GetSelectedModule(), index);
        prompts.Clear();
    }
    void TearDown() override
    {
        // Measurement and pump stop first, so that no later pause asks for frames from objects
        // that are about to go.
        StopMeasurement();
        pumpClock.pump = nullptr;
        AppTest::TearDown();
        // The objects go from user to used: the frames read the modules, the meter's callback
        // reads the benches, and the modules stand on `memory`. Another order would leave one of
        // them with a dangling reference.
        frames.reset();
        meter.SetValueSource(nullptr);
        bench.reset();
        universal.reset();
        mixed.reset();
        memory.reset();
        calib.reset();
        platform::ClearComDeviceOverrides();
        SetCalibrationNowHook(nullptr);
        SetReportTemplateFolder("");
        g_nStartMode = 0;
        ResetTestWorld();
        // The clock is a member of the fixture, so it must be taken out of the platform before the
        // fixture is destroyed.
        platform::SetClock(nullptr);
    }

    // The module dialog opened from the view, "Justierung" pressed there with
    // COM1 as the meter's port and `report` chosen; true when online reading
    // ran again after the run.
    bool RunJustierung(const QString& report)
    {
        dialogs.saveNames.push_back(report);
        bool online = false;
        // May capture the locals by reference, because the script runs inside the click at the
        // end, before this method returns. If an assert ends the script early, `online` stays
        // false.
        dialogs.execScripts.push_back([&](QDialog& d) {
            auto* dialog = qobject_cast<CModuleDlg*>(&d);
            ASSERT_NE(dialog, nullptr);
            // From here on the frames follow the record this dialog measures. The pointer is
            // cleared again within the script, before the dialog can be destroyed.
            frames->dialog = dialog;
            // The button's number differs between dialogs. 2011 is tried first and 2010 only if it
            // is absent; the text check then makes sure that the right button was found.
            auto* calibrate = d.findChild<QPushButton*>(QStringLiteral("2011"));
            if (!calibrate)
                calibrate = d.findChild<QPushButton*>(QStringLiteral("2010"));
            ASSERT_NE(calibrate, nullptr);
            EXPECT_EQ(calibrate->text(), QStringLiteral("Justierung"));
            dialogs.execScripts.push_back([](QDialog& start) {
                auto* port = start.findChild<QLineEdit*>(QStringLiteral("1154"));
                ASSERT_NE(port, nullptr);
                port->setText(QStringLiteral("COM1"));
                start.accept();
            });
            calibrate->click();
            online = IsReceiveThreadAlive();
            frames->dialog = nullptr;
        });
        view->Button(IDC_CHANNEL_SETTINGS)->click();
        return online;
    }

    std::vector<std::string> BoxTexts() const { return prompts.BoxTexts(); }

    PumpClock pumpClock;
    ScopedTimeZone tz{"Europe/Berlin"};
    sim::SimMultimeter meter;
    sim::SimInProcessPorts ports;
    std::unique_ptr<sim::SimCalibHardware> calib;
    std::unique_ptr<sim::SimModuleMemory> memory;
    std::unique_ptr<sim::SimUniversal> universal;
    std::unique_ptr<sim::SimUniversalBench> bench;
    std::unique_ptr<sim::SimMixed> mixed;
    std::unique_ptr<BenchFrames> frames;
    CTAV_KonfigView* view = nullptr;
};

TEST_P(UniversalDialogRunTest, JustierungRunsToTheGoldenReport)
{
    const QString report = Path("Bericht.html");
    const bool online = RunJustierung(report);
    const std::string serial = std::to_string(GetParam().station);
    EXPECT_EQ(dialogs.lastSuggested.toStdString(), "Ser" + serial + "_01_03_2026_10_30.html");
    ExpectReportGolden(GetParam().golden, report.toStdString(), m_tmp.path().toStdString());
    // Exactly one message, so a warning during the run would fail the test even with a correct
    // report.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Calibration Done\nBericht: " + report.toStdString()});
    EXPECT_TRUE(online);
    EXPECT_TRUE(calib->SwitchesOn().empty());
}

// The program's progress window, whose "Abbrechen" is pressed once step
// `cancelAt` (from 0) is about to start.
class CancellingWindow : public platform::QtProgressHooks {
public:
    explicit CancellingWindow(int cancelAt) : m_cancelAt(cancelAt) {}
    bool StepProgress(int index, const std::string& text) override
    {
        // The press comes before the base class shows the new step, so the label still names the
        // step before. `pressed` makes it happen once, although the condition on the index holds
        // for later steps too.
        if (Dialog() && index >= m_cancelAt && !pressed) {
            pressed = true;
            labelAtPress = Dialog()->labelText();
            Dialog()->findChild<QPushButton*>()->click();
        }
        const bool go = QtProgressHooks::StepProgress(index, text);
        // Read after the base class has handled the step, so it shows what the window says once
        // the cancel has been taken in. It stops changing when a later job begins.
        if (Dialog() && !afterRun)
            label = Dialog()->labelText();
        return go;
    }
    // The check of all modules after the dialog closed has a window of its own.
    void BeginJob(const std::string& title, int total) override
    {
        // True for a job that begins after the press; jobs begun before it leave it false. Without
        // this, the later check's window would overwrite `label`.
        afterRun = afterRun || pressed;
        QtProgressHooks::BeginJob(title, total);
    }
    bool pressed = false;
    bool afterRun = false;
    QString labelAtPress;
    QString label;

private:
    int m_cancelAt;
};

TEST_P(UniversalDialogRunTest, AbbrechenInTheProgressWindowEndsTheJustierungEarly)
{
    // Handed to nobody, so it has to exist before the run begins and live until it has ended.
    CancellingWindow window(3);
    const QString report = Path("Bericht.html");
    RunJustierung(report);
    ASSERT_TRUE(window.pressed);
    // Index 3 is the fourth step, but the press comes before it is shown. The label counts from 1
    // and still reads "Schritt 3".
    EXPECT_TRUE(window.labelAtPress.contains(QStringLiteral("\nSchritt 3 von "))) << window.labelAtPress.toStdString();
    EXPECT_TRUE(window.label.endsWith(QStringLiteral("\nWird abgebrochen \u2026"))) << window.label.toStdString();
    EXPECT_EQ(window.Dialog(), nullptr) << "the window closes with the run";
    // Other messages are allowed here; none may begin with the text of a completed run. rfind with
    // position 0 looks only at the start of the string.
    const std::vector<std::string> boxes = BoxTexts();
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const std::string& b) { return b.rfind("Calibration Done", 0) == 0; }),
              0);
    // The report file is kept after a cancel and must be marked as incomplete.
    QFile written(report);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Bericht unvollst&auml;ndig"));
    EXPECT_TRUE(calib->SwitchesOn().empty());
}

// The last argument names the cases in the test output, "universal" and "mixed", instead of plain
// numbers. Such names may only hold letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Dialogs, UniversalDialogRunTest,
                         ::testing::Values(RunCase{"universal", 44, "Universal7_44.html"},
                                           RunCase{"mixed", 52, "MixQuv4Wmb4_52.html"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
