// "Justierung" of every kind on the bench the running program starts with
// MORVALINK_INSTRUMENTS=sim (its meter attached in-process, so the run goes in
// fake time): the set-ups of docs/calibration-bench.md, each run to its report.
#include <QCheckBox>
#include <QPushButton>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "SimBus.h"
#include "SimCalibHardware.h"
#include "SimInstruments.h"
#include "SimMultimeter.h"
#include "SimSerialInstrument.h"
#include "app/SimulatedBusAppTest.h"
#include "calibration/ReportTemplates.h"
#include "calibration/runs/CalibrationFixture.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "moduledlgs/AnalogModuleDlg.h"
#include "moduledlgs/CalibrationStartDlg.h"
#include "moduledlgs/calibration/BenchClock.h"
#include "platform/SerialDevice.h"

namespace {

class BenchKindsRunTest : public SimulatedBusAppTest {
protected:
    void Start(const QString& setUp, int serial)
    {
        SetReportTemplateFolder(TestData("/../../src/res/reports"));
        SetCalibrationNowHook([] { return LocalTime(2026, 3, 1, 10, 30); });
        StartOnSimulatedBus(setUp, serial);
        setenv("MORVALINK_INSTRUMENTS", "sim", 1);
        std::string error;
        bench = sim::StartSimulatedInstrumentsFromEnvironment(&error);
        unsetenv("MORVALINK_INSTRUMENTS");
        ASSERT_NE(bench, nullptr) << error;
        // Meter and source in-process: their answers come in fake time.
        bench->ServeInProcess(ports);
        // "Suchen" would add the calibration module to the set-up.
        uint8_t ident[48] = {};
        std::memcpy(ident + 32, "CalibHw", 7);
        g_pConfiguration->AddModule(std::make_unique<CModule>(ident, sizeof ident, bench->calib->Station(), 0,
                                                              kProtocolCcp, kTransportCan, nullptr, nullptr),
                                    false);
        clock.onPause = [] {
            sim::SimBus::Instance().PumpLiveFrames();
            LetReceiveThreadTakeFrames();
        };
        prompts.Clear();
    }
    void TearDown() override
    {
        g_nStartMode = 0;
        AppTest::TearDown();
        bench.reset();
        platform::ClearComDeviceOverrides();
        SetCalibrationNowHook(nullptr);
        SetReportTemplateFolder("");
        ResetTestWorld();
    }

    // Opens the selected module's dialog and runs its "Justierung" with the
    // start dialog's values as they are; the report goes to `report`.
    void RunJustierung(const QString& report)
    {
        g_nStartMode = 1;
        dialogs.saveNames.push_back(report);
        dialogs.execScripts.push_back([this](QDialog& d) {
            QPushButton* calibrate = d.findChild<QPushButton*>(QStringLiteral("2010"));
            ASSERT_NE(calibrate, nullptr);
            dialogs.execScripts.push_back([](QDialog& start) { start.accept(); });
            calibrate->click();
        });
        view->Button(IDC_CHANNEL_SETTINGS)->click();
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const auto& box : prompts.Boxes())
            texts.push_back(box.text);
        return texts;
    }

    BenchClock clock;
    platform::ScopedClock scopedClock{clock};
    ScopedTimeZone tz{"Europe/Berlin"};
    std::unique_ptr<sim::SimInstrumentBench> bench;
    sim::SimInProcessPorts ports;
};

TEST_F(BenchKindsRunTest, AnalogModuleRunsToItsReport)
{
    Start(TestDataQ("/calibration/bench.vdr"), 12);
    const QString report = Path("Quvena8.html");
    RunJustierung(report);
    const std::string written = ReadWholeFile(report.toStdString());
    // The meter read the reference of every range at 0.8 of its full scale.
    for (const char* line : {"<!--5V Keithley--> 4.000000 V", "<!--8V Keithley--> 8.000000 V",
                             "<!--16V Keithley--> 16.000000 V", "<!--40V Keithley--> 48.000000 V"})
        EXPECT_NE(written.find(line), std::string::npos) << line;
    EXPECT_EQ(written.find("au\xDF"
                           "erhalb des Bereichs"),
              std::string::npos);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Calibration Done\nBericht: " + report.toStdString()});
    EXPECT_TRUE(bench->calib->SwitchesOn().empty());
}

TEST_F(BenchKindsRunTest, CounterModuleRunsToItsReport)
{
    Start(TestDataQ("/calibration/bench.vdr"), 22);
    const QString report = Path("Wembrok8.html");
    RunJustierung(report);
    const std::string written = ReadWholeFile(report.toStdString());
    // Every channel's supply was set to each voltage and measured near it.
    const std::regex supply("<!--([0-9]+)V Supply([1-8])-->([0-9.]+) V");
    int measured = 0;
    for (auto it = std::sregex_iterator(written.begin(), written.end(), supply); it != std::sregex_iterator();
         ++it, ++measured) {
        const double nominal = std::stod((*it)[1]);
        EXPECT_NEAR(std::stod((*it)[3]), nominal, 0.02 * nominal) << it->str();
    }
    EXPECT_GE(measured, 16);
    EXPECT_EQ(measured % 8, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Calibration Done\nBericht: " + report.toStdString()});
    EXPECT_TRUE(bench->calib->SwitchesOn().empty());
}

} // namespace
