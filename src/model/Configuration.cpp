/*
 * Holds the running configuration: it owns the module records, reads and writes the global
 * section, and passes bus and XCP requests on to objects that other layers install. Records are
 * addressed by array index. Whatever adds, removes or replaces one changes the array first and
 * then fires the matching event, which keeps lists kept by index in step. The bus facade and the
 * second-family objects may be absent, so methods test for them before use. The free functions at
 * the end give the same access through g_pConfiguration and also work while it is null.
 */
#include "model/Configuration.h"

#include <algorithm>
#include <utility>

#include "model/BusAccess.h"
#include "model/GlobalSettings.h"
#include "model/IniDocument.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleKinds.h"
#include "model/ModuleName.h"
#include "model/VoskModuleList.h"
#include "model/VoskObjects.h"
#include "model/XcpClientAccess.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"

CConfiguration* g_pConfiguration = nullptr;

namespace {

ModuleBusFactory& BusFactory()
{
    // Being local to the function, the static is built on first use, so a factory can be installed
    // even while other globals are still being initialised.
    static ModuleBusFactory factory;
    return factory;
}

XcpClientFactory& ClientFactory()
{
    static XcpClientFactory factory;
    return factory;
}

} // namespace

void SetModuleBusFactory(ModuleBusFactory factory)
{
    BusFactory() = std::move(factory);
}

// Has to run before a configuration is constructed, because the client is created in the
// constructor's initialiser list and is not replaced later.
void SetXcpClientFactory(XcpClientFactory factory)
{
    ClientFactory() = std::move(factory);
}

int32_t CheckScopeFromText(const std::string& text)
{
    // The comparison is exact, including case; an unknown or empty text falls back to checking all
    // modules.
    if (text == "OnBusModule")
        return kCheckOnBusModules;
    if (text == "SelectedModule")
        return kCheckSelectedModule;
    return kCheckAllModules;
}

const char* CheckScopeText(int32_t scope)
{
    switch (scope) {
    case kCheckOnBusModules:
        return "OnBusModule";
    case kCheckSelectedModule:
        return "SelectedModule";
    default:
        return "AllModule";
    }
}

CConfiguration::CConfiguration(const std::string& path)
    : m_path(path), m_xcpClient(ClientFactory() ? ClientFactory()() : nullptr)
{
    // The second-family list follows the array from the first loaded module on.
    m_voskList = std::make_unique<CVoskModuleList>(*this);
    m_vosk = m_voskList.get();
    // The second-family module list registers with the event hub here once it
    // exists; the configuration keeps its own array itself. The bus factory
    // attaches the XCP module access to the client and the memory map.
    if (!m_path.empty())
        Load();
    else
        ChooseCanBackend();
    // The bus is created after loading, so the factory gets a configuration that already has its
    // modules. Until then m_bus is null and AddModule opens no session, even with connect set.
    if (BusFactory())
        m_bus = BusFactory()(*this);
    if (m_bus)
        m_bus->BindCanDriver();
}

CConfiguration::~CConfiguration()
{
    // Sessions are closed while the records still exist, since the bus addresses modules by their
    // index in this array.
    if (m_bus)
        m_bus->DisconnectAllXcp();
    // Observers first, so that nobody is told of the records going away.
    m_events = CModuleListEvents();
    m_modules.clear();
    if (GetCanBackendControl().close)
        GetCanBackendControl().close();
    m_bus.reset();
    m_vosk = nullptr;
    m_voskList.reset();
    // After the disconnects and the closing of the back-ends, which may still use it.
    m_xcpClient.reset();
    // Cleared only when it points here, so destroying a second configuration leaves the one in use
    // alone.
    if (g_pConfiguration == this)
        g_pConfiguration = nullptr;
}

void CConfiguration::ChooseCanBackend()
{
    if (!GetCanBackendControl().choose)
        return;
    // One settings object makes the whole trip: it is filled, handed to the installed choose
    // function and then taken over. Without such a function the global settings stay as they are.
    CanBackendSettings settings = MakeCanBackendSettings();
    GetCanBackendControl().choose(settings);
    TakeCanBackendChoice(settings);
}

void CConfiguration::SetDefaults()
{
    g_GlobalSettings = GlobalSettings::Defaults();
    m_checkScope = kCheckAllModules;
    m_checkForInput = 0;
    m_checkRawIdentifiers = 0;
    // ReadGlobalSection only appends to this list, so it has to be emptied before a file is read
    // or old entries would stay in front.
    m_dbcFiles.clear();
}

