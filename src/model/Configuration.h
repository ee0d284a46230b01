#pragma once
// The one configuration object: the module array (owning the module records),
// its change notification, the bus facade, the identifier-check options and
// the DBC files appended to the export. Reached through g_pConfiguration.
// Modules are addressed by their index in the array everywhere.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/BusAccess.h"
#include "model/IdOverlap.h"
#include "model/ModuleListEvents.h"

class CModule;
class CConfiguration;
class IVoskObjects;
class CVoskModuleList;
class CVoskFlowModule;
struct DUDChannelParams;
class IXcpClientAccess;

namespace platform {
class ProfileFile;
}

// Identifier-check scope (key CHECK_MEAS_BUS_IDENT_SCOPE).
enum CheckScope : int32_t { kCheckAllModules = 0, kCheckOnBusModules = 1, kCheckSelectedModule = 2 };

// Creates the bus facade of a new configuration (after its file was loaded).
// Installed by the bus layer; without one a configuration has no bus object
// and every bus operation of the model reports failure.
using ModuleBusFactory = std::function<std::unique_ptr<IModuleBusAccess>(CConfiguration&)>;
void SetModuleBusFactory(ModuleBusFactory factory);

// The configuration's module records in array order; it owns them.
using CModuleArray = std::vector<std::unique_ptr<CModule>>;

class CConfiguration {
public:
    // With a path: loads the file (global settings, CAN back-end choice,
    // modules); with an empty path: chooses the CAN back-end at once.
    explicit CConfiguration(const std::string& path = std::string());
    ~CConfiguration();
    CConfiguration(const CConfiguration&) = delete;
    CConfiguration& operator=(const CConfiguration&) = delete;

    const std::string& GetPath() const { return m_path; }

    // --- configuration file (implemented with the configuration file) ---
    void Load();
    bool SaveAs(const std::string& path);
    // The global section: the numeric keys, the CAN back-end choice, the check
    // options and the DBC file list; and their writing under TAV_KONF.
    void ReadGlobalSection(const platform::ProfileFile& profile, size_t section);
    void WriteGlobalSection() const;
    // Built-in global settings, check options 0, DBC file list emptied (no back-end choice).
    void SetDefaults();
    // Opens the CAN drivers and takes the wanted back-end, else the first one ready.
    void ChooseCanBackend();

    // --- module array ---
    int GetModuleCount() const { return static_cast<int>(m_modules.size()); }
    // Null outside 0..count-1.
    CModule* GetModule(int index) const;
    // Appends; the array takes ownership. connect: open the XCP session of the
    // new module (when a bus exists). 1 done, -1 for a null module.
    int AddModule(std::unique_ptr<CModule> module, bool connect);
    // The target takes header, channel table, protocol, transport and XCP
    // address of the source. 1 done; -1 (nothing changed) for an index outside the array.
    int CopyModuleSettings(int source, int target);
    // Removes and frees the module at index. 1 done; -1 (nothing changed) outside the array.
    int RemoveModule(int index);
    // Replaces the module at index (index == count appends). 1 done; -1 for an
    // index outside 0..count or a null module. Announced to the observers, so
    // every list kept by index stays in step.
    int ReplaceModule(int index, std::unique_ptr<CModule> module, bool connect);
    // First module with that second-family product number (0: first family)
    // and that serial number; null when none.
    CModule* FindModule(int32_t productNumber, int32_t serial) const;
    CModuleListEvents& GetEvents() { return m_events; }

    // --- identifier-check options ---
    int32_t GetCheckScope() const { return m_checkScope; }
    void SetCheckScope(int32_t scope) { m_checkScope = scope; }
    uint8_t GetCheckForInput() const { return m_checkForInput; }
    void SetCheckForInput(uint8_t v) { m_checkForInput = v; }
    uint8_t GetCheckRawIdentifiers() const { return m_checkRawIdentifiers; }
    void SetCheckRawIdentifiers(uint8_t v) { m_checkRawIdentifiers = v; }

