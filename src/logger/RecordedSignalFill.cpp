#include "logger/RecordedSignalFill.h"

#include <unordered_set>

#include "dbc/DbcDatabase.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/Numbers.h"

namespace {

// The problems `database` met since `seen`, one line each.
void TakeProblems(const CDbcDatabase& database, std::size_t& seen, std::string& report)
{
    for (; seen < database.Problems().size(); ++seen)
        report += database.Problems()[seen] + "\r\n";
}

std::string FillLogger(LoggerSettings& logger, const std::string& loggerSerial, CDbcDatabase& database,
                       CDbcDefinitions& defined)
{
    std::string report;
    std::size_t problemsSeen = database.Problems().size();
    for (int b = 0; b < kLoggerBusCount; ++b) {
        const DbcFileRefList& files = logger.busFiles[static_cast<std::size_t>(b)];
        DbcSignalList& busSignals = logger.busSignals[static_cast<std::size_t>(b)];
        if (busSignals.empty())
            continue;
        // An entry the list holds signals of is already read (the bus page
        // did it): its signals are decoded and stay as they are.
        std::unordered_set<std::string_view> represented;
        for (const DbcSignal& s : busSignals)
            represented.insert(s.filePath.view());
        std::vector<const std::string*> entries; // to look in, in the list's order, each once
        std::unordered_set<std::string_view> listed;
        for (const DbcFileRef& f : files)
            if (listed.insert(f.fullPath).second && represented.count(f.fullPath) == 0)
                entries.push_back(&f.fullPath);
        // Each entry read (or its problem reported) before the bus's signals are looked up.
        for (const std::string* entry : entries)
            defined.Load(*entry);
        TakeProblems(database, problemsSeen, report);
        // The first definition of each recorded signal in the entries'
        // order, as the bus page's merge takes it.
        std::vector<const DbcSignal*> definitions(busSignals.size(), nullptr);
        bool multiplexed = false;
        for (std::size_t i = 0; i < busSignals.size(); ++i) {
            const DbcSignal& s = busSignals[i];
            if (!s.selected || listed.count(s.filePath.view()) != 0)
                continue;
            for (std::size_t e = 0; e < entries.size() && definitions[i] == nullptr; ++e)
                definitions[i] = defined.Find(*entries[e], s.signalName);
            multiplexed = multiplexed || (definitions[i] != nullptr && definitions[i]->multiplexKind == 2);
        }
        if (multiplexed) {
            // vandrel.cfg takes a multiplexed signal's multiplexor from the
            // signals beside it in the bus's list: this bus gets its entries'
            // signals whole, as the bus page merges them.
            DbcSignalList fresh;
            for (const std::string* entry : entries) {
                const DbcSignalList& all = defined.Signals(*entry);
                fresh.insert(fresh.end(), all.begin(), all.end());
            }
            database.MergeFresh(busSignals, std::move(fresh), true);
        } else {
            for (std::size_t i = 0; i < busSignals.size(); ++i) {
                DbcSignal& s = busSignals[i];
                if (!s.selected || listed.count(s.filePath.view()) != 0)
                    continue;
                // Only how the signal is decoded changes. Its source stays as
                // the configuration gave it: an entry counts as read once the
                // list holds a signal of it, and the bus page then would never
                // show the rest of its signals.
                DbcSignal filled = definitions[i] != nullptr ? *definitions[i] : DbcSignal{};
                KeepSettings(filled, s);
                filled.signalName = s.signalName;
                filled.filePath = s.filePath;
                s = std::move(filled);
            }
        }
        for (std::size_t i = 0; i < busSignals.size(); ++i) {
            const DbcSignal& s = busSignals[i];
            // Merged whole, a defined signal has its entry as its source.
            const bool undefined = listed.count(s.filePath.view()) == 0 &&
                                   (multiplexed || i >= definitions.size() || definitions[i] == nullptr);
            if (s.selected && undefined)
                report += "Datenlogger " + loggerSerial + ", CAN" + platform::FormatInt32(b + 1) + ": das Signal \"" +
                          s.signalName + "\" ist in keiner .dbc-Datei des Busses definiert.\r\n";
        }
    }
    return report;
}

} // namespace

std::string FillRecordedSignals(LoggerSettings& logger, const std::string& loggerSerial, CDbcDatabase& database)
{
    CDbcDefinitions definitions(database);
    return FillLogger(logger, loggerSerial, database, definitions);
}

std::string FillRecordedSignals(CConfiguration& configuration, const dbc::DbcExportOptions& options,
                                const std::string& baseFolder)
{
    CDbcDatabase database(dbc::ConfiguredModuleFinder(&configuration, options),
                          dbc::DbcExportSettings{g_GlobalSettings.dbcFormat, options.forceSiUnits});
    database.SetBaseFolder(baseFolder);
    // Every data logger's buses look in one set of definitions: a file many
    // buses list is read once.
    CDbcDefinitions definitions(database);
    std::string report;
    for (int i = 0; i < configuration.GetModuleCount(); ++i) {
        CModule* module = configuration.GetModule(i);
        if (module == nullptr || !IsDataLoggerWord(module->GetDesignation()))
            continue;
        report += FillLogger(module->Logger(), module->GetSerialNumberText(), database, definitions);
    }
    return report;
}
