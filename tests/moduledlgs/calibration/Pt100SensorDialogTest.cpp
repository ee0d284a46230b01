// "Justierung" of the PT100 and analog-sensor dialogs in the running program
// on the simulated bench (tests/data/calibration/pt100_sensor.vdr), in fake
// time: the start dialog, the save dialog, the run with online reading
// through the receive thread, and the report.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <thread>

#include "SimBus.h"
#include "SimCalibHardware.h"
#include "SimMultimeter.h"
#include "SimPt100Module.h"
#include "SimSensorModule.h"
#include "SimSerialInstrument.h"
#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "bus/ReceiveThread.h"
#include "calibration/ReportTemplates.h"
#include "calibration/runs/CalibrationFixture.h"
#include "calibration/runs/ProgressProbe.h"
#include "candrv/StandIns.h"
#include "common/PicturesForALook.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "moduledlgs/CalibrationStartDlg.h"
#include "moduledlgs/Pt100ModuleDlg.h"
#include "moduledlgs/SensorModuleDlg.h"
#include "moduledlgs/calibration/BenchClock.h"
#include "platform/SerialDevice.h"

namespace {

// The station on the simulated bus is also the serial number: SetUp matches it against the bus
// modules, and Select looks the same value up in the set-up with FindModuleBySerial.
constexpr int kPt100Station = 48;
constexpr int kSensorStation = 61;
constexpr int kMeterCom = 1;

// Runs the real program on a private copy of the bench set-up. SetUp starts the program, then adds
// the calibration hardware, the meter and the simulated channels. Each test queues answers for the
// dialogs, selects a module and clicks through. Time is faked: every pause of the clock sends
// frames through Pump, and that is how a calibration run gets its live values.
class Pt100SensorDialogTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CTAV_KonfigView::ParseCommandLineAgain();
        QDir().mkpath(Path("cfg"));
        ASSERT_TRUE(QFile::copy(TestDataQ("/calibration/pt100_sensor.vdr"), Path("cfg/bench.vdr")));
        // QFile::copy takes the permissions of the source along, so a copy of read-only test data
        // would be read-only too.
        QFile::setPermissions(Path("cfg/bench.vdr"), QFile::ReadOwner | QFile::WriteOwner);
        const std::string value = "vectorxl:sim=" + Path("cfg/bench.vdr").toStdString();
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
        SetReportTemplateFolder(TestData("/../../src/res/reports"));
        // The report name and text depend on the date. The fixed time makes the suggested name and
        // the golden comparison repeatable.
        SetCalibrationNowHook([] { return LocalTime(2026, 3, 1, 10, 30); });

        AppStartOptions options = Options();
        options.arguments << QStringLiteral("-i") << Path("cfg/bench.vdr");
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* {
            view = new CTAV_KonfigView(a);
            return view;
        };
        Start(std::move(options));
        ASSERT_NE(view, nullptr);

        // The calibration module joins bus and set-up; the meter reads its references.
        calib = std::make_unique<sim::SimCalibHardware>();
        // The name sits at byte 32 of the identification block. Only its 7 letters are copied, and
        // the zeroed rest of the block ends the string.
        uint8_t ident[48] = {};
        std::memcpy(ident + 32, "CalibHw", 7);
        g_pConfiguration->AddModule(std::make_unique<CModule>(ident, sizeof ident, calib->Station(), 0, kProtocolCcp,
                                                              kTransportCan, nullptr, nullptr),
                                    false);
        // The meter borrows the calibration hardware through a plain pointer, so it may only be
        // read while `calib` lives. It answers "VOLT:DC" with the voltage and "FRES" with the
        // resistance; other functions read 0.
        sim::SimCalibHardware* hw = calib.get();
        meter.SetValueSource([hw](const std::string& f) {
            return f == "VOLT:DC" ? hw->MeterVoltage() : f == "FRES" ? hw->MeterResistance() : 0.0;
        });
        ports.AttachCom(kMeterCom, meter);

