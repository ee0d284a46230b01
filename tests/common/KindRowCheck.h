#pragma once
// What a row of the table of module kinds leaves out of its behaviours, and
// the rows the pair tests compare. The table's rows themselves (their kind
// and word) are the model's own: the pairs come from the rows the tests
// register (ExtraKinds.h) and the words of our kinds they name.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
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

// The rows a suite registered (extrakinds::Register), each with the kind it got.
inline std::deque<ModuleKindRow>& RegisteredRows()
{
    static std::deque<ModuleKindRow> rows;
    return rows;
}

// A kind of the table's own rows, by the word of its row (the table's own
// tests check each against the table and that every kind is here), and the
// object type the table gives that word.
struct KindOfOurs {
    ModuleKind kind;
    const char* word;
    int32_t xcpObject = 0;
};

inline const std::vector<KindOfOurs>& KindsOfOurs()
{
    using K = ModuleKind;
    static const std::vector<KindOfOurs> kinds = [] {
        std::vector<KindOfOurs> all = {
            {K::Logger, "VanDrel"},          {K::Mixed, "MixQuv4Wmb4"},   {K::Thermo, "Dobrix"},
            {K::Analog, "Quvena"},           {K::Digital, "Nastiku"},     {K::Universal, "Universal7"},
            {K::Counter, "Wembrok"},         {K::Pt100, "PT100"},         {K::AnalogSensor, "SensorQJ"},
            {K::FlowSensor, "SensorKQ"},     {K::Sensor, "Sensor"},       {K::Dms, "DMS"},
            {K::Gateway, "Gateway"},         {K::Pressure, "DRK73"},      {K::FlowRate, "FlowRate"},
            {K::CanClock, "CAN_Clock"},      {K::Gateway27, "Gateway27"}, {K::Thermo4, "Dobrix4"},
            {K::UniversalWord, "Universal"}, {K::UnivWord, "Univ"},       {K::UniWord, "Uni"},
            {K::CalibModule, "CalibHw"},     {K::Pt100Word, "Pt100"},
        };
        for (KindOfOurs& kind : all)
            kind.xcpObject = KindXcpObjectType(kind.word);
        return all;
    }();
    return kinds;
}

inline const KindOfOurs* KindOfOursNamed(ModuleKind kind)
{
    for (const KindOfOurs& ours : KindsOfOurs())
        if (ours.kind == kind)
            return &ours;
    return nullptr;
}

// A row that names one other kind for all four behaviours, and that kind:
// the pair whose answers must be alike, names swapped (`theirs` null when
// the kind is none of ours). The rows a suite registered, and a row of the
// table's own that works like another of them (a kind added to the table:
// its word answers for none of its own behaviours, and for all four of the
// other's), the latter as its word and kind alone.
struct ResemblingPair {
    const ModuleKindRow* mine;
    const KindOfOurs* theirs;
};

inline std::vector<ResemblingPair> RowsResemblingAnother()
{
    constexpr KindAspect kAspects[] = {KindAspect::Dbc, KindAspect::SignalWidth, KindAspect::Firmware,
                                       KindAspect::Capabilities};
    static const std::vector<ModuleKindRow> kTablesOwn = [&] {
        std::vector<ModuleKindRow> rows;
        for (const KindOfOurs& mine : KindsOfOurs()) {
            // Like `kind` in every respect (its own: in none).
            const auto behaves = [&](ModuleKind kind, bool like) {
                for (KindAspect a : kAspects)
                    if (BehavesLike(mine.word, kind, a) != like)
                        return false;
                return true;
            };
            if (!behaves(mine.kind, false))
                continue;
            for (const KindOfOurs& other : KindsOfOurs())
                if (other.kind != mine.kind && behaves(other.kind, true)) {
                    rows.push_back({.word = mine.word, .kind = mine.kind, .behaves = BehavesAs(other.kind)});
                    break;
                }
        }
        return rows;
    }();
    std::vector<ResemblingPair> pairs;
    for (const ModuleKindRow& row : RegisteredRows()) {
        const KindBehaviour& b = row.behaves;
        if (b.dbc == row.kind || b.dbc != b.signalWidth || b.dbc != b.firmware || b.dbc != b.capabilities)
            continue;
        pairs.push_back({&row, KindOfOursNamed(b.dbc)});
    }
    for (const ModuleKindRow& row : kTablesOwn)
        pairs.push_back({&row, KindOfOursNamed(row.behaves.dbc)});
    return pairs;
}

} // namespace testutil
