#pragma once
// Automatic adjustment of a thermocouple module (L or R connector variant):
// the calibration source simulates a thermocouple at 6 or 9 temperatures, the
// module measures every channel and its cold-junction PT100 sensors until the
// readings settle, a straight line per channel is fitted through all points
// and, once the operator agrees, each channel's reference pair is written
// into the module's control data. A log file or an HTML report records it.
//
// Qt-free: the dialog hands the controls in and out through `Controls()`,
// runs the timer the engine asks for through the host and calls `OnTimer`
// on each tick. Tests drive it the same way without widgets.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "calibration/RunFaults.h"
#include "calibration/RunProgress.h"
#include "platform/Cp1252Literal.h"

class CConfiguration;
class CModuleBus;

// ----- tables -----
struct ThermoPointTable {
    int count = 0;
    std::array<double, 9> temperatures{}; // degrees Celsius
    std::array<double, 9> millivolts{};   // what the operator sets by hand
};
// Type 1 J, 2 K, 3 R, 4 S; any other type gives a table without points.
const ThermoPointTable& ThermoPointsFor(int type);

// Expected ADC counts per microvolt, and the nominal upper reference.
inline constexpr double kThermoCountsPerMicrovolt = 5.138063504508036;
inline constexpr int32_t kThermoNominalGain = 51020;
// The fit gives the line's value at 0 and at this count.
inline constexpr double kThermoGainCount = 262144.0;

// Connector ("LEMO") order of the channels and its inverse (position of each
// channel in that order). Counts that are no multiple of 8 keep the channel
// order, since the 8-entry pattern names channels they do not have.
void BuildConnectorOrder(int channelCount, std::vector<int>& order, std::vector<int>& inverse);

// A point is measured again while its readings still move.
bool ThermoPointNeedsRepeat(int loopCount, int32_t delta);
// The ADC plausibility window around the expected count (10 %, bounds
// truncated); readings of 0 and below use the window of non-positive values.
bool ThermoReadingImplausible(int32_t reading, double expectedCount);

struct ThermoChannelFit {
    bool valid = false; // false: the readings give no line (all equal)
    int32_t offset = 0; // reference at count 0, microvolts
    int32_t gain = 0;   // reference at count 262144, microvolts
    double quality = 0; // root of the summed squared residuals
};
// Least-squares line through (count, microvolts).
ThermoChannelFit FitThermoChannel(const int32_t* counts, const double* microvolts, int n);
// What reaches the module: values outside the plausible range fall back.
int32_t ClampThermoOffset(int32_t offset);
int32_t ClampThermoGain(int32_t gain);

// "tav%3.0d.cal": serial 5 gives "tav  5.cal". Empty for a serial below 1,
// which names no module ("%3.0d" would print no digit for 0).
std::string ThermoLogFileName(int32_t serial);

// Where production files go (the serial-number file and, below it,
// "t16/ausgangstest/justage" for the adjustment logs); a program setting,
// which the program defaults to its data folder in the user's home.
void SetProductionDataFolder(const std::string& folder);
std::string ProductionDataFolder();
std::string ThermoLogFolder();
// Makes `folder` (the production-data folder or one below it) ready for
// writing: missing folders from the production-data folder down are created
// for the user alone (0700); a symbolic link, something not a folder or a
// folder of another user is refused, so nobody else can take the files.
// Empty when usable, else the German reason.
std::string PrepareProductionFolder(const std::string& folder);

// Program-wide state that outlives one dialog: the two check boxes preset
// at the next opening, and the texts of the last log file.
struct ThermoAdjustGlobals {
    bool autoSwitch = true;
    bool lemoSort = true;
    bool sourceInUse = true;
    std::string serHead, colour, label;
};
ThermoAdjustGlobals& ThermoAdjustState();

// ----- the dialog's controls as the engine reads and fills them -----
struct ThermoAdjustControls {
    std::string serial = "ungültig"_cp, canId, interfaceText = "--", multimeter = "--";
    std::string state = "ungültig"_cp, result = "ungültig"_cp, quality, download = "ungültig"_cp,
                logfile = "ungültig"_cp;
    std::string r0Read, alphaRead, r0Setup = "9992", alphaSetup = "3858";
    std::string serHead, colour = "blau", label = "ZEB";
    std::string moduleTemperature;
    std::string comPort; // "COM%u"
    bool autoSwitch = true, lemoSort = true, compatibility = false, oldLog = false, twoYears = false;
    int pt100Index = 1; // 0: 2 PT100, 1: 4 PT100
    bool startEnabled = false;
    bool progressVisible = false;
    int progress = 0;
    std::vector<std::string> errors; // list box
};

