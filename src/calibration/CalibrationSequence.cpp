#include "calibration/CalibrationSequence.h"

#include "bus/ModuleBus.h"
#include "instruments/KeithleyMeter.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"

namespace {
constexpr uint32_t IDS_CALIBRATION_MODE_FAILED = 61375;
constexpr uint32_t IDS_RESTORE_FAILED = 61376;
constexpr uint32_t IDS_ERROR = 61377;
constexpr uint32_t kModuleCommandPolls = 60000;
constexpr uint32_t kEndPauseMs = 500;
} // namespace

CCalibrationSequence::CCalibrationSequence(CModuleBus& bus, CCcpMaster& master, ICalibrationHost& host, int moduleIndex,
                                           int meterPort)
    : m_bus(bus), m_master(master), m_pausing(host, m_progress), m_host(m_pausing), m_index(moduleIndex),
      m_meterPort(meterPort), m_switches(bus), m_handle(g_pConfiguration, moduleIndex)
{
}

CModule* CCalibrationSequence::Module() const
{
    return g_pConfiguration ? g_pConfiguration->GetModule(m_index) : nullptr;
}

void CCalibrationSequence::Fail(const std::string& why, const std::string& step)
{
    m_aborted = true;
    platform::ShowMessage(why + "\nKalibrierung abgebrochen im Schritt: " + step,
                          platform::LoadStringResource(IDS_ERROR), platform::MB_OK | platform::MB_ICONERROR);
}

bool CCalibrationSequence::CheckReading(double reading, double low, double high, const std::string& channel,
                                        const char* unit, const std::string& step)
{
    if (InReadingWindow(reading, low, high))
        return true;
    Fail(ImplausibleReadingText(channel, reading, low, high, unit) +
             "\nEs wurde kein Korrekturwert in das Modul geschrieben.",
         step);
    return false;
}

std::optional<double> CCalibrationSequence::Read(CKeithleyMeter& meter, const std::string& step)
{
    std::optional<double> value = meter.Measure();
    if (!value)
        Fail("Keine g\xFCltige Messung vom Multimeter.", step);
    return value;
}

bool CCalibrationSequence::MeasureOnce(CMeterSetup setup, uint32_t pauseMs, double& value, const std::string& step)
{
    CKeithleyMeter meter(m_meterPort);
    if (!meter.Configure(setup)) {
        Fail("Das Multimeter l\xE4sst sich nicht einstellen.", step);
        return false;
    }
    if (pauseMs > 0)
        m_host.Pause(pauseMs);
    const std::optional<double> reading = Read(meter, step);
    if (!reading)
        return false;
    meter.Release();
    value = *reading;
    return true;
}

bool CCalibrationSequence::FindSwitches(const std::string& step)
{
    if (m_switches.Find())
        return true;
    Fail("Finde Kalibrierhardware nicht!", step);
    return false;
}

bool CCalibrationSequence::EnterCalibrationMode()
{
    const int result = m_handle.TransferParameterBlock(0);
    if (result == 1)
        return true;
    platform::ShowMessage(platform::FormatC(platform::LoadStringResource(IDS_CALIBRATION_MODE_FAILED).c_str(), result),
                          platform::LoadStringResource(IDS_ERROR), platform::MB_OK | platform::MB_ICONERROR);
    return false;
}

bool CCalibrationSequence::CheckFirmwareInSync()
{
    const CModule* module = Module();
    if (module && module->IsFirmwareVersionInSync() == 1)
        return true;
    Fail("Die Firmware-Version des Moduls stimmt nicht mit der Konfiguration \xFC"
         "berein.",
         "Firmware-Version");
    return false;
}

void CCalibrationSequence::Finish(uint16_t kind, const char* doneMessage)
{
    // The early end of a run (a failed step or the user's cancel): the
    // calibration module's outputs off, the reports marked incomplete; the
    // module's own configuration comes back below either way.
    if (m_aborted) {
        if (m_switches.Find())
            m_switches.AllOff();
        MarkRunReportsIncomplete();
    }
    ShowMissingReportMarkers();
    const int result = m_handle.TransferParameterBlock(1);
    if (result != 1)
        platform::ShowMessage(platform::FormatC(platform::LoadStringResource(IDS_RESTORE_FAILED).c_str(), result),
                              platform::LoadStringResource(IDS_ERROR), platform::MB_OK | platform::MB_ICONERROR);
    m_host.ReloadGrids();
    if (!m_aborted && doneMessage)
        platform::ShowMessage(doneMessage, "", platform::MB_OK);
    m_host.StartOnline(kind, 1);
    m_host.Pause(kEndPauseMs);
}

void CCalibrationSequence::RunUnderProgress(const std::string& title, int total, const std::function<void()>& steps)
{
    m_progress.Begin(title, total);
    try {
        steps();
    } catch (const CRunCancelled&) {
        m_aborted = true;
    }
    m_progress.End();
}

int CCalibrationSequence::SendCcpCommand(uint32_t command, uint32_t parameter)
{
    return m_bus.Ccp().SendModuleCommand(m_index, command, parameter, 1, kModuleCommandPolls, 0);
}
