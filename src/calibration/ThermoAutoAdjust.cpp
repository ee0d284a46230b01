/*
 * Adjusts a thermocouple module against a calibration source, driven by a timer. Open() reads the
 * module, OnStart() checks it and the source and starts the timer, and OnTimer() then takes each
 * temperature point through SetPoint, StartMeasurement and WaitResult until its readings are
 * steady. Finish() fits a line per channel and asks the operator before Program() writes offset
 * and gain. The bus calls exchange data through global blocks, so a block must be read before it
 * is used or written back. Finish(), Abort() and Cancelled() end a run through OnClose().
 */
#include "calibration/ThermoAutoAdjust.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "bus/CcpModuleJobs.h"
#include "bus/ModuleBus.h"
#include "calibration/CalibrationCommon.h"
#include "calibration/SensorTables.h"
#include "calibration/TextFileReplacer.h"
#include "instruments/DigistantCalibrator.h"
#include "model/ByteImage.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleName.h"
#include "platform/BusWork.h"
#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/GuardedFile.h"

using model_detail::LoadU16;
using model_detail::LoadU32;
using model_detail::StoreU32;
using platform::FormatC;

namespace {

constexpr uint32_t IDS_ERROR = 61377;
constexpr uint32_t IDS_UNKNOWN_TYPE = 61418;
constexpr uint32_t IDS_MIXED_TYPES = 61419;
constexpr uint32_t IDS_TYPE_CHECK_FAILED = 61420;

// Module commands: 9 measures (parameter word: samples), its result block's
// address appears in the command CRC field once the module is done.
constexpr uint16_t kCmdMeasure = 9;
constexpr uint16_t kMeasureSamples = 100;
// The probe only has to show whether a PT100 reads in range, so it takes far fewer samples than a
// measurement.
constexpr uint16_t kProbeSamples = 5;

// Accepted PT100 resistance in 0.01 ohm. With R0 10000 and alpha 3850, the limits of 100 and 120
// ohm stand for 0 and about 51.6 degrees.
constexpr int32_t kPt100Low = 10000;
constexpr int32_t kPt100High = 12000;
constexpr int kMaxTextCopy = 10;

const char* const kPowerMessages[] = {"Modul Power Aus ! Weiter mit OK\n", "Modul Power Ein ! Weiter mit OK\n",
                                      "Warten bis Power Ein ! Weiter mit OK\n"};

// Each table holds the number of points, their temperatures and their voltages in millivolts. The
// voltages serve only the prompt for switching by hand; the fit works with ThermocoupleVoltage().
// Both lists need as many entries as the count says.
const ThermoPointTable kJk = {6, {-20, 0, 50, 100, 200, 1000}, {-1.7, -0.5, 2.5, 10.0, 22.5, 47.0}};
const ThermoPointTable kR = {
    9, {-45, 0, 50, 100, 200, 400, 800, 1200, 1600}, {-0.21, 0.0, 0.3, 0.65, 1.47, 3.41, 7.95, 13.23, 18.85}};
const ThermoPointTable kS = {
    9, {-45, 0, 50, 100, 200, 400, 800, 1200, 1600}, {-0.22, 0.0, 0.3, 0.65, 1.44, 3.26, 7.34, 11.95, 16.78}};
const ThermoPointTable kNone = {};

// Guards the folder name, which is handed out as a copy so that no caller holds a reference to it
// after the lock is released.
std::mutex g_folderMutex;
std::string g_productionFolder;

std::string Error()
{
    return platform::LoadStringResource(IDS_ERROR);
}

bool ParsePositive(const std::string& text, int32_t& value)
{
    return platform::ParseInt32Strict(text, value) && value > 0;
}

std::string Cut(const std::string& text)
{
    return text.substr(0, std::min<size_t>(text.size(), kMaxTextCopy));
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + "/" + name;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    // A failure to create the folders is not reported here: it shows as the failed write that
    // follows.
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    return platform::WriteFileAtomic(path, bytes);
}

} // namespace

// ---------------------------------------------------------------- tables

const ThermoPointTable& ThermoPointsFor(int type)
{
    // J and K share one table. A type outside 1 to 4 gets the empty one, which
    // CheckTypeAndTables() uses to clear the points after a failed check.
    switch (type) {
    case 1:
    case 2:
        return kJk;
    case 3:
        return kR;
    case 4:
        return kS;
    default:
        return kNone;
    }
}

// Builds a permutation and its inverse, so that inverse[order[i]] == i. For 8 channels order is 2,
// 6, 0, 1, 3, 4, 5, 7 and inverse is 2, 3, 0, 4, 5, 6, 1, 7.
void BuildConnectorOrder(int channelCount, std::vector<int>& order, std::vector<int>& inverse)
{
    static constexpr int kPattern[8] = {2, 6, 0, 1, 3, 4, 5, 7};
    const int n = std::max(channelCount, 0);
    order.assign(static_cast<size_t>(n), 0);
    inverse.assign(static_cast<size_t>(n), 0);
    // The pattern repeats for each group of eight: with 16 channels, i = 9 gives 8 + 6 = 14. A
    // count that is not a multiple of 8, such as 4, keeps the plain order.
    const bool pattern = n % 8 == 0;
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = pattern ? (i - i % 8) + kPattern[i % 8] : i;
    for (int i = 0; i < n; ++i)
        inverse[static_cast<size_t>(order[static_cast<size_t>(i)])] = i;
}

// The first measurement has nothing to be compared with, so a point takes at least two. Loops 2 to
// 9 accept a change of up to 4 counts, later ones up to 8, which lets a restless point still come
// to an end.
bool ThermoPointNeedsRepeat(int loopCount, int32_t delta)
{
    if (loopCount <= 1)
        return true;
    if (loopCount < 10)
        return delta > 4;
    return delta > 8;
}

bool ThermoReadingImplausible(int32_t reading, double expectedCount)
{
    // For a negative expectation low is the limit nearer to zero: -1000 gives low = -900 and high
    // = -1100, which is why the comparisons turn round for a reading that is not positive. A
    // reading of -950 passes, -800 fails. A wrong sign fails too: +950 lies above high. A reading
    // of 0 passes only where both limits truncate to 0.
    const auto low = static_cast<int32_t>(expectedCount * 0.9);
    const auto high = static_cast<int32_t>(expectedCount * 1.1);
    if (reading > 0)
        return reading < low || reading > high;
    return reading > low || reading < high;
}

// Least-squares line of microvolts over counts. The offset is the line's value at count 0 and the
// gain its value at kThermoGainCount, both in microvolts and truncated. Any way out before the end
// leaves valid unset, which Finish() and Program() take as "do not write this channel".
ThermoChannelFit FitThermoChannel(const int32_t* counts, const double* microvolts, int n)
{
    ThermoChannelFit fit;
    if (n <= 0)
        return fit;
    double sxx = 0, sxy = 0, sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        const double x = counts[i];
        const double y = microvolts[i];
        sxx += x * x;
        sxy += x * y;
        sx += x;
        sy += y;
    }
    // The sum of squared distances of the counts from their mean. It is 0 for equal readings and
    // also for a single point, and both divisions for the slope need it to be non-zero. Counts 0
    // and 1000 with 10 and 1010 microvolts give d = 500000, slope 1 and intercept 10.
    const double d = sxx - sx * sx / n;
    // All readings equal: no line. Such a channel is never written.
    if (std::fabs(d) < 1e-12)
        return fit;
    const double slope = (sxy - sx * sy / n) / d;
    const double intercept = (sy - sx * slope) / n;
    // Offset and gain are 32-bit words of the module: a line beyond them is none.
    const std::optional<int32_t> offset = TruncateToInt32(intercept);
    const std::optional<int32_t> gain = TruncateToInt32(slope * kThermoGainCount + intercept);
    if (!offset || !gain)
        return fit;
    fit.valid = true;
    fit.offset = *offset;
    fit.gain = *gain;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double r = intercept + slope * counts[i] - microvolts[i];
        sum += r * r;
    }
    // The root of the summed squares in microvolts, not divided by the number of points, so a type
    // with nine points tends to a higher figure than one with six.
    fit.quality = std::sqrt(sum);
    return fit;
}

