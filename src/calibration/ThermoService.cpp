#include "calibration/ThermoService.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bus/CcpModuleJobs.h"
#include "bus/ModuleBus.h"
#include "calibration/CalibrationCommon.h"
#include "calibration/CalibrationSequence.h"
#include "calibration/ModuleService.h"
#include "instruments/KeithleyMeter.h"
#include "model/CellValue.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleCommandGuards.h"
#include "model/ModuleKinds.h"
#include "model/ModuleName.h"
#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/StringTable.h"
#include "platform/files/AtomicFile.h"

bool g_bThermoStopRepeat = false;

namespace {

using platform::FormatC;

constexpr uint32_t IDS_THERMO_NO_XCP_MODULE = 61355;
constexpr uint32_t IDS_THERMO_XCP_COMMUNICATION = 61362;
constexpr uint32_t IDS_WRITE_FLAG_STAYS = 61243;
constexpr uint32_t IDS_THERMO_RESTORE_FAILED = 61376;
constexpr uint32_t IDS_THERMO_ERROR = 61377;
constexpr uint32_t IDS_COMMAND_DOWNLOAD_FAILED = 61391;
constexpr uint32_t IDS_WRITE_FLAG_FAILED = 61394;

constexpr uint16_t kCmdOnOff = 1;
constexpr uint16_t kCmdEraseEeprom = 5;
constexpr uint16_t kThermoCmdMeasure = 9;
constexpr uint16_t kCmdTest = 48;
constexpr uint16_t kThermoMeasureSamples = 100;
constexpr int kPointTimerMs = 1000;
constexpr int kTestTimerMs = 100;
constexpr int kProgressEnd = 110;

// Calibration module: 0x0701 connects the references, then one selector per point.
constexpr int kReferenceSwitch = 7;
constexpr int kMeterSwitch = 4;
constexpr int kPointSelector[5] = {0, 3, 2, 1, 0};
// The references of the points are the type-K voltages of 1150, 245, 62 and
// -44 °C (µV). A reading 2 % away from its point is another selector, an open
// switch or a wrong meter range, never a reference to adjust against.
constexpr double kPointMicrovolts[5] = {0, 46623, 9961, 2516, -1700};
constexpr double kPointTolerance = 0.02;

int32_t Word(const uint8_t* buffer, int index)
{
    int32_t v;
    std::memcpy(&v, buffer + 4 * index, 4);
    return v;
}

void PutWord(uint8_t* buffer, int index, int32_t value)
{
    std::memcpy(buffer + 4 * index, &value, 4);
}

std::string Str(uint32_t id)
{
    return platform::LoadStringResource(id);
}

} // namespace

int ThermoChannelCount(const std::string& designation)
{
    return DesignationCount(designation, {4, 8}, 16);
}

CThermoService::CThermoService(IThermoServiceView& view, CConfiguration* configuration, int moduleIndex, int meterPort,
                               int sourcePort)
    : m_view(view), m_configuration(configuration), m_index(moduleIndex), m_meterPort(meterPort),
      m_sourcePort(sourcePort), m_handle(configuration, moduleIndex)
{
    const CModule* module = Module();
    if (module) {
        m_channels = ThermoChannelCount(module->GetDesignation());
        const CXcpCanAddress* address = module->GetXcpAddress();
        if (module->GetProtocolType() == kProtocolXcp && address) {
            fields.xcpMaster = address->masterToSlaveId;
            fields.xcpSlave = address->slaveToMasterId;
        }
        // The predicate holds for the old firmware, which keeps 16 channels internally.
        fields.compatibility = module->IsNewFirmware8or4();
    }
    fields.twoYears = false;
    fields.comPortText = FormatC("COM%u", static_cast<unsigned>(meterPort));
}

CModule* CThermoService::Module() const
{
    return m_configuration ? m_configuration->GetModule(m_index) : nullptr;
}

std::string CThermoService::ModuleName() const
{
    return ModuleNameOf(Module());
}

CModuleBus* CThermoService::Bus() const
{
    return ModuleBusOf(m_configuration);
}

int CThermoService::RunningTimer() const
{
    return m_point != 0 ? m_point : m_test;
}

int32_t CThermoService::CellNumber(int col, int row) const
{
    return platform::ParseLeadingInt32(CellText(col, row));
}

bool CThermoService::Ask(const char* caption)
{
    return platform::ShowMessage("Sicher ?", caption, platform::MB_OKCANCEL | platform::MB_ICONWARNING) ==
           platform::IDOK;
}

void CThermoService::Init()
{
    const CModule* module = Module();
    fields.serialText = module ? FormatC("%d", static_cast<int>(module->Header().GetSerialWord())) : "0";
    fields.statusIdText = "200";
    m_view.SetProgress(0, false);
    StartTimer(kTimerOpening, 1000);
    m_view.ShowFields();
}

// ---------------------------------------------------------------- control data