// What the engine needs of its window.
class IThermoAdjustHost {
public:
    virtual ~IThermoAdjustHost() = default;
    // Timer 1 (re)started with this period / stopped. Its steps fall due on
    // the program's clock; while it runs the host calls OnTimer at least
    // every kTickMs, so that the progress window is asked between the long
    // steps (the five seconds' delay of a point) and a step whose tick was
    // lost is made by the next one.
    virtual void SetTimer(uint32_t periodMs) = 0;
    virtual void KillTimer() = 0;
    // The controls changed: show them.
    virtual void Show() = 0;
    // The report's save dialog; empty when cancelled.
    virtual std::string AskReportPath(const std::string& suggestedName) = 0;
};

class CThermoAutoAdjust {
public:
    static constexpr int kMaxChannels = 16;
    static constexpr int kMaxPoints = 9;
    // Tick periods of timer 1.
    static constexpr uint32_t kStartTickMs = 100;
    static constexpr uint32_t kDelayTickMs = 5000;
    static constexpr uint32_t kMeasureTickMs = 1000;
    // The longest time between two calls of OnTimer while timer 1 runs
    // (also when work follows the timer's start, the window is never a
    // tenth of a second without a look).
    static constexpr uint32_t kTickMs = 50;
    // A tick this close before a step counts as its tick.
    static constexpr uint32_t kTickSlackMs = 5;
    // Bounds: result polls after the progress ticks, measurements per point.
    static constexpr int kMaxResultPolls = 60;
    static constexpr int kMaxLoopsPerPoint = 30;

    enum Phase { SetPoint = 0, StartMeasurement = 1, WaitResult = 2 };

    CThermoAutoAdjust(IThermoAdjustHost& host, int sourcePort);

    // Arguments of the modal entry; false when the order tables cannot be made.
    bool Setup(CConfiguration* configuration, int moduleIndex, int channelCount, bool compatibility);
    // What the dialog does when it opens.
    void Open();
    // Reads the COM-port field at Start: the port number, or 0 or less when
    // the text names none (the parser has said why).
    using PortParser = std::function<int(const std::string&)>;
    void SetPortParser(PortParser parser) { m_parsePort = std::move(parser); }

    ThermoAdjustControls& Controls() { return m_controls; }
    const ThermoAdjustControls& Controls() const { return m_controls; }

    // Handlers (the dialog has read its controls into Controls() before).
    void OnPt100CountChosen();
    // False when nothing was written (bad input or bus failure; message shown).
    bool OnSetPt100();
    void OnStart();
    // A tick: the progress window asked, and timer 1's step when it is due.
    void OnTimer();
    // "Schliessen" / the window closes: the run stops.
    void OnClose();
    // A tick is at work (its window answers meanwhile): further ticks are
    // dropped, and the dialog stays open until it is done.
    bool Busy() const { return m_progress.InWork(); }

