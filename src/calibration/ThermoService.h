#pragma once
// Production test and adjustment of a thermocouple module: control data,
// the four-point adjustment against the calibration module and the
// multimeter, the module's internal tests, the adjustment table and the
// report, identifiers and the bootloader switch. Qt-free: the dialog gives
// its controls, grid, progress bar, timers and save dialog through
// IThermoServiceView, so tests drive the timers by hand.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "calibration/CalibrationCommon.h"
#include "calibration/RunFaults.h"
#include "calibration/RunProgress.h"
#include "model/GridColumns.h"
#include "platform/BusWork.h"

class CConfiguration;
class CModule;
class CModuleBus;

// Set by "Stop Rep.": the running point stops repeating.
extern bool g_bThermoStopRepeat;

// The dialog's fields (texts in Windows-1252).
struct ThermoServiceFields {
    std::string errorText, alphaText, r0Text, versionText, revisionText, serialText;
    std::string statusIdText;
    std::array<std::string, 4> pt100Texts;
    std::string testCodeText;
    uint32_t xcpMaster = 0;
    uint32_t xcpSlave = 0;
    bool valuesOnly = false;
    bool compatibility = false;
    bool twoYears = false;
    std::string comPortText;
};

class IThermoServiceView {
public:
    virtual ~IThermoServiceView() = default;
    // The controls into the fields / the fields into the controls.
    virtual void ReadControls() = 0;
    virtual void ShowFields() = 0;
    // The calibration-point grid; no rows without a grid.
    virtual int GridRows() = 0;
    virtual std::string Cell(int col, int row) = 0;
    virtual void SetCell(int col, int row, const std::string& text) = 0;
    virtual void RepaintGrid() = 0;
    // Progress bar, range 0..110.
    virtual void SetProgress(int position, bool visible) = 0;
    // Timers by their ids (1-4 points, 5 address test, 6 PT100 test, 11 opening).
    virtual void StartTimer(int id, int periodMs) = 0;
    virtual void KillTimer(int id) = 0;
    // The number of a "COMn" text; 0 or less when refused (the parser has said why).
    virtual int ParseComPort(const std::string& text) = 0;
    // Save dialog of the adjustment table; nothing when cancelled.
    virtual std::optional<std::string> AskTablePath(const std::string& proposedName) = 0;
};

class CThermoService : public ThermoCalPointGridColumns {
public:
    // Timer ids.
    enum : int { kTimerAddressTest = 5, kTimerPt100Test = 6, kTimerReference = 7, kTimerOpening = 11 };
    // The reference settles this long after the meter was switched to it; a
    // timer waits, so that "Abbrechen" is taken meanwhile.
    static constexpr int kReferenceSettleMs = 1000;
    // While the automatic adjustment runs, the timer of its next step ticks
    // this often: each tick asks the progress window (also when work follows
    // a timer's start, never a tenth of a second without a look, and
    // "Abbrechen" ends the run at once), and the step is made once it is due
    // (a tick this close before it counts as its tick).
    static constexpr int kRunTickMs = 50;
    static constexpr int kTickSlackMs = 5;
    // Bounds of a point: polls of the result after the progress ran, repetitions.
    static constexpr int kMaxResultPolls = 60;
    static constexpr int kMaxRepeats = 30;
    // The two reference readings may differ by this many volts.
    static constexpr double kReferenceTolerance = 5e-6;
    static constexpr int32_t kDefaultReferenceHigh = 51020;

    CThermoService(IThermoServiceView& view, CConfiguration* configuration, int moduleIndex, int meterPort,
                   int sourcePort);

    ThermoServiceFields fields;

    int ModuleIndex() const { return m_index; }
    int ChannelCount() const { return m_channels; }
    int ControlChannelCount() const { return fields.compatibility ? 16 : m_channels; }
    int MeterPort() const { return m_meterPort; }
    int SourcePort() const { return m_sourcePort; }
    bool Running() const { return m_point != 0 || m_test != 0; }
    // The automatic adjustment runs (under its progress window).
    bool AdjustmentRunning() const { return m_run.Running(); }
    int RunningTimer() const;
    int ProgressCounter() const { return m_progress; }
    // A tick or the start of the automatic adjustment is at work (its window
    // answers meanwhile): further ticks wait, the dialog stays open.
    bool Busy() const { return m_run.InWork(); }

    // Opening: serial and status id texts, progress hidden, timer 11.
    void Init();
    void OnTimer(int id);

    // Buttons.
    void LoadControlData(bool ask);
    void WriteControlDataAndReport();
    void EraseEeprom();
    void InitEeprom();
    void SwitchModule(bool on);
    void TestIntern();
    void SetIdentifiersFromSerial();
    // OK: the serial word into the record; false (with a message) when the
    // typed number is refused: the dialog stays open.
    bool StoreSerial();
    void StartPoint(int point);
    void StartAddressTest();
    void StartPt100Test();
    void StopRepeat() { g_bThermoStopRepeat = true; }
    void StartAutomaticAdjustment();
    // The dialog closes while the automatic adjustment runs: its early end,
    // as on "Abbrechen".
    void CancelAdjustment();
    void WriteIdentifiers();
    void WriteTableAndReport();
    void SwitchToBootloader();