    // --- identifier overlap check (module list rows in display order) ---
    // The first channel whose bits overlap another channel on the same
    // identifier, or that does not fit into the 64 data bits. moduleIndex -1
    // tests every module (each pair once), else that module against all.
    // applyScope: skip modules outside the scope option. record: replaces the
    // tested module's record on the tested side (a grid's working copy).
    // channel -1: every channel of the tested module(s).
    IdOverlapResult CheckIdOverlaps(int moduleIndex, bool applyScope, const CModule* record, int channel) const;
    // The German report; with ask, the question whether to change the value.
    std::string FormatIdOverlapReport(const IdOverlapResult& result, bool ask) const;
    // The report in a plain message box.
    void ShowIdOverlap(const IdOverlapResult& result) const;
    // The report with Yes/No (ask) or OK; the button pressed (IDYES, IDNO, IDOK).
    int ReportIdOverlap(const IdOverlapResult& result, bool ask) const;

    // --- DBC files appended to the export ---
    std::vector<std::string>& GetDbcFileList() { return m_dbcFiles; }
    const std::vector<std::string>& GetDbcFileList() const { return m_dbcFiles; }
    void SetDbcFileList(const std::vector<std::string>& files);

    // --- bus ---
    // Null while the bus layer has installed no facade.
    IModuleBusAccess* GetBus() const { return m_bus.get(); }
    // The XCP client every second-family object shares (created first, freed last).
    IXcpClientAccess* GetXcpClient() const { return m_xcpClient.get(); }
    // Stores CAN_BUS_BAUDRATE; with apply, first sets it on the active back-end:
    // -1 (value kept) when that fails. 1 done.
    int SetCanBaudrate(int32_t bitsPerSecond, bool apply);
    // Hands the CAN back-end to the XCP access again. 1 done, 0 without a bus.
    int ReinitXcpAccess();

    // --- second-family module objects (kept by module index) ---
    // Null until the second-family module list is attached; not owned here.
    IVoskObjects* GetVoskObjects() const { return m_vosk; }
    void SetVoskObjects(IVoskObjects* objects) { m_vosk = objects; }
    // 1 when the module has an object and speaks XCP on CAN: the object then
    // has the record's addressing and slave information; else 0. Nothing is sent.
    int BindXcpModule(int index);
    // Bind, then the object's basic initialisation: 1 when both succeed, else 0.
    int InitXcpModule(int index);
    // Parameter transfers of the object: 1 done; 0 no object or not XCP on CAN;
    // -1 when the initialisation or the transfer failed.
    int ReadXcpModuleParameters(int index);
    int WriteXcpModuleParameters(int index);
    // Compares module and object; clears the record's in-sync flag when they
    // differ. 1 checked, 0 no object.
    int VerifyXcpModuleParameters(int index);
    // The header's 24-byte user name into a flow or clock module: 1 done, else 0.
    int WriteFlowModuleUserName(int index);
    void ResetVoskDefaults(int index);
    // The configuration's own second-family list (created before the file is
    // loaded, kept in step with the module array through the event hub).
    CVoskModuleList* GetVoskModuleList() const { return m_voskList.get(); }
    // The channel-parameter records of the module's analog object: null unless
    // the list holds an analog object at index and the designation is analog,
    // whatever the other says (live decoding and DBC export read them).
    const std::vector<DUDChannelParams>* GetAnalogChannelParams(int index) const;
    // The module's flow or clock object: null unless the list holds one at index
    // and the designation is a flow or clock module's.
    CVoskFlowModule* GetVoskFlowModule(int index) const;
    // The second-family extra keys of a module section (implemented with the
    // module list): read for the module just added, written before the module keys.
    void ReadVoskExtras(const platform::ProfileFile& profile, size_t section);
    void WriteVoskExtras(const std::string& section, int index) const;

private:
    std::string m_path;
    int32_t m_checkScope = kCheckAllModules;
    uint8_t m_checkForInput = 0;
    uint8_t m_checkRawIdentifiers = 0;
    CModuleArray m_modules;
    CModuleListEvents m_events;
    std::vector<std::string> m_dbcFiles;
    std::unique_ptr<IXcpClientAccess> m_xcpClient;
    std::unique_ptr<IModuleBusAccess> m_bus;
    IVoskObjects* m_vosk = nullptr;
    std::unique_ptr<CVoskModuleList> m_voskList;
};

// The configuration in use; null while none exists.
extern CConfiguration* g_pConfiguration;

// Index of the first module whose full serial number equals `serial`; -1 when
// none or without configuration.
int FindModuleBySerial(int32_t serial);
// Index of a record in the module array; -1 when it is not there (a grid's
// working copy, for example), so callers never act on module 0 by mistake.
int IndexOfModule(const CModule* module);

// Text of a check scope and back.
int32_t CheckScopeFromText(const std::string& text);
const char* CheckScopeText(int32_t scope);
