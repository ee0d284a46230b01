#include "model/ModuleKinds.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "model/VoskModule.h"

namespace {

using K = ModuleKind;
using D = ModuleDialog;

// clang-format off
constexpr ModuleKindRow kRows[] = {
    // word          whole  kind              type  dialog           chan  least  bus  crc  measures  object       fixed  sub  none  live              sensor  behaves as
    // The logger has no channels; the mixed module keeps its eight (four
    // analog, then four counters) also under a sensor word, in its record
    // and on the device: the counters travel in records 5-8.
    {"VanDrel",      false, K::Logger,         -1, D::Logger,         0,   -1,    -1,  -1,  false, 0,           false, 0,   true,  kLiveNone,        false, BehavesAs(K::Logger)},
    {"MixQuv4Wmb4",  false, K::Mixed,          -1, D::Mixed,          8,   -1,     8,  -1,  true,  0,           false, 0,   false, kLiveAnalog,      true,  BehavesAs(K::Mixed)},
    {"Dobrix",       false, K::Thermo,          1, D::Thermo,        -1,   -1,    -1,  -1,  true,  kVoskThermo, false, 0,   false, kLiveThermo,      false, BehavesAs(K::Thermo)},
    {"Quvena",       false, K::Analog,          0, D::Analog,        -1,   -1,    -1,  -1,  true,  kVoskAnalog, false, 0,   false, kLiveAnalog,      true,  BehavesAs(K::Analog)},
    {"Nastiku",      false, K::Digital,         2, D::Digital,       -1,   -1,    -1,  -1,  true,  0,           false, 0,   false, kLiveDigital,     false, BehavesAs(K::Digital)},
    {"Universal7",   false, K::Universal,       3, D::Universal,     -1,   -1,    -1,  -1,  true,  0,           false, 0,   false, kLiveAnalogRange, false, BehavesAs(K::Universal)},
    {"Wembrok",      false, K::Counter,         4, D::Counter,       -1,   -1,    -1,  -1,  true,  0,           false, 0,   false, kLiveCounter,     false, BehavesAs(K::Counter)},
    {"PT100",        false, K::Pt100,           5, D::Pt100,         -1,   -1,    -1,  -1,  true,  0,           false, 0,   false, kLiveTemperature, false, BehavesAs(K::Pt100)},
    // Sensors keep one channel whatever count their designation names, the
    // first-family ones at the fixed sensor addresses.
    {"SensorQJ",     false, K::AnalogSensor,    6, D::Sensor,         1,   -1,     1,  -1,  true,  0,           true,  0,   false, kLiveSensor,      false, BehavesAs(K::AnalogSensor)},
    {"SensorKQ",     false, K::FlowSensor,      6, D::SingleSensor,   1,   -1,     1,  -1,  true,  0,           true,  1,   false, kLiveFlow,        false, BehavesAs(K::FlowSensor)},
    {"Sensor",       false, K::Sensor,          6, D::None,           1,   -1,     1,  -1,  true,  0,           true,  0,   false, kLiveNone,        false, BehavesAs(K::Sensor)},
    {"DMS",          false, K::Dms,             8, D::Dms,           -1,   -1,    -1,  -1,  true,  kVoskDms,    false, 0,   false, kLiveStrainGauge, true,  BehavesAs(K::Dms)},
    {"Gateway",      false, K::Gateway,         9, D::Gateway,       -1,   -1,    -1,  -1,  false, 0,           false, 0,   false, kLiveRawWord2,    false, BehavesAs(K::Gateway)},
    {"DRK73",        false, K::Pressure,       11, D::SingleSensor,   1,   -1,     1,  -1,  true,  0,           true,  1,   false, kLiveFlow,        false, BehavesAs(K::Pressure)},
    // The single-channel second-family modules hold one record on the device.
    {"FlowRate",     false, K::FlowRate,       -1, D::FlowRate,       1,   -1,     1,  -1,  true,  kVoskFlow,   false, 2,   false, kLiveFloat,       false, BehavesAs(K::FlowRate)},
    {"CAN_Clock",    false, K::CanClock,       -1, D::FlowRate,       1,   -1,     1,  -1,  true,  kVoskClock,  false, 3,   false, kLiveInt64,       false, BehavesAs(K::CanClock)},
    // Words that only refine a kind above.
    {"Gateway27",    false, K::Gateway27,      -1, D::None,          16,   -1,    -1,  -1,  false, 0,           false, 0,   false, kLiveNone,        false, BehavesAs(K::Gateway27)},
    {"Dobrix4",      true,  K::Thermo4,        -1, D::None,          -1,   -1,    16,  -1,  true,  0,           false, 0,   false, kLiveNone,        false, BehavesAs(K::Thermo4)},
    {"Universal",    false, K::UniversalWord,  -1, D::None,          -1,   -1,    -1,  -1,  true,  0,           false, 0,   false, kLiveNone,        false, BehavesAs(K::UniversalWord)},
    // The universal module's device table holds six records (not the 16 of a
    // designation without a count); its checksum covers the six even where a
    // sensor word would keep one record on the bus.
    {"Univ",         false, K::UnivWord,       -1, D::None,          -1,   -1,     6,   6,  false, 0,           false, 0,   false, kLiveNone,        false, BehavesAs(K::UnivWord)},
    {"Uni",          false, K::UniWord,        -1, D::None,          -1,    6,    -1,  -1,  false, 0,           false, 0,   false, kLiveNone,        false, BehavesAs(K::UniWord)},
    // The bench's calibration module: read and written like a module, but
    // no measurement channels of its own in the file or the DBC file.
    {"CalibHw",      true,  K::CalibModule,    -1, D::None,          -1,   -1,    -1,  -1,  false, 0,           false, 0,   true,  kLiveNone,        false, BehavesAs(K::CalibModule)},
    // "Pt100" as the new-module list spells it opens no dialog and measures
    // nothing; it only offers the PT100 firmware versions.
    {"Pt100",        false, K::Pt100Word,      -1, D::None,          -1,   -1,    -1,  -1,  false, 0,           false, 0,   false, kLiveNone,        false, BehavesAs(K::Pt100Word)},
#ifdef MORVALINK_EXTRA_KIND_ROW
    MORVALINK_EXTRA_KIND_ROW,
#endif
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

ModuleKindSet::ModuleKindSet(std::string_view designation, KindAspect aspect)
{
    for (const ModuleKindRow& row : kRows)
        if (row.behaves.Of(aspect) != kKindNotGiven && Matches(row, designation))
            m_bits |= Bit(row.behaves.Of(aspect));
}

bool BehavesLike(std::string_view designation, ModuleKind kind, KindAspect aspect)
{
    for (const ModuleKindRow& row : kRows)
        if (row.behaves.Of(aspect) == kind && Matches(row, designation))
            return true;
    return false;
}

bool IsKind(std::string_view designation, ModuleKind kind)
{
    for (const ModuleKindRow& row : kRows)
        if (row.kind == kind && Matches(row, designation))
            return true;
    return false;
}

bool IsKindWord(std::string_view designation, ModuleKind kind)
{
    for (const ModuleKindRow& row : kRows)
        if (row.kind == kind && designation == row.word)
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

bool IsFixedAddressModule(std::string_view designation)
{
    return FirstRow(designation, [](const ModuleKindRow& r) { return r.fixedAddress; }) != nullptr;
}

int32_t KindSensorSubtype(std::string_view designation)
{
    int32_t subtype = 0;
    for (const ModuleKindRow& row : kRows)
        if (row.sensorSubtype > subtype && Matches(row, designation))
            subtype = row.sensorSubtype;
    return subtype;
}

uint16_t KindLiveDecode(std::string_view designation)
{
    // The flow-rate rows open the single-sensor dialog too; its subtype decides among them.
    const auto rank = [](const ModuleKindRow& r) {
        const ModuleDialog dialog = r.dialog == ModuleDialog::FlowRate ? ModuleDialog::SingleSensor : r.dialog;
        return std::pair(static_cast<int>(dialog), -r.sensorSubtype);
    };
    const ModuleKindRow* first = nullptr;
    for (const ModuleKindRow& row : kRows)
        if (row.live != kLiveNone && Matches(row, designation) && (!first || rank(row) < rank(*first)))
            first = &row;
    if (!first)
        return kLiveNone;
    return first->sensorLive && IsKind(designation, ModuleKind::Sensor) ? uint16_t{kLiveSensor} : first->live;
}

bool KindWithoutChannels(std::string_view designation)
{
    return FirstRow(designation, [](const ModuleKindRow& r) { return r.noChannels; }) != nullptr;
}

int32_t DesignationCount(std::string_view designation, std::initializer_list<int32_t> counts, int32_t otherwise)
{
    // Largest first: "32" before the "8" of "QuvenaBox_32_8", "8" before the "4" of "Quvena8_1234".
    static constexpr std::pair<const char*, int32_t> kCounts[] = {{"32", 32}, {"16", 16}, {"8", 8}, {"4", 4}};
    for (const auto& [word, count] : kCounts)
        if (std::find(counts.begin(), counts.end(), count) != counts.end() && Contains(designation, word))
            return count;
    return otherwise;
}

int32_t DesignationCount(std::string_view designation, bool withThirtyTwo)
{
    return withThirtyTwo ? DesignationCount(designation, {4, 8, 16, 32}) : DesignationCount(designation, {4, 8, 16});
}

bool NamesBoxOf128(std::string_view designation)
{
    return Contains(designation, "128");
}

int32_t DesignationRows(std::string_view designation, int32_t otherwise)
{
    const int32_t count = DesignationCount(designation, false);
    return count ? count : otherwise;
}

int32_t KindChannelCount(std::string_view designation)
{
    if (const ModuleKindRow* row = FirstRow(designation, [](const ModuleKindRow& r) { return r.channels >= 0; }))
        return row->channels;
    // "32+8": a box of 32 channels in devices of 8; "128": a box of 128 in devices of 32.
    if (Contains(designation, "32+8"))
        return 8;
    if (NamesBoxOf128(designation))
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

namespace {

struct AnalogLineRow {
    const char* word;
    AnalogLine line;
    int32_t channels;
};

// First match wins: "8p" before "8", "4HT" before "4".
constexpr AnalogLineRow kAnalogLines[] = {
    {"16p", AnalogLine::P, 16},        {"8p", AnalogLine::P, 8},   {"8", AnalogLine::Volt, 8},
    {"4HT", AnalogLine::Millivolt, 4}, {"4", AnalogLine::Volt, 4},
};

struct AnalogReportRow {
    const char* word;
    AnalogReport report;
};

constexpr AnalogReportRow kAnalogReports[] = {
    {"16p", AnalogReport::P},  {"8p", AnalogReport::P},   {"4HP", AnalogReport::Hp},
    {"8HP", AnalogReport::Hp}, {"4HT", AnalogReport::Ht},
};

} // namespace

AnalogLineOfDesignation AnalogLineOf(std::string_view designation)
{
    for (const AnalogLineRow& row : kAnalogLines)
        if (Contains(designation, row.word))
            return {row.line, row.channels};
    return {AnalogLine::None, 0};
}

bool HasHpSupplies(std::string_view designation)
{
    return Contains(designation, "HP");
}

AnalogReport AnalogReportOf(std::string_view designation)
{
    for (const AnalogReportRow& row : kAnalogReports)
        if (Contains(designation, row.word))
            return row.report;
    return AnalogReport::Plain;
}

bool HasSecondFamilyWord(std::string_view designation, SecondFamilyWord word)
{
    static constexpr std::pair<SecondFamilyWord, const char*> kWords[] = {
        {SecondFamilyWord::Qj, "Qj"},   {SecondFamilyWord::Vosk, "Vosk"},   {SecondFamilyWord::VoskCaps, "VOSK"},
        {SecondFamilyWord::Box, "Box"}, {SecondFamilyWord::Jugan, "Jugan"},
    };
    for (const auto& [w, text] : kWords)
        if (w == word)
            return Contains(designation, text);
    return false;
}