void CThermoService::LoadControlData(bool ask)
{
    if (ask && !Ask("Lade Controldaten"))
        return;
    CModuleBus* bus = Bus();
    if (!bus || !Module())
        return;
    int read = -1;
    {
        const ButtonWork work(*this, "Control laden", ModuleName() + ": Kontrolldaten werden gelesen");
        bus->ReadModuleInfo(m_index, 0);
        const uint16_t error = static_cast<uint16_t>(g_ModuleInfoBlock[0] | (g_ModuleInfoBlock[1] << 8));
        fields.errorText = FormatC("0x%X", static_cast<unsigned>(error));
        fields.versionText = FormatC("%d", static_cast<int>(g_ModuleInfoBlock[10]));
        fields.revisionText = FormatC("%d", static_cast<int>(g_ModuleInfoBlock[11]));
        read = bus->ReadControlData(m_index, fields.compatibility ? 1 : 0, 0);
    }
    // A failed read leaves the buffers as an earlier module left them: show nothing of them.
    if (read < 0) {
        platform::ShowMessage(ModuleName() + ":\nDie Controldaten konnten nicht gelesen werden.", Str(IDS_THERMO_ERROR),
                              platform::MB_OK | platform::MB_ICONERROR);
        m_view.ShowFields();
        return;
    }
    fields.r0Text = FormatC("%d", Word(g_ControlHeader, 0));
    fields.alphaText = FormatC("%d", Word(g_ControlHeader, 1));
    for (int row = 0; row < m_view.GridRows() && row < 16; ++row) {
        m_view.SetCell(kColRefLow, row, FormatC("%d", Word(g_ChannelControlData, 2 * row)));
        m_view.SetCell(kColRefHigh, row, FormatC("%d", Word(g_ChannelControlData, 2 * row + 1)));
    }
    m_view.RepaintGrid();
    m_view.ShowFields();
}

void CThermoService::WriteControlDataAndReport()
{
    if (!Ask("Schreibe Controldaten"))
        return;
    CModuleBus* bus = Bus();
    if (!bus || !Module())
        return;
    // Rows the grid does not have (16 control channels of a smaller module)
    // and channels whose fit failed keep what the module holds.
    for (int ch = 0; ch < ControlChannelCount() && ch < m_view.GridRows(); ++ch) {
        if (CellText(kColStatus, ch) == "Fehler")
            continue;
        PutWord(g_ChannelControlData, 2 * ch, CellNumber(kColRefLow, ch));
        PutWord(g_ChannelControlData, 2 * ch + 1, CellNumber(kColRefHigh, ch));
    }
    int written = -1;
    {
        const ButtonWork work(*this, "Control + Kalibrierungsprotokoll schreiben",
                              ModuleName() + ": Kontrolldaten werden geschrieben");
        written = bus->WriteControlData(m_index, fields.compatibility ? 1 : 0, 0);
    }
    if (written != 1)
        platform::ShowMessage("Die Controldaten wurden nicht geschrieben (zuerst \"Control laden\").",
                              Str(IDS_THERMO_ERROR), platform::MB_OK | platform::MB_ICONERROR);
    WriteTableAndReport();
}

void CThermoService::EraseEeprom()
{
    if (!Ask("EEprom löschen"_cp))
        return;
    if (CModuleBus* bus = Bus()) {
        const ButtonWork work(*this, "E2prom löschen"_cp, ModuleName() + ": EEPROM wird gelöscht"_cp);
        bus->SendCommandRecord(m_index, kCmdEraseEeprom, 0, 0, nullptr, 0);
    }
}

