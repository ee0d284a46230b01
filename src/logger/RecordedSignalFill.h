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

// Fills the recorded signals of one logger's buses as the bus page does when
// it is left (read the files not yet represented, merge, append the rest).
// Freshly read signals stay unrecorded: only what the configuration recorded
// is recorded. Returns German report lines (unreadable files, recorded
// signals that no file of their bus defines), each ending in CR LF.
std::string FillRecordedSignals(LoggerSettings& logger, const std::string& loggerSerial, CDbcDatabase& database);

// The same for every data-logger module of the configuration, relative file
// entries read from `baseFolder`; the report of all of them, empty when all
// went well.
std::string FillRecordedSignals(CConfiguration& configuration, const dbc::DbcExportOptions& options,
                                const std::string& baseFolder);
