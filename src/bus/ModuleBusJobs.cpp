// The user-facing module jobs of the bus facade: read and write of one or all
// modules with their messages, the check of all modules, the bus search, the
// firmware version, value queries, XCP sessions and the extension calls.
#include <algorithm>

#include "bus/CanLog.h"
#include "bus/ModuleBus.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleKinds.h"
#include "model/ModuleName.h"
#include "model/VoskModuleList.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/ProgressHooks.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/StringTable.h"
#include "platform/TextPlaceholders.h"
#include "platform/WaitLook.h"

using platform::LoadStringResource;

namespace {

void RepaintModuleList()
{
    ShellServices().RepaintModuleList();
}

constexpr int32_t kLongWriteNoticeMs = 12000;

// A data logger is no station of CCP or XCP: its settings go to it in its
// file vandrel.cfg. The jobs over all modules pass it by, as the check does.
bool IsBusStation(const CModule& module)
{
    return !IsDataLoggerWord(module.GetDesignation());
}

// One pass of the XCP path over the modules, for as long as the object lives.
class LocatePass {
public:
    explicit LocatePass(IXcpModulePath* path) : m_path(path)
    {
        if (m_path)
            m_path->BeginLocatePass();
    }
    ~LocatePass()
    {
        if (m_path)
            m_path->EndLocatePass();
    }
    LocatePass(const LocatePass&) = delete;
    LocatePass& operator=(const LocatePass&) = delete;

private:
    IXcpModulePath* m_path;
};

// Every upload of one "Lesen" is checked against the module's own checksums,
// on the first family's master and on the second family's path alike.
class VerifiedRead {
public:
    VerifiedRead(CCcpModuleJobs& ccp, IXcpModulePath* xcp)
        : m_ccp(ccp), m_xcp(xcp), m_previous(ccp.SetVerifiedUploads(true))
    {
        if (m_xcp)
            m_xcp->BeginVerifiedReads();
    }
    ~VerifiedRead()
    {
        m_ccp.SetVerifiedUploads(m_previous);
        if (m_xcp)
            m_xcp->EndVerifiedReads();
    }
    VerifiedRead(const VerifiedRead&) = delete;
    VerifiedRead& operator=(const VerifiedRead&) = delete;
    bool Garbled() const { return m_ccp.UploadStayedGarbled() || (m_xcp && m_xcp->ReadStayedGarbled()); }

private:
    CCcpModuleJobs& m_ccp;
    IXcpModulePath* m_xcp;
    bool m_previous;
};

// The second-family object's parameters, kept to be put back with the record
// when a read fails after the object took what it read.
class SavedObject {
public:
    explicit SavedObject(int index)
    {
        const CVoskModuleList* list = g_pConfiguration ? g_pConfiguration->GetVoskModuleList() : nullptr;
        m_object = list ? list->GetAt(index) : nullptr;
        if (m_object)
            m_saved = m_object->Clone();
    }
    void Restore() const
    {
        if (!m_object || !m_saved)
            return;
        m_object->CopyParametersFrom(*m_saved);
        m_object->Current() = m_saved->Current();
    }

private:
    CVoskModule* m_object = nullptr;
    std::unique_ptr<CVoskModule> m_saved;
};

// An analog object keeps its filter table when reading it failed, while the
// rest of its parameters came in. For a "Lesen" that is no complete read: the
// table is read once more (checked like every read of it) and taken, or the
// read fails. 1 done (or no filter table), -1 failed.
int CompleteFilterTable(IXcpModulePath* xcp, int index)
{
    const CVoskModuleList* list = g_pConfiguration ? g_pConfiguration->GetVoskModuleList() : nullptr;
    auto* analog = dynamic_cast<CVoskAnalogModule*>(list ? list->GetAt(index) : nullptr);
    if (!analog || analog->FiltersCameWithLastRead())
        return 1;
    const MtaEntry& entry = analog->Mta(kMtaFilterPara);
    if (!xcp || !entry.valid)
        return -1;
    uint8_t span[kFilterTableSpan];
    if (xcp->ReadMemory(index, entry.address, entry.extension, kFilterTableSpan, span, 0) != 1)
        return -1;
    TakeFilterSpan(span, analog->Filters());
    return 1;
}

// The module a progress step names: its type and serial number.
std::string ProgressText(const CModule& module)
{
    return module.GetDisplayName() + " (" + module.GetSerialNumberText() + ")";
}

} // namespace