void CThermoService::InitEeprom()
{
    if (!Ask("Schreibe INIT"))
        return;
    CModuleBus* bus = Bus();
    if (!bus)
        return;
    // Erased, the module would keep no control data at all: the erase waits
    // until the default data can follow.
    if (!bus->ControlDataWritable(m_index, fields.compatibility ? 1 : 0)) {
        platform::ShowMessage("Das EEPROM wurde nicht gelöscht: die Controldaten können danach nicht geschrieben "
                              "werden (zuerst \"Control laden\")."_cp,
                              Str(IDS_THERMO_ERROR), platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    int written = -1;
    {
        const ButtonWork work(*this, "INIT EE+CTL",
                              ModuleName() + ": EEPROM wird gelöscht und mit Kontrolldaten beschrieben"_cp);
        bus->SendCommandRecord(m_index, kCmdEraseEeprom, 0, 0, nullptr, 0);
        for (int ch = 0; ch < m_channels; ++ch) {
            PutWord(g_ChannelControlData, 2 * ch, 0);
            PutWord(g_ChannelControlData, 2 * ch + 1, kDefaultReferenceHigh);
        }
        written = bus->WriteControlData(m_index, fields.compatibility ? 1 : 0, 0);
    }
    if (written != 1)
        platform::ShowMessage("Die Controldaten wurden nicht geschrieben (zuerst \"Control laden\").",
                              Str(IDS_THERMO_ERROR), platform::MB_OK | platform::MB_ICONERROR);
}

void CThermoService::SwitchModule(bool on)
{
    m_view.ReadControls();
    if (CModuleBus* bus = Bus()) {
        const ButtonWork work(*this, on ? "On" : "Off",
                              ModuleName() + (on ? " wird eingeschaltet" : " wird ausgeschaltet"));
        bus->SendCommandRecord(m_index, kCmdOnOff, on ? 1 : 0,
                               static_cast<uint32_t>(platform::ParseLeadingInt32(fields.statusIdText)), nullptr, 0);
    }
}

void CThermoService::TestIntern()
{
    m_view.ReadControls();
    if (CModuleBus* bus = Bus()) {
        const ButtonWork work(*this, "Test Intern", ModuleName() + ": interner Test wird gestartet");
        bus->SendCommandRecord(m_index, kCmdTest,
                               static_cast<uint16_t>(platform::ParseLeadingInt32(fields.testCodeText)), 0, nullptr, 0);
    }
}

void CThermoService::SetIdentifiersFromSerial()
{
    if (!Ask("Setze ID auf Serno*10"))
        return;
    CModule* module = Module();
    if (!module)
        return;
    const int32_t serial = module->Header().GetSerialWord();
    for (int ch = 0; ch < m_channels; ++ch)
        module->ChannelTable().Channel(ch).SetCanId(serial * 10 + ch / 4);
    MarkDocumentModified();
}

bool CThermoService::StoreSerial()
{
    m_view.ReadControls();
    CModule* module = Module();
    if (!module)
        return true;
    // The start dialog's checks: a typed word is not cut to 16 bits, and a
    // number another module answers at is not taken.
    int32_t serial = 0;
    const std::string refusal = SerialNumberRefusal(fields.serialText, m_index, serial);
    if (!refusal.empty()) {
        platform::ShowMessage(refusal, Str(IDS_THERMO_ERROR), platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    if (serial == module->Header().GetSerialWord())
        return true;
    module->Header().SetSerialWord(static_cast<uint16_t>(serial));
    MarkDocumentModified();
    return true;
}

// ---------------------------------------------------------------- points and tests

void CThermoService::ProgressStep()
{
    if (m_progress < kProgressEnd) {
        m_progress += 10;
        m_view.SetProgress(m_progress, true);
    }
}

void CThermoService::ProgressStart()
{
    m_progress = 0;
    m_polls = 0;
    m_view.SetProgress(0, true);
}

void CThermoService::StartPoint(int point)
{
    if (point < 1 || point > 4)
        return;
    g_bThermoStopRepeat = false;
    if (CModuleBus* bus = Bus())
        bus->SendCommandRecord(m_index, kThermoCmdMeasure, kThermoMeasureSamples, 0, nullptr, 0);
    m_point = point;
    m_repeats = 0;
    ProgressStart();
    StartTimer(point, kPointTimerMs);
}

void CThermoService::StartTest(int timer, uint16_t code)
{
    if (CModuleBus* bus = Bus())
        bus->SendCommandRecord(m_index, kCmdTest, code, 0, nullptr, 0);
    m_test = timer;
    ProgressStart();
    StartTimer(timer, kTestTimerMs);
}

void CThermoService::StartAddressTest()
{
    StartTest(kTimerAddressTest, 2);
}

void CThermoService::StartPt100Test()
{
    StartTest(kTimerPt100Test, 3);
}

void CThermoService::OnTimer(int id)
{
    // The timer comes again (the opening's and the points' too): it is
    // killed only when its work was done.
    if (m_run.InWork())
        return;
    // Its window answers meanwhile, also from inside the waits of its bus
    // exchanges: the ticks that come then must not start a second piece of
    // work inside this one.
    CRunProgress::Work work(m_run);
    if (id == kTimerOpening) {
        KillTimer(kTimerOpening);
        LoadControlData(false);
        return;
    }
    // A step of the automatic adjustment: every tick asks its progress
    // window, and "Abbrechen" or a fault the layers below reported ends the
    // run here (nothing more to the module or the instruments). The step
    // itself falls due on the program's clock: one whose tick was lost (the
    // event loop held for longer than a period) is made by the next tick, so
    // the run lasts as long however its ticks meet other work.
    if (const auto step = m_runSteps.find(id); step != m_runSteps.end()) {
        if (EndedEarly())
            return;
        if (platform::NowMs() + kTickSlackMs < step->second.due)
            return;
        step->second.due += static_cast<uint64_t>(step->second.period);
    }
    if (id == kTimerReference) {
        ReferenceSettled();
        return;
    }
    if (id < 1 || id > 6 || id != RunningTimer()) {
        KillTimer(id);
        return;
    }
    if (m_progress < 100) {
        ProgressStep();
        return;
    }
    CModuleBus* bus = Bus();
    uint8_t field[4] = {};
    const int read = bus ? bus->ReadCommandResult(m_index, field, 0) : -1;
    uint32_t address = 0;
    std::memcpy(&address, field, 4);
    if (read < 0 || address == 0) {
        // The module may take a while, but not for ever; one that does not
        // answer in the automatic adjustment ends it at once.
        const bool silent = read < 0 && m_faults.Taking();
        if (!silent && ++m_polls < kMaxResultPolls) {
            ProgressStep();
            return;
        }
        KillTimer(id);
        m_view.SetProgress(m_progress, false);
        const int point = m_point;
        m_point = m_test = 0;
        const std::string why =
            silent ? "Das Modul antwortet nicht: kein Messergebnis lesbar." : "Das Modul liefert kein Messergebnis.";
        if (point != 0)
            FinishSequence(true, why);
        else
            platform::ShowMessage(why + "\nAbbruch", Str(IDS_THERMO_ERROR), platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    bool repeating = false;
    if (id <= 4) {
        KillTimer(id);
        EvaluatePoint(id, address);
        repeating = m_point == id;
    } else if (id == kTimerAddressTest) {
        m_test = 0;
        EvaluateAddressTest(address);
    } else {
        KillTimer(id);
        m_test = 0;
        EvaluatePt100Test(address);
    }
    m_view.RepaintGrid();
    if (!repeating)
        m_view.SetProgress(m_progress, false);
}

void CThermoService::EvaluatePoint(int point, uint32_t address)
{
    CModuleBus* bus = Bus();
    if (bus->ReadCalibrationReadings(m_index, address, 0) != 1) {
        m_point = 0;
        FinishSequence(true, "Die Messwerte konnten nicht gelesen werden.");
        return;
    }
    const int col = ReadingColumn(point);
    // The first reading of a point has nothing of its own to settle against:
    // a reading an earlier run left in the grid (minutes ago, with another
    // bench) would let it pass at once, so that a second run in the dialog
    // was a minute shorter than the first and kept unsettled readings.
    const bool first = m_repeats == 0;
    bool unsettled = false;
    for (int row = 0; row < m_view.GridRows() && row < 16; ++row) {
        if (!IsCheckBoxOn(CellText(kColOn, row)))
            continue;
        const int32_t old = CellNumber(col, row);
        const int32_t reading = Word(g_CalibrationReadings, row);
        m_view.SetCell(col, row, FormatC("%d", reading));
        m_view.SetCell(kColNoise, row,
                       FormatC("%d", Word(g_CalibrationReadings, 20 + row) - Word(g_CalibrationReadings, 36 + row)));
        const int64_t change = static_cast<int64_t>(old) - reading;
        m_view.SetCell(kColChange, row, FormatC("%lld", static_cast<long long>(change)));
        if (first || change < -1 || change > 1)
            unsettled = true;
    }
    for (int k = 0; k < 4; ++k)
        fields.pt100Texts[k] = FormatC("%d", Word(g_CalibrationReadings, ControlChannelCount() + k));
    m_view.ShowFields();
    m_view.RepaintGrid();

    if (!g_bThermoStopRepeat && unsettled) {
        if (++m_repeats > kMaxRepeats) {
            m_point = 0;
            FinishSequence(
                true, FormatC("Messpunkt %d ist nach %d Wiederholungen nicht eingeschwungen.", point, kMaxRepeats));
            return;
        }
        bus->SendCommandRecord(m_index, kThermoCmdMeasure, kThermoMeasureSamples, 0, nullptr, 0);
        ProgressStart();
        StartTimer(point, kPointTimerMs);
        return;
    }
    m_point = 0;
    FitRows();
    ContinueAfter(point);
}

bool CThermoService::FitLine(const double x[4], const double y[4], Fit& fit)
{
    double sxx = 0, sxy = 0, sx = 0, sy = 0;
    for (int i = 0; i < 4; ++i) {
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
        sx += x[i];
        sy += y[i];
    }
    const double d = sxx - sx * sx / 4.0;
    fit = Fit{};
    if (std::fabs(d) < 1e-12)
        return false;
    const double slope = (sxy - sx * sy / 4.0) / d;
    fit.low = (sy - sx * slope) / 4.0;
    fit.high = fit.low + slope * 262144.0;
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        const double e = fit.low + x[i] * slope - y[i];
        sum += e * e;
    }
    fit.residual = std::sqrt(sum);
    return true;
}

void CThermoService::FitRows()
{
    for (int row = 0; row < m_view.GridRows(); ++row) {
        if (!IsCheckBoxOn(CellText(kColOn, row)))
            continue;
        double x[4], y[4];
        for (int k = 1; k <= 4; ++k) {
            x[k - 1] = platform::ParseLeadingDouble(CellText(ReadingColumn(k), row));
            y[k - 1] = platform::ParseLeadingDouble(CellText(ReferenceColumn(k), row));
        }
        Fit fit;
        // A line whose ends do not fit the module's 32-bit words is no adjustment either.
        if (!FitLine(x, y, fit) || !TruncateToInt32(fit.low) || !TruncateToInt32(fit.high)) {
            // Equal readings give no line: the channel keeps its control data.
            m_view.SetCell(kColStatus, row, "Fehler");
            continue;
        }
        m_view.SetCell(kColRefLow, row, FormatC("%10.0f", fit.low));
        m_view.SetCell(kColRefHigh, row, FormatC("%10.0f", fit.high));
        m_view.SetCell(kColResidual, row, FormatC("%8.1f", fit.residual));
        m_view.SetCell(kColStatus, row, "1");
    }
    m_view.RepaintGrid();
}

void CThermoService::ContinueAfter(int point)
{
    if (point < 4) {
        AdjustPoint(point + 1);
        return;
    }
    FinishSequence(false, std::string());
}

bool CThermoService::AdjustPoint(int point)
{
    m_step = FormatC("Messpunkt %d", point);
    m_faults.SetStep(m_step);
    try {
        m_run.Step(m_step);
    } catch (const CRunCancelled&) {
        FinishSequence(true, std::string());
        return false;
    }
    if (m_faults.Failed()) {
        FinishSequence(true, std::string());
        return false;
    }
    return PreparePoint(point);
}

bool CThermoService::StartReference(int point)
{
    CModuleBus* bus = Bus();
    CCalibSwitches switches(*bus);
    std::optional<double> first;
    if (switches.Find()) {
        CKeithleyMeter meter(m_meterPort);
        if (meter.Configure(CMeterSetup{0, 1, 0})) {
            first = meter.Measure();
            meter.Release();
        }
    }
    if (!first) {
        // The meter has said why.
        FinishSequence(true, std::string());
        return false;
    }
    m_firstReference = *first;
    SwitchOn(switches, kMeterSwitch);
    m_referencePoint = point;
    StartTimer(kTimerReference, kReferenceSettleMs);
    return true;
}

std::optional<double> CThermoService::SecondReference()
{
    CModuleBus* bus = Bus();
    CCalibSwitches switches(*bus);
    if (!switches.Find())
        return std::nullopt;
    std::optional<double> second;
    {
        CKeithleyMeter meter(m_meterPort);
        if (!meter.Configure(CMeterSetup{0, 1, 0}))
            return std::nullopt;
        second = meter.Measure();
        meter.Release();
    }
    if (!second)
        return std::nullopt;
    if (std::fabs(*second - m_firstReference) > kReferenceTolerance) {
        platform::ShowMessage("Kalibrierspannung außerhalb +-5µV"_cp, "", platform::MB_OK);
        return std::nullopt;
    }
    return second;
}

bool CThermoService::PreparePoint(int point)
{
    CModuleBus* bus = Bus();
    CCalibSwitches switches(*bus);
    if (!switches.Find()) {
        FinishSequence(true, "Kein Kalibriermodul (\"Calib\") gefunden.");
        return false;
    }
    // The 48 switchings and the meter's readings take seconds: a cancel
    // pressed meanwhile is taken before the next command.
    try {
        AllOff(switches);
        SwitchOn(switches, kReferenceSwitch);
        SwitchOn(switches, kPointSelector[point]);
        return StartReference(point);
    } catch (const CRunCancelled&) {
    }
    FinishSequence(true, std::string());
    return false;
}

void CThermoService::AllOff(CCalibSwitches& switches)
{
    // Counted off one by one: an early end in the middle switches off only
    // what is still on. After a failed command it tries again.
    for (int n = 0; n < CCalibSwitches::kSwitchCount; ++n) {
        if (!switches.Switch(n, 0))
            return;
        m_switchesOn &= ~(uint64_t{1} << n);
    }
}

bool CThermoService::SwitchOn(CCalibSwitches& switches, int number)
{
    m_switchesOn |= uint64_t{1} << number;
    return switches.Switch(number, 1);
}

void CThermoService::ReferenceSettled()
{
    KillTimer(kTimerReference);
    const int point = m_referencePoint;
    m_referencePoint = 0;
    if (point < 1 || point > 4)
        return;
    std::optional<double> volts;
    try {
        volts = SecondReference();
    } catch (const CRunCancelled&) {
        FinishSequence(true, std::string());
        return;
    }
    if (!volts) {
        // The meter or the check has said why.
        FinishSequence(true, std::string());
        return;
    }
    // The reference goes into the fit of every channel as whole microvolts.
    const double nominal = kPointMicrovolts[point];
    const double low = nominal - std::fabs(nominal) * kPointTolerance;
    const double high = nominal + std::fabs(nominal) * kPointTolerance;
    const double measured = *volts * 1000000.0;
    const std::optional<int32_t> microvolts = TruncateToInt32(measured);
    if (!microvolts || !InReadingWindow(measured, low, high)) {
        FinishSequence(true,
                       ImplausibleReadingText(FormatC("Kan\xE4le 1-%d", m_channels), measured, low, high, "µV"_cp) +
                           "\nEs wurde kein Korrekturwert in das Modul geschrieben.");
        return;
    }
    for (int row = 0; row < m_view.GridRows(); ++row)
        m_view.SetCell(ReferenceColumn(point), row, FormatC("%d", *microvolts));
    m_view.RepaintGrid();
    StartPoint(point);
}

void CThermoService::StartAutomaticAdjustment()
{
    // One run at a time: the button stays usable beside the progress window.
    if (m_run.Running() || m_run.InWork())
        return;
    CRunProgress::Work work(m_run);
    m_view.ReadControls();
    const int port = m_view.ParseComPort(fields.comPortText);
    if (port <= 0)
        return;
    m_meterPort = port;
    CModuleBus* bus = Bus();
    const CModule* module = Module();
    if (!bus || !module)
        return;
    // The bench before the module is touched: one message names what is missing.
    if (!CheckCalibrationBench(*bus, bus->Ccp(), ModuleName(), m_meterPort))
        return;
    bus->ConnectXcpModule(m_index, nullptr);
    TakeShownBefore();
    for (int row = 0; row < m_view.GridRows(); ++row)
        m_view.SetCell(kColOn, row, "1");
    // From the calibration mode on the error boxes of the layers below are
    // taken: a module that does not answer gives one message, naming it and
    // the step, at the end.
    m_faults.Clear();
    m_faults.Start();
    m_step = "Kalibriermodus";
    m_faults.SetStep(m_step);
    // The window from here on: the calibration mode and the first point's
    // switchings hold the program for seconds.
    m_run.Begin("Automatische Justierung " + module->GetDesignation(), 4, true);
    // A press is taken before the next switching or meter command of a point.
    m_run.TakeAtCommands(true);
    m_run.Prepare(m_step);
    const int mode = m_handle.TransferParameterBlock(0);
    if (mode != 1 && m_run.Cancelled()) {
        // "Abbrechen" ended the entry's wait for the module: its failure is
        // the cancel; only a module left with the defaults is worth a word.
        m_faults.Clear();
        FinishSequence(true, m_handle.EntryRestoreFailureText());
        return;
    }
    if (mode != 1) {
        FinishSequence(true, m_handle.EntryFailureText(mode));
        return;
    }
    m_inCalibrationMode = true;
    AdjustPoint(1);
}

void CThermoService::StartTimer(int id, int periodMs)
{
    if (!m_run.Running()) {
        m_view.StartTimer(id, periodMs);
        return;
    }
    m_runSteps[id] = RunStep{platform::NowMs() + static_cast<uint64_t>(periodMs), periodMs};
    m_view.StartTimer(id, std::min(periodMs, kRunTickMs));
}

void CThermoService::KillTimer(int id)
{
    m_runSteps.erase(id);
    m_view.KillTimer(id);
}

bool CThermoService::EndedEarly()
{
    try {
        m_run.Poll();
    } catch (const CRunCancelled&) {
        FinishSequence(true, std::string());
        return true;
    }
    if (!m_faults.Failed())
        return false;
    FinishSequence(true, std::string());
    return true;
}

void CThermoService::TakeShownBefore()
{
    Shown shown;
    shown.rows.resize(static_cast<std::size_t>(std::max(m_view.GridRows(), 0)));
    for (std::size_t row = 0; row < shown.rows.size(); ++row)
        for (int col = 0; col <= kColChange; ++col)
            shown.rows[row][static_cast<std::size_t>(col)] = CellText(col, static_cast<int>(row));
    shown.pt100Texts = fields.pt100Texts;
    m_shownBefore = std::move(shown);
}

void CThermoService::PutBackShownBefore()
{
    if (!m_shownBefore)
        return;
    const Shown& shown = *m_shownBefore;
    for (std::size_t row = 0; row < shown.rows.size() && static_cast<int>(row) < m_view.GridRows(); ++row)
        for (int col = 0; col <= kColChange; ++col)
            m_view.SetCell(col, static_cast<int>(row), shown.rows[row][static_cast<std::size_t>(col)]);
    fields.pt100Texts = shown.pt100Texts;
    m_view.RepaintGrid();
    m_view.ShowFields();
}

void CThermoService::CancelAdjustment()
{
    if (m_run.Running())
        FinishSequence(true, std::string());
}

void CThermoService::FinishSequence(bool aborted, const std::string& why)
{
    // Whatever of the point still runs ends here: no command follows.
    if (m_point != 0)
        KillTimer(m_point);
    KillTimer(kTimerReference);
    m_referencePoint = 0;
    m_point = 0;
    m_view.SetProgress(m_progress, false);
    // The automatic adjustment says what ended it once, below.
    const bool oneMessage = m_faults.Taking();
    if (aborted && !why.empty()) {
        if (oneMessage)
            m_faults.Note(why, m_step);
        else
            platform::ShowMessage(why + "\nAbbruch", Str(IDS_THERMO_ERROR), platform::MB_OK | platform::MB_ICONERROR);
    }
    m_faults.SetStep("Kalibrierhardware ausschalten");
    if (CModuleBus* bus = Bus()) {
        CCalibSwitches switches(*bus);
        if (switches.Find()) {
            if (!aborted) {
                // The window answers meanwhile; a cancel leaves the rest to the early end.
                try {
                    AllOff(switches);
                } catch (const CRunCancelled&) {
                    aborted = true;
                }
            }
            m_run.Finishing("Kalibrierhardware wird ausgeschaltet");
            // An early end switches off only what the point switched on (48
            // commands would take seconds); it stops at the first that fails.
            if (aborted)
                for (int n = 0; n < 64; ++n)
                    if ((m_switchesOn >> n & 1) != 0 && !switches.Switch(n, 0))
                        break;
            m_switchesOn = 0;
        }
    }
    // A point started by hand has nothing to restore.
    int restored = 1;
    if (m_inCalibrationMode) {
        m_inCalibrationMode = false;
        m_faults.SetStep("Konfiguration wiederherstellen");
        m_run.Finishing("Konfiguration des Moduls wird wiederhergestellt");
        restored = m_handle.TransferParameterBlock(1);
    }
    // Ended early, the run leaves nothing in the grid: the module's control
    // data are as they were, and so is what the grid shows.
    if (aborted)
        PutBackShownBefore();
    m_shownBefore.reset();
    m_faults.Stop();
    // The adjustment is over once the module has its configuration back: its
    // window closes before the one message.
    m_run.End();
    const std::string restoreText =
        restored == 1 ? std::string() : FormatC(Str(IDS_THERMO_RESTORE_FAILED).c_str(), restored);
    if (m_faults.Failed()) {
        std::string text = ModuleName() + ":\n" + m_faults.What();
        if (!m_faults.Step().empty())
            text += "\nKalibrierung abgebrochen im Schritt: " + m_faults.Step();
        if (!restoreText.empty())
            text += "\n" + restoreText;
        m_faults.Clear();
        platform::ShowMessage(text + "\nAbbruch", Str(IDS_THERMO_ERROR), platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    // The run is over when these show: a notice, with nothing left to cancel.
    if (!restoreText.empty() && aborted) {
        platform::ShowMessage(restoreText + "\nAbbruch", "Kalibrieren fertig",
                              platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    if (!restoreText.empty())
        platform::ShowMessage(restoreText, Str(IDS_THERMO_ERROR), platform::MB_OK);
    platform::ShowMessage(aborted ? "Abbruch" : "OK", "Kalibrieren fertig", platform::MB_OK | platform::MB_ICONWARNING);
}

void CThermoService::EvaluateAddressTest(uint32_t address)
{
    Bus()->ReadTestBlock128(m_index, address, 0);
    bool ok = true;
    for (int row = 0; row < m_view.GridRows() && row < 16; ++row) {
        const int second = m_channels + row;
        const int32_t answer = second < 32 ? Word(g_TestBlock128, second) : 0;
        m_view.SetCell(kColNoise, row, FormatC("%d", Word(g_TestBlock128, row)));
        m_view.SetCell(kColChange, row, FormatC("%d", answer));
        if (answer != row + 1)
            ok = false;
    }
    m_view.ShowFields();
    m_view.RepaintGrid();
    KillTimer(kTimerAddressTest);
    platform::ShowMessage(ok ? "PIC Adressen OK" : "PIC Adressen     FEHLER", "Test PIC",
                          platform::MB_OKCANCEL | platform::MB_ICONWARNING);
}

void CThermoService::EvaluatePt100Test(uint32_t address)
{
    Bus()->ReadTestBlock32(m_index, address, 0);
    for (int row = 0; row < 8 && row < m_view.GridRows(); ++row)
        m_view.SetCell(kColNoise, row, FormatC("%d", Word(g_TestBlock32, row)));
    m_view.ShowFields();
    m_view.RepaintGrid();
}

// ---------------------------------------------------------------- table and report

void CThermoService::WriteTableAndReport()
{
    m_view.ReadControls();
    const std::string proposed = "Ser" + fields.serialText + FormatLocalTime(CalibrationNow(), "_%d_%m_%Y_%H_%M");
    const std::optional<std::string> path = m_view.AskTablePath(proposed);
    // A cancelled save dialog names no place for the report either: it would
    // become a hidden ".html" in the working folder.
    if (!path)
        return;
    if (!WriteTable(*path))
        platform::ShowMessage("Es ist nicht möglich auf die Datei zu schreiben\n"_cp, "", platform::MB_OK);
    // Also without a table: the report goes beside it.
    WriteReport(*path + ".html");
}

bool CThermoService::WriteTable(const std::string& path)
{
    std::string text =
        "Kanal\tThRefLo\tThRefHi\tFehler\tµVSoll\t1150°C_µV\t1150°C_ADC\t245°C_µV\t245°C_ADC\t62°C_µV\t62°C_ADC\t-44°C_µV\t44°C_ADC\n"_cp;
    for (int row = 0; row < m_view.GridRows(); ++row) {
        for (int col = kColChannel; col <= ReadingColumn(kPoints); ++col)
            text += CellText(col, row) + "\t";
        text += "\n";
    }
    text += "PT100 Lo: " + fields.pt100Texts[0] + " " + fields.pt100Texts[1] + " Hi: " + fields.pt100Texts[2] + " " +
            fields.pt100Texts[3] + "\n";
    return platform::WriteFileAtomic(path, WithCrLf(text));
}

void CThermoService::WriteReport(const std::string& path)
{
    const CModule* module = Module();
    if (!module)
        return;
    std::string type = module->GetDesignation();
    // The plain word names the 16-channel module (of a kind that works like it, too).
    if (IsKindWordLike(type, ModuleKind::Thermo, KindAspect::Capabilities))
        type += "16";
    if (!CopyReportTemplate("Dobrix16.html", path))
        return;
    const std::time_t now = CalibrationNow();
    const int nextSeconds = fields.twoYears ? 2 * kNextCalibrationSeconds : kNextCalibrationSeconds;
    // Every marker is tried, so that one message names all a template lacks.
    const auto replace = [&](const std::string& marker, const std::string& value) {
        ReplaceInReport(path, marker, marker + value);
    };
    replace("<!--SN-->", FormatC(" T%02u.%s", static_cast<unsigned>(m_channels), fields.serialText.c_str()));
    replace("<!--FW-->", " " + module->GetFirmwareVersionText());
    replace("<!--next_cal_date-->", " " + FormatLocalTime(AddSecondsToTime(now, nextSeconds), "%m.%Y"));
    replace("<!--DATE-->", " " + FormatLocalTime(now, "%d.%m.%Y"));
    replace("<!--TIME-->", " " + FormatLocalTime(now, "%H:%M"));
    for (int k = 1; k <= 4; ++k)
        replace(FormatC("<!--CalU %d-->", k), " " + CellText(ReferenceColumn(k), 1) + " µV"_cp);
    replace("<!--Typ-->", " ZEB " + type);
    for (int i = 1; i <= m_channels; ++i) {
        replace(FormatC("<!--Offset %d-->", i), CellText(kColRefLow, i - 1));
        replace(FormatC("<!--Gain %d-->", i), CellText(kColRefHigh, i - 1));
        replace(FormatC("<!--Guete %d-->", i), CellText(kColResidual, i - 1));
    }
    ShowMissingReportMarkers();
}

// ---------------------------------------------------------------- identifiers, bootloader

void CThermoService::WriteIdentifiers()
{
    CModule* module = Module();
    if (!module)
        return;
    if (module->GetProtocolType() != kProtocolXcp) {
        platform::ShowMessage(Str(IDS_THERMO_NO_XCP_MODULE), "", platform::MB_OK);
        return;
    }
    m_view.ReadControls();
    platform::WaitCursor wait;
    CModuleBus* bus = Bus();
    uint32_t header = 0;
    if (!bus || !bus->MemoryMap().HeaderAddressOf(m_index, header))
        return;
    bool ok = false;
    bool stuck = false;
    {
        // The module takes seconds to switch: the wait stands under the window
        // too, named there, and "Abbrechen" ends it.
        const ButtonWork work(*this, "Identifier übernehmen"_cp, ModuleName() + ": Identifier werden geschrieben",
                              platform::BusWorkPress::EndsWaits);
        uint8_t bytes[4];
        std::memcpy(bytes, &fields.xcpSlave, 4);
        ok = bus->WriteMemory(m_index, header + 82, 0, 4, bytes, kBusShowFailure | kBusWaitForFlag) == 1;
        std::memcpy(bytes, &fields.xcpMaster, 4);
        ok = ok && bus->WriteMemory(m_index, header + 86, 0, 4, bytes, kBusShowFailure) == 1;
        ok = ok && bus->SetWriteFlag(m_index, 1, 0) >= 0;
        if (CXcpCanAddress* address = module->GetXcpAddress()) {
            address->masterToSlaveId = fields.xcpMaster;
            address->slaveToMasterId = fields.xcpSlave;
            MarkDocumentModified();
        }
        if (ok) {
            const service::IdentifierWait waited = service::WaitForIdentifierSwitch(*bus, m_index, header);
            ok = waited != service::IdentifierWait::NoAnswer;
            stuck = waited == service::IdentifierWait::FlagStays;
        }
    }
    if (ok && stuck)
        platform::ShowMessage(Str(IDS_WRITE_FLAG_STAYS), "", platform::MB_OK);
    if (!ok)
        platform::ShowMessage(Str(IDS_THERMO_XCP_COMMUNICATION), "", platform::MB_OK);
}

void CThermoService::SwitchToBootloader()
{
    CModuleBus* bus = Bus();
    if (!bus || !Module())
        return;
    int sent = -1, flagSet = -1;
    {
        const ButtonWork work(*this, "Wechsel zu Bootloader", ModuleName() + " wechselt zum Bootloader");
        sent = bus->SendCommandRecord(m_index, kCmdSwitchToBootloader, 0, kGuardBootloader, nullptr, 0);
        if (sent >= 0)
            flagSet = bus->SetWriteFlag(m_index, 1, 0);
    }
    if (sent < 0) {
        platform::ShowMessage(Str(IDS_COMMAND_DOWNLOAD_FAILED), Str(IDS_THERMO_ERROR), platform::MB_OK);
        return;
    }
    if (flagSet < 0)
        platform::ShowMessage(Str(IDS_WRITE_FLAG_FAILED), Str(IDS_THERMO_ERROR), platform::MB_OK);
}
