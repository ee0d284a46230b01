// "Justierung" and "Cal_Test" of the strain-gauge module dialog in the
// running program (start mode 1) on the simulated strain-gauge bench: the
// start dialog, the save dialog, the whole calibration with its two reports,
// the verification, and the start dialog refusing bad serial numbers.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "SimSerialInstrument.h"
#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "app/TAV_KonfigDoc.h"
#include "bus/CanLog.h"
#include "bus/CcpModuleJobs.h"
#include "bus/ModuleBus.h"
#include "calibration/ReportTemplates.h"
#include "calibration/runs/CalibrationFixture.h"
#include "calibration/runs/DmsBench.h"
#include "calibration/runs/ProgressProbe.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "common/PicturesForALook.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "moduledlgs/DmsModuleDlg.h"
#include "modulegrids/DmsGrid.h"

namespace {

// Runs the calibration and verification of the strain-gauge dialog in the whole program, against a
// simulated module, meter, source and calibration hardware. The fixture wires these parts
// together, advances them through its clock and opens the program on a private copy of the set-up.
// Tests queue the answers to the coming dialogs first and then click, because a click returns only
// after the dialogs it opened have ended. Finished runs are compared with golden reports, which is
// why the date and time zone are fixed. Interrupted or refused runs must leave the serial number
// as it was and online reading running.
constexpr uint16_t kDmsDialogStation = 51;

class DmsDialogTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The clock belongs to the fixture but is installed globally, so TearDown has to take it
        // out before the fixture goes.
        platform::SetClock(&pumpClock);
        candrv::VirtualCanBus::ResetAll();
        candrv::StandInSetup s;
        s.canlibDir = BinPath();
        s.peak.present = true;
        candrv::SetStandInSetup(s);

        sim::SimCcpConfig c;
        c.station = kDmsDialogStation;
        c.designation = "DMS8";
        c.version = 1010;
        c.autoClearFlags = false;
        c.followSerialWord = true;
        // The simulated parts build on each other: memory on the module, gauge on memory, bench on
        // calibration hardware, source and gauge. TearDown releases them from the bench downwards
        // for the same reason.
        dut = std::make_unique<sim::SimCcpModule>(c);
        memory = std::make_unique<sim::SimModuleMemory>(*dut);
        memory->StoreImageCrcs();
        gauge = std::make_unique<sim::SimStrainGauge>(*memory);
        calib = std::make_unique<sim::SimCalibHardware>();
        bench = std::make_unique<DmsBench>(*calib, source, *gauge);
        // The meter reads the bench voltage for DC volts and 0.0 for any other function.
        meter.SetValueSource([this](const std::string& f) { return f == "VOLT:DC" ? bench->MeterVolts() : 0.0; });
        // The start dialog answers and the expected messages name these ports: the meter on COM1,
        // the source on COM2.
        ports.AttachCom(1, meter);
        ports.AttachCom(2, source);
        // Set only once the bench exists, because the callback uses it each time the clock calls
        // it.
        pumpClock.pump = [this] { bench->Pump(); };

        SetReportTemplateFolder(TestData("/../../src/res/reports"));
        // A fixed local time of 1 March 2026, 10:30. It appears in the suggested file names as
        // 01_03_2026_10_30 and keeps the reports comparable.
        SetCalibrationNowHook([] { return LocalTime(2026, 3, 1, 10, 30); });