// The failures of a run over all modules, said in one box at its end: the
// modules that did not answer in one line, each other failure in its own.
// A run the user ended says nothing of what his "Abbrechen" cut short.
class CModuleBus::RunFailures {
public:
    RunFailures(CModuleBus& bus, bool write) : m_bus(bus), m_outer(bus.m_run), m_write(write) { bus.m_run = this; }
    ~RunFailures() { m_bus.m_run = m_outer; }
    RunFailures(const RunFailures&) = delete;
    RunFailures& operator=(const RunFailures&) = delete;

    // The run's end, after its window closed; `givenUp`: the user ended it.
    void Say(bool givenUp) const
    {
        // What failed after the user's "Abbrechen" is what he asked for; a
        // module left half written is said, not the step that was cut.
        if (givenUp) {
            if (!m_cut.empty())
                platform::ShowMessage(m_cut, LoadStringResource(61358), platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        std::string text;
        if (m_silent.size() == 1)
            text = LoadStringResource(61244) + m_silent.front();
        else if (!m_silent.empty())
            text = "Keine Verbindung zu den Modulen mit den Seriennummern: " + Joined(m_silent, ", ");
        for (const std::string& line : m_lines)
            text += (text.empty() ? "" : "\n") + line;
        if (text.empty())
            return;
        const std::string caption =
            m_lines.empty() ? LoadStringResource(61377) : LoadStringResource(m_write ? 61358 : 61360);
        platform::ShowMessage(text, caption, platform::MB_OK | platform::MB_ICONWARNING);
    }
    void NoteCut(const std::string& text) { m_cut = text; }
    void Note(const std::string& text, bool noAnswer, const CModule& module)
    {
        if (noAnswer)
            m_silent.push_back(module.GetSerialNumberText());
        else
            m_lines.push_back(text);
    }

private:
    static std::string Joined(const std::vector<std::string>& items, const char* separator)
    {
        std::string out;
        for (const std::string& item : items)
            out += (out.empty() ? "" : separator) + item;
        return out;
    }

    CModuleBus& m_bus;
    RunFailures* m_outer;
    bool m_write;
    std::vector<std::string> m_silent;
    std::vector<std::string> m_lines;
    std::string m_cut; // the module whose write "Abbrechen" cut short
};

// ---------------------------------------------------------------- messages

void CModuleBus::ShowJobFailure(const std::string& text, const std::string& caption, bool noAnswer,
                                const CModule& module) const
{
    // What failed after the user's "Abbrechen" is what he asked for.
    if (platform::WorkGivenUp())
        return;
    if (m_run)
        m_run->Note(text, noAnswer, module);
    else
        platform::ShowMessage(text, caption, platform::MB_OK | platform::MB_ICONWARNING);
}

void CModuleBus::ShowJobMessage(bool write, int result, const CModule& module) const
{
    const std::string failed = LoadStringResource(write ? 61359 : 61361);
    std::string caption = LoadStringResource(61377);
    std::string text;
    bool suffix = true;
    switch (result) {
    case 0:
        if (write)
            return;
        caption = LoadStringResource(61385);
        text = LoadStringResource(61399) + " " + LoadStringResource(61410);
        break;
    case -11:
        text = LoadStringResource(61403) + " " + failed;
        break;
    case -12:
        if (write)
            text = LoadStringResource(61398);
        break;
    case -13:
        text = LoadStringResource(61397);
        break;
    case -14:
        text = LoadStringResource(write ? 61243 : 61241);
        WriteCanLog("%s", text.c_str());
        break;
    case -15:
        WriteCanLog("Modul antwortet nicht korrekt!");
        text = LoadStringResource(61244) + module.GetSerialNumberText();
        suffix = false;
        break;
    case -16:
        if (write)
            text = LoadStringResource(61439);
        break;
    case kBusImageCorrupt:
        text = "Die gelesenen Daten passen nicht zur Prüfsumme des Moduls. "_cp + failed;
        break;
    case kBusStatusFailed:
        text = "Der Status des Moduls konnte nicht gelesen werden. " + failed;
        break;
    case kBusForeignModule:
    case kBusUnknownKind:
        return; // the job's own message names what the module reported
    case kBusOtherProtocol:
        if (!write)
            return;
        text = LoadStringResource(61408);
        break;
    default:
        break;
    }
    if (text.empty()) {
        caption = LoadStringResource(write ? 61358 : 61360);
        text = failed;
    }
    if (suffix)
        text += ": " + module.GetSerialNumberText();
    ShowJobFailure(text, caption, result == -15, module);
}

// ---------------------------------------------------------------- read and write

int CModuleBus::ReadModuleConfiguration(int index, uint32_t flags)
{
    return ReadChecked(index, flags, nullptr);
}

int CModuleBus::ReadFoundModule(int index, const CScanFailures& search)
{
    return ReadChecked(index, 0, &search);
}

int CModuleBus::ReadChecked(int index, uint32_t flags, const CScanFailures* search)
{
    const bool show = search == nullptr;
    CModule* module = ModuleAt(index);
    if (!module)
        return -1;
    // Another protocol is answered before any bus traffic and without a message.
    const int32_t protocol = module->GetProtocolType();
    if (protocol != kProtocolCcp && protocol != kProtocolXcp)
        return kBusOtherProtocol;
    // Every step below may change the record; it is taken over only when all
    // of them succeeded, otherwise put back as it was.
    const CModule saved(*module);
    const SavedObject savedObject(index);
    const VerifiedRead verified(*m_ccp, m_xcp.get());
    const auto readOnce = [&] {
        uint8_t flag = 0;
        int result = 1;
        if (ReadWriteFlag(index, flag, flags) != 1)
            result = kBusNoConnection;
        else if (flag != 0)
            result = kBusBusy;
        else if (protocol == kProtocolCcp)
            result = m_ccp->ReadModuleConfiguration(index, 1, search);
        else
            result = m_xcp ? m_xcp->ReadModuleConfiguration(index, flags, search) : -1;
        if (result == 1) {
            // A failed strain-gauge query is a failed read, not a read that skips the parameters.
            const int strainGauge = ReadStrainGaugeValues(index, flags);
            if (strainGauge != 1) {
                result = strainGauge < 0 ? strainGauge : -1;
            } else {
                const int parameters = m_extensions ? m_extensions->ReadXcpModuleParameters(index)
                                                    : g_pConfiguration->ReadXcpModuleParameters(index);
                if (parameters != 0 && parameters != 1)
                    result = parameters;
                else if (parameters == 1 && CompleteFilterTable(m_xcp.get(), index) != 1)
                    result = -1;
            }
        }
        return result;
    };
    int result = 1;
    if (protocol == kProtocolCcp || !m_xcp) {
        result = readOnce();
    } else {
        // Header, table and parameter blocks come one after the other: a
        // module that changed in between would leave a record of two of its
        // states. At the end each block is asked for its checksum once more;
        // when one changed, the module is read again, once, or nothing is taken.
        for (int attempt = 0; attempt < 2; ++attempt) {
            m_xcp->BeginReadJournal();
            result = readOnce();
            const int same = result == 1 || result == 0 ? m_xcp->RecheckReads() : 1;
            m_xcp->EndReadJournal();
            if (same == 1)
                break;
            WriteCanLog("Modul hat sich w\xE4hrend des Lesens ge\xE4ndert\n");
            module->RestoreAfterFailedRead(saved);
            savedObject.Restore();
            result = same < 0 ? -1 : kBusImageCorrupt;
            if (same < 0)
                break;
        }
    }
    // A read that failed because what came stayed garbled says so.
    if (result < 0 && result != kBusUnknownKind && result != kBusForeignModule && verified.Garbled())
        result = kBusImageCorrupt;
    if (result != 1) {
        if (result < 0) { // 0: a complete read that took over a new module type
            module->RestoreAfterFailedRead(saved);
            savedObject.Restore();
        }
        if (show)
            ShowJobMessage(false, result, *module);
        RepaintModuleList();
        return result;
    }
    if (module->Header().GetVersion() == 1) {
        uint32_t version = 0;
        if (GetFirmwareVersion(index, version, 0) == 1)
            module->SetExtraVersion(static_cast<int32_t>(version));
    }
    if (module->IsCcpAnalogPlain() && ReadExtendedParameters(index, flags & ~kBusRetryAfterReconnect) != 1) {
        module->RestoreAfterFailedRead(saved);
        if (show)
            ShowJobFailure(LoadStringResource(61407) + ": " + module->GetSerialNumberText(), LoadStringResource(61377),
                           false, *module);
        result = -1;
    } else if (verified.Garbled()) {
        // A part the read may do without (the filter table, the version)
        // stayed garbled: the record would no longer be what the module holds.
        module->RestoreAfterFailedRead(saved);
        savedObject.Restore();
        result = kBusImageCorrupt;
        if (show)
            ShowJobMessage(false, result, *module);
    }
    RepaintModuleList();
    return result;
}

int CModuleBus::WriteModuleConfiguration(int index, uint32_t flags)
{
    CModule* module = ModuleAt(index);
    if (!module)
        return -1;
    const int32_t timeout = module->GetResponseTimeout();
    if (timeout > kLongWriteNoticeMs) {
        platform::ShowMessage(
            platform::FillPlaceholders(LoadStringResource(62000), {platform::FormatInt32(timeout / 1000)}),
            LoadStringResource(61385), platform::MB_OK);
    }
    uint8_t flag = 0;
    int result = 1;
    if (ReadWriteFlag(index, flag, flags) != 1) {
        result = kBusNoConnection;
    } else if (flag != 0) {
        result = kBusBusy;
    } else {
        int step = 1;
        if (module->IsCcpAnalogPlain())
            step = WriteExtendedParameters(index, (flags | kBusSetWriteFlagAfter) & ~kBusRetryAfterReconnect);
        if (step == 1)
            step = m_extensions ? m_extensions->WriteXcpModuleParameters(index)
                                : g_pConfiguration->WriteXcpModuleParameters(index);
        if (step < 0) {
            // The parameter blocks may have gone over in part: the record no
            // longer claims to agree with the module (the image's own write
            // says so once its download begins).
            module->SetInSync(0);
            result = kBusOtherProtocol;
        } else {
            const int strainGauge = WriteStrainGaugeValues(index, flags & ~kBusRetryAfterReconnect);
            if (module->GetProtocolType() == kProtocolCcp)
                result = m_ccp->WriteModuleConfiguration(index);
            else if (module->GetProtocolType() == kProtocolXcp && m_xcp)
                result = m_xcp->WriteModuleConfiguration(index, flags);
            else
                result = -1;
            // The image went over, but the module lacks its strain-gauge values: say so.
            if (result == 1 && strainGauge < 0)
                result = -1;
        }
    }
    if (result != 1 && platform::WorkGivenUp()) {
        // The user gave up the wait: he learns what that left, not the code
        // of the step it cut.
        const std::string text = std::string("Das Schreiben wurde abgebrochen: ") + ModuleNameOf(module) +
                                 " hat die Einstellungen nicht vollst\xE4ndig \xFC"
                                 "bernommen.";
        if (m_run)
            m_run->NoteCut(text);
        else
            platform::ShowMessage(text, LoadStringResource(61358), platform::MB_OK | platform::MB_ICONWARNING);
    } else if (result != 1) {
        ShowJobMessage(true, result, *module);
    }
    RepaintModuleList();
    return result;
}

int CModuleBus::ReadAllModuleConfigurations(uint32_t flags)
{
    RunFailures failures(*this, false);
    bool givenUp = false;
    {
        // As in "Alle Schreiben": the window names a module's wait and takes "Abbrechen".
        platform::ProgressJob job("Module werden gelesen", ModuleCount(), true);
        for (int i = 0; i < ModuleCount() && !givenUp; ++i) {
            givenUp = !job.Step(i, ProgressText(*g_pConfiguration->GetModule(i)));
            if (!givenUp && IsBusStation(*g_pConfiguration->GetModule(i)))
                ReadModuleConfiguration(i, flags);
            givenUp = givenUp || platform::WorkGivenUp();
        }
    }
    RepaintModuleList();
    failures.Say(givenUp);
    return 1;
}

int CModuleBus::WriteAllModuleConfigurations(uint32_t flags)
{
    RunFailures failures(*this, true);
    bool givenUp = false;
    {
        // A module that keeps its write flag set holds its write for its
        // time-out: the window names that wait, and "Abbrechen" ends it.
        platform::ProgressJob job("Module werden geschrieben", ModuleCount(), true);
        for (int i = 0; i < ModuleCount() && !givenUp; ++i) {
            CModule* module = g_pConfiguration->GetModule(i);
            givenUp = !job.Step(i, ProgressText(*module));
            if (givenUp || !IsBusStation(*module))
                continue;
            // A version that cannot be read is no mismatch: the write itself then
            // reports the module that does not answer.
            if (module->IsFirmwareVersionInSync() != 0)
                WriteModuleConfiguration(i, flags);
            else if (module->ShowFirmwareVersionInfo())
                module->UpdateFirmwareVersionFromModule();
            givenUp = platform::WorkGivenUp();
        }
    }
    RepaintModuleList();
    failures.Say(givenUp);
    return 1;
}

int CModuleBus::CheckAllModules(uint32_t flags)
{
    platform::ProgressJob job("Module werden geprüft"_cp, ModuleCount());
    const LocatePass pass(m_xcp.get());
    for (int i = 0; i < ModuleCount(); ++i) {
        CModule* module = g_pConfiguration->GetModule(i);
        if (!job.Step(i, ProgressText(*module)))
            break;
        if (!IsBusStation(*module))
            continue;
        if (CheckModule(i, flags) == -2)
            platform::ShowMessage(LoadStringResource(61354), "", platform::MB_OK);
    }
    RepaintModuleList();
    return 1;
}

int CModuleBus::CheckModule(int index, uint32_t flags)
{
    const CModule* module = ModuleAt(index);
    if (!module)
        return -1;
    int result = 1;
    if (module->GetProtocolType() == kProtocolCcp)
        m_ccp->CheckModule(index);
    else if (module->GetProtocolType() == kProtocolXcp && m_xcp)
        result = m_xcp->CheckModule(index, flags);
    CheckExtendedParameters(index, flags & ~kBusRetryAfterReconnect);
    if (m_extensions)
        m_extensions->VerifyXcpModuleParameters(index);
    else
        g_pConfiguration->VerifyXcpModuleParameters(index);
    return result;
}

void CModuleBus::CheckAfterWrite(int index)
{
    const CModule* module = ModuleAt(index);
    if (!module || IsDataLoggerWord(module->GetDesignation()))
        return;
    const int32_t protocol = module->GetProtocolType();
    if (protocol != kProtocolCcp && protocol != kProtocolXcp)
        return;
    CheckModule(index, 0);
    RepaintModuleList();
}

int CModuleBus::SearchModules()
{
    int count = 0;
    const int before = ModuleCount();
    CScanFailures failures;
    {
        // The scans run as inner jobs of this one, which reads the versions
        // last. It ends before the result shows, so that no progress window
        // stays behind the message.
        platform::ProgressJob job("Module werden gesucht", 0);
        if (g_GlobalSettings.ccpSearchEnabled != 0) {
            m_ccp->ScanBus(failures);
        }
        if (m_xcp) {
            if (job.Step(0, "XCP-Module")) {
                m_xcp->ScanBus(failures);
                failures.XcpScanned();
            } else {
                failures.XcpCancelledBefore();
            }
        }
        count = ModuleCount();
        for (int i = 0; i < count && !failures.Cancelled(); ++i) {
            CModule* module = g_pConfiguration->GetModule(i);
            if (!job.Step(i, ProgressText(*module))) {
                failures.VersionsCancelledAt(i, count);
                break;
            }
            uint32_t version = 0;
            if (module->Header().GetVersion() == 1 && GetFirmwareVersion(i, version, 0) == 1)
                module->SetExtraVersion(static_cast<int32_t>(version));
        }
    }
    ShellServices().SetRowCount(count);
    ShellServices().SyncRowCount();
    RepaintModuleList();
    if (failures.Cancelled()) {
        // A cancelled search says how far it came: what it did not ask is
        // neither "not found" nor absent.
        platform::ShowMessage(failures.CancelText(count - before), LoadStringResource(failures.Empty() ? 61385 : 61377),
                              platform::MB_OK |
                                  (failures.Empty() ? platform::MB_ICONINFORMATION : platform::MB_ICONWARNING));
    } else if (!failures.Empty()) {
        // A module that answered but could not be read is no module "not
        // found": each one is named, in one message after the search.
        platform::ShowMessage(failures.Text(), LoadStringResource(61377), platform::MB_OK | platform::MB_ICONWARNING);
    } else if (count == before) {
        const std::string text =
            g_GlobalSettings.ccpSearchEnabled != 0
                ? platform::FillPlaceholders(LoadStringResource(61242),
                                             {platform::FormatInt32(g_GlobalSettings.searchModulStartId),
                                              platform::FormatInt32(g_GlobalSettings.searchModulEndId)})
                : LoadStringResource(61430);
        platform::ShowMessage(text, "", platform::MB_OK);
    }
    return 1;
}

int CModuleBus::GetFirmwareVersion(int index, uint32_t& version, uint32_t flags)
{
    const CModule* module = ModuleAt(index);
    if (!module)
        return -1;
    // Only a block read just now counts: an earlier module's block must not answer.
    if (module->IsFoundOnBus() && ReadModuleInfo(index, flags) == 1) {
        version = static_cast<uint32_t>(g_ModuleInfoBlock[10]) * 10u + g_ModuleInfoBlock[11];
        return 1;
    }
    version = module->GetFirmwareVersion();
    return 0;
}

int CModuleBus::QueryCommandValue(int index, uint16_t command, uint16_t& value, uint32_t flags)
{
    if (SendCommandRecord(index, command, 0, 0, nullptr, flags) != 1)
        return -3;
    if (SetWriteFlag(index, 1, (flags | kBusWaitForFlag) & ~kBusRetryAfterReconnect) != 1)
        return -21;
    uint8_t record[kCommandRecordSize];
    if (ReadCommandRecord(index, record, flags & ~kBusRetryAfterReconnect) != 1)
        return -4;
    value = static_cast<uint16_t>(record[2] | (record[3] << 8));
    return 1;
}

// ---------------------------------------------------------------- XCP sessions

int CModuleBus::ConnectAllXcp(uint32_t flags)
{
    platform::ProgressJob job("Verbindung zu den XCP-Modulen", ModuleCount());
    const LocatePass pass(m_xcp.get());
    int failures = 0;
    for (int i = 0; i < ModuleCount(); ++i) {
        CModule* module = g_pConfiguration->GetModule(i);
        if (module->GetProtocolType() != kProtocolXcp)
            continue;
        if (!job.Step(i, ProgressText(*module)))
            return -(failures + 1); // cancelled: not every session is open
        if (!m_xcp || m_xcp->Connect(i, nullptr, flags) != 1)
            ++failures;
        else
            module->SetFoundOnBus(1); // the check that follows needs no second search
    }
    return failures == 0 ? 1 : -failures;
}

void CModuleBus::BeginLocatePass()
{
    if (m_xcp)
        m_xcp->BeginLocatePass();
}

void CModuleBus::EndLocatePass()
{
    if (m_xcp)
        m_xcp->EndLocatePass();
}

int CModuleBus::DisconnectAllXcp()
{
    int failures = 0;
    for (int i = 0; g_pConfiguration && i < g_pConfiguration->GetModuleCount(); ++i) {
        if (g_pConfiguration->GetModule(i)->GetProtocolType() == kProtocolXcp &&
            (!m_xcp || m_xcp->Disconnect(i, 0) != 1))
            ++failures;
    }
    return failures == 0 ? 1 : -failures;
}

int CModuleBus::ConnectXcpAndMark(int index, uint32_t flags)
{
    CModule* module = ModuleAt(index);
    if (!module || module->GetProtocolType() != kProtocolXcp)
        return 1;
    if (!m_xcp || m_xcp->Connect(index, nullptr, flags) != 1)
        return -1;
    module->SetFoundOnBus(1);
    return 1;
}

int CModuleBus::DisconnectXcpAndMark(int index, uint32_t flags)
{
    CModule* module = ModuleAt(index);
    if (!module || module->GetProtocolType() != kProtocolXcp || module->IsFoundOnBus() != 1)
        return 1;
    if (!m_xcp || m_xcp->Disconnect(index, flags) != 1)
        return -1;
    module->SetFoundOnBus(0);
    return 1;
}

int CModuleBus::BindCanDriver()
{
    return m_xcp ? m_xcp->BindCanDriver() : 0;
}

// ---------------------------------------------------------------- extensions

int CModuleBus::ReadExtendedParameters(int index, uint32_t flags)
{
    return m_extensions ? m_extensions->ReadExtendedParameters(index, flags) : 1;
}

int CModuleBus::WriteExtendedParameters(int index, uint32_t flags)
{
    return m_extensions ? m_extensions->WriteExtendedParameters(index, flags) : 1;
}

int CModuleBus::CheckExtendedParameters(int index, uint32_t flags)
{
    return m_extensions ? m_extensions->CheckExtendedParameters(index, flags) : 1;
}

int CModuleBus::ReadStrainGaugeValues(int index, uint32_t flags)
{
    return m_extensions ? m_extensions->ReadStrainGaugeValues(index, flags) : 1;
}

int CModuleBus::WriteStrainGaugeValues(int index, uint32_t flags)
{
    if (m_extensions)
        return m_extensions->WriteStrainGaugeValues(index, flags);
    const CModule* module = ModuleAt(index);
    return module && module->IsDmsModule() ? 1 : 0;
}

int CModuleBus::ReadExtendedParametersInSession(int index)
{
    return ReadExtendedParameters(index, kBusHoldsSession);
}

int CModuleBus::ReadStrainGaugeValuesInSession(int index)
{
    return ReadStrainGaugeValues(index, kBusHoldsSession);
}