        // The simulated channels are put on top of modules that are already on the bus, picked by
        // station. If the bench file lacks one of the two stations, its pointer stays null and the
        // asserts below end the set-up.
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules()) {
            if (m->Config().station == kPt100Station)
                pt100 = std::make_unique<sim::SimPt100Channels>(*m, *calib, 8);
            if (m->Config().station == kSensorStation) {
                sensor = std::make_unique<sim::SimSensorModule>(*m, *calib);
                sensor->WatchHandShake();
            }
        }
        ASSERT_NE(pt100, nullptr);
        ASSERT_NE(sensor, nullptr);
        // Every channel gets an error of its own, 0.01 for index 0 up to 0.08 for index 7, so that
        // swapped channels would show in the report.
        for (int c = 0; c < 8; ++c)
            pt100->SetChannelError(c, 0.01 * (c + 1));
        // Index 6, the seventh channel, had 0.07 from the loop and now stands out with 0.15.
        pt100->SetChannelError(6, 0.15);
        // Installed only after the two asserts, because Pump uses `pt100` and `sensor` without
        // checking them.
        clock.onPause = [this] { Pump(); };
        prompts.Clear();
    }
    // The base class tears down first, while the simulated hardware still exists: `onPause` stays
    // set, and a pause at that time would still reach `pt100` and `sensor` through Pump. The
    // process-wide hooks and overrides go last, so that the next test starts without them.
    void TearDown() override
    {
        g_nStartMode = 0;
        AppTest::TearDown();
        pt100.reset();
        sensor.reset();
        calib.reset();
        platform::ClearComDeviceOverrides();
        SetCalibrationNowHook(nullptr);
        SetReportTemplateFolder("");
        ResetTestWorld();
    }

    // Frames of the bench, then the receive thread takes them.
    void Pump()
    {
        // Three rounds of both modules' frames go out for each pause, and the receive thread gets
        // its turn once, after the last round.
        for (int round = 0; round < 3; ++round) {
            pt100->SendFrames();
            sensor->SendFrames();
        }
        LetReceiveThreadTakeFrames();
    }

    // Moves the grid to the module with this serial number. The assert leaves only this helper, so
    // after a failure the test goes on and fails later as well.
    void Select(int serial)
    {
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(FindModuleBySerial(serial)));
        ASSERT_EQ(view->GetSelectedModule(), FindModuleBySerial(serial));
    }
    // The script must be queued before the click, because the click opens the module dialog and
    // the script runs inside it. A script that opens a further dialog has to queue that dialog's
    // script itself, again before its own click.
    void OpenWith(std::function<void(QDialog&)> script)
    {
        dialogs.execScripts.push_back(std::move(script));
        view->Button(IDC_CHANNEL_SETTINGS)->click();
    }
    // Controls carry their resource number in decimal as object name. The result is null if the
    // dialog has no such button.
    static QPushButton* Button(QDialog& d, int id) { return d.findChild<QPushButton*>(QString::number(id)); }
    // The start dialog's script: the serial as given (or left), OK.
    std::function<void(QDialog&)> Confirm(QString serial = QString(), bool valuesOnly = false)
    {
        // Everything is captured by value except the fixture itself, because the script runs long
        // after Confirm has returned. An empty serial leaves the number that the dialog presets.
        return [this, serial, valuesOnly](QDialog& start) {
            EXPECT_TRUE(SaveGrab(start, "calibration_start.png"));
            // The recorded titles tell a test whether the start dialog opened at all, and how
            // often.
            startTitles << start.windowTitle();
            if (!serial.isEmpty())
                start.findChild<QLineEdit*>(QString::number(IDC_CALSTART_SERIAL))->setText(serial);
            // Set in either case, so the outcome doesn't depend on the state in which the dialog
            // shows the box.
            start.findChild<QCheckBox*>(QString::number(IDC_CALSTART_VALUES_ONLY))->setChecked(valuesOnly);
            start.accept();
        };
    }
    BenchClock clock;
    // Holds a reference to `clock`, so it must be declared after it: members are destroyed in
    // reverse order, and the clock has to outlast its use.
    platform::ScopedClock scopedClock{clock};
    ScopedTimeZone tz{"Europe/Berlin"};
    // Filled by the createView callback during Start; the fixture never deletes it.
    CTAV_KonfigView* view = nullptr;
    std::unique_ptr<sim::SimCalibHardware> calib;
    std::unique_ptr<sim::SimPt100Channels> pt100;
    std::unique_ptr<sim::SimSensorModule> sensor;
    sim::SimMultimeter meter;
    sim::SimInProcessPorts ports;
    QStringList startTitles;
};

TEST_F(Pt100SensorDialogTest, Pt100JustierungChecksTheChannelsAndWritesTheReport)
{
    g_nStartMode = 1;
    Select(kPt100Station);
    const QString report = Path("Pt100Bericht.html");
    dialogs.saveNames.push_back(report);
    bool online = false;
    // The start dialog's script is queued from within the module dialog's script, right before the
    // click that opens it. Start dialog, save dialog and the whole run happen inside that click.
    OpenWith([&](QDialog& d) {
        ASSERT_NE(qobject_cast<CPt100ModuleDlg*>(&d), nullptr);
        QPushButton* calibrate = Button(d, IDC_PT100_CALIBRATE);
        ASSERT_NE(calibrate, nullptr);
        EXPECT_TRUE(SaveGrab(d, "pt100_dialog.png"));
        dialogs.execScripts.push_back(Confirm());
        calibrate->click();
        // Read while the module dialog is still open, right after the run. Asking only after
        // OpenWith would not tell whether the run itself had brought the thread back.
        online = IsReceiveThreadAlive();
    });
    EXPECT_EQ(startTitles.size(), 1);
    // The suggested name is made of the serial number and the fixed date and time: 48, then 1
    // March 2026, 10:30.
    EXPECT_EQ(dialogs.lastSuggested, QStringLiteral("Ser48_01_03_2026_10_30.html"));
    ExpectReportGolden("PT100_8_48.html", report.toStdString(), m_tmp.path().toStdString());
    EXPECT_TRUE(online);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    // One message: the check ended, and where its report is.
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    // The literal is split after \xFC, the Latin-1 byte of the umlaut. In one piece, the "f" of
    // "fung" would count as another hex digit of the escape.
    EXPECT_EQ(prompts.Boxes().front().text, "Die Pr\xFC"
                                            "fung ist beendet.\nBericht: " +
                                                report.toStdString());
}

