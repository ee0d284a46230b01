#pragma once
// What a row of the table of module kinds leaves out of its behaviours.
#include <string>

#include "model/ModuleKinds.h"

namespace testutil {

// The behaviours the row names no kind for, comma-separated; empty when it names all.
inline std::string MissingBehaviours(const ModuleKindRow& row)
{
    static constexpr std::pair<KindAspect, const char*> kAspects[] = {
        {KindAspect::Dbc, "DBC file"},
        {KindAspect::SignalWidth, "signal width"},
        {KindAspect::Firmware, "firmware list"},
        {KindAspect::Capabilities, "capabilities"},
    };
    std::string missing;
    for (const auto& [aspect, name] : kAspects)
        if (row.behaves.Of(aspect) == kKindNotGiven)
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    return missing;
}

// Every row, each naming what it leaves out: "Zaehlwerk: firmware list".
inline std::string RowsWithMissingBehaviours()
{
    size_t count = 0;
    const ModuleKindRow* rows = ModuleKindRows(count);
    std::string report;
    for (size_t i = 0; i < count; ++i)
        if (std::string missing = MissingBehaviours(rows[i]); !missing.empty())
            report += std::string(rows[i].word) + ": " + missing + "\n";
    return report;
}

} // namespace testutil
