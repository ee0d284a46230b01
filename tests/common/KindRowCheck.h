#pragma once
// What a row of the table of module kinds leaves out of its behaviours, and
// the rows the pair tests compare.
#include <string>
#include <vector>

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

// A row that names one other kind for all four behaviours, and that kind's row:
// the pair whose answers must be alike, names swapped (`theirs` null when no
// row has that kind).
struct ResemblingPair {
    const ModuleKindRow* mine;
    const ModuleKindRow* theirs;
};

inline std::vector<ResemblingPair> RowsResemblingAnother()
{
    size_t count = 0;
    const ModuleKindRow* rows = ModuleKindRows(count);
    std::vector<ResemblingPair> pairs;
    for (size_t r = 0; r < count; ++r) {
        const KindBehaviour& b = rows[r].behaves;
        if (b.dbc == rows[r].kind || b.dbc != b.signalWidth || b.dbc != b.firmware || b.dbc != b.capabilities)
            continue;
        const ModuleKindRow* theirs = nullptr;
        for (size_t o = 0; o < count && !theirs; ++o)
            if (rows[o].kind == b.dbc)
                theirs = &rows[o];
        pairs.push_back({&rows[r], theirs});
    }
    return pairs;
}

} // namespace testutil