    // ----- state, for the dialog's grids and for tests -----
    bool Running() const { return m_running; }
    Phase CurrentPhase() const { return m_phase; }
    int PointIndex() const { return m_point; }
    int LoopCount() const { return m_loops; }
    int PointCount() const { return m_points.count; }
    const ThermoPointTable& Points() const { return m_points; }
    int ThermocoupleType() const { return m_type; }
    int ChannelCount() const { return m_channelCount; }
    int ControlChannelCount() const { return m_controlChannelCount; }
    int Pt100Count() const { return m_pt100Count; }
    int SourcePort() const { return m_sourcePort; }
    int32_t Serial() const { return m_serial; }
    // Point grid: "Loop", "Temp.°C", "ADC-Delta", "ADC-Noise", "PT100 °C".
    const std::vector<std::array<std::string, 5>>& PointRows() const { return m_pointRows; }
    // Channel grid: four headings and 16 rows.
    const std::array<std::string, 4>& ChannelHeadings() const { return m_channelHeadings; }
    const std::array<std::array<std::string, 4>, kMaxChannels>& ChannelRows() const { return m_channelRows; }
    const ThermoChannelFit& Fit(int channel) const { return m_fits[static_cast<size_t>(channel)]; }
    int32_t Adc(int channel, int point) const
    {
        return m_adc[static_cast<size_t>(channel)][static_cast<size_t>(point)];
    }
    double Expected(int channel, int point) const
    {
        return m_expected[static_cast<size_t>(channel)][static_cast<size_t>(point)];
    }
    int TotalErrors() const { return m_totalErrors; }
    // The readings of the fit that lie outside their plausible window, and
    // the channels without a line, as the last run ended.
    int BadReadings() const { return m_badReadings; }
    int UnfittedChannels() const { return m_unfitted; }
    // What the last programming wrote into channel c's control data ({offset,
    // gain}), or, for a channel it did not program, what it kept there.
    std::array<int32_t, 2> Programmed(int channel) const { return m_programmed[static_cast<size_t>(channel)]; }
    const std::vector<int>& ConnectorOrder() const { return m_order; }
    const std::vector<int>& ConnectorInverse() const { return m_inverse; }
    // The log file's text as it is written (LF line ends; CR LF on disk).
    std::string LogText() const;

private:
    // 0 fine, -1 unknown type, -2 mixed types; 0 channels give 0 too.
    int CheckType() const;
    bool CheckTypeAndTables();
    void ShowTemperature();
    void TakeControlHeader();
    void DetectPt100Count();
    void UpdateChannelsPerPt100();
    // The run ends on a fault: one message (during the run naming the module
    // and the step, with what the layers below reported).
    void Abort(const std::string& message);
    // The faults of the layers below are taken from now on (`step` names
    // where the run is) / shown again.
    void TakeFaults(const std::string& step);
    void StopTakingFaults();
    // "Modul 5 (Dobrix8L)" for the messages.
    std::string ModuleName() const;
    // "Abbrechen" in the progress window: the run stops before its next
    // command to the source or the module; nothing has been programmed.
    void Cancelled();
    // Timer 1 with `periodMs`, its first step due then / stopped.
    void StartTimer(uint32_t periodMs);
    void StopTimer();
    void TickSetPoint();
    void TickStartMeasurement();
    void TickWaitResult();
    void ColdJunctionPass();
    void ChannelPass();
    void Finish();
    bool Program();
    void WriteSerialFile();
    void WriteLogFile();
    int WriteReport();
    int Position(int i) const;
    void PowerCycleMessages();
    int32_t Reading(int index) const;

    IThermoAdjustHost& m_host;
    PortParser m_parsePort;
    ThermoAdjustControls m_controls;
    CConfiguration* m_configuration = nullptr;
    CModuleBus* m_bus = nullptr;
    int m_moduleIndex = -1;
    int m_channelCount = 0;
    bool m_compatibility = false;
    int m_controlChannelCount = 0;
    int m_pt100Count = 4;
    int m_channelsPerPt100 = 0;
    int m_type = 0;
    int m_sourcePort = 0;
    int32_t m_serial = 0;
    int32_t m_canId = 0;
    ThermoPointTable m_points;
    std::vector<int> m_order, m_inverse;

    bool m_running = false;
    CRunProgress m_progress;
    CRunFaults m_faults;
    std::string m_step; // where the run is, for the fault message
    Phase m_phase = SetPoint;
    int m_point = 0;
    int m_loops = 0;
    int m_pt100Passes = 0;
    int m_polls = 0;
    uint32_t m_resultAddress = 0;
    uint32_t m_periodMs = 0; // timer 1, 0: stopped
    uint64_t m_dueMs = 0;    // its next step, on the program's clock

    using ChannelPoints = std::array<std::array<int32_t, kMaxPoints>, kMaxChannels>;
    ChannelPoints m_adc{};
    std::array<std::array<double, kMaxPoints>, kMaxChannels> m_expected{};
    std::array<std::array<double, kMaxPoints>, 4> m_slotExpected{};
    std::array<std::array<int32_t, 4>, kMaxPoints> m_pt100Raw{};
    std::array<double, kMaxChannels> m_groupTemp{}, m_groupTempPrev{}, m_groupTempChange{};
    std::array<int32_t, kMaxChannels> m_deviation{};
    std::array<ThermoChannelFit, kMaxChannels> m_fits{};
    std::array<std::array<int32_t, 2>, kMaxChannels> m_programmed{};
    int m_badReadings = 0;
    int m_unfitted = 0;
    std::array<int, kMaxPoints> m_pointErrors{};
    int m_totalErrors = 0;
    int32_t m_deltaMax = 0, m_deltaMin = 0, m_noiseMax = 0, m_noiseMin = 0;
    double m_tempNow = 0, m_tempMin = 0, m_tempMax = 0;
    double m_maxQuality = 0;
    int32_t m_maxOffset = 0, m_maxGainDiff = 0;

    std::vector<std::array<std::string, 5>> m_pointRows;
    std::array<std::string, 4> m_channelHeadings{};
    std::array<std::array<std::string, 4>, kMaxChannels> m_channelRows{};
};
