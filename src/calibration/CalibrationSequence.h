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
#include "calibration/RunProgress.h"
#include "instruments/KeithleyMeter.h"

class CCcpMaster;
class CKeithleyMeter;
class CModule;
class CModuleBus;

// The dialog's host with the run's pauses under its progress window: they
// repaint the program and take a cancel (CRunCancelled out of Pause).
class CProgressHost : public ICalibrationHost {
public:
    CProgressHost(ICalibrationHost& host, CRunProgress& progress) : m_host(host), m_progress(progress) {}
    void SetGridText(int column, int row, const std::string& text) override { m_host.SetGridText(column, row, text); }
    void TransferGrid() override { m_host.TransferGrid(); }
    void WriteModule() override { m_host.WriteModule(); }
    void ReloadGrids() override { m_host.ReloadGrids(); }
    void StartOnline(uint16_t kind, int32_t averagingCount) override { m_host.StartOnline(kind, averagingCount); }
    void StopOnline() override { m_host.StopOnline(); }
    std::string LiveValueText(int channel) override { return m_host.LiveValueText(channel); }
    double LiveValueNumber(int channel) override { return m_host.LiveValueNumber(channel); }
    double LiveValueUnscaled(int channel) override { return m_host.LiveValueUnscaled(channel); }
    void Pause(uint32_t ms) override
    {
        m_progress.Pause(ms, [this](uint32_t slice) { m_host.Pause(slice); });
    }

private:
    ICalibrationHost& m_host;
    CRunProgress& m_progress;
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
    // Ends the run early: one message naming the step.
    void Fail(const std::string& why, const std::string& step);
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

    // The steps of a run under the progress window, `total` of them announced
    // by NextStep; a cancel leaves them at the next step or pause and ends the
    // run early (Finish then takes the early-end path).
    void RunUnderProgress(const std::string& title, int total, const std::function<void()>& steps);
    // The next step starts on what `text` names ("Me\xDF" "bereich +-10V").
    void NextStep(const std::string& text) { m_progress.Step(text); }

    CModuleBus& m_bus;
    CCcpMaster& m_master;
    CRunProgress m_progress;
    CProgressHost m_pausing;
    // The dialog's host; its pauses run under the progress window.
    ICalibrationHost& m_host;
    int m_index;
    int m_meterPort;
    CCalibSwitches m_switches;
    CModuleHandle m_handle;
    bool m_aborted = false;
};