        CTAV_KonfigView::ParseCommandLineAgain();
        // QFile::copy neither creates folders nor replaces an existing file, so the folder has to
        // be made first.
        QDir().mkpath(Path("cfg"));
        ASSERT_TRUE(QFile::copy(TestDataQ("/calibration/dms.vdr"), Path("cfg/dms.vdr")));
        // The copy inherits the permissions of its source; from a read-only source tree it could
        // not be written without this.
        QFile::setPermissions(Path("cfg/dms.vdr"), QFile::ReadOwner | QFile::WriteOwner);
        AppStartOptions options = Options();
        options.arguments << QStringLiteral("/Intern") << QStringLiteral("-i") << Path("cfg/dms.vdr");
        // The view is handed to the application, and the fixture keeps a plain pointer to select
        // rows and click buttons.
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* {
            view = new CTAV_KonfigView(a);
            return view;
        };
        Start(std::move(options));
        // The calibration button depends on this mode, so a start that did not reach it stops here
        // and not in every test.
        ASSERT_EQ(g_nStartMode, 1);
        ModuleBusOf(g_pConfiguration)->CheckAllModules(0);
        dmsIndex = FindModuleBySerial(kDmsDialogStation);
        ASSERT_GE(dmsIndex, 0);
        // The channel settings button works on the current row, so the strain-gauge module has to
        // be selected before OpenWith.
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(dmsIndex));
        // Boxes from the program start are dropped, since several tests compare the complete list.
        prompts.Clear();
    }
    void TearDown() override
    {
        // Measurement stops first and the clock callback is removed next, because both could
        // otherwise still reach simulated parts that are released below.
        StopMeasurement();
        pumpClock.pump = nullptr;
        AppTest::TearDown();
        // The time hook, the template folder and the port overrides are global and would carry
        // over into later tests.
        SetCalibrationNowHook(nullptr);
        SetReportTemplateFolder("");
        platform::ClearComDeviceOverrides();
        bench.reset();
        gauge.reset();
        memory.reset();
        dut.reset();
        calib.reset();
        g_nStartMode = 0;
        ResetTestWorld();
        platform::SetClock(nullptr);
    }

    // Opens the strain-gauge dialog from the module list and runs `script` on it.
    void OpenWith(std::function<void(CDmsModuleDlg&)> script)
    {
        // The script is captured by value because it is called from the queue. A failed assertion
        // leaves only this lambda, so the cast is checked before the script gets the dialog.
        dialogs.execScripts.push_back([script](QDialog& d) {
            auto* dlg = qobject_cast<CDmsModuleDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            script(*dlg);
        });
        view->Button(IDC_CHANNEL_SETTINGS)->click();
    }
    static QPushButton* Button(QDialog& d, int id) { return d.findChild<QPushButton*>(QString::number(id)); }
    // The start dialog's answer: serial, meter and source ports, then OK.
    void AnswerStart(const QString& serial, bool* refused = nullptr)
    {
        // The serial is copied into the queued script, but refused is a plain pointer: its target
        // must live until the start dialog has run.
        dialogs.execScripts.push_back([serial, refused](QDialog& start) {
            EXPECT_TRUE(SaveGrab(start, "dms_start.png"));
            start.findChild<QLineEdit*>(QStringLiteral("1084"))->setText(serial);
            start.findChild<QLineEdit*>(QStringLiteral("1154"))->setText(QStringLiteral("COM1"));
            start.findChild<QLineEdit*>(QStringLiteral("1155"))->setText(QStringLiteral("COM2"));
            start.accept();
            if (refused)
                *refused = start.isVisible();
        });
    }
    CModule& Dms() { return *g_pConfiguration->GetModule(dmsIndex); }
    std::vector<std::string> BoxTexts() const { return prompts.BoxTexts(); }
    void ExpectGolden(const QString& path, const std::string& name)
    {
        ExpectReportGolden(name, path.toStdString(), m_tmp.path().toStdString());
    }

    // Declared first, so the time zone is set before the other members are built and restored
    // after they are gone.
    ScopedTimeZone tz{"Europe/Berlin"};
    PumpClock pumpClock;
    sim::SimMultimeter meter;
    sim::SimCalibrationSource source;
    sim::SimInProcessPorts ports;
    std::unique_ptr<sim::SimCcpModule> dut;
    std::unique_ptr<sim::SimModuleMemory> memory;
    std::unique_ptr<sim::SimStrainGauge> gauge;
    std::unique_ptr<sim::SimCalibHardware> calib;
    std::unique_ptr<DmsBench> bench;
    CTAV_KonfigView* view = nullptr;
    int dmsIndex = -1;
};

