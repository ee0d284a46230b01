#pragma once
// The frame every module calibration runs in: the module handle, the
// calibration module's switches, meter readings that end the run when they
// fail, and the end of a run (switches off, module restored, online reading
// again). Qt-free.
#include <cstdint>
#include <optional>
#include <string>

#include "moduledlgs/CalibrationCommon.h"
#include "moduledlgs/CalibrationHost.h"
#include "moduledlgs/KeithleyMeter.h"

class CCcpMaster;
class CKeithleyMeter;
class CModule;
class CModuleBus;

class CCalibrationSequence {
public:
    CCalibrationSequence(CModuleBus& bus, CCcpMaster& master, ICalibrationHost& host, int moduleIndex, int meterPort);
    virtual ~CCalibrationSequence() = default;

    // True once a step ended the run early (its message has been shown).
    bool Aborted() const { return m_aborted; }

protected:
    CModule* Module() const;
    // Ends the run early: one message naming the step.
    void Fail(const std::string& why, const std::string& step);
    // One reading; a failed one ends the run (the meter has shown why).
    std::optional<double> Read(CKeithleyMeter& meter, const std::string& step);
    // A meter on the run's port set up, a pause, one reading, the meter
    // released; false (run ended) when it could not be set up or gave none.
    bool MeasureOnce(CMeterSetup setup, uint32_t pauseMs, double& value, const std::string& step);
    // Looks the calibration module up; without one the run ends.
    bool FindSwitches(const std::string& step);
    // Mode 0 with its message; false: the run does not start.
    bool EnterCalibrationMode();
    // The module's firmware must agree with the record, or every module
    // write of the steps would be refused.
    bool CheckFirmwareInSync();
    // After the steps (or an early end): switches off after an early end,
    // module restored, grids reloaded, `doneMessage` unless ended early (none
    // when null), online reading with `kind`, then a short pause.
    void Finish(uint16_t kind, const char* doneMessage = "Calibration Done");
    // Command to the module under test over CCP with the write-flag wait.
    int SendCcpCommand(uint32_t command, uint32_t parameter);

    CModuleBus& m_bus;
    CCcpMaster& m_master;
    ICalibrationHost& m_host;
    int m_index;
    int m_meterPort;
    CCalibSwitches m_switches;
    CModuleHandle m_handle;
    bool m_aborted = false;
};
