#pragma once
// The frame every module calibration runs in: the module handle, the
// calibration module's switches, meter readings that end the run when they
// fail, and the end of a run (switches off, module restored, online reading
// again). Qt-free.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "calibration/CalibrationCommon.h"
#include "calibration/CalibrationHost.h"
#include "calibration/RunFaults.h"
#include "calibration/RunProgress.h"
#include "instruments/KeithleyMeter.h"

class CCcpMaster;
class CKeithleyMeter;
class CModule;
class CModuleBus;

// Before anything is asked of the operator or changed in the module: the
// meter answers on `meterPort`, the source on `sourcePort` (when the run uses
// one, > 0) and the calibration module at its station on `master`. Else one
// message names for `moduleName` what is missing (false).
bool CheckCalibrationBench(CModuleBus& bus, CCcpMaster& master, const std::string& moduleName, int meterPort,
                           int sourcePort = 0);

// The dialog's host with the run's pauses under its progress window: they
// repaint the program and take a cancel (CRunCancelled out of Pause), and a
// fault taken from the layers below ends the steps there (CRunFailed).
class CProgressHost : public ICalibrationHost {
public:
    CProgressHost(ICalibrationHost& host, CRunProgress& progress, const CRunFaults& faults)
        : m_host(host), m_progress(progress), m_faults(faults)
    {
    }
    void SetGridText(int column, int row, const std::string& text) override { m_host.SetGridText(column, row, text); }
    // A cancel pressed meanwhile leaves the step before the module is
    // written; one pressed during the write is taken as soon as it has ended.
    void TransferGrid() override
    {
        platform::CommandPoint();
        m_host.TransferGrid();
        platform::CommandPoint();
    }
    void WriteModule() override
    {
        platform::CommandPoint();
        m_host.WriteModule();
        platform::CommandPoint();
    }
    void ReloadGrids() override { m_host.ReloadGrids(); }
    void StartOnline(uint16_t kind, int32_t averagingCount) override { m_host.StartOnline(kind, averagingCount); }
    void StopOnline() override { m_host.StopOnline(); }
    std::string LiveValueText(int channel) override { return m_host.LiveValueText(channel); }
    double LiveValueNumber(int channel) override { return m_host.LiveValueNumber(channel); }
    double LiveValueUnscaled(int channel) override { return m_host.LiveValueUnscaled(channel); }
    void Pause(uint32_t ms) override
    {
        StopOnFault();
        m_progress.Pause(ms, [this](uint32_t slice) { m_host.Pause(slice); });
        StopOnFault();
    }

private:
    void StopOnFault() const
    {
        if (m_progress.Running() && m_faults.Failed())
            throw CRunFailed{};
    }

    ICalibrationHost& m_host;
    CRunProgress& m_progress;
    const CRunFaults& m_faults;
};

class CCalibrationSequence {
public:
    CCalibrationSequence(CModuleBus& bus, CCcpMaster& master, ICalibrationHost& host, int moduleIndex, int meterPort);
    virtual ~CCalibrationSequence() = default;