TEST_F(Pt100SensorDialogTest, SerialOutsideSixteenBitsIsRefusedBeforeAnyBusTraffic)
{
    g_nStartMode = 1;
    Select(kPt100Station);
    sim::SimCcpModule* module = nullptr;
    for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
        if (m->Config().station == kPt100Station)
            module = m;
    ASSERT_NE(module, nullptr);
    // 0x03 is the CCP download command. The count before the attempts is the baseline, since
    // starting the program may already have sent some.
    const int downloads = module->CommandCount(0x03);
    // The nearest numbers on either side of 0 to 65535. Cut to 16 bits they would become 0 and
    // 65535, which look valid, so the refusal has to come before any conversion.
    for (const char* serial : {"65536", "-1"}) {
        bool online = false;
        OpenWith([&](QDialog& d) {
            QPushButton* calibrate = Button(d, IDC_PT100_CALIBRATE);
            ASSERT_NE(calibrate, nullptr);
            dialogs.execScripts.push_back(Confirm(QString::fromLatin1(serial)));
            calibrate->click();
            online = IsReceiveThreadAlive();
        });
        // The start dialog stayed open on the bad number and was cancelled:
        // no serial word written, no command, online reading again.
        EXPECT_EQ(module->Memory().Read16(0x81B08), kPt100Station) << serial;
        EXPECT_EQ(module->CommandCount(0x03), downloads) << serial;
        EXPECT_TRUE(online) << serial;
        // The serial number in the program's own set-up must be unchanged too, not only the word
        // in the module's memory.
        EXPECT_EQ(g_pConfiguration->GetModule(FindModuleBySerial(kPt100Station))->GetSerialNumberText(), "48");
    }
    // Counted over both attempts: neither got as far as asking for a report name.
    EXPECT_EQ(dialogs.saveDialogs, 0);
}

TEST_F(Pt100SensorDialogTest, DesignationWithoutChannelCountIsRefusedBeforeTheStartDialog)
{
    g_nStartMode = 1;
    Select(49); // "PT100": neither "8" nor "16"
    bool online = false;
    // No start dialog script is queued here, because that dialog must not open.
    OpenWith([&](QDialog& d) {
        QPushButton* calibrate = Button(d, IDC_PT100_CALIBRATE);
        ASSERT_NE(calibrate, nullptr);
        calibrate->click();
        online = IsReceiveThreadAlive();
    });
    EXPECT_TRUE(startTitles.isEmpty());
    EXPECT_EQ(dialogs.execTitles.size(), 1); // only the module dialog
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes().front().text, "Too many channels");
    EXPECT_EQ(prompts.Boxes().front().caption, "Error");
    EXPECT_TRUE(online);
}

TEST_F(Pt100SensorDialogTest, SensorJustierungCalibratesAndWritesTheReport)
{
    g_nStartMode = 1;
    Select(kSensorStation);
    const QString report = Path("SensorBericht.html");
    dialogs.saveNames.push_back(report);
    bool online = false;
    OpenWith([&](QDialog& d) {
        ASSERT_NE(qobject_cast<CSensorModuleDlg*>(&d), nullptr);
        QPushButton* calibrate = Button(d, 2010);
        ASSERT_NE(calibrate, nullptr);
        EXPECT_TRUE(SaveGrab(d, "sensor_dialog.png"));
        dialogs.execScripts.push_back(Confirm());
        calibrate->click();
        online = IsReceiveThreadAlive();
    });
    ExpectReportGolden("SensorQJ_61.html", report.toStdString(), m_tmp.path().toStdString());
    EXPECT_TRUE(online);
    // Zero up to rounding: the run has to leave the simulated sensor without an offset.
    EXPECT_NEAR(sensor->Offset(), 0.0, 1e-12);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    // Comparing the whole list checks number and text of the messages together, and a failure
    // prints them all.
    std::vector<std::string> boxes;
    for (const auto& box : prompts.Boxes())
        boxes.push_back(box.text);
    EXPECT_EQ(boxes, std::vector<std::string>{"Calibration Done\nBericht: " + report.toStdString()});
    // The module's own range is back in the set-up.
    EXPECT_EQ(g_pConfiguration->GetModule(FindModuleBySerial(kSensorStation))->ChannelTable().Channel(0).GetUnit(),
              "0e10_0p100_bar");
}

