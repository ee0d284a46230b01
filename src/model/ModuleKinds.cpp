#include "model/ModuleKinds.h"

#include <iterator>
#include <utility>

#include "model/VoskModule.h"

namespace {

using K = ModuleKind;
using D = ModuleDialog;

// clang-format off
constexpr ModuleKindRow kRows[] = {
    // word          whole  kind              type  dialog           chan  least  bus  crc  measures  object
    // The logger has no channels; the mixed module keeps its eight (four
    // analog, then four counters) also under a sensor word, in its record
    // and on the device: the counters travel in records 5-8.
    {"VanDrel",      false, K::Logger,         -1, D::Logger,         0,   -1,    -1,  -1,  false, 0},
    {"MixQuv4Wmb4",  false, K::Mixed,          -1, D::Mixed,          8,   -1,     8,  -1,  true,  0},
    {"Dobrix",       false, K::Thermo,          1, D::Thermo,        -1,   -1,    -1,  -1,  true,  kVoskThermo},
    {"Quvena",       false, K::Analog,          0, D::Analog,        -1,   -1,    -1,  -1,  true,  kVoskAnalog},
    {"Nastiku",      false, K::Digital,         2, D::Digital,       -1,   -1,    -1,  -1,  true,  0},
    {"Universal7",   false, K::Universal,       3, D::Universal,     -1,   -1,    -1,  -1,  true,  0},
    {"Wembrok",      false, K::Counter,         4, D::Counter,       -1,   -1,    -1,  -1,  true,  0},
    {"PT100",        false, K::Pt100,           5, D::Pt100,         -1,   -1,    -1,  -1,  true,  0},
    // Sensors keep one channel whatever count their designation names.
    {"SensorQJ",     false, K::AnalogSensor,    6, D::Sensor,         1,   -1,     1,  -1,  true,  0},
    {"SensorKQ",     false, K::FlowSensor,      6, D::SingleSensor,   1,   -1,     1,  -1,  true,  0},
    {"Sensor",       false, K::Sensor,          6, D::None,           1,   -1,     1,  -1,  true,  0},
    {"DMS",          false, K::Dms,             8, D::Dms,           -1,   -1,    -1,  -1,  true,  kVoskDms},
    {"Gateway",      false, K::Gateway,         9, D::Gateway,       -1,   -1,    -1,  -1,  false, 0},
    {"DRK73",        false, K::Pressure,       11, D::SingleSensor,   1,   -1,     1,  -1,  true,  0},
    // The single-channel second-family modules hold one record on the device.
    {"FlowRate",     false, K::FlowRate,       -1, D::FlowRate,       1,   -1,     1,  -1,  true,  kVoskFlow},
    {"CAN_Clock",    false, K::CanClock,       -1, D::FlowRate,       1,   -1,     1,  -1,  true,  kVoskClock},
    // Words that only refine a kind above.
    {"Gateway27",    false, K::Gateway27,      -1, D::None,          16,   -1,    -1,  -1,  false, 0},
    {"Dobrix4",      true,  K::Thermo4,        -1, D::None,          -1,   -1,    16,  -1,  true,  0},
    {"Universal",    false, K::UniversalWord,  -1, D::None,          -1,   -1,    -1,  -1,  true,  0},
    // The universal module's device table holds six records (not the 16 of a
    // designation without a count); its checksum covers the six even where a
    // sensor word would keep one record on the bus.
    {"Univ",         false, K::UnivWord,       -1, D::None,          -1,   -1,     6,   6,  false, 0},
    {"Uni",          false, K::UniWord,        -1, D::None,          -1,    6,    -1,  -1,  false, 0},
};
// clang-format on

static_assert(static_cast<size_t>(ModuleKind::Count) <= 32, "one bit per kind");

bool Matches(const ModuleKindRow& row, std::string_view designation)
{
    return row.whole ? designation == row.word : designation.find(row.word) != std::string_view::npos;
}

// The first matching row for which `has` holds.
template <typename Pred> const ModuleKindRow* FirstRow(std::string_view designation, Pred has)
{
    for (const ModuleKindRow& row : kRows)
        if (has(row) && Matches(row, designation))
            return &row;
    return nullptr;
}

bool Contains(std::string_view text, std::string_view word)
{
    return text.find(word) != std::string_view::npos;
}

} // namespace

const ModuleKindRow* ModuleKindRows(size_t& count)
{
    count = std::size(kRows);
    return kRows;
}

ModuleKindSet::ModuleKindSet(std::string_view designation)
{
    for (const ModuleKindRow& row : kRows)
        if (Matches(row, designation))
            m_bits |= Bit(row.kind);
}

bool IsKind(std::string_view designation, ModuleKind kind)
{
    for (const ModuleKindRow& row : kRows)
        if (row.kind == kind && Matches(row, designation))
            return true;
    return false;
}

int32_t KindTypeCode(std::string_view designation)
{
    const ModuleKindRow* row = FirstRow(designation, [](const ModuleKindRow& r) { return r.typeCode >= 0; });
    return row ? row->typeCode : -1;
}

uint32_t KindDialogs(std::string_view designation)
{
    uint32_t dialogs = 0;
    for (const ModuleKindRow& row : kRows)
        if (row.dialog != ModuleDialog::None && Matches(row, designation))
            dialogs |= 1u << static_cast<unsigned>(row.dialog);
    return dialogs;
}

int KindDialogWords(ModuleDialog dialog, const char* (&words)[4])
{
    int n = 0;
    for (const ModuleKindRow& row : kRows)
        if (dialog != ModuleDialog::None && row.dialog == dialog && n < 4)
            words[n++] = row.word;
    return n;
}

int32_t KindXcpObjectType(std::string_view designation)
{
    const ModuleKindRow* row = FirstRow(designation, [](const ModuleKindRow& r) { return r.xcpObject != 0; });
    return row ? row->xcpObject : 0;
}

bool KindMeasures(std::string_view designation)
{
    return FirstRow(designation, [](const ModuleKindRow& r) { return r.measures; }) != nullptr;
}

int32_t DesignationCount(std::string_view designation)
{
    static constexpr std::pair<const char*, int32_t> kCounts[] = {{"32", 32}, {"16", 16}, {"8", 8}, {"4", 4}};
    for (const auto& [word, count] : kCounts)
        if (Contains(designation, word))
            return count;
    return 0;
}

int32_t KindChannelCount(std::string_view designation)
{
    if (const ModuleKindRow* row = FirstRow(designation, [](const ModuleKindRow& r) { return r.channels >= 0; }))
        return row->channels;
    // "32+8": a box of 32 channels in devices of 8; "128": a box of 128 in devices of 32.
    if (Contains(designation, "32+8"))
        return 8;
    if (Contains(designation, "128"))
        return 32;
    if (const int32_t count = DesignationCount(designation))
        return count;
    if (const ModuleKindRow* row = FirstRow(designation, [](const ModuleKindRow& r) { return r.channelsAtLeast >= 0; }))
        return row->channelsAtLeast;
    return 16;
}

int32_t KindBusRecords(std::string_view designation, bool forCrc)
{
    if (forCrc) {
        if (const ModuleKindRow* row = FirstRow(designation, [](const ModuleKindRow& r) { return r.crcRecords >= 0; }))
            return row->crcRecords;
    }
    if (const ModuleKindRow* row = FirstRow(designation, [](const ModuleKindRow& r) { return r.busRecords >= 0; }))
        return row->busRecords;
    const int32_t count = DesignationCount(designation);
    return count ? count : 16;
}