int32_t ClampThermoOffset(int32_t offset)
{
    // A value out of range is replaced, not cut to the limit: 5000 stays, 5001 becomes 0.
    return offset < -5000 || offset > 5000 ? 0 : offset;
}

int32_t ClampThermoGain(int32_t gain)
{
    // Same rule as for the offset: 75000 stays, 75001 becomes the nominal gain.
    return gain < 25000 || gain > 75000 ? kThermoNominalGain : gain;
}

std::string ThermoLogFileName(int32_t serial)
{
    // The number is padded with blanks to three places: serial 7 gives "tav  7.cal", serial 1234
    // gives "tav1234.cal". An empty name tells WriteLogFile() that there is no usable serial
    // number.
    return serial < 1 ? std::string() : FormatC("tav%3.0d.cal", serial);
}

void SetProductionDataFolder(const std::string& folder)
{
    std::lock_guard lock(g_folderMutex);
    g_productionFolder = folder;
}

std::string ProductionDataFolder()
{
    std::lock_guard lock(g_folderMutex);
    return g_productionFolder;
}

// Creates the folder and the levels above it up to the base folder, checking each one. An empty
// string means success, any other is the message to show.
std::string PrepareProductionFolder(const std::string& folder)
{
    const std::string base = ProductionDataFolder();
    if (base.empty())
        return "Es ist kein Ordner für die Produktionsdaten eingestellt (Settings/ProductionDataFolder)."_cp;
    const std::filesystem::path root(base);
    // Compares the names only, without looking at the disk. The base folder itself gives ".", a
    // folder outside it begins with "..", and paths that cannot be related give an empty result.
    const std::filesystem::path relative = std::filesystem::path(folder).lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return "Der Ordner " + folder + " liegt nicht im Ordner für die Produktionsdaten "_cp + base + ".";
    std::error_code ec;
    // The levels above the base folder are created without a check of their own. A failure here is
    // passed over, because mkdir for the base folder then fails and reports it.
    if (root.has_parent_path())
        std::filesystem::create_directories(root.parent_path(), ec);
    std::filesystem::path path = root;
    auto step = relative.begin();
    // Goes from the base folder downwards, so a level is checked before anything is created below
    // it. For base /d and folder /d/t16/x the rounds handle /d, /d/t16 and /d/t16/x; the end of
    // the steps is tested after the check, so the last level is included.
    for (;;) {
        const std::string text = path.string();
        // Created for the owner alone. A folder that exists already is no error, but it still has
        // to pass the check below.
        if (::mkdir(text.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return "Der Ordner für die Produktionsdaten "_cp + text + " kann nicht angelegt werden.";
        // The rule of every folder the program fills for the user.
        if (std::string problem = platform::OwnFolderProblem(text, "Der Ordner für die Produktionsdaten"_cp);
            !problem.empty())
            return problem;
        if (step == relative.end())
            return {};
        if (*step != ".")
            path /= *step;
        ++step;
    }
}

std::string ThermoLogFolder()
{
    return JoinPath(ProductionDataFolder(), "t16/ausgangstest/justage");
}

ThermoAdjustGlobals& ThermoAdjustState()
{
    // One instance for the whole program, so the switches an operator used in a run are there when
    // the window opens again.
    static ThermoAdjustGlobals state;
    return state;
}

// ---------------------------------------------------------------- engine

namespace {
// The channel grid's headings while a run measures (after it: the fit's).
const std::array<std::string, 4> kMeasureHeadings = {"ADC", "Diff Avg", "PT100 °C"_cp, "Diff 1/100"};
} // namespace

CThermoAutoAdjust::CThermoAutoAdjust(IThermoAdjustHost& host, int sourcePort) : m_host(host), m_sourcePort(sourcePort)
{
    m_controls.comPort = FormatC("COM%u", static_cast<unsigned>(sourcePort));
    m_channelHeadings = kMeasureHeadings;
}

bool CThermoAutoAdjust::Setup(CConfiguration* configuration, int moduleIndex, int channelCount, bool compatibility)
{
    m_configuration = configuration;
    m_bus = ModuleBusOf(configuration);
    m_moduleIndex = moduleIndex;
    m_compatibility = compatibility;
    m_controls.compatibility = compatibility;
    if (channelCount != 4 && channelCount != 8 && channelCount != 16)
        return false;
    // Reached only with 4, 8 or 16 channels, which is what the connector order and the grouping by
    // PT100 are built on.
    m_channelCount = channelCount;
    BuildConnectorOrder(channelCount, m_order, m_inverse);
    return configuration && m_bus && configuration->GetModule(moduleIndex);
}

// Returns the common type 1 to 4 of the channels, 0 when there is no module or no channel count,
// -1 when the first channel has another type, and -2 when a later channel differs from the first.
// One run sets one source voltage per point, so a mixture cannot be measured.
int CThermoAutoAdjust::CheckType() const
{
    const CModule* module = m_configuration ? m_configuration->GetModule(m_moduleIndex) : nullptr;
    if (!module || m_channelCount == 0)
        return 0;
    const auto& table = module->ChannelTable();
    const int type = table.Channel(0).GetInputMode();
    if (type < 1 || type > 4)
        return -1;
    for (int c = 1; c < m_channelCount; ++c) {
        if (table.Channel(c).GetInputMode() != type)
            return -2;
    }
    return type;
}

bool CThermoAutoAdjust::CheckTypeAndTables()
{
    const int type = CheckType();
    if (type > 0) {
        m_type = type;
        m_points = ThermoPointsFor(type);
        return true;
    }
    // After a failed check neither the type nor the points of an earlier module remain;
    // WriteReport() refuses type 0.
    m_type = 0;
    m_points = ThermoPointsFor(0);
    const unsigned box = platform::MB_OK | platform::MB_ICONERROR;
    if (type == -2)
        platform::ShowMessage(platform::LoadStringResource(IDS_MIXED_TYPES), Error(), box);
    if (type == -1)
        platform::ShowMessage(platform::LoadStringResource(IDS_UNKNOWN_TYPE), Error(), box);
    else
        platform::ShowMessage(platform::LoadStringResource(IDS_TYPE_CHECK_FAILED), Error(), box);
    return false;
}

void CThermoAutoAdjust::ShowTemperature()
{
    // The word is signed and in 0.01 degree: 2350 is shown as 23.50, and a module below zero keeps
    // its sign.
    const auto word = static_cast<int16_t>(LoadU16(g_ModuleInfoBlock + 2));
    m_controls.moduleTemperature = FormatC("%3.2f \xB0"
                                           "C",
                                           word * 0.01);
}

void CThermoAutoAdjust::TakeControlHeader()
{
    // R0 is the first word of the control header and alpha the second. The texts set here are more
    // than display: OnStart() parses them for the PT100 table and LogText() prints them.
    m_controls.r0Read = FormatC("%d", static_cast<int32_t>(LoadU32(g_ControlHeader)));
    m_controls.alphaRead = FormatC("%d", static_cast<int32_t>(LoadU32(g_ControlHeader + 4)));
}

int32_t CThermoAutoAdjust::Reading(int index) const
{
    // An index outside the block reads as 0, so the fixed offsets used for PT100 and noise values
    // cannot run past its end.
    if (index < 0 || index >= static_cast<int>(kCalibrationReadingsSize / 4))
        return 0;
    return static_cast<int32_t>(LoadU32(g_CalibrationReadings + 4 * index));
}

void CThermoAutoAdjust::UpdateChannelsPerPt100()
{
    // 16 channels with 4 sensors give groups of 4, 4 channels with 2 sensors give groups of 2.
    // Must be called again whenever the sensor count changes.
    m_channelsPerPt100 = m_pt100Count > 0 ? m_channelCount / m_pt100Count : 0;
}

// The count stays 4 except for variant 2 with 4 channels: there it falls to 2 unless a short
// measurement shows a third and a fourth sensor in range. Variants 0 and 2 also set lemoSort,
// replacing what Open() took from the shared state. A missing module counts as variant 3.
void CThermoAutoAdjust::DetectPt100Count()
{
    const CModule* module = m_configuration->GetModule(m_moduleIndex);
    const int32_t variant = module ? module->GetThermoVariant() : 3;
    m_pt100Count = 4;
    if (variant == 0) {
        m_controls.lemoSort = true;
    } else if (variant == 2) {
        m_controls.lemoSort = false;
        if (m_channelCount == 4) {
            auto& ccp = m_bus->Ccp();
            uint8_t result[4] = {};
            // Assumed until the probe proves otherwise, so a failed exchange at any step below
            // leaves 2 sensors.
            m_pt100Count = 2;
            if (ccp.SendCommandRecord(m_moduleIndex, kCmdMeasure, kProbeSamples, 0, nullptr, 1) >= 0) {
                // The result is fetched once, without polling, so the module needs this pause to
                // finish its samples.
                platform::SleepMs(100);
                if (ccp.ReadCommandResult(m_moduleIndex, result, 1) >= 0 &&
                    ccp.ReadCalibrationReadings(m_moduleIndex, LoadU32(result)) >= 0) {
                    // The PT100 values follow the channel values in the block, so + 2 and + 3 are
                    // the third and fourth sensor. Both must be in range for the count to become
                    // 4.
                    const int32_t a = Reading(m_controlChannelCount + 2);
                    const int32_t b = Reading(m_controlChannelCount + 3);
                    const auto inRange = [](int32_t r) { return r >= kPt100Low && r <= kPt100High; };
                    if (inRange(a) && inRange(b))
                        m_pt100Count = 4;
                }
            }
        }
    }
    UpdateChannelsPerPt100();
    m_controls.pt100Index = m_pt100Count == 2 ? 0 : 1;
}

// Fills the window from the module and the defaults before it is shown. Nothing is written to the
// module here, and a failed read leaves its field as it was. Without a module or a bus the window
// does not appear.
void CThermoAutoAdjust::Open()
{
    const CModule* module = m_configuration ? m_configuration->GetModule(m_moduleIndex) : nullptr;
    if (!module || !m_bus)
        return;
    m_serial = platform::ParseLeadingInt32(module->GetSerialNumberText());
    m_canId = module->ChannelTable().Channel(0).GetCanId();
    m_controls.serial = FormatC("%d", m_serial);
    m_controls.canId = FormatC("%d", m_canId);
    m_controls.interfaceText = "--";
    m_controls.multimeter = "--";
    m_controls.result = m_controls.state = m_controls.download = m_controls.logfile = "ungültig"_cp;

    CheckTypeAndTables();
    m_pointRows.assign(static_cast<size_t>(m_points.count), {});

    m_controls.startEnabled = true;
    m_controls.errors.clear();
    m_controls.progressVisible = false;
    m_controls.autoSwitch = ThermoAdjustState().autoSwitch;
    m_controls.lemoSort = ThermoAdjustState().lemoSort;

    Pt100SetDefaults();
    // The port counts only from OnStart() on, which takes it from the text in the window.
    m_sourcePort = 0;
    // Suggestions for OnSetPt100() only. A run works with the values read from the module, not
    // with these.
    m_controls.r0Setup = "9992";
    m_controls.alphaSetup = "3858";
    m_controls.label = "ZEB";
    m_controls.colour = "blau";
    m_controls.serHead = FormatC("T%u", static_cast<unsigned>(m_channelCount));
    // In compatibility mode the module's data are laid out for 16 channels whatever the real
    // number is, so with 8 channels the PT100 readings still begin at index 16. DetectPt100Count()
    // needs this value and must come later.
    m_controlChannelCount = m_compatibility ? 16 : m_channelCount;
    {
        // A second on the bus before the window can show: this one says so
        // and the program answers meanwhile.
        const platform::ScopedBusWork work("Automatikjustierung", ModuleName() + " wird gelesen");
        m_controls.interfaceText = g_DigistantCalibrator.IsOpen() ? g_DigistantCalibrator.Identify() : "--";
        auto& ccp = m_bus->Ccp();
        if (ccp.ReadModuleInfo(m_moduleIndex) >= 0)
            ShowTemperature();
        if (ccp.ReadControlData(m_moduleIndex, m_compatibility ? 1 : 0) == kJobDone)
            TakeControlHeader();
        DetectPt100Count();
    }
    m_host.Show();
}

void CThermoAutoAdjust::OnPt100CountChosen()
{
    // The reverse of the index set by DetectPt100Count(): entry 0 stands for 2 sensors, entry 1
    // for 4.
    m_pt100Count = m_controls.pt100Index == 0 ? 2 : 4;
    UpdateChannelsPerPt100();
}

// Writes a new R0 and alpha to the module without touching the channels' offset and gain. False
// means that an entry was refused or an exchange failed; the values in the window are then those
// read before.
bool CThermoAutoAdjust::OnSetPt100()
{
    int32_t r0 = 0, alpha = 0;
    const unsigned box = platform::MB_OK | platform::MB_ICONERROR;
    if (!ParsePositive(m_controls.r0Setup, r0) || !ParsePositive(m_controls.alphaSetup, alpha)) {
        platform::ShowMessage(FormatC("Ung\xFCltige PT100-Werte: R0 \"%s\", alpha \"%s\".\n"
                                      "Erlaubt sind ganze Zahlen gr\xF6\xDF"
                                      "er 0. Es wurde nichts geschrieben.",
                                      m_controls.r0Setup.c_str(), m_controls.alphaSetup.c_str()),
                              Error(), box);
        return false;
    }
    if (!m_bus)
        return false;
    auto& ccp = m_bus->Ccp();
    const int all16 = m_compatibility ? 1 : 0;
    // The module takes only complete control data: read it fresh, change the two words.
    if (ccp.ReadControlData(m_moduleIndex, all16) != kJobDone) {
        platform::ShowMessage("Die Controldaten des Moduls konnten nicht gelesen werden. Es wurde nichts geschrieben.",
                              Error(), box);
        return false;
    }
    // Only these two words of the block change. The rest goes back as it was just read, so the
    // adjustment of the channels is kept.
    StoreU32(g_ControlHeader, static_cast<uint32_t>(r0));
    StoreU32(g_ControlHeader + 4, static_cast<uint32_t>(alpha));
    if (ccp.WriteControlData(m_moduleIndex, all16) != kJobDone) {
        platform::ShowMessage("Die Controldaten konnten nicht in das Modul geschrieben werden.", Error(), box);
        return false;
    }
    PowerCycleMessages();
    // Read again after the power cycle, so the window shows what the module kept and not what was
    // sent.
    if (ccp.ReadControlData(m_moduleIndex, all16) == kJobDone)
        TakeControlHeader();
    m_host.Show();
    return true;
}

void CThermoAutoAdjust::PowerCycleMessages()
{
    // One box after the other: the operator confirms each step of switching the module off and on
    // before the next is shown.
    for (const char* text : kPowerMessages)
        platform::ShowMessage(text, "TAV Kalibrierung", platform::MB_OK);
}

// Checks everything a run depends on before the timer starts: channel types, control data, module
// variant, source and PT100 values. m_running becomes true only at the end, so a refusal on the
// way leaves OnTimer() idle.
void CThermoAutoAdjust::OnStart()
{
    // A second press during a run must not reset the point and the phase under the timer.
    if (m_running || !m_bus)
        return;
    m_point = 0;
    m_phase = SetPoint;
    m_loops = 0;
    m_pt100Passes = 0;
    m_controls.startEnabled = false;
    m_controls.errors.clear();
    // The window shows this run from its start: nothing of the run before
    // (its "OK" or "Abbruch", its fit in the channel grid) stands beside it,
    // also once this one ended early.
    m_controls.quality.clear();
    m_controls.result = "ungültig"_cp;
    m_controls.download = "ungültig"_cp;
    m_controls.state = "ungültig"_cp;
    m_channelHeadings = kMeasureHeadings;
    m_channelRows = {};
    for (auto& row : m_pointRows)
        row = {};
    m_host.Show();

    if (!CheckTypeAndTables()) {
        m_controls.startEnabled = true;
        m_host.Show();
        return;
    }
    // Sized again after the check, because the channel type, and with it the number of points, may
    // have changed since Open().
    m_pointRows.assign(static_cast<size_t>(m_points.count), {});
    auto& ccp = m_bus->Ccp();
    const unsigned box = platform::MB_OK | platform::MB_ICONERROR;
    // A module that does not answer gives one message, naming it.
    TakeFaults("Modul lesen");
    bool controlRead = false;
    {
        // Seconds on the bus before the run's window: this one says so and
        // the program answers meanwhile.
        const platform::ScopedBusWork work("Start", ModuleName() + " wird gelesen");
        // The fit's channels that cannot be written keep what the module holds: it must be known.
        controlRead = ccp.ReadControlData(m_moduleIndex, m_compatibility ? 1 : 0) == kJobDone;
        if (controlRead) {
            TakeControlHeader();
            if (ccp.ReadModuleInfo(m_moduleIndex) >= 0)
                ShowTemperature();
        }
    }
    if (!controlRead) {
        // Faults are still being taken here, so Abort() adds the module's name and the step to
        // this text.
        Abort("Die Controldaten des Moduls konnten nicht gelesen werden.");
        return;
    }
    // The control data were read, but a layer below may have reported something meanwhile. The
    // empty text makes Abort() show that report alone.
    if (m_faults.Failed()) {
        Abort(std::string());
        return;
    }
    // The refusals below are the operator's.
    StopTakingFaults();

    const CModule* module = m_configuration->GetModule(m_moduleIndex);
    const int32_t variant = module ? module->GetThermoVariant() : 3;
    if (variant != 0 && variant != 2) {
        platform::ShowMessage("Kalibrierung unterstützt die Kalibrierung von Thermos\nmit Souriau Steckern nicht!"_cp,
                              Error(), box);
        m_host.Show();
        return;
    }
    m_sourcePort = m_parsePort ? m_parsePort(m_controls.comPort) : -1;
    if (m_sourcePort <= 0) {
        m_controls.result = "Abbruch";
        m_controls.state = "Abbruch";
        m_host.Show();
        return;
    }
    bool sourceOpen = false;
    {
        const platform::ScopedBusWork work("Start", FormatC("Kalibrierquelle an COM%d wird gepr\xFC"
                                                            "ft",
                                                            m_sourcePort));
        // Closed first, so that a connection left from an earlier run, perhaps on another port,
        // does not remain open.
        g_DigistantCalibrator.Close();
        sourceOpen = g_DigistantCalibrator.Open(m_sourcePort) == 0;
        if (sourceOpen)
            m_controls.interfaceText = g_DigistantCalibrator.Identify();
    }
    if (!sourceOpen) {
        m_controls.interfaceText = "--";
        Abort(FormatC("Die Kalibrierquelle an COM%d kann nicht ge\xF6"
                      "ffnet werden.",
                      m_sourcePort));
        return;
    }

    // The entries reach the shared state only when a run gets this far. Open() takes the two
    // switches from it, and LogText() reads the three texts.
    auto& state = ThermoAdjustState();
    state.autoSwitch = m_controls.autoSwitch;
    state.lemoSort = m_controls.lemoSort;
    state.serHead = Cut(m_controls.serHead);
    state.colour = Cut(m_controls.colour);
    state.label = Cut(m_controls.label);

    int32_t r0 = 0, alpha = 0;
    // These are texts from the last reading of the control header. R0 scales the whole PT100 table
    // and alpha its slope, so a zero or negative value would make every cold-junction temperature
    // meaningless.
    if (!ParsePositive(m_controls.r0Read, r0) || !ParsePositive(m_controls.alphaRead, alpha)) {
        Abort(FormatC("Die PT100-Werte des Moduls sind ung\xFCltig (R0 %s, alpha %s).", m_controls.r0Read.c_str(),
                      m_controls.alphaRead.c_str()));
        return;
    }
    // Must precede the first measurement: ColdJunctionPass() converts resistances with this table.
    // Built from the module's own values, so both sides use the same curve.
    Pt100BuildTable(r0, alpha);
    m_adc = {};
    m_expected = {};
    m_fits = {};
    m_totalErrors = 0;
    // Set before the timer starts, because OnTimer() ignores ticks while it is false.
    m_running = true;
    const CModule* adjusted = m_configuration->GetModule(m_moduleIndex);
    m_progress.Begin("Automatische Justierung " + (adjusted ? adjusted->GetDesignation() : std::string()),
                     m_points.count, true);
    // A press is taken before the next command to the source.
    m_progress.TakeAtCommands(true);
    TakeFaults("Start");
    m_host.Show();
    // The run goes on from the timer; the first tick handles SetPoint for point 0.
    StartTimer(kStartTickMs);
}

// The common end of a run, whether it was finished, cancelled or aborted. It also discards the
// collected faults, so a caller that wants to show them must fetch their text first. Calling it
// without a run is possible: OnStart() does so through Abort().
void CThermoAutoAdjust::OnClose()
{
    StopTimer();
    m_running = false;
    StopTakingFaults();
    m_faults.Clear();
    m_progress.End();
}

std::string CThermoAutoAdjust::ModuleName() const
{
    return ModuleNameOf(m_configuration ? m_configuration->GetModule(m_moduleIndex) : nullptr);
}

void CThermoAutoAdjust::TakeFaults(const std::string& step)
{
    // Kept here as well as in m_faults, because Abort() passes it on when it adds a message of its
    // own.
    m_step = step;
    m_faults.SetStep(step);
    m_faults.Start();
}

void CThermoAutoAdjust::StopTakingFaults()
{
    m_faults.Stop();
}

// Ends like Abort() but without a message box, as the operator asked for the stop.
void CThermoAutoAdjust::Cancelled()
{
    OnClose();
    m_controls.progressVisible = false;
    m_controls.result = "Abbruch";
    m_controls.state = "Abbruch";
    m_controls.startEnabled = true;
    m_host.Show();
}

void CThermoAutoAdjust::Abort(const std::string& message)
{
    // The run's fault and the box of the layer below it in one message that
    // names the module and the step (one box, not two without the module).
    std::string text = message;
    // The text is put together before OnClose(), which stops and clears the faults. When faults
    // are not being taken, the message is shown just as it was passed in.
    if (m_faults.Taking()) {
        if (!message.empty())
            m_faults.Note(message, m_step);
        text = ModuleName() + ":\n" + m_faults.What();
        if (!m_faults.Step().empty())
            text += "\nKalibrierung abgebrochen im Schritt: " + m_faults.Step();
        text += "\nAbbruch";
    }
    // The timer is stopped before the box appears, so no tick continues the run while the box
    // waits for its answer.
    OnClose();
    m_controls.progressVisible = false;
    m_controls.result = "Abbruch";
    m_controls.state = "Abbruch";
    m_controls.startEnabled = true;
    m_host.Show();
    platform::ShowMessage(text, Error(), platform::MB_OK | platform::MB_ICONERROR);
}

void CThermoAutoAdjust::StartTimer(uint32_t periodMs)
{
    m_periodMs = periodMs;
    // OnTimer() goes by this due time and not by the number of ticks, so the period holds even if
    // the host's timer is irregular.
    m_dueMs = platform::NowMs() + periodMs;
    m_host.SetTimer(periodMs);
}

void CThermoAutoAdjust::StopTimer()
{
    m_periodMs = 0;
    m_host.KillTimer();
}

void CThermoAutoAdjust::OnTimer()
{
    // A tick that arrives while another is being handled would start the same step twice, for
    // instance while a command to the source lets the window answer.
    if (!m_running || m_progress.InWork())
        return;
    // The window answers inside the tick's work (the source's commands, the
    // module's exchanges): ticks that come meanwhile are dropped.
    CRunProgress::Work work(m_progress);
    // Timer 1's steps keep their periods on the program's clock: a step whose
    // tick came late or not at all (the event loop held for longer than a
    // period) is made by the next tick, so the run lasts as long however its
    // ticks meet other work.
    const bool due = m_periodMs > 0 && platform::NowMs() + kTickSlackMs >= m_dueMs;
    // Both calls can throw when the operator has asked to stop. They come before the step, so no
    // further command is sent to the source or the module after that.
    try {
        // Every tick lets the progress window paint and take "Abbrechen";
        // a new point is a new step.
        if (due && m_phase == SetPoint) {
            m_step = FormatC("Punkt %d: %.0f \xB0"
                             "C",
                             m_point + 1, m_points.temperatures[static_cast<size_t>(m_point)]);
            m_faults.SetStep(m_step);
            m_progress.Step(m_step);
        } else {
            m_progress.Poll();
        }
    } catch (const CRunCancelled&) {
        Cancelled();
        return;
    }
    // A box the layers below showed meanwhile ends the run.
    if (m_faults.Failed()) {
        // The fault came from a layer below and is already recorded, hence the empty message.
        Abort(std::string());
        return;
    }
    // An early tick has painted the progress and looked for faults; the step itself waits.
    if (!due)
        return;
    // Counted from the due time and not from now, so delays do not add up: with a period of 1000 a
    // step due at 1000 but handled at 1900 is followed by one due at 2000, not 2900. A step that
    // calls StartTimer() sets a new due time anyway.
    m_dueMs += m_periodMs;
    switch (m_phase) {
    case SetPoint:
        TickSetPoint();
        break;
    case StartMeasurement:
        TickStartMeasurement();
        break;
    case WaitResult:
        TickWaitResult();
        break;
    }
}

// Brings the source to the current point, by command or by asking the operator, and then waits one
// delay period before measuring. It runs once per point; repeated measurements begin at
// StartMeasurement.
void CThermoAutoAdjust::TickSetPoint()
{
    // Stopped during the commands and the prompt, so the delay begins only when the voltage has
    // been set, however long that takes.
    StopTimer();
    m_phase = StartMeasurement;
    const double temperature = m_points.temperatures[static_cast<size_t>(m_point)];
    if (m_controls.autoSwitch) {
        int result = 0;
        try {
            // Half a second per command: "Abbrechen" is taken between them.
            result = g_DigistantCalibrator.SetTemperature(temperature, m_type);
        } catch (const CRunCancelled&) {
            // Caught here, so the cancellation ends as a normal stop of the run and does not leave
            // the timer handler as an exception.
            Cancelled();
            return;
        }
        if (result != 0) {
            Abort(FormatC("Die Kalibrierquelle an COM%d antwortet nicht (Punkt %d, %.0f \xB0"
                          "C).",
                          m_sourcePort, m_point + 1, temperature));
            return;
        }
    } else {
        // A prompt for the operator, not a fault.
        m_faults.Show(FormatC("Bitte n\xE4"
                              "chste Kalibrierspannung Nr. %d einschalten :  %8.3f [mV]",
                              m_point + 1, m_points.millivolts[static_cast<size_t>(m_point)]),
                      "TAV Kalibrierung", platform::MB_OK | platform::MB_ICONWARNING);
    }
    // Loops are counted per point, as both the tolerance and the limit for repeats depend on them.
    m_loops = 0;
    m_pointErrors[static_cast<size_t>(m_point)] = 0;
    m_totalErrors = 0;
    m_controls.state = "Delay";
    m_host.Show();
    // This longer route through the delay is taken once per point; a repeat uses kStartTickMs,
    // since the voltage has not changed.
    StartTimer(kDelayTickMs);
}

// Sends the measuring command and moves on to WaitResult. The module works by itself from here,
// and its answer is collected by later ticks.
void CThermoAutoAdjust::TickStartMeasurement()
{
    StopTimer();
    m_controls.state = "Messung";
    m_phase = WaitResult;
    m_controls.progress = 0;
    m_controls.progressVisible = true;
    m_host.Show();
    if (m_bus->Ccp().SendCommandRecord(m_moduleIndex, kCmdMeasure, kMeasureSamples, 0, nullptr, 1) < 0) {
        Abort(
            FormatC("Das Modul antwortet nicht: die Messung von Punkt %d konnte nicht gestartet werden.", m_point + 1));
        return;
    }
    ++m_loops;
    m_pointRows[static_cast<size_t>(m_point)][0] = FormatC("%d", m_loops);
    // The extremes describe one measurement: without the reset, a large change in loop 2 would
    // keep the point from ever being taken as steady.
    m_deltaMax = m_deltaMin = m_noiseMax = m_noiseMin = 0;
    m_polls = 0;
    m_host.Show();
    StartTimer(kMeasureTickMs);
}

// Waits for the module, evaluates its readings and decides between another measurement, the next
// point and the end. The timer keeps running while it waits and is stopped as soon as a result is
// there.
void CThermoAutoAdjust::TickWaitResult()
{
    // The first ten ticks only move the bar by 10 each. The module is asked for the first time on
    // the eleventh, which is why the message below adds 10 to the number of polls.
    if (m_controls.progress < 100) {
        m_controls.progress += 10;
        m_host.Show();
        return;
    }
    uint8_t result[4] = {};
    if (m_bus->Ccp().ReadCommandResult(m_moduleIndex, result, 1) < 0) {
        Abort(FormatC("Das Modul antwortet nicht: kein Messergebnis f\xFCr Punkt %d.", m_point + 1));
        return;
    }
    m_resultAddress = LoadU32(result);
    // An address of 0 means that the module is still measuring. The timer is left running, so the
    // next tick asks again until the polls are used up.
    if (m_resultAddress == 0) {
        if (++m_polls >= kMaxResultPolls)
            Abort(FormatC("Das Modul hat die Messung von Punkt %d nach %d s nicht beendet.", m_point + 1,
                          kMaxResultPolls + 10));
        return;
    }
    StopTimer();
    m_controls.progressVisible = false;
    auto& ccp = m_bus->Ccp();
    if (ccp.ReadModuleInfo(m_moduleIndex) >= 0)
        ShowTemperature();
    m_host.Show();
    const auto p = static_cast<size_t>(m_point);
    m_pointRows[p][1] = FormatC("%.1f", m_points.temperatures[p]);
    if (ccp.ReadCalibrationReadings(m_moduleIndex, m_resultAddress) < 0) {
        Abort(FormatC("Die Messwerte von Punkt %d konnten nicht gelesen werden.", m_point + 1));
        return;
    }
    // The order matters: ColdJunctionPass() computes the expected voltage of each channel for this
    // point, and ChannelPass() judges the readings against it.
    ColdJunctionPass();
    ChannelPass();
    // The largest change of any channel since the previous measurement of this point. It is 0 in
    // the first loop, where nothing was compared; ThermoPointNeedsRepeat() therefore looks at the
    // loop count first.
    const int32_t delta = m_deltaMin > m_deltaMax ? m_deltaMin : m_deltaMax;
    m_pointRows[p][2] = FormatC("%d", delta);
    m_pointRows[p][3] = FormatC("%d", m_noiseMax);
    m_host.Show();

    if (ThermoPointNeedsRepeat(m_loops, delta)) {
        // Ends a point that never becomes steady, which would otherwise be measured without end.
        if (m_loops >= kMaxLoopsPerPoint) {
            Abort(FormatC("Punkt %d (%.0f \xB0"
                          "C) ist nach %d Messungen nicht stabil (ADC-Delta %d).",
                          m_point + 1, m_points.temperatures[p], m_loops, delta));
            return;
        }
        // Back to StartMeasurement, not SetPoint: the source keeps its voltage and m_loops goes on
        // counting.
        m_phase = StartMeasurement;
        StartTimer(kStartTickMs);
        return;
    }
    ++m_point;
    if (m_point < m_points.count) {
        m_phase = SetPoint;
        StartTimer(kStartTickMs);
        return;
    }
    Finish();
}

// Derives what each channel should read at this point. Every PT100 gives the temperature of its
// group's cold junction, and the expected voltage is the one at the point's temperature minus the
// one at the junction. It also fills the rows shown for the channels.
void CThermoAutoAdjust::ColdJunctionPass()
{
    // The sensors are read in pairs that are swapped against the channel groups: reading 0 belongs
    // to group 1 and reading 1 to group 0. With 16 channels and 4 sensors, channels 0 to 3
    // therefore use reading 1.
    static constexpr int kSlot[4] = {1, 0, 3, 2};
    const auto p = static_cast<size_t>(m_point);
    const double pointTemperature = m_points.temperatures[p];
    ++m_pt100Passes;
    std::array<double, 4> slotTemp{};
    for (int i = 0; i < m_pt100Count && i < 4; ++i) {
        const int slot = kSlot[i];
        const int32_t r = Reading(m_controlChannelCount + i);
        m_pt100Raw[p][static_cast<size_t>(i)] = r;
        int32_t t = 0;
        Pt100ResistanceToTemperature(r, &t);
        double hot = 0, cold = 0;
        ThermocoupleVoltage(m_type, pointTemperature, &hot);
        ThermocoupleVoltage(m_type, t * 0.01, &cold);
        // Thermocouple voltages refer to a junction at 0 degrees. With the point at 100 and the
        // terminals at 25 degrees, the module sees only the voltage for 100 less the voltage for
        // 25.
        m_slotExpected[static_cast<size_t>(slot)][p] = hot - cold;
        slotTemp[static_cast<size_t>(slot)] = t * 0.01;
        if (r < kPt100Low || r > kPt100High)
            m_controls.errors.push_back(
                FormatC("Cal. %d - PT100 %d ist ung\xFCltig! Soll=%d Ist=%d", m_point + 1, i + 1, kPt100Low, r));
    }
    // At least 1, as it divides the channel index below and sets the stride of the group loop. The
    // slot is limited to 3 because there are four.
    const int perGroup = std::max(m_channelsPerPt100, 1);
    for (int c = 0; c < m_channelCount; ++c) {
        const auto ch = static_cast<size_t>(c);
        const auto slot = static_cast<size_t>(std::min(c / perGroup, 3));
        m_expected[ch][p] = m_slotExpected[slot][p];
        m_groupTemp[ch] = slotTemp[slot];
        // The first pass of a run has no earlier temperature and shows 0. Passes are counted over
        // the whole run, so the first measurement of a later point is compared with the last one
        // of the point before.
        m_groupTempChange[ch] = m_pt100Passes == 1 ? 0.0 : m_groupTemp[ch] - m_groupTempPrev[ch];
        m_groupTempPrev[ch] = m_groupTemp[ch];
    }
    for (int g = 0; g * perGroup < m_channelCount; ++g) {
        const int first = g * perGroup;
        const int last = std::min(first + perGroup, m_channelCount);
        int64_t sum = 0;
        for (int c = first; c < last; ++c)
            sum += Reading(c);
        // Summed in 64 bits, so large readings cannot overflow. The group has at least one
        // channel, as the loop ends before an empty one. Readings of 100, 102 and 104 have the
        // mean 102 and the deviations -2, 0 and 2.
        const auto mean = static_cast<int32_t>(sum / (last - first));
        for (int c = first; c < last; ++c)
            m_deviation[static_cast<size_t>(c)] = Reading(c) - mean;
    }
    std::string temps;
    for (int s = 0; s < m_pt100Count && s < 4; ++s) {
        if (s > 0)
            temps += ",";
        temps += FormatC("%.2f", slotTemp[static_cast<size_t>(s)]);
    }
    // Listed by channel group, not in the order in which the sensors are read.
    m_pointRows[p][4] = temps;
    for (int c = 0; c < m_channelCount; ++c) {
        const auto ch = static_cast<size_t>(c);
        m_channelRows[ch] = {FormatC("%d", Reading(c)), FormatC("%d", m_deviation[ch]),
                             FormatC("%5.3f", m_groupTemp[ch]), FormatC("%5.3f", m_groupTempChange[ch] * 100)};
    }
}

// Judges each channel's reading, collects noise and change over all channels, and stores the
// reading for the fit. The order inside the loop counts: the change must be taken before the
// stored value is overwritten.
void CThermoAutoAdjust::ChannelPass()
{
    const auto p = static_cast<size_t>(m_point);
    for (int c = 0; c < m_channelCount; ++c) {
        const auto ch = static_cast<size_t>(c);
        const int32_t r = Reading(c);
        const double expected = m_expected[ch][p] * kThermoCountsPerMicrovolt;
        // An implausible reading is counted and listed but does not stop the run. It is stored
        // like any other, and Finish() judges the final readings again before anything is offered
        // for programming.
        if (ThermoReadingImplausible(r, expected)) {
            ++m_pointErrors[p];
            ++m_totalErrors;
            m_controls.errors.push_back(FormatC("Cal. %d - Kanal %d defekt, ADC-Wert ung\xFCltig! Soll=%.0f Ist=%d",
                                                m_point + 1, c + 1, expected, r));
        }
        // Two more words per channel stand at fixed places in the block, 16 apart: for channel 0
        // they are 20 and 36. Their difference is taken as the noise of this measurement.
        const int32_t noise = Reading(20 + c) - Reading(36 + c);
        m_noiseMax = std::max(m_noiseMax, noise);
        m_noiseMin = std::min(m_noiseMin, noise);
        // In the first loop m_adc has no reading for this point yet, only the zero from OnStart().
        if (m_loops >= 2) {
            // The difference of two 32-bit values can need 33 bits, so it is formed in 64 and then
            // limited to what m_deltaMax can hold.
            const int64_t change = std::llabs(static_cast<int64_t>(m_adc[ch][p]) - r);
            const auto clipped = static_cast<int32_t>(std::min<int64_t>(change, INT32_MAX));
            m_deltaMax = std::max(m_deltaMax, clipped);
            m_deltaMin = std::min(m_deltaMin, clipped);
        }
        // Each loop overwrites the one before, so the line is fitted through the last measurement
        // of each point, not through an average.
        m_adc[ch][p] = r;
    }
}

// Evaluates the finished run: one line per channel, the worst values over the channels, then the
// operator's decision. Only a "yes" leads to Program(). Channels without a line are counted in
// m_unfitted and left out of the worst values.
void CThermoAutoAdjust::Finish()
{
    // The question and the power messages below are the operator's.
    OnClose();
    // Every point is measured: the field no longer reads "Messung" beside
    // the result, whatever the operator answers below.
    m_controls.state = "Beendet";
    const int n = m_points.count;
    m_maxQuality = 0;
    m_maxOffset = 0;
    m_maxGainDiff = 0;
    m_badReadings = 0;
    m_unfitted = 0;
    m_channelHeadings = {"Offset", "Gain", "Gain-51020", "Güte Q"_cp};
    for (int c = 0; c < m_channelCount; ++c) {
        const auto ch = static_cast<size_t>(c);
        std::array<double, kMaxPoints> y{};
        for (int p = 0; p < n; ++p) {
            const auto pp = static_cast<size_t>(p);
            y[pp] = m_expected[ch][pp];
            // The readings the line goes through, as the list box judged them.
            if (ThermoReadingImplausible(m_adc[ch][pp], y[pp] * kThermoCountsPerMicrovolt))
                ++m_badReadings;
        }
        // Counts and expected voltages must have the same point order, and only the first n
        // entries are used.
        m_fits[ch] = FitThermoChannel(m_adc[ch].data(), y.data(), n);
        const ThermoChannelFit& fit = m_fits[ch];
        if (!fit.valid) {
            ++m_unfitted;
            m_channelRows[ch] = {"---", "---", "---", "FEHLER"};
            m_controls.errors.push_back(
                FormatC("Kanal %d: keine Ausgleichsgerade (alle Messwerte gleich), wird nicht programmiert!", c + 1));
            continue;
        }
        const int32_t gainDiff = fit.gain - kThermoNominalGain;
        m_channelRows[ch] = {FormatC("%d", fit.offset), FormatC("%d", fit.gain), FormatC("%d", gainDiff),
                             FormatC("%5.3f", fit.quality)};
        // Deviations count in both directions.
        if (std::abs(fit.offset) > std::abs(m_maxOffset))
            m_maxOffset = fit.offset;
        // The value is kept with its sign for display, while its size decides: of +20 and -35, -35
        // is kept.
        if (std::abs(gainDiff) > std::abs(m_maxGainDiff))
            m_maxGainDiff = gainDiff;
        m_maxQuality = std::max(m_maxQuality, fit.quality);
    }
    const bool anyFit = m_unfitted < m_channelCount;
    // Without a single line there is no quality to show.
    m_controls.quality = anyFit ? FormatC("%.2f", m_maxQuality) : std::string("---");

    if (m_bus->Ccp().ReadModuleInfo(m_moduleIndex) >= 0) {
        // Only the current temperature is scaled by 0.01; the words for the highest and lowest are
        // taken as they are.
        m_tempNow = static_cast<int16_t>(LoadU16(g_ModuleInfoBlock + 2)) * 0.01;
        m_tempMax = static_cast<int16_t>(LoadU16(g_ModuleInfoBlock + 4));
        m_tempMin = static_cast<int16_t>(LoadU16(g_ModuleInfoBlock + 6));
        ShowTemperature();
    }
    m_host.Show();

    // Comes before the question, so with oldLog the serial number is recorded even if the operator
    // then declines to program.
    if (m_controls.oldLog)
        WriteSerialFile();

    // Bad readings or channels without a line are no adjustment that went
    // well: never offered as "OK", and with no line at all nothing to program.
    const std::string faults =
        m_badReadings == 0 && m_unfitted == 0
            ? std::string()
            : FormatC("\n%d ung\xFCltige ADC-Werte, %d von %d Kan\xE4len ohne Ausgleichsgerade (behalten ihre Werte)",
                      m_badReadings, m_unfitted, m_channelCount);
    if (!anyFit) {
        platform::ShowMessage("Keine Kalibrierwerte: kein Kanal hat eine Ausgleichsgerade, es wird nichts "
                              "programmiert." +
                                  faults,
                              "TAV Kalibrierung", platform::MB_OK | platform::MB_ICONERROR);
        m_controls.result = "Abbruch";
        m_controls.startEnabled = true;
        m_host.Show();
        return;
    }
    // The limits themselves still pass: an offset of 50 is inside, -51 is outside. Any bad reading
    // or channel without a line also makes it "outside", even when the fitted figures look good.
    const bool outside =
        m_maxQuality > 2.0 || std::abs(m_maxGainDiff) > 50 || std::abs(m_maxOffset) > 50 || !faults.empty();
    const std::string question =
        outside ? FormatC("Pr\xFC"
                          "fung ausserhalb Limit !! \nMax Q= %5.3f Max. Offset= %d Max.Gain Diff= %d",
                          m_maxQuality, m_maxOffset, m_maxGainDiff) +
                      faults + "\n Trotzdem Programmieren ?"
                : FormatC("OK - Kalibrierwerte programmieren ?\nMax Q= %5.3f Max. Offset= %d Max.Gain Diff= %d",
                          m_maxQuality, m_maxOffset, m_maxGainDiff);
    const int answer =
        platform::ShowMessage(question, "TAV Kalibrierung", platform::MB_YESNO | platform::MB_ICONQUESTION);
    // Program() runs only after a "yes", and "OK" needs both the answer and a successful write.
    // The power cycle is asked for only then.
    if (answer == platform::IDYES && Program()) {
        m_controls.result = "OK";
        m_host.Show();
        PowerCycleMessages();
    } else {
        m_controls.result = "Abbruch";
    }
    m_controls.startEnabled = true;
    m_host.Show();
}

// Puts the results into the control data block and writes it as a whole. False means that the
// module did not take it, and then no log or report is written. A problem with the log or report
// afterwards does not change the result, since the module already holds the new values.
bool CThermoAutoAdjust::Program()
{
    // Covers all channels of the module's layout: with 8 channels in compatibility mode, 0 to 7
    // get their fit and 8 to 15 are filled as well.
    for (int c = 0; c < m_controlChannelCount && c < kMaxChannels; ++c) {
        const auto ch = static_cast<size_t>(c);
        // Eight bytes per channel, offset first and gain after it: channel 3 uses bytes 24 to 31.
        uint8_t* words = g_ChannelControlData + 8 * c;
        // Channels beyond the channel count (compatibility mode) get the nominal pair.
        if (c >= m_channelCount || m_fits[ch].valid) {
            const ThermoChannelFit fit = c < m_channelCount ? m_fits[ch] : ThermoChannelFit{};
            // The limits are applied only here, so the value written can differ from the one
            // shown: a fitted offset of 5600 is written as 0.
            StoreU32(words, static_cast<uint32_t>(ClampThermoOffset(fit.offset)));
            StoreU32(words + 4, static_cast<uint32_t>(ClampThermoGain(fit.gain)));
        }
        // A channel without a line keeps what the module holds (read at the
        // start); the report and the log name what the module got.
        m_programmed[ch] = {static_cast<int32_t>(LoadU32(words)), static_cast<int32_t>(LoadU32(words + 4))};
    }
    if (m_bus->Ccp().WriteControlData(m_moduleIndex, m_compatibility ? 1 : 0) != kJobDone) {
        m_controls.download = "FEHLER";
        m_host.Show();
        platform::ShowMessage("Die Kalibrierwerte konnten nicht in das Modul geschrieben werden.", Error(),
                              platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    m_controls.download = m_unfitted == 0   ? std::string("OK")
                          : m_unfitted == 1 ? std::string("OK, 1 Kanal unver\xE4ndert")
                                            : FormatC("OK, %d Kan\xE4le unver\xE4ndert", m_unfitted);
    m_host.Show();
    if (m_controls.oldLog)
        WriteLogFile();
    else
        WriteReport();
    return true;
}

void CThermoAutoAdjust::WriteSerialFile()
{
    // The folder is prepared first, as WriteWholeFile() would create a missing one without the
    // checks made here.
    const std::string problem = PrepareProductionFolder(ProductionDataFolder());
    if (!problem.empty()) {
        platform::ShowMessage(problem, Error(), platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    const std::string path = JoinPath(ProductionDataFolder(), "lastserno.txt");
    if (!WriteWholeFile(path, FormatC("%d", m_serial)))
        platform::ShowMessage(FormatC("File :\n%s\n kann nicht ge\xF6"
                                      "ffnet werden",
                                      path.c_str()),
                              Error(), platform::MB_OK | platform::MB_ICONERROR);
}

// Gives the channel to print in row i. With lemoSort and 8 channels, row 0 shows channel 2 and row
// 1 channel 3; otherwise the rows follow the channel numbers.
int CThermoAutoAdjust::Position(int i) const
{
    if (m_controls.lemoSort && i < static_cast<int>(m_inverse.size()))
        return m_inverse[static_cast<size_t>(i)];
    return i;
}

// Puts the log together from the results still in memory: programmed values and readings per
// channel, then one line per point. It must run after Program() has filled m_programmed, and the
// last line uses the module information block as it was last read.
std::string CThermoAutoAdjust::LogText() const
{
    const auto& state = ThermoAdjustState();
    std::string text = FormatC("Modul LEMO%u S/N= %s.%04d - CAN-ID(K1)= %d\tFarbe\t%s\tTyp\t%s\n",
                               static_cast<unsigned>(m_channelCount), state.serHead.c_str(), m_serial, m_canId,
                               state.colour.c_str(), state.label.c_str());
    text += FormatC("PT100 R0= %s  Alpha= %s\n", m_controls.r0Read.c_str(), m_controls.alphaRead.c_str());
    text += "Chn\tRefLo\tRefHi\tQ\t";
    for (int p = 0; p < m_points.count; ++p)
        text += "ADC\t";
    text += "\n";
    for (int i = 0; i < m_channelCount; ++i) {
        const int e = Position(i);
        const ThermoChannelFit& fit = m_fits[static_cast<size_t>(e)];
        const std::array<int32_t, 2>& written = m_programmed[static_cast<size_t>(e)];
        // The row number comes first and the channel number in brackets, both counted from 1, so a
        // sorted log of 8 channels begins with 1(3). Offset and gain are those written, quality is
        // that of the fit.
        text += FormatC("%d(%d)\t%d\t%d\t", i + 1, e + 1, written[0], written[1]);
        text += fit.valid ? FormatC("%.3f\t", fit.quality) : std::string("FEHLER\t");
        for (int p = 0; p < m_points.count; ++p)
            text += FormatC("%d\t", m_adc[static_cast<size_t>(e)][static_cast<size_t>(p)]);
        text += "\n";
    }
    text += FormatC("Q Max= %3.2f\n", m_maxQuality);
    text += "Point\tLoops\tTemp\tDelta\tNoise\tPT100\n";
    for (size_t p = 0; p < m_pointRows.size(); ++p) {
        const auto& row = m_pointRows[p];
        text += FormatC("%d\t%s\t%s\t%s\t%s\t%s\n", static_cast<int>(p) + 1, row[0].c_str(), row[1].c_str(),
                        row[2].c_str(), row[3].c_str(), row[4].c_str());
    }
    text += FormatC("Temp. Akt.= %3.2f - Min= %3.2f -Max= %3.2f\n", m_tempNow, m_tempMin, m_tempMax);
    text += FormatC("Version= %d - Revision= %d - Error= %d\n", g_ModuleInfoBlock[10], g_ModuleInfoBlock[11],
                    static_cast<int>(LoadU16(g_ModuleInfoBlock)));
    return text;
}

void CThermoAutoAdjust::WriteLogFile()
{
    const std::string name = ThermoLogFileName(m_serial);
    // The serial number is checked before the folder is prepared, so without one no folders are
    // created either.
    const std::string problem =
        name.empty() ? FormatC("Das Modul hat keine g\xFCltige Seriennummer (%d); die Protokolldatei wird nicht "
                               "geschrieben.",
                               m_serial)
                     : PrepareProductionFolder(ThermoLogFolder());
    if (!problem.empty()) {
        platform::ShowMessage(problem, Error(), platform::MB_OK | platform::MB_ICONERROR);
        m_controls.logfile = "ERROR";
        m_host.Show();
        return;
    }
    const std::string path = JoinPath(ThermoLogFolder(), name);
    if (WriteWholeFile(path, WithCrLf(LogText()))) {
        m_controls.logfile = "OK - File: " + path;
    } else {
        platform::ShowMessage("Es ist nicht möglich auf die Datei zu schreiben\n"_cp, Error(),
                              platform::MB_OK | platform::MB_ICONERROR);
        m_controls.logfile = "ERROR - File: " + path;
    }
    m_host.Show();
}

// Returns 1 when the report was filled in, 0 when the operator gave no path and -1 when type,
// module or template was not available. The template is copied first, and the markers are then
// replaced in the copy one after the other.
int CThermoAutoAdjust::WriteReport()
{
    if (m_type < 1 || m_type > 4)
        return -1;
    const CModule* module = m_configuration->GetModule(m_moduleIndex);
    if (!module)
        return -1;
    const std::time_t now = CalibrationNow();
    const std::string suggested = "Ser" + module->GetSerialNumberText() + FormatLocalTime(now, "_%d_%m_%Y_%H_%M");
    const std::string path = m_host.AskReportPath(suggested);
    if (path.empty())
        return 0;
    if (!CopyReportTemplate("Dobrix_Auto.html", path))
        return -1;
    // The marker stays in front of its value, so it can still be found in the finished report.
    ReplaceInReport(
        path, "<!--SN-->",
        FormatC("<!--SN--> T%02u.%u", static_cast<unsigned>(m_channelCount), static_cast<unsigned>(m_serial)));
    ReplaceInReport(path, "<!--Typ-->", "<!--Type--> ZEB " + EscapeReportText(module->GetDesignation()));
    ReplaceInReport(path, "<!--FW-->", "<!--FW--> V " + module->GetFirmwareVersionText());
    // Two years are simply twice the one-year span in seconds; the report shows only month and
    // year of the result.
    const int validity = m_controls.twoYears ? 2 * kNextCalibrationSeconds : kNextCalibrationSeconds;
    ReplaceInReport(path, "<!--next_cal_date-->",
                    "<!--next_cal_date--> " + FormatLocalTime(AddSecondsToTime(now, validity), "%m.%Y"));
    ReplaceInReport(path, "<!--DATE-->", "<!--DATE--> " + FormatLocalTime(now, "%d.%m.%Y"));
    ReplaceInReport(path, "<!--TIME-->", "<!--TIME--> " + FormatLocalTime(now, "%H:%M"));

    const std::string temperaturesMarker = "<!--Calibration temperatures-->";
    const std::string factorsMarker = "<!--Correction factors EEPROM-->";
    // Looks for the marker as plain, case-sensitive text without word rules. Only a result of 2
    // counts, so a file that cannot be read is treated as having no marker.
    const auto has = [&](const std::string& marker) {
        CTextFileReplacer finder(ReplaceOptions{0, 0, 1, 1, 1, 0, 0});
        finder.SetInputFile(path.c_str());
        finder.SetSearchString(marker.c_str());
        return finder.Find() == 2;
    };
    // The table is generated only if the template has both places, so heading and rows are
    // replaced together or not at all. This must come before the loop over the channels, because
    // the rows bring the markers that the loop fills.
    if (has(temperaturesMarker) && has(factorsMarker)) {
        std::string cells;
        for (int p = 0; p < m_points.count; ++p)
            cells += FormatC("<td style=\"vertical-align: top;\">%d&deg;C<br></td>\r\n",
                             static_cast<int>(m_points.temperatures[static_cast<size_t>(p)]));
        ReplaceInReport(path, temperaturesMarker, cells);
        std::string rows;
        for (int i = 1; i <= m_channelCount; ++i) {
            rows += "<tr>\r\n";
            rows +=
                FormatC("<td style=\"vertical-align: top; width: 50px;\">%u<br></td>\r\n", static_cast<unsigned>(i));
            // These names must match the markers built in the loop below, or the cells stay empty.
            for (const char* name : {"Offset", "Gain", "Guete"})
                rows += FormatC("<td style=\"vertical-align: top; width: 100px;\"><!--%s %u--><br></td>\r\n", name,
                                static_cast<unsigned>(i));
            rows += "</tr>\r\n";
        }
        ReplaceInReport(path, factorsMarker, rows);
    }
    for (int i = 1; i <= m_channelCount; ++i) {
        // Row i of the report may show another channel: with lemoSort and 8 channels, "Offset 1"
        // receives the values of channel 3, as in the log.
        const auto e = static_cast<size_t>(Position(i - 1));
        const ThermoChannelFit& fit = m_fits[e];
        const auto u = static_cast<unsigned>(i);
        const std::string offset = FormatC("<!--Offset %u-->", u);
        const std::string gain = FormatC("<!--Gain %u-->", u);
        const std::string quality = FormatC("<!--Guete %u-->", u);
        // What the module holds now: a channel without a line kept its values.
        ReplaceInReport(path, offset, offset + FormatC("%d", m_programmed[e][0]));
        ReplaceInReport(path, gain, gain + FormatC("%d", m_programmed[e][1]));
        ReplaceInReport(path, quality, quality + (fit.valid ? FormatC("%.3f", fit.quality) : std::string("FEHLER")));
    }
    ShowMissingReportMarkers();
    return 1;
}
