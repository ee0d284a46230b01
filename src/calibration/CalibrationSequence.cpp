#include "calibration/CalibrationSequence.h"

#include <optional>

#include <vector>

#include "bus/ModuleBus.h"
#include "instruments/DigistantCalibrator.h"
#include "instruments/KeithleyMeter.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleName.h"
#include "platform/BusWork.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"

namespace {
constexpr uint32_t IDS_RESTORE_FAILED = 61376;
constexpr uint32_t IDS_SEQUENCE_ERROR = 61377;
constexpr uint32_t kEndPauseMs = 500;
constexpr const char* kRestoringText = "Konfiguration des Moduls wird wiederhergestellt";
// The source answers its identification at once; the bench check does not wait its 20 s.
constexpr int kBenchReplySeconds = 2;
} // namespace

CCalibrationSequence::CCalibrationSequence(CModuleBus& bus, CCcpMaster& master, ICalibrationHost& host, int moduleIndex,
                                           int meterPort)
    : m_bus(bus), m_master(master), m_pausing(host, m_progress, m_faults), m_host(m_pausing), m_index(moduleIndex),
      m_meterPort(meterPort), m_switches(bus), m_handle(g_pConfiguration, moduleIndex)
{
}

CModule* CCalibrationSequence::Module() const
{
    return ModuleAt(m_index);
}

std::string CCalibrationSequence::ModuleName() const
{
    return ModuleNameAt(m_index);
}

void CCalibrationSequence::Fail(const std::string& why, const std::string& step)
{
    m_aborted = true;
    if (m_faults.Taking()) {
        m_faults.Note(why, step);
        return;
    }
    platform::ShowMessage(ModuleName() + ":\n" + why + "\nKalibrierung abgebrochen im Schritt: " + step,
                          platform::LoadStringResource(IDS_SEQUENCE_ERROR), platform::MB_OK | platform::MB_ICONERROR);
}