TEST_F(DmsDialogTest, JustierungCalibratesIntoTwoGoldenReports)
{
    // One name is given, but this run writes two reports: Bericht.html becomes Bericht_1.html and
    // Bericht_2.html.
    dialogs.saveNames = {Path("Bericht.html")};
    OpenWith([&](CDmsModuleDlg& d) {
        EXPECT_TRUE(SaveGrab(d, "dms_dialog.png"));
        QPushButton* calibrate = Button(d, 2010);
        ASSERT_NE(calibrate, nullptr);
        EXPECT_EQ(calibrate->text(), QStringLiteral("Justierung"));
        AnswerStart(QStringLiteral("123"));
        // All eight channel records of 76 bytes, 608 bytes in total, taken before the run so that
        // any byte left changed by the calibration shows up below.
        const std::vector<uint8_t> channelsBefore = dut->Memory().Bytes(dut->Config().channelAddress, 8 * 76);
        calibrate->click();
        EXPECT_TRUE(IsReceiveThreadAlive());
        // The module got its own channel settings back, and the grid shows them.
        EXPECT_EQ(dut->Memory().Bytes(dut->Config().channelAddress, 8 * 76), channelsBefore);
        QString range;
        d.Grid()->GetCellText(8, 0, &range);
        // Byte 39 of the first channel record holds its range as a number; a value of 10 would
        // have to appear in the grid as "+-10mV".
        EXPECT_EQ(range, QStringLiteral("+-%1mV").arg(channelsBefore[39]));
    });
    // The suggestion uses the serial typed into the start dialog, 123, and not the module's
    // previous 51.
    EXPECT_EQ(dialogs.lastSuggested, QStringLiteral("Ser123_01_03_2026_10_30.html"));
    ExpectGolden(Path("Bericht_1.html"), "DMS8_123_1.html");
    ExpectGolden(Path("Bericht_2.html"), "DMS8_123_2.html");
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "Calibration Done\nBericht: " + Path("Bericht_1.html").toStdString() +
                                     "\nBericht: " + Path("Bericht_2.html").toStdString());
    // A completed run takes the new serial into the configuration, which also marks the document
    // as modified.
    EXPECT_EQ(Dms().GetSerialNumberText(), "123");
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_TRUE(gauge->Correction(5, 10).has_value());
}

TEST_F(DmsDialogTest, CalTestVerifiesIntoItsReport)
{
    dialogs.saveNames = {Path("Test.html")};
    OpenWith([&](CDmsModuleDlg& d) {
        QPushButton* verify = Button(d, 2013);
        ASSERT_NE(verify, nullptr);
        EXPECT_EQ(verify->text(), QStringLiteral("Cal_Test"));
        verify->click();
        EXPECT_TRUE(IsReceiveThreadAlive());
    });
    // The verification is not given a serial by the test, so the name carries the module's own 51,
    // and its single report keeps the chosen name without a suffix.
    EXPECT_EQ(dialogs.lastSuggested, QStringLiteral("Ser51_01_03_2026_10_30.html"));
    ExpectGolden(Path("Test.html"), "DMS8_51_verify.html");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Testing Done\nBericht: " + Path("Test.html").toStdString()});
}

// The verification writes the ranges it measures; afterwards the module and
// the grid have their own ranges again, after a whole run and after a cancel.
TEST_F(DmsDialogTest, CalTestHandsTheRangesBack)
{
    // The first pass uses -1 and runs to the end; the second is cancelled by the probe. Both must
    // leave the same state behind.
    for (int cancelAt : {-1, 2}) {
        prompts.Clear();
        dialogs.saveNames = {Path("Test.html")};
        // Created before the dialog opens, so it is in place when the run starts, and renewed for
        // each pass.
        ProgressProbe probe(cancelAt);
        OpenWith([&](CDmsModuleDlg& d) {
            QStringList rangesBefore, ranges;
            QString text;
            for (int row = 0; row < 8; ++row) {
                // Column 8 shows the range; all eight rows are compared, since the run may change
                // each channel.
                d.Grid()->GetCellText(8, row, &text);
                rangesBefore << text;
            }
            Button(d, 2013)->click();
            for (int row = 0; row < 8; ++row) {
                d.Grid()->GetCellText(8, row, &text);
                ranges << text;
            }
            EXPECT_EQ(ranges, rangesBefore) << cancelAt;
            EXPECT_TRUE(IsReceiveThreadAlive());
        });
        EXPECT_EQ(probe.cancelled, cancelAt >= 0);
        EXPECT_TRUE(calib->SwitchesOn().empty());
        // The configuration must still count as matching the module, also after the cancelled
        // pass.
        EXPECT_TRUE(Dms().IsInSync()) << cancelAt;
    }
}

