#pragma once
// The configuration file keeps of a recorded signal only its name and its
// logging and display settings; vandrel.cfg also needs how to decode it
// (identifier, start bit, length, byte order, sign, factor, offset). Before
// vandrel.cfg is written, those details are read again from each bus's DBC
// files and module entries, whether or not the logger pages were opened.
#include <string>

#include "dbc/DbcExport.h"
#include "model/LoggerRecords.h"

class CConfiguration;
class CDbcDatabase;

// Gives each recorded signal of one logger's buses how it is decoded, from
// the first of its bus's entries (DBC files, module entries) that defines
// its name (a copy's "#n" left out), as the bus page's merge would. Entries
// the bus's list already holds signals of are not read again; every other
// entry is read once, and nothing of it is kept but the recorded signals'
// definitions. A recorded signal keeps its settings, name and source; one
// that no entry defines is left with no decoding (no message, factor 0).
// Returns German report lines (unreadable files, recorded signals that no
// entry of their bus defines), each ending in CR LF.
std::string FillRecordedSignals(LoggerSettings& logger, const std::string& loggerSerial, CDbcDatabase& database);

// The same for every data-logger module of the configuration, relative file
// entries read from `baseFolder`, each entry read once for all of them; the
// report of all of them, empty when all went well.
std::string FillRecordedSignals(CConfiguration& configuration, const dbc::DbcExportOptions& options,
                                const std::string& baseFolder);
