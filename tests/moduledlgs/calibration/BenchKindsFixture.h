#pragma once
// The program on a set-up whose modules are simulated on the virtual bus,
// with the bench MORVALINK_INSTRUMENTS=sim starts (meter and source answering
// in-process, so a calibration runs in fake time) and its calibration module
// in the set-up: "Justierung" of a module dialog as the operator runs it.
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <cstring>

#include "SimBenchFrames.h"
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
#include "moduledlgs/CalibrationStartDlg.h"
#include "moduledlgs/calibration/BenchClock.h"
#include "platform/SerialDevice.h"

class BenchKindsFixture : public SimulatedBusAppTest {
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
            sim::SimBenchFrames::SendAllFrames();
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

    // Opens the selected module's dialog and presses its button `caption`
    // ("Justierung") with the start dialog's values as they are; the report
    // goes to `report`. `after` runs in the dialog once the run has ended,
    // `before` as the dialog opens.
    void RunJustierung(const QString& report, const QString& caption = QStringLiteral("Justierung"),
                       std::function<void()> after = nullptr, std::function<void(QDialog&)> before = nullptr)
    {
        g_nStartMode = 1;
        dialogs.saveNames.push_back(report);
        dialogs.execScripts.push_back([this, caption, after, before](QDialog& d) {
            if (before)
                before(d);
            QPushButton* calibrate = nullptr;
            for (QPushButton* b : d.findChildren<QPushButton*>())
                if (b->text() == caption)
                    calibrate = b;
            ASSERT_NE(calibrate, nullptr) << caption.toStdString();
            dialogs.execScripts.push_back([this](QDialog& start) {
                if (startDialog) {
                    startDialog(start);
                    if (!start.isVisible())
                        return;
                }
                // The source answers on the bench's port (where the kind asks for one).
                auto* source = start.findChild<QLineEdit*>(QString::number(IDC_CALSTART_SOURCE_PORT));
                if (source != nullptr && source->isEnabled())
                    source->setText(QStringLiteral("COM%1").arg(sim::SimInstrumentBench::kSourceCom));
                start.accept();
            });
            calibrate->click();
            if (after)
                after();
        });
        view->Button(IDC_CHANNEL_SETTINGS)->click();
    }
    std::vector<std::string> Boxes() const { return prompts.BoxTexts(); }
    // The simulated module with this station on the bus.
    static sim::SimCcpModule* SimModule(int station)
    {
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
            if (m->Config().station == station)
                return m;
        return nullptr;
    }

    // Runs in the start dialog before it is confirmed (a dialog it closed stays closed).
    std::function<void(QDialog& start)> startDialog;
    BenchClock clock;
    platform::ScopedClock scopedClock{clock};
    ScopedTimeZone tz{"Europe/Berlin"};
    std::unique_ptr<sim::SimInstrumentBench> bench;
    sim::SimInProcessPorts ports;
};
