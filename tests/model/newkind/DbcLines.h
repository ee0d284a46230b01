#pragma once
// The DBC lines a module's view exports: messages, comments and value types.
#include <string>

#include "dbc/DbcExport.h"
#include "dbc/DbcModuleExport.h"

inline std::string DbcLinesOf(const dbc::DbcModuleView& view)
{
    dbc::DbcExportSettings settings;
    dbc::DbcExportRun run;
    std::string out;
    dbc::WriteDbcMessages(out, view, settings, run);
    dbc::WriteDbcComments(out, view, settings);
    return out + run.valueTypes;
}
