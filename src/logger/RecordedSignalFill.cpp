#include "logger/RecordedSignalFill.h"

#include <unordered_set>

#include "dbc/DbcDatabase.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/Numbers.h"

std::string FillRecordedSignals(LoggerSettings& logger, const std::string& loggerSerial, CDbcDatabase& database)
{
    std::string report;
    std::size_t problemsBefore = database.Problems().size();
    for (int b = 0; b < kLoggerBusCount; ++b) {
        const DbcFileRefList& files = logger.busFiles[static_cast<std::size_t>(b)];
        DbcSignalList& busSignals = logger.busSignals[static_cast<std::size_t>(b)];
        if (busSignals.empty())
            continue;
        database.ReloadBus(files, busSignals, true);
        for (std::size_t i = problemsBefore; i < database.Problems().size(); ++i)
            report += database.Problems()[i] + "\r\n";
        problemsBefore = database.Problems().size();
        std::unordered_set<std::string> listed;
        for (const DbcFileRef& f : files)
            listed.insert(f.fullPath);
        // Every signal read now has one of the bus's entries as its source.
        for (const DbcSignal& s : busSignals) {
            if (s.selected && listed.count(s.filePath) == 0)
                report += "Datenlogger " + loggerSerial + ", CAN" + platform::FormatInt32(b + 1) + ": das Signal \"" +
                          s.signalName + "\" ist in keiner .dbc-Datei des Busses definiert.\r\n";
        }
    }
    return report;
}

std::string FillRecordedSignals(CConfiguration& configuration, const dbc::DbcExportOptions& options,
                                const std::string& baseFolder)
{
    CDbcDatabase database(dbc::ConfiguredModuleFinder(&configuration, options),
                          dbc::DbcExportSettings{g_GlobalSettings.dbcFormat, options.forceSiUnits});
    database.SetBaseFolder(baseFolder);
    std::string report;
    for (int i = 0; i < configuration.GetModuleCount(); ++i) {
        CModule* module = configuration.GetModule(i);
        if (module == nullptr || !IsKindWord(module->GetDesignation(), ModuleKind::Logger))
            continue;
        report += FillRecordedSignals(module->Logger(), module->GetSerialNumberText(), database);
    }
    return report;
}
