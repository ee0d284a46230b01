#pragma once
// The calibration bench in fake time, on the module-bus fixture (PEAK stand-in,
// configuration, recorded prompts): the simulated calibration module "CalibHw"
// on the virtual bus, found there by CheckAllModules as the calibrations look
// it up with FindModuleByName("Calib"), and the multimeter (COM1) and
// calibration source (COM2) in-process. The meter reads the voltage of the
// switched references. Every command the meter, the source and the
// calibration module receive goes into one journal, which each test compares
// with its golden log (tests/data/commandlogs/<Suite>.<Test>.log) at its end.
#include "bus/modulebus/ModuleBusFixture.h"

#include "SimCalibHardware.h"
#include "SimCalibrationSource.h"
#include "SimCommandJournal.h"
#include "SimMultimeter.h"
#include "SimSerialInstrument.h"
#include "bus/CcpModuleJobs.h"
#include "common/CommandLogGolden.h"
#include "platform/SerialDevice.h"

class CalibBenchFixture : public ModuleBusFixture {
protected:
    static constexpr int kMeterCom = 1;
    static constexpr int kSourceCom = 2;

    void SetUp() override
    {
        ModuleBusFixture::SetUp();
        g_nStartMode = 1;
        calib = std::make_unique<sim::SimCalibHardware>();
        AddRecord(calib->Station(), "CalibHw");
        bus->CheckAllModules(0);
        calibIndex = bus->Ccp().FindModuleByName("Calib");
        ASSERT_GE(calibIndex, 0);

        calib->SetJournal(&journal);
        meter.SetJournal(&journal);
        source.SetJournal(&journal);
        sim::SimCalibHardware* hw = calib.get();
        meter.SetValueSource([hw](const std::string& f) {
            return f == "VOLT:DC" ? hw->MeterVoltage() : f == "FRES" ? hw->MeterResistance() : 0.0;
        });
        ports.AttachCom(kMeterCom, meter);
        ports.AttachCom(kSourceCom, source);
    }

    void TearDown() override
    {
        const std::string logName = CurrentTestLogName();
        if (compareCommandLog && (!journal.Lines().empty() || std::ifstream(CommandLogGoldenPath(logName)))) {
            EXPECT_EQ(CompareCommandLog(journal, logName, m_dir), "");
        }
        // Every command a sequence sends is one the instruments take.
        EXPECT_EQ(meter.Errors(), std::vector<std::string>{});
        EXPECT_EQ(source.Errors(), std::vector<std::string>{});
        platform::ClearComDeviceOverrides();
        calib.reset();
        g_nStartMode = 0;
        ModuleBusFixture::TearDown();
    }

    // Switch of the calibration module, as the calibrations send it.
    int Switch(int number, int state)
    {
        return bus->Ccp().SendModuleCommand(calibIndex, sim::SimCalibHardware::kSwitchCommand,
                                            static_cast<uint32_t>(number * 256 + state), 1, 60000, 0);
    }

    // Declared first: the instruments write into it until they go.
    sim::SimCommandJournal journal;
    // A test that compares its journal itself (or on purpose not) clears it.
    bool compareCommandLog = true;
    std::unique_ptr<sim::SimCalibHardware> calib;
    int calibIndex = -1;
    sim::SimMultimeter meter;
    sim::SimCalibrationSource source;
    sim::SimInProcessPorts ports;
};