void CCalibrationSequence::ShowRunFault(int restoreResult)
{
    m_faults.Stop();
    if (!m_faults.Failed()) {
        if (restoreResult != 1)
            platform::ShowMessage(
                platform::FormatC(platform::LoadStringResource(IDS_RESTORE_FAILED).c_str(), restoreResult),
                platform::LoadStringResource(IDS_SEQUENCE_ERROR), platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    std::string text = ModuleName() + ":\n" + m_faults.What();
    if (!m_faults.Step().empty())
        text += "\nKalibrierung abgebrochen im Schritt: " + m_faults.Step();
    if (restoreResult != 1)
        text += "\n" + platform::FormatC(platform::LoadStringResource(IDS_RESTORE_FAILED).c_str(), restoreResult);
    platform::ShowMessage(text, platform::LoadStringResource(IDS_SEQUENCE_ERROR),
                          platform::MB_OK | platform::MB_ICONERROR);
    // Shown: a later run of this object starts without it.
    m_faults.Clear();
}

void CCalibrationSequence::NextStep(const std::string& text)
{
    m_faults.SetStep(text);
    if (m_faults.Failed())
        throw CRunFailed{};
    m_progress.Step(text);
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
        Fail("Keine gültige Messung vom Multimeter."_cp, step);
    return value;
}

bool CCalibrationSequence::MeasureOnce(CMeterSetup setup, uint32_t pauseMs, double& value, const std::string& step)
{
    CKeithleyMeter meter(m_meterPort);
    if (!meter.Configure(setup)) {
        Fail("Das Multimeter lässt sich nicht einstellen."_cp, step);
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

bool CheckCalibrationBench(CModuleBus& bus, CCcpMaster& master, const std::string& moduleName, int meterPort,
                           int sourcePort)
{
    std::vector<std::string> missing;
    {
        // A silent meter costs its reply time: the window says what is
        // checked and the program answers meanwhile.
        const platform::ScopedBusWork work("Justierung", moduleName + ": Messplatz wird geprüft"_cp);
        // The port link's own messages are folded into the one below.
        CRunFaults quiet;
        quiet.Start();
        if (CKeithleyMeter(meterPort).Identify().empty())
            missing.push_back(platform::FormatC("das Multimeter an COM%d antwortet nicht", meterPort));
        if (sourcePort > 0) {
            CDigistantCalibrator source;
            source.SetReplyTimeout(kBenchReplySeconds);
            if (source.Open(sourcePort) != 0 || source.Identify() == "--")
                missing.push_back(platform::FormatC("die Kalibrierquelle an COM%d antwortet nicht", sourcePort));
        }
        CCalibSwitches switches(bus);
        if (!switches.Find())
            missing.push_back("kein Kalibriermodul (\"Calib\") am CAN-Bus gefunden (Suchen)");
        else if (!switches.Answers(master))
            missing.push_back("das Kalibriermodul antwortet nicht am CAN-Bus");
    }
    if (missing.empty())
        return true;
    std::string text = moduleName + ":\nDie Kalibrierung kann nicht beginnen:";
    for (const std::string& m : missing)
        text += "\n- " + m;
    platform::ShowMessage(text, platform::LoadStringResource(IDS_SEQUENCE_ERROR),
                          platform::MB_OK | platform::MB_ICONERROR);
    return false;
}

bool CCalibrationSequence::CheckBench(int sourcePort)
{
    const bool ready = CheckCalibrationBench(m_bus, m_master, ModuleName(), m_meterPort, sourcePort);
    // The steps switch on the module found here.
    m_switches.Find();
    return ready;
}

bool CCalibrationSequence::TakeNewSerial(uint16_t newSerial, SerialChange how, uint32_t header)
{
    const CModule* module = Module();
    if (!module)
        return false;
    const std::string name = ModuleName();
    const std::string oldSerial = module->GetSerialNumberText();
    // The step waits for the module's flags, before the run's window opens
    // (up to a minute when the module never clears them): a window names the
    // wait, and "Abbrechen" ends it.
    std::optional<platform::ScopedBusWork> work;
    if (!m_progress.Running())
        work.emplace("Justierung",
                     platform::FormatC("%s: Seriennummer %u wird \xFC"
                                       "bernommen",
                                       name.c_str(), static_cast<unsigned>(newSerial)),
                     platform::BusWorkPress::EndsWaits);
    bool flagStays = false;
    bool taken = false;
    {
        // The step's own boxes (a stuck flag, a module that does not answer)
        // go into the one message below.
        CRunFaults quiet;
        quiet.Start();
        taken = how == SerialChange::Command
                    ? ChangeSerialWithCommand(m_bus, m_master, m_index, newSerial, header, &flagStays)
                    : ChangeSerialByHeader(m_bus, m_master, m_index, newSerial, &flagStays);
    }
    const bool givenUp = (work && work->GivenUp()) || m_progress.Cancelled();
    work.reset();
    if (taken)
        return true;
    // The user ended the wait: the run does not begin, and that is all.
    if (givenUp) {
        m_progress.End();
        return false;
    }
    // The record keeps the number the module answers at: a later search finds
    // no second module, and the run would only fail at its next exchange.
    const std::string nowSerial = Module() ? Module()->GetSerialNumberText() : oldSerial;
    const std::string newText = platform::FormatC("%u", static_cast<unsigned>(newSerial));
    std::string text;
    if (flagStays)
        text = platform::FormatC("Das Modul hat das Schreibflag nach der Seriennummer %u nicht zur\xFC"
                                 "ckgesetzt.",
                                 static_cast<unsigned>(newSerial)) +
               "\nEs tr\xE4gt die Seriennummer " + nowSerial + "; die Kalibrierung beginnt nicht.";
    else if (nowSerial == newText && oldSerial != newText)
        text = "Das Modul antwortet unter der neuen Seriennummer " + newText +
               ", hat sie aber nicht best\xE4tigt; die Kalibrierung beginnt nicht.";
    else if (oldSerial == newText)
        text = "Das Modul antwortet nicht unter seiner Seriennummer " + oldSerial + "; die Kalibrierung beginnt nicht.";
    else
        text = platform::FormatC("Das Modul antwortet nicht unter der neuen Seriennummer %u.",
                                 static_cast<unsigned>(newSerial)) +
               "\nEs beh\xE4lt die Seriennummer " + oldSerial + "; die Kalibrierung beginnt nicht.";
    m_progress.End();
    platform::ShowMessage(name + ":\n" + text, platform::LoadStringResource(IDS_SEQUENCE_ERROR),
                          platform::MB_OK | platform::MB_ICONERROR);
    return false;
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
    // From here on the module is in calibration state: a fault is shown once,
    // at the end of the run.
    m_faults.Start();
    m_faults.SetStep("Kalibriermodus");
    int result = 0;
    {
        // Where the run's window opens only later, the entry (up to the
        // module's time-out) answers under a bus-work window.
        std::optional<platform::ScopedBusWork> work;
        if (!m_progress.Running())
            work.emplace("Justierung", ModuleName() + ": Kalibriermodus");
        result = m_handle.TransferParameterBlock(0);
    }
    if (result == 1)
        return true;
    m_aborted = true;
    if (m_progress.Cancelled()) {
        // "Abbrechen" ended the entry's wait for the module: what failed after
        // the press is the cancel itself. Only a module left with the
        // calibration defaults is worth a word.
        m_progress.End();
        m_faults.Stop();
        m_faults.Clear();
        const std::string restore = m_handle.EntryRestoreFailureText();
        if (!restore.empty())
            platform::ShowMessage(ModuleName() + ":\nKalibrierung abgebrochen.\n" + restore,
                                  platform::LoadStringResource(IDS_SEQUENCE_ERROR),
                                  platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    m_progress.End();
    m_faults.Note(m_handle.EntryFailureText(result), "Kalibriermodus");
    ShowRunFault();
    return false;
}

bool CCalibrationSequence::CheckFirmwareInSync()
{
    const CModule* module = Module();
    if (module && module->IsFirmwareVersionInSync() == 1)
        return true;
    Fail("Die Firmware-Version des Moduls stimmt nicht mit der Konfiguration überein."_cp, "Firmware-Version");
    return false;
}

void CCalibrationSequence::EndEarly()
{
    // Online reading first: while the module under test sends its live
    // frames the commands of the early end would not get through.
    m_host.StopOnline();
    m_faults.SetStep("Kalibrierhardware ausschalten");
    if (m_switches.Find())
        m_switches.OnesOnOff();
    MarkRunReportsIncomplete();
}

void CCalibrationSequence::Finish(uint16_t kind, const char* doneMessage)
{
    m_faults.Start();
    if (m_faults.Failed())
        m_aborted = true;
    // The early end of a run (a failed step or the user's cancel); the
    // module's own configuration comes back below either way. The window
    // answers through both and says what is done.
    if (m_aborted) {
        m_progress.Finishing("Kalibrierhardware wird ausgeschaltet");
        EndEarly();
    }
    m_faults.SetStep("Konfiguration wiederherstellen");
    m_progress.Finishing(kRestoringText);
    const int result = m_handle.TransferParameterBlock(1);
    if (m_faults.Failed())
        m_aborted = true;
    // The run is over: its window closes before the one message.
    m_progress.End();
    ShowRunFault(result);
    // The end message names where the reports are (read before the list is cleared).
    const std::vector<std::string> reports = RunReports();
    ShowMissingReportMarkers();
    m_host.ReloadGrids();
    if (!m_aborted && doneMessage)
        platform::ShowMessage(WithReportPaths(doneMessage, reports), "", platform::MB_OK);
    m_host.StartOnline(kind, 1);
    // The pause lets the first live values come; an early end returns at once.
    if (!m_aborted)
        m_host.Pause(kEndPauseMs);
}

void CCalibrationSequence::OpenProgress(const std::string& title, int total, const std::string& text)
{
    m_progress.Begin(title, total);
    m_progress.Prepare(text);
}

void CCalibrationSequence::RunUnderProgress(const std::string& title, int total, const std::function<void()>& steps)
{
    m_progress.Begin(title, total);
    m_faults.Start();
    m_progress.TakeAtCommands(true);
    try {
        // A cancel pressed while the module went into calibration mode.
        m_progress.Poll();
        steps();
    } catch (const CRunCancelled&) {
        m_aborted = true;
    } catch (const CRunFailed&) {
        m_aborted = true;
    }
    m_progress.TakeAtCommands(false);
    if (m_faults.Failed())
        m_aborted = true;
}

int CCalibrationSequence::SendCcpCommand(uint32_t command, uint32_t parameter)
{
    platform::CommandPoint();
    return m_bus.Ccp().SendModuleCommand(m_index, command, parameter, 1, kPollsByModuleTimeOut, 0);
}
