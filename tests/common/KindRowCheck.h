#pragma once
// What a row of the table of module kinds leaves out of its behaviours, and
// the rows the pair tests compare, each whole (its columns, products, typed
// forms and renames): a row a suite registered (ExtraKinds.h) or one added to
// the table itself that names another kind, against the kind it names. The
// table's rows reach the tests through KindTableDoor alone (the model's
// KindTableForTests): a suite adds its rows by RegisterModuleKind and gets the
// pairs whole from RowsResemblingAnother, never a row to ask by its kind.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/ModuleKinds.h"

// The tests' registration of a row of their own: KindTableDoor below.
inline ModuleKind RegisterModuleKind(const ModuleKindRow& row, std::string* why = nullptr);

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

struct KindOfOurs;
struct ResemblingPair;
inline const std::vector<KindOfOurs>& KindsOfOurs();
inline const std::vector<ResemblingPair>& RowsResemblingAnother();

// The tests' one door to the table (KindTableForTests): the registration
// and the rows whole, for the helpers below alone.
class KindTableDoor {
    static ModuleKind Register(const ModuleKindRow& row, std::string* why)
    {
        return KindTableForTests::Register(row, why);
    }
    static std::span<const ModuleKindRow> Rows() { return KindTableForTests::Rows(); }

    friend ModuleKind(::RegisterModuleKind)(const ModuleKindRow& row, std::string* why);
    friend const std::vector<KindOfOurs>& KindsOfOurs();
    friend const std::vector<ResemblingPair>& RowsResemblingAnother();
};

// A kind of the table's own rows, by the word of its row (the table's own
// tests check each against the table and that every kind is here), the
// object type the table gives that word and the second-family products its
// row lists.
struct KindOfOurs {
    ModuleKind kind;
    const char* word;
    int32_t xcpObject = 0;
    std::span<const KindProduct> products = {};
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
        for (KindOfOurs& kind : all) {
            kind.xcpObject = KindXcpObjectType(kind.word);
            for (const ModuleKindRow& row : KindTableDoor::Rows())
                if (row.kind == kind.kind)
                    kind.products = row.products;
        }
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
// the kind is none of ours). Every such row of the table, whole: the rows a
// suite registered and a kind added to the table's own rows (its word
// answers for none of its own behaviours, and for all four of the other's)
// alike, with its products, typed forms and renames.
struct ResemblingPair {
    const ModuleKindRow* mine;
    const KindOfOurs* theirs;
};

inline const std::vector<ResemblingPair>& RowsResemblingAnother()
{
    static const std::vector<ResemblingPair> pairs = [] {
        std::vector<ResemblingPair> all;
        for (const ModuleKindRow& row : KindTableDoor::Rows()) {
            const KindBehaviour& b = row.behaves;
            if (b.dbc == row.kind || b.dbc == kKindNotGiven || b.dbc != b.signalWidth || b.dbc != b.firmware ||
                b.dbc != b.capabilities)
                continue;
            all.push_back({&row, KindOfOursNamed(b.dbc)});
        }
        return all;
    }();
    return pairs;
}

} // namespace testutil

// Adds a row of the test's own at the end of the table before it is first
// read (KindTableForTests::Register says when it refuses one, and why).
inline ModuleKind RegisterModuleKind(const ModuleKindRow& row, std::string* why)
{
    return testutil::KindTableDoor::Register(row, why);
}