void CConfiguration::ReadGlobalSection(const platform::ProfileFile& profile, size_t section)
{
    ReadGlobalSettings(profile, section);
    // Comes after the numeric keys have been read, so that the choice is made with the file's
    // settings.
    ChooseCanBackend();

    m_checkScope = CheckScopeFromText(profile.GetString(section, "CHECK_MEAS_BUS_IDENT_SCOPE", "AllModule"));
    // Both options go through one working number that starts at 1: a text
    // that is no number leaves it (1, or the first option's value for the
    // second); a missing key reads as "0".
    int32_t working = 1;
    ParseGlobalDecimal(profile.GetString(section, "CHECK_MEAS_BUS_IDENT_FOR_INPUT", "0", 100), working);
    m_checkForInput = working != 0 ? 1 : 0;
    ParseGlobalDecimal(profile.GetString(section, "CHECK_MEAS_BUS_RAW_IDENT", "0", 100), working);
    m_checkRawIdentifiers = working != 0 ? 1 : 0;

    // The count comes from the file: read no further than the section's keys.
    int32_t count = profile.GetInt(section, "DBC_FILENAME_COUNT", 0);
    // A count of 5000 in a section with 40 keys tries 40 names at most; a negative count makes the
    // limit negative and the loop does not run.
    int64_t limit = std::min<int64_t>(count, static_cast<int64_t>(profile.KeyCount(section)));
    for (int64_t n = 0; n < limit; ++n) {
        std::string key = "DBC_FILENAME_" + platform::FormatInt32(static_cast<int32_t>(n));
        std::string file = profile.GetString(section, key, "");
        // Missing or empty entries are skipped, so the list closes up: with only numbers 0 and 2
        // present, the file of number 2 lands at position 1 and is saved as DBC_FILENAME_1.
        if (!file.empty())
            m_dbcFiles.push_back(file);
    }
}

void CConfiguration::WriteGlobalSection() const
{
    WriteGlobalSettings();
    const char* s = kGlobalSectionName;
    IniSetString(s, "CHECK_MEAS_BUS_IDENT_SCOPE", CheckScopeText(m_checkScope));
    IniSetLong(s, "CHECK_MEAS_BUS_IDENT_FOR_INPUT", m_checkForInput);
    IniSetLong(s, "CHECK_MEAS_BUS_RAW_IDENT", m_checkRawIdentifiers);
    IniSetLong(s, "DBC_FILENAME_COUNT", static_cast<int32_t>(m_dbcFiles.size()));
    for (size_t n = 0; n < m_dbcFiles.size(); ++n)
        IniSetString(s, "DBC_FILENAME_" + platform::FormatInt32(static_cast<int32_t>(n)), m_dbcFiles[n]);
}

CModule* CConfiguration::GetModule(int index) const
{
    if (index < 0 || index >= GetModuleCount())
        return nullptr;
    return m_modules[static_cast<size_t>(index)].get();
}

int CConfiguration::AddModule(std::unique_ptr<CModule> module, bool connect)
{
    if (!module)
        return -1;
    // The pointer is kept for the event because the unique_ptr is empty after the move.
    CModule* raw = module.get();
    m_modules.push_back(std::move(module));
    m_events.FireAdded(raw);
    if (connect && m_bus)
        m_bus->ConnectXcpAndMark(GetModuleCount() - 1, 0);
    return 1;
}

int CConfiguration::CopyModuleSettings(int source, int target)
{
    CModule* from = GetModule(source);
    CModule* to = GetModule(target);
    if (!from || !to)
        return -1;
    to->CopyParts(*from, 0);
    m_events.FireCopied(source, target);
    return 1;
}

int CConfiguration::RemoveModule(int index)
{
    CModule* module = GetModule(index);
    if (!module)
        return -1;
    // Must happen before the erase: afterwards the index names the next module, or none, and the
    // record is gone.
    if (m_bus && module->IsFoundOnBus() == 1 && module->GetProtocolType() == kProtocolXcp)
        m_bus->DisconnectXcpAndMark(index, 0);
    m_modules.erase(m_modules.begin() + index);
    // Observers hear the old index when the array has already closed up; after removing 1 of 0..2,
    // the former module 2 answers to 1.
    m_events.FireRemoved(index);
    return 1;
}

int CConfiguration::ReplaceModule(int index, std::unique_ptr<CModule> module, bool connect)
{
    // The new module is tested before anything is removed, so a null one cannot cost the existing
    // record.
    if (!module || index < 0 || index > GetModuleCount())
        return -1;
    if (index == GetModuleCount())
        return AddModule(std::move(module), connect);
    // Observers see a replacement as a removal followed by an insertion at the same index, and the
    // old module's XCP session is closed on the way.
    if (RemoveModule(index) != 1)
        return -1;
    CModule* raw = module.get();
    m_modules.insert(m_modules.begin() + index, std::move(module));
    m_events.FireInserted(index, raw);
    if (connect && m_bus)
        m_bus->ConnectXcpAndMark(index, 0);
    return 1;
}

CModule* CConfiguration::FindModule(int32_t productNumber, int32_t serial) const
{
    for (const auto& m : m_modules) {
        if (m->GetXcpProductNumber() == productNumber && m->GetSerialNumber() == serial)
            return m.get();
    }
    return nullptr;
}

