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

// The layout the DBC database gives a data logger for a module it finds by
// serial (a bus's "ZEB<serial>" entry): one line per channel signal, as the
// logger decodes it.
inline std::string DbcSignalsOf(const dbc::DbcModuleView& view)
{
    std::string out;
    for (const dbc::DbcChannelSignal& s : dbc::DbcChannelSignals(view, dbc::DbcExportSettings{}))
        out += std::to_string(s.channel) + " id " + std::to_string(s.identifier) + " start " +
               std::to_string(s.startBit) + " length " + std::to_string(s.bitLength) + " order " +
               std::to_string(s.byteOrder) + " signed " + std::to_string(s.isSigned) + " factor " +
               std::to_string(s.factor) + " offset " + std::to_string(s.offset) + " unit " + s.unit + "\n";
    return out;
}
