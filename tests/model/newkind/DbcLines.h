#pragma once
// The DBC lines a module's view exports: messages, comments and value types.
#include <sstream>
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
    std::ostringstream out;
    out.precision(17);
    for (const dbc::DbcChannelSignal& s : dbc::DbcChannelSignals(view, dbc::DbcExportSettings{}))
        out << s.channel << " id " << s.identifier << " start " << s.startBit << " length " << s.bitLength << " order "
            << int(s.byteOrder) << " signed " << s.isSigned << " factor " << s.factor << " offset " << s.offset
            << " unit " << s.unit << "\n";
    return out.str();
}
