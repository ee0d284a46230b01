/*
 * Offers free functions over the one global configuration and carries out the work around saving
 * it. Functions that use g_pConfiguration directly test it first and answer a missing
 * configuration with an empty or neutral result. InputsWrittenOverText looks for files that a save
 * would both read and overwrite, and may leave the older registry list in t_legacyOfSave; a later
 * ExportDbc on the same thread uses that copy and clears it. ExportVanDrelConfigs completes the
 * recorded signals before the logger files are written, and ForeignSetupNote words a notice about
 * files outside the set-up's folder.
 */
#include "app/ConfigurationAccess.h"

#include "app/AppGlobals.h"
#include "bus/ModuleBus.h"
#include "dbc/DbcExport.h"
#include "dbc/qt/LegacyAppendDbcList.h"
#include "logger/RecordedSignalFill.h"
#include "logger/VanDrelConfig.h"
#include "model/ConfigFile.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleKinds.h"
#include "model/ModuleName.h"
#include "model/SetupFiles.h"
#include "model/VoskModuleList.h"
#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/files/GuardedFile.h"

#include <optional>
#include <unistd.h>

namespace appconfig {

bool HasConfiguration()
{
    return g_pConfiguration != nullptr;
}

void EnsureConfiguration()
{
    if (!g_pConfiguration)
        g_pConfiguration = new CConfiguration();
}

void DestroyConfiguration()
{
    delete g_pConfiguration;
    // Cleared so that the null tests in the other functions hold and a second call does nothing.
    g_pConfiguration = nullptr;
}

// The old configuration is gone before the new one is read, and g_pConfiguration is null while the
// constructor runs. Pointers to the old object must not be used after this call.
void CreateFromFile(const std::string& path)
{
    DestroyConfiguration();
    g_pConfiguration = new CConfiguration(path);
}

void SetConfigFilePath(const std::string& path)
{
    g_configFilePath = path;
}
std::string ConfigFilePath()
{
    return g_configFilePath;
}
int StartMode()
{
    return g_nStartMode;
}

int ModuleCount()
{
    // The leading :: picks the global function; without it this one would call itself.
    return ::ModuleCount();
}

CModule* Module(int index)
{
    return ::ModuleAt(index);
}

bool IsModuleFoundOnBus(int index)
{
    const CModule* module = Module(index);
    // Only the exact value 1 counts as found, not just any non-zero result.
    return module && module->IsFoundOnBus() == 1;
}

void RemoveModule(int index)
{
    if (g_pConfiguration)
        g_pConfiguration->RemoveModule(index);
}

void SetDefaults()
{
    if (g_pConfiguration)
        g_pConfiguration->SetDefaults();
}

std::vector<std::string> GetDbcFileList()
{
    return g_pConfiguration ? g_pConfiguration->GetDbcFileList() : std::vector<std::string>();
}

void SetDbcFileList(const std::vector<std::string>& files)
{
    if (g_pConfiguration)
        g_pConfiguration->SetDbcFileList(files);
}

void ConnectAllXcp()
{
    if (CModuleBus* bus = ModuleBusOf(g_pConfiguration))
        bus->ConnectAllXcp(0);
}

void CheckAllModules()
{
    if (CModuleBus* bus = ModuleBusOf(g_pConfiguration))
        bus->CheckAllModules(0);
}

// Pairs the begin of a locate pass with its end on every way out of the block. The destructor
// looks the bus up again rather than remembering it, so the configuration must not be replaced
// while the scope lives.
LocatePassScope::LocatePassScope()
{
    if (CModuleBus* bus = ModuleBusOf(g_pConfiguration))
        bus->BeginLocatePass();
}

LocatePassScope::~LocatePassScope()
{
    if (CModuleBus* bus = ModuleBusOf(g_pConfiguration))
        bus->EndLocatePass();
}

bool SaveAs(const std::string& path)
{
    return g_pConfiguration && g_pConfiguration->SaveAs(path);
}

std::string SaveError()
{
    return GetConfigurationSaveError();
}

namespace {

// Shared by the DBC export and the filling of recorded signals, so both work with the same unit
// setting and pre-dividers. The legacy list is not set here; ExportDbc adds it.
dbc::DbcExportOptions DbcOptions()
{
    dbc::DbcExportOptions options;
    options.forceSiUnits = g_bForceSiUnits;
    // Pre-dividers of the second-family analog modules scale their DBC signals.
    options.preDividers = [](const CConfiguration&, int moduleIndex) {
        // One divider per analog channel, in the order the channel parameters come; empty when the
        // module has none.
        std::vector<uint8_t> dividers;
        for (const DUDChannelParams& params : AnalogChannelParamsOf(moduleIndex))
            dividers.push_back(params.GetPredivider());
        return dividers;
    };
    return options;
}

// The older registry list as the look before a save read it (found, entries):
// the save's DBC export takes it from there, one read of the settings per save.
thread_local std::optional<std::pair<bool, std::vector<std::string>>> t_legacyOfSave;

// Answers the export's request for the older list from t_legacyOfSave when that is filled, passing
// on the stored found flag, and otherwise from the registry list itself. DeleteKey goes to the
// registry list in either case.
class LegacyListOfSave : public dbc::ILegacyAppendDbcList {
public:
    bool ReadEntries(std::vector<std::string>& entries) override
    {
        if (t_legacyOfSave) {
            entries.insert(entries.end(), t_legacyOfSave->second.begin(), t_legacyOfSave->second.end());
            return t_legacyOfSave->first;
        }
        return List().ReadEntries(entries);
    }
    void DeleteKey() override { List().DeleteKey(); }

private:
    // Created on first use, so an export served from the stored copy does not construct the
    // registry list for reading.
    CLegacyAppendDbcList& List()
    {
        if (!m_list)
            m_list.emplace();
        return *m_list;
    }
    std::optional<CLegacyAppendDbcList> m_list;
};

} // namespace

ExportResult ExportDbc(const std::string& dbcPath)
{
    if (!g_pConfiguration)
        return ExportResult::Written;
    // The options hold only its address, so it has to outlive the ExportDbcFile call.
    LegacyListOfSave legacy;
    dbc::DbcExportOptions options = DbcOptions();
    options.legacy = &legacy;
    const dbc::DbcExportResult result = dbc::ExportDbcFile(*g_pConfiguration, dbcPath, options);
    // Cleared before the status is looked at, so a failed export leaves no old list behind for the
    // next save either.
    t_legacyOfSave.reset();
    if (result.status == dbc::DbcExportStatus::Failed)
        return ExportResult::Failed;
    return result.fileListChanged ? ExportResult::WrittenKeepModified : ExportResult::Written;
}

bool ExportVanDrelConfigs(const std::string& savedPath)
{
    if (!g_pConfiguration)
        return true;
    // The configuration file does not keep how a recorded signal is decoded:
    // read it from the buses' DBC files before the loggers' files are written.
    // Relative .dbc entries stand beside the file the configuration came from
    // (also when configure-and-exit saves it elsewhere); a new one has none.
    const std::string& from = g_pConfiguration->GetPath().empty() ? savedPath : g_pConfiguration->GetPath();
    const std::size_t slash = from.find_last_of('/');
    // "/data/set/a.cfg" gives "/data/set"; a bare file name gives ".".
    const std::string folder = slash == std::string::npos ? std::string(".") : from.substr(0, slash);
    const std::string report = FillRecordedSignals(*g_pConfiguration, DbcOptions(), folder);
    return ExportVanDrelConfigsAndReport(*g_pConfiguration, savedPath, report, folder);
}

std::string InputsWrittenOverText(const std::string& target, const std::string& dbcPath)
{
    if (!g_pConfiguration)
        return {};
    // Starts false for a configuration without modules, so its DBC path counts as an output. The
    // loop ends at the first module that is no data logger, and a null module counts as such.
    std::vector<std::string> outputs{target};
    // A set-up of data loggers alone gets no DBC file: an old one stays.
    bool onlyLoggers = g_pConfiguration->GetModuleCount() > 0;
    for (int i = 0; i < g_pConfiguration->GetModuleCount() && onlyLoggers; ++i) {
        const CModule* module = g_pConfiguration->GetModule(i);
        onlyLoggers = module != nullptr && IsDataLoggerWord(module->GetDesignation());
    }
    if (!onlyLoggers)
        outputs.push_back(dbcPath);
    // The appended files the export takes (none without a DBC file): the
    // older registry list stands in for an empty list.
    std::vector<std::string> appended;
    if (!onlyLoggers)
        appended = g_pConfiguration->GetDbcFileList();
    // Drops a list left by an earlier look that no export followed.
    t_legacyOfSave.reset();
    if (!onlyLoggers && appended.empty()) {
        const bool found = CLegacyAppendDbcList().ReadEntries(appended);
        // Stored even when nothing was found, so the export gets that answer too without reading
        // again.
        t_legacyOfSave.emplace(found, appended);
    }
    // Relative bus entries are read beside the file the set-up came from, as the save reads them.
    const std::string& from = g_pConfiguration->GetPath().empty() ? target : g_pConfiguration->GetPath();
    const std::size_t slash = from.find_last_of('/');
    const std::vector<InputWrittenOver> found = InputsAmongOutputs(
        *g_pConfiguration, appended, slash == std::string::npos ? std::string(".") : from.substr(0, slash), outputs);
    if (found.empty())
        return {};
    std::string text;
    // One paragraph per endangered output with its readers beneath; outputs that nothing reads are
    // skipped.
    for (const std::string& output : outputs) {
        std::string readers;
        for (const InputWrittenOver& f : found) {
            if (f.output != output)
                continue;
            // A negative module index stands for an entry of the append list, which belongs to no
            // logger or bus.
            const CModule* module = f.module >= 0 ? g_pConfiguration->GetModule(f.module) : nullptr;
            readers += "\n  - ";
            readers += module != nullptr
                           ? "Datenlogger " + ModuleNameText(module->GetSerialNumberText(), module->GetDesignation()) +
                                 ", .dbc-Datei des Busses CAN" + std::to_string(f.bus)
                           : "Liste Konfiguration -> Anhängen an .dbc"_cp;
            readers += " (Eintrag \"" + f.entry + "\")";
        }
        if (readers.empty())
            continue;
        // The message is Windows-1252 text while the path is UTF-8, hence the conversion. The line
        // break is put only between paragraphs.
        text += (text.empty() ? "" : "\n") + std::string("Die Datei ") + platform::Utf8ToCp1252(output) +
                " würde beim Speichern überschrieben, die Konfiguration liest sie aber:"_cp + readers;
    }
    return text + "\nSpeichern Sie die Konfiguration unter einem anderen Namen (Konfiguration -> Speichern unter), "
                  "oder benennen Sie die Datei um und tragen Sie den neuen Namen dort ein."_cp;
}

// Returns an empty text, meaning nothing to tell, without a configuration, when TrustedOwner
// accepts the owner for the effective user, or when no carried file lies outside the set-up's
// folder.
std::string ForeignSetupNote(const std::string& path, uid_t owner)
{
    if (!g_pConfiguration || platform::TrustedOwner(owner, geteuid()))
        return {};
    const std::size_t slash = path.find_last_of('/');
    const std::vector<std::string> outside =
        CarriedFilesOutside(*g_pConfiguration, slash == std::string::npos ? std::string(".") : path.substr(0, slash));
    if (outside.empty())
        return {};
    // Keeps the message box readable: of 23 files the first 20 are named and the last line says
    // "(und 3 weitere)".
    constexpr std::size_t kNamed = 20;
    std::string names;
    for (std::size_t i = 0; i < outside.size() && i < kNamed; ++i)
        names += "\r\n  " + outside[i];
    if (outside.size() > kNamed)
        names += "\r\n  (und " + std::to_string(outside.size() - kNamed) + " weitere)";
    // Named, not refused: the file may well be meant for the user, and a
    // save gives what it writes no wider read rights than the files it takes.
    return "Die Konfiguration "_cp + platform::Utf8ToCp1252(path) + " gehört nicht Ihnen, sondern dem "_cp +
           platform::UserNameText(owner) +
           ". Sie nennt Dateien außerhalb ihres Ordners, deren Inhalt beim Speichern übernommen wird (in die "
           ".dbc-Datei oder vandrel.cfg):"_cp +
           names +
           "\r\nPrüfen Sie diese Einträge (Anhängen an .dbc, Signalseite des Datenloggers), bevor Sie "
           "speichern."_cp;
}

// The call inside needs its leading ::, since this function hides the global one of the same name
// and would otherwise recurse.
void DeleteLegacyAppendDbcKey()
{
    ::DeleteLegacyAppendDbcKey();
}

} // namespace appconfig