    // True once a step ended the run early (its message has been shown) or
    // the user cancelled it.
    bool Aborted() const { return m_aborted; }
    // True when the user cancelled the run in its progress window.
    bool Cancelled() const { return m_progress.Cancelled(); }

protected:
    CModule* Module() const;
    // Ends the run early. While the run takes its faults (from the
    // calibration mode on) the first one is shown once at its end, naming
    // the module and the step; before that at once.
    void Fail(const std::string& why, const std::string& step);
    // The one message of a run that ended on a fault (nothing when none was
    // taken); `restoreResult` other than 1: the configuration could not be
    // written back either. Faults are shown at once afterwards.
    void ShowRunFault(int restoreResult = 1);
    // "Modul 4711 (Quvena8)" for the messages of the run.
    std::string ModuleName() const;
    // A reading that is to become a value for the module: inside [low, high]
    // true; outside, the run ends with a message naming the channel, the
    // reading and the window, and the caller writes nothing.
    bool CheckReading(double reading, double low, double high, const std::string& channel, const char* unit,
                      const std::string& step);
    // The reference of a range step lies at 0.8 of the range's full scale: its
    // count (reading x counts per volt, 32767 at full scale) must lie in the
    // band the P modules' check gives, 25856 to 26624, else as CheckReading.
    static constexpr double kReferenceCountLow = 25856.0;
    static constexpr double kReferenceCountHigh = 26624.0;
    bool CheckReferenceReading(double reading, double countsPerUnit, const std::string& channel, const char* unit,
                               const std::string& step)
    {
        return CheckReading(reading, kReferenceCountLow / countsPerUnit, kReferenceCountHigh / countsPerUnit, channel,
                            unit, step);
    }
    // One reading; a failed one ends the run (the meter has shown why).
    std::optional<double> Read(CKeithleyMeter& meter, const std::string& step);
    // A meter on the run's port set up, a pause, one reading, the meter
    // released; false (run ended) when it could not be set up or gave none.
    bool MeasureOnce(CMeterSetup setup, uint32_t pauseMs, double& value, const std::string& step);
    // Before anything is asked of the operator or changed in the module: the
    // meter answers on the run's port, the source on `sourcePort` (when the
    // run uses one, > 0) and the calibration module on the bus. Else one
    // message names what is missing and the run does not start (false).
    bool CheckBench(int sourcePort = 0);
    // The run's serial-number change: with command 158 at `header`, or by
    // the header word alone (counter modules). False when the module did not
    // take the number: it keeps its old one, one message says so, and the run
    // does not start.
    enum class SerialChange { Command, HeaderWord };
    bool TakeNewSerial(uint16_t newSerial, SerialChange how = SerialChange::Command,
                       uint32_t header = kCalibHeaderAddress);
    // Looks the calibration module up; without one the run ends.
    bool FindSwitches(const std::string& step);
    // Mode 0 with its message; false: the run does not start.
    bool EnterCalibrationMode();
    // The module's firmware must agree with the record, or every module
    // write of the steps would be refused.
    bool CheckFirmwareInSync();
    // After the steps (or an early end: online reading stopped, the switches
    // the run switched on off, reports marked): module restored, the run's
    // one fault message, grids reloaded, `doneMessage` with the paths of the
    // run's reports unless ended early (none when null), online reading with
    // `kind`, then a short pause unless ended early.
    void Finish(uint16_t kind, const char* doneMessage = "Calibration Done");
    // Command to the module under test over CCP with the write-flag wait.
    int SendCcpCommand(uint32_t command, uint32_t parameter);
    // The progress window from now on, before the bus work that follows the
    // report file's choice (the run's steps follow under it): shown at once
    // with `text`, no step counted yet.
    void OpenProgress(const std::string& title, int total, const std::string& text);

    // The steps of a run under the progress window, `total` of them announced
    // by NextStep; a cancel leaves them at the next step, pause or command
    // point (platform::CommandPoint: every switching of the calibration
    // module, every command to an instrument, every module command and write
    // of the steps) and ends the run early (Finish then takes the early-end
    // path). The window stays until Finish has written the module's
    // configuration back.
    void RunUnderProgress(const std::string& title, int total, const std::function<void()>& steps);
    // The next step starts on what `text` names ("Meßbereich +-10V");
    // throws CRunFailed once a fault was taken.
    void NextStep(const std::string& text);
    // The early end of a run: what the run started stopped first (online
    // reading), then the calibration module's outputs off and the reports
    // marked incomplete.
    void EndEarly();

    CModuleBus& m_bus;
    CCcpMaster& m_master;
    CRunProgress m_progress;
    CRunFaults m_faults;
    CProgressHost m_pausing;
    // The dialog's host; its pauses run under the progress window.
    ICalibrationHost& m_host;
    int m_index;
    int m_meterPort;
    CCalibSwitches m_switches;
    CModuleHandle m_handle;
    bool m_aborted = false;
};