// A bench that is not there is named before the report is asked for; the
// run does not start, so the module keeps its number and the document stays
// unmodified (a save writes what was read).
TEST_F(DmsDialogTest, MissingBenchIsNamedBeforeTheReportIsAskedFor)
{
    struct Case {
        const char* name;
        // Called once per case from the loop, after the faults of the case before have been
        // cleared.
        std::function<void()> arrange;
        const char* named;
    };
    const Case cases[] = {
        {"meter", [this] { meter.EditFaults([](sim::SimInstrumentFaults& f) { f.unopenable = true; }); },
         "das Multimeter an COM1 antwortet nicht"},
        {"source", [this] { source.EditFaults([](sim::SimInstrumentFaults& f) { f.unopenable = true; }); },
         "die Kalibrierquelle an COM2 antwortet nicht"},
        {"calibration module", [this] { calib->Module().Faults().silent = true; },
         "das Kalibriermodul antwortet nicht am CAN-Bus"},
    };
    for (const Case& c : cases) {
        // Faults stay set on the shared instruments. Without this reset the source case would
        // still have an unopenable meter, and its message could name the wrong device.
        meter.EditFaults([](sim::SimInstrumentFaults& f) { f = sim::SimInstrumentFaults{}; });
        source.EditFaults([](sim::SimInstrumentFaults& f) { f = sim::SimInstrumentFaults{}; });
        calib->Module().Faults().silent = false;
        c.arrange();
        prompts.Clear();
        // The counter runs on over all cases, so only its value before and after the click tells
        // whether a save dialog appeared.
        const int saveDialogs = dialogs.saveDialogs;
        OpenWith([&](CDmsModuleDlg& d) {
            // The answers are valid, so the missing device is the only thing that can stop the
            // run.
            AnswerStart(QStringLiteral("123"));
            Button(d, 2010)->click();
            EXPECT_TRUE(IsReceiveThreadAlive()) << c.name;
        });
        EXPECT_EQ(dialogs.saveDialogs, saveDialogs) << c.name << ": the report was asked for";
        ASSERT_EQ(BoxTexts().size(), 1u) << c.name << ::testing::PrintToString(BoxTexts());
        EXPECT_NE(BoxTexts()[0].find(c.named), std::string::npos) << BoxTexts()[0];
        // The 123 typed into the start dialog must not have reached the configuration.
        EXPECT_EQ(Dms().GetSerialNumberText(), "51") << c.name;
        EXPECT_FALSE(theApp->GetDocument()->IsModified()) << c.name;
    }
}

TEST_F(DmsDialogTest, WrongChannelCountLeavesOnlineReadingRunning)
{
    // Changes only the configuration; the simulated module still is a DMS8. The run has to stop at
    // this check.
    Dms().SetDesignation("DMS16");
    OpenWith([&](CDmsModuleDlg& d) {
        Button(d, 2010)->click();
        EXPECT_TRUE(IsReceiveThreadAlive());
    });
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Wrong Channelcount"});
    // The one title is that of the strain-gauge dialog itself.
    EXPECT_EQ(dialogs.execTitles.size(), 1) << "no start dialog";
}

TEST_F(DmsDialogTest, StartDialogRefusesSerialsOutsideSixteenBits)
{
    // The two values just outside the allowed range, one below 0 and one above 65535.
    for (const QString& serial : {QStringLiteral("-1"), QStringLiteral("65536")}) {
        prompts.Clear();
        bool refused = false;
        int contactsBefore = 0, contactsAfter = 0;
        OpenWith([&](CDmsModuleDlg& d) {
            AnswerStart(serial, &refused);
            // Counted directly around the click, so contacts made while the dialog opened do not
            // matter. In CCP, command 0x01 is CONNECT, which starts any exchange with a module.
            contactsBefore = dut->CommandCount(0x01);
            Button(d, 2010)->click();
            contactsAfter = dut->CommandCount(0x01);
            // Cancelled in the end: online reading runs again.
            EXPECT_TRUE(IsReceiveThreadAlive());
        });
        EXPECT_TRUE(refused) << serial.toStdString();
        ASSERT_FALSE(BoxTexts().empty());
        // Only the first box is compared, so a later message does not affect this check.
        EXPECT_EQ(BoxTexts().front(), "Die Seriennummer muss zwischen 0 und 65535 liegen.");
        EXPECT_EQ(contactsAfter, contactsBefore) << "no bus contact";
        EXPECT_EQ(Dms().GetSerialNumberText(), "51");
    }
}

} // namespace
