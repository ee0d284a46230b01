#pragma once
// The DBC export of the configuration, run by every save: one call that
// writes the DBC file beside the configuration file and says how it went.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbc/DbcFileFrame.h"

class CConfiguration;
class CModule;

namespace dbc {

struct DbcExportOptions {
    // User preference FORCE_USE_SI_UNIT.
    bool forceSiUnits = false;
    // The older registry list, taken over when the configuration's list is
    // empty; null: not consulted.
    ILegacyAppendDbcList* legacy = nullptr;
    // Pre-dividers (AC_PREDIVIDER) of the second-family analog parameter
    // records of a module, one per channel; empty when it has none. Unset:
    // no module has such records.
    std::function<std::vector<uint8_t>(const CConfiguration&, int moduleIndex)> preDividers;
};

// Snapshot of what the export reads of one module record.
DbcModuleView MakeDbcModuleView(const CModule& module);

// Writes the DBC file of all modules of `configuration` to `dbcPath` (a UTF-8
// file name; the list entries are Windows-1252 texts like every model text), whole
// or not at all, using the global settings ZEB_SPEED_DBC, ZEB_GPS_DBC and
// DBC_FORMAT. Failed: the file could not be written (reported by a message
// box; the old file is unchanged) and the save counts as failed.
// result.fileListChanged: entries of the older registry list were added to
// the configuration's list; keep the document modified so that they are saved.
DbcExportResult ExportDbcFile(CConfiguration& configuration, const std::string& dbcPath,
                              const DbcExportOptions& options = {});

} // namespace dbc