TEST_F(Pt100SensorDialogTest, CancelledSensorStartRestartsOnlineReading)
{
    g_nStartMode = 1;
    Select(kSensorStation);
    bool online = false;
    OpenWith([&](QDialog& d) {
        // Cancelling leaves the button's handler on another path than a finished run, and the
        // receive thread must be running after that one too.
        dialogs.execScripts.push_back([](QDialog& start) { start.reject(); });
        Button(d, 2010)->click();
        online = IsReceiveThreadAlive();
    });
    EXPECT_TRUE(online);
    EXPECT_EQ(dialogs.saveDialogs, 0);
}

// "Abbrechen" in the progress window at a step of the PT100 check: the
// early end stops online reading before it switches off and restores, so it
// takes less than a second, shows nothing, leaves every switch off and the
// module consistent with its configuration, and online reading runs again.
class Pt100DialogCancel : public Pt100SensorDialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(Pt100DialogCancel, EndsWithinASecondWithTheModuleAsItWas)
{
    g_nStartMode = 1;
    Select(kPt100Station);
    dialogs.saveNames.push_back(Path("Pt100Bericht.html"));
    // The parameter is the step index, counted from 0, at which the probe cancels: 4 is the fifth
    // step.
    ProgressProbe probe(GetParam());
    uint64_t cancelledAt = 0, endedAt = 0;
    // Both times are read from the fake clock, so the limit below concerns the pauses the program
    // asks for and not the speed of the machine.
    probe.onCancel = [&] { cancelledAt = clock.uiSleptMs; };
    bool online = false;
    OpenWith([&](QDialog& d) {
        dialogs.execScripts.push_back(Confirm());
        Button(d, IDC_PT100_CALIBRATE)->click();
        endedAt = clock.uiSleptMs;
        online = IsReceiveThreadAlive();
    });
    // Must come before the time check: without a cancel, `cancelledAt` would stay 0 and the
    // difference would cover the whole run.
    ASSERT_TRUE(probe.cancelled);
    EXPECT_LT(endedAt - cancelledAt, 1000u);
    EXPECT_LE(prompts.Boxes().size(), 1u);
    // Any message fails the test, and its text goes into the output.
    for (const auto& box : prompts.Boxes())
        ADD_FAILURE() << box.text;
    EXPECT_TRUE(online);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    const CModule* module = g_pConfiguration->GetModule(FindModuleBySerial(kPt100Station));
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->IsInSync());
    // A cancelled run still writes its report, and the report must say that it is incomplete. The
    // umlaut is searched as the HTML entity.
    EXPECT_NE(ReadWholeFile(Path("Pt100Bericht.html").toStdString()).find("Bericht unvollst&auml;ndig"),
              std::string::npos);
}

// Step 5 (a channel of the first point), a channel of the second point, the third point's reference.
INSTANTIATE_TEST_SUITE_P(Steps, Pt100DialogCancel, ::testing::Values(4, 13, 18));

// The bus falls silent while the channels are read: one message naming the
// module, the step and what failed; online reading runs again.
TEST_F(Pt100SensorDialogTest, SilentBusMidRunShowsOneMessage)
{
    g_nStartMode = 1;
    Select(kPt100Station);
    dialogs.saveNames.push_back(Path("Pt100Bericht.html"));
    ProgressProbe probe;
    probe.actAt = 4;
    // The calibration module is silenced along with the modules in the bus's list, so that none of
    // them answers for the rest of the run.
    probe.onAct = [&] {
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
            m->Faults().silent = true;
        calib->Module().Faults().silent = true;
    };
    bool online = false;
    OpenWith([&](QDialog& d) {
        dialogs.execScripts.push_back(Confirm());
        Button(d, IDC_PT100_CALIBRATE)->click();
        online = IsReceiveThreadAlive();
    });
    ASSERT_TRUE(probe.acted);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    const std::string text = prompts.Boxes().front().text;
    // Only the parts that matter are searched: the module with its designation, and the step. The
    // bus fell silent at step index 4, which the message names as channel 4 of the first point.
    EXPECT_NE(text.find("Modul 48 (PT100_8)"), std::string::npos) << text;
    EXPECT_NE(text.find("Kalibrierung abgebrochen im Schritt: Messpunkt 1, Kanal 4"), std::string::npos) << text;
    EXPECT_TRUE(online);
}

} // namespace