    // Line through four points (x ADC counts, y µV): low = value at 0, high at
    // 2^18, residual = root of the summed squared deviations. False when the
    // points give no line (all x equal): the channel is not adjusted.
    struct Fit {
        double low = 0;
        double high = 0;
        double residual = 0;
    };
    static bool FitLine(const double x[4], const double y[4], Fit& fit);

private:
    CModule* Module() const;
    // "Modul 4711 (Dobrix8)" for the messages.
    std::string ModuleName() const;
    CModuleBus* Bus() const;
    bool Ask(const char* caption);
    // Bus work a button starts: its window stands before the first exchange
    // and answers until the work has ended; the dialog's ticks and its
    // closing wait meanwhile. While the automatic adjustment runs, between
    // its ticks, nothing answers: a look would run its next tick inside.
    class ButtonWork {
    public:
        ButtonWork(CThermoService& service, const std::string& title, const std::string& text,
                   platform::BusWorkPress press = platform::BusWorkPress::Ignored)
        {
            if (service.m_run.Running())
                return;
            m_hold.emplace(service.m_run);
            m_work.emplace(title, text, press);
        }

    private:
        std::optional<CRunProgress::Work> m_hold;
        std::optional<platform::ScopedBusWork> m_work;
    };
    void ProgressStep();
    void ProgressStart();
    void EvaluatePoint(int point, uint32_t address);
    void FitRows();
    void ContinueAfter(int point);
    bool PreparePoint(int point);
    // The next point of the automatic adjustment: its step in the progress
    // window, the reference, the measurement; false when the run ended.
    bool AdjustPoint(int point);
    // The reference of `point`: the first reading, then the meter switched
    // to it and the settle timer; false when the run ended.
    bool StartReference(int point);
    // After the settle time: the second reading, checked against the first.
    std::optional<double> SecondReference();
    // The reference of the point into the grid and the point's measurement.
    void ReferenceSettled();
    // A cancel pressed or a fault taken meanwhile ends the adjustment here (true).
    bool EndedEarly();
    // Timer `id` with `periodMs`: a step of the automatic adjustment falls
    // due on the program's clock, its timer ticking every kRunTickMs
    // meanwhile; any other tick is its step / the timer stopped.
    void StartTimer(int id, int periodMs);
    void KillTimer(int id);
    // Every switch of the calibration module off, looking between the commands.
    void AllOff(CCalibSwitches& switches);
    // Switch `number` on; counted as on before the command goes out.
    bool SwitchOn(CCalibSwitches& switches, int number);
    // The end of a point or of the automatic adjustment: switches off, the
    // module's configuration back, one message (a fault of the automatic
    // adjustment names the module and the point; `why` is the run's own).
    void FinishSequence(bool aborted, const std::string& why);
    // The grid's cells (all but the comments) and the PT100 fields as the
    // automatic adjustment found them: an early end puts them back, so that
    // the grid shows what the module holds and nothing of the ended run
    // ("Control + Kalibrierungsprotokoll schreiben") can be written.
    void TakeShownBefore();
    void PutBackShownBefore();
    void EvaluateAddressTest(uint32_t address);
    void EvaluatePt100Test(uint32_t address);
    void StartTest(int timer, uint16_t code);
    bool WriteTable(const std::string& path);
    void WriteReport(const std::string& path);
    std::string CellText(int col, int row) const { return m_view.Cell(col, row); }
    int32_t CellNumber(int col, int row) const;

    IThermoServiceView& m_view;
    CConfiguration* m_configuration;
    int m_index;
    int m_channels = 16;
    int m_meterPort;
    int m_sourcePort;
    CModuleHandle m_handle;
    int m_progress = 0;
    int m_point = 0;   // running point 1..4, 0 none
    int m_test = 0;    // running test timer 5 or 6, 0 none
    int m_polls = 0;   // result polls of the running point or test
    int m_repeats = 0; // repetitions of the running point
    bool m_inCalibrationMode = false;
    CRunProgress m_run; // the automatic adjustment under the progress window
    // The automatic adjustment's faults, shown once at its end.
    CRunFaults m_faults;
    std::string m_step;        // the point the automatic adjustment works on
    uint64_t m_switchesOn = 0; // switches of the calibration module a point turned on
    int m_referencePoint = 0;  // the point whose reference settles, 0 none
    double m_firstReference = 0.0;
    struct RunStep {
        uint64_t due;
        int period;
    };
    std::map<int, RunStep> m_runSteps; // by timer id
    struct Shown {
        std::vector<std::array<std::string, kColChange + 1>> rows;
        std::array<std::string, 4> pt100Texts;
    };
    std::optional<Shown> m_shownBefore; // while the automatic adjustment runs
};

// Channel count of a thermocouple module by its designation (DesignationCount):
// 8 or 4 as it names them ("Dobrix48" 8, as its record), else 16.
int ThermoChannelCount(const std::string& designation);