void CConfiguration::SetDbcFileList(const std::vector<std::string>& files)
{
    if (&files != &m_dbcFiles)
        m_dbcFiles = files;
}

int CConfiguration::SetCanBaudrate(int32_t bitsPerSecond, bool apply)
{
    const CanBackendControl& can = GetCanBackendControl();
    // With apply set, a missing setBitrate function counts as failure just like a non-zero result,
    // and the stored rate is left untouched.
    if (apply && (!can.setBitrate ||
                  can.setBitrate(g_GlobalSettings.activeCanHardware, static_cast<uint32_t>(bitsPerSecond)) != 0))
        return -1;
    g_GlobalSettings.canBusBaudrate = bitsPerSecond;
    return 1;
}

int CConfiguration::ReinitXcpAccess()
{
    if (!m_bus)
        return 0;
    m_bus->BindCanDriver();
    return 1;
}

int CConfiguration::BindXcpModule(int index)
{
    CModule* m = GetModule(index);
    // The order matters: the record is tested for null before it is queried, and both pointers are
    // tested here because the lines below dereference them.
    if (!m || !m_vosk || !m_vosk->HasObject(index) || m->GetProtocolType() != kProtocolXcp ||
        m->GetTransportType() != kTransportCan || !m->GetXcpAddress() || !m->GetXcpSlaveInfo())
        return 0;
    const CXcpCanAddress& a = *m->GetXcpAddress();
    m_vosk->Bind(index, a.masterToSlaveId, (a.masterToSlaveFlags & kXcpFlagExtendedId) != 0, a.slaveToMasterId,
                 (a.slaveToMasterFlags & kXcpFlagExtendedId) != 0, *m->GetXcpSlaveInfo());
    return 1;
}

int CConfiguration::InitXcpModule(int index)
{
    if (BindXcpModule(index) != 1)
        return 0;
    // The object's calls report success as 0, which is turned into this class's 1.
    return m_vosk->BasicInit(index) == 0 ? 1 : 0;
}

int CConfiguration::ReadXcpModuleParameters(int index)
{
    if (BindXcpModule(index) != 1)
        return 0;
    // A failed initialisation ends the condition, so no upload is attempted on an object that is
    // not ready.
    if (m_vosk->BasicInit(index) != 0 || m_vosk->UploadParameters(index) != 0)
        return -1;
    return 1;
}

int CConfiguration::WriteXcpModuleParameters(int index)
{
    if (BindXcpModule(index) != 1)
        return 0;
    if (m_vosk->BasicInit(index) != 0 || m_vosk->DownloadParameters(index) != 0)
        return -1;
    return 1;
}

int CConfiguration::VerifyXcpModuleParameters(int index)
{
    // The result is not used: a module that has an object is compared even if binding was refused,
    // so 0 here means no object, not a wrong protocol.
    BindXcpModule(index);
    if (!m_vosk || !m_vosk->HasObject(index))
        return 0;
    m_vosk->BasicInit(index);
    // Any result other than 1 clears the flag, but the method still returns 1, so callers must
    // read the difference from the record.
    if (m_vosk->VerifyParameters(index) != 1)
        GetModule(index)->SetInSync(0);
    return 1;
}

int CConfiguration::WriteFlowModuleUserName(int index)
{
    CModule* m = GetModule(index);
    if (!m || !m_vosk || !m_vosk->HasObject(index))
        return 0;
    if (!KindHasXcpFlowObject(m->GetDesignation()))
        return 0;
    // The whole 24-byte field of the header image, zero padding included.
    return m_vosk->WriteUserName(index, m->Header().bytes + CModuleHeader::kUserNameOffset,
                                 CModuleHeader::kUserNameSize) == 0
               ? 1
               : 0;
}

void CConfiguration::ResetVoskDefaults(int index)
{
    if (GetModule(index) && m_vosk && m_vosk->HasObject(index))
        m_vosk->ResetDefaults(index);
}

CModule* ModuleAt(int index)
{
    return g_pConfiguration ? g_pConfiguration->GetModule(index) : nullptr;
}

std::string ModuleNameAt(int index)
{
    return ModuleNameOf(ModuleAt(index));
}

int ModuleCount()
{
    return g_pConfiguration ? g_pConfiguration->GetModuleCount() : 0;
}

int FindModuleBySerial(int32_t serial)
{
    if (!g_pConfiguration)
        return -1;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        // Only the serial number counts here, so the first match in array order wins; FindModule
        // also compares the product number.
        if (g_pConfiguration->GetModule(i)->GetSerialNumber() == serial)
            return i;
    }
    return -1;
}

int IndexOfModule(const CModule* module)
{
    if (!g_pConfiguration || !module)
        return -1;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        // Compares addresses, not contents, so a copy with the same serial number is not found.
        if (g_pConfiguration->GetModule(i) == module)
            return i;
    }
    return -1;
}
