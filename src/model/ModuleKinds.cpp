#include "model/ModuleKinds.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/OwnKindRows.h"
#include "model/VoskModule.h"
#include "platform/TextParts.h"

namespace {

using K = ModuleKind;
using D = ModuleDialog;
using L = ProductLine;
using S = ProductSupply;
using B = ProductBox;

// clang-format off
// The second-family products of the thermocouple kind. The combined boxes
// stand here too: their first device is the thermocouple half.
constexpr KindProduct kThermoProducts[] = {
    {.number = 731502, .internal = "DobrixBox_32", .display = "DobrixBox 32", .line = L::Standard},
    {.number = 736114, .internal = "DobrixBox_32_1", .display = "DobrixBox 32.1", .line = L::Standard},
    {.number = 730409, .internal = "VOSK_Dobrix8L_CAN", .display = "VOSK Dobrix8", .line = L::Standard,
     .typed = {.offered = "Qj%8", .otherKinds = true}},
    {.number = 730421, .internal = "VOSK_Dobrix8HTL", .display = "VOSK Dobrix8HT", .line = L::Standard,
     .typed = {.offered = "Qj%8HT", .with = {"HT"}}},
    {.number = 730873, .internal = "VOSK_Dobrix8KXL", .display = "VOSK KX Dobrix8", .line = L::Sl,
     .typed = {.offered = "QjKx%8L", .kx = true}},
    {.number = 730757, .internal = "VOSK_Dobrix8KXHTL", .display = "VOSK KX Dobrix8HT", .line = L::Sl,
     .typed = {.offered = "QjKx%8HTL", .kx = true, .with = {"HT"}}},
    {.number = 730812, .internal = "DobrixBox_128", .display = "DobrixBox 128", .line = L::Standard, .box = B::MultiDevice},
    {.number = 730658, .internal = "JuganBox3", .line = L::Standard, .supply = S::AnalogHalf, .box = B::Combined,
     .halves = {"Dobrix32 (Pelma JuganBox3)", "Quvena8 (Pelma JuganBox3)"}},
    {.number = 730662, .internal = "JuganBox3_2", .line = L::Standard, .supply = S::AnalogHalf, .box = B::Combined,
     .halves = {"Dobrix32 (Pelma JuganBox3.2)", "Quvena8 (Pelma JuganBox3.2)"}},
    {.number = 730669, .internal = "JuganBox3_3", .line = L::Standard, .supply = S::AnalogHalf, .box = B::Combined,
     .halves = {"Dobrix32 (Pelma JuganBox3.3)", "Quvena8 (Pelma JuganBox3.3)"}},
    {.number = 736327, .internal = "JuganBox3_5", .line = L::Standard, .supply = S::AnalogHalf, .box = B::Combined,
     .halves = {"Dobrix32 (Pelma JuganBox3.5)", "Quvena8 (Pelma JuganBox3.5)"}},
};
// The analog kind's: every one has the analog object's counting channels.
// A typed "...HTL" that also holds "F" names the "HTL" product: it stands first.
constexpr KindProduct kAnalogProducts[] = {
    {.number = 730418, .internal = "VOSK_Quvena4", .display = "VOSK Quvena4", .line = L::Standard, .supply = S::Every,
     .typed = {.offered = "Qj%4L"}},
    {.number = 730930, .internal = "VOSK_Quvena4HTL_BENK", .display = "VOSK Quvena4HTL (BENK)", .line = L::Standard, .supply = S::Every,
     .typed = {.offered = "Qj%4HTL", .with = {"HT", "L"}}},
    {.number = 730426, .internal = "VOSK_Quvena4HT", .display = "VOSK Quvena4HT", .line = L::Standard, .supply = S::Every,
     .typed = {.offered = "Qj%4HTF", .with = {"HT", "F"}}},
    {.number = 731344, .internal = "VOSK_Quvena4HTL_UKA", .display = "VOSK Quvena4HTL (UKA)", .line = L::Standard, .supply = S::Every},
    {.number = 737051, .internal = "QuvenaBox_32", .display = "QuvenaBox 32", .line = L::Standard, .supply = S::Every, .box = B::MultiDevice},
    {.number = 730815, .internal = "QuvenaBox_32_8", .display = "QuvenaBox 32+8", .line = L::Standard, .supply = S::FromSecond, .box = B::MultiDevice},
    {.number = 730948, .internal = "VOSK_KX_Quvena4HTL_Ewat", .display = "VOSK KX Quvena4HTL Ewat", .line = L::Sl,
     .typed = {.offered = "QjKx%4HTp", .kx = true, .with = {"HT", "p"}}},
    {.number = 730945, .internal = "VOSK_KX_Quvena4L_Ewat", .display = "VOSK KX Quvena4L Ewat", .line = L::Sl,
     .typed = {.offered = "QjKx%4p", .kx = true, .with = {"p"}}},
    {.number = 731356, .internal = "VOSK_KX_Quvena4HTL_UKA", .display = "VOSK KX Quvena4HTL (UKA)", .supply = S::Every},
    {.number = 736309, .internal = "VOSK_KX_Quvena4HT", .display = "VOSK KX Quvena4HT", .supply = S::Every},
    {.number = 731352, .internal = "VOSK_KX_Quvena4L_UKA", .display = "VOSK KX Quvena4L (UKA)", .supply = S::Every},
    {.number = 731614, .internal = "QuvenaBox_8", .display = "QuvenaBox 8", .line = L::Standard, .supply = S::Every},
    {.number = 736102, .internal = "QuvenaBox_8_1", .display = "QuvenaBox 8.1", .line = L::Standard, .supply = S::Every},
};
constexpr KindProduct kFlowRateProducts[] = {
    {.number = 731620, .internal = "VOSK_FlowRate"},
};
// The short forms of "Neues Modul" and of plans, renamed to the type names
// the modules report.
constexpr TypedRename kThermoRenames[] = {
    {"QjKx%8HTL", "%8KXHTL"}, {"QjKx%8L", "%8KXL"}, {"Qj%8HTL", "%8HTL"}, {"Qj%8HT", "%8HTL"}, {"Qj%8", "%8L"},
};
constexpr TypedRename kAnalogRenames[] = {
    {"Qj%4L", "%4L"}, {"Qj%4HTF", "%4HT"}, {"Qj%4HTL", "%4HT"}, {"QjKx%4p", "%4p"}, {"QjKx%4HTp", "%4pHT"},
};

constexpr ModuleKindRow kRows[] = {
    // The logger has no channels; the mixed module keeps its eight (four
    // analog, then four counters) also under a sensor word, in its record
    // and on the device: the counters travel in records 5-8.
    {.word = "VanDrel", .kind = K::Logger, .dialog = D::Logger, .channels = 0, .noChannels = true, .behaves = BehavesAs(K::Logger)},
    {.word = "MixQuv4Wmb4", .kind = K::Mixed, .dialog = D::Mixed, .channels = 8, .busRecords = 8, .measures = true, .live = kLiveAnalog, .sensorLive = true, .behaves = BehavesAs(K::Mixed)},
    {.word = "Dobrix", .kind = K::Thermo, .typeCode = 1, .dialog = D::Thermo, .measures = true, .xcpObject = kVoskThermo, .live = kLiveThermo, .behaves = BehavesAs(K::Thermo), .products = kThermoProducts, .renames = kThermoRenames},
    {.word = "Quvena", .kind = K::Analog, .typeCode = 0, .dialog = D::Analog, .measures = true, .xcpObject = kVoskAnalog, .live = kLiveAnalog, .sensorLive = true, .behaves = BehavesAs(K::Analog), .products = kAnalogProducts, .renames = kAnalogRenames},
    {.word = "Nastiku", .kind = K::Digital, .typeCode = 2, .dialog = D::Digital, .measures = true, .live = kLiveDigital, .behaves = BehavesAs(K::Digital)},
    {.word = "Universal7", .kind = K::Universal, .typeCode = 3, .dialog = D::Universal, .measures = true, .live = kLiveAnalogRange, .behaves = BehavesAs(K::Universal)},
    {.word = "Wembrok", .kind = K::Counter, .typeCode = 4, .dialog = D::Counter, .measures = true, .live = kLiveCounter, .behaves = BehavesAs(K::Counter)},
    {.word = "PT100", .kind = K::Pt100, .typeCode = 5, .dialog = D::Pt100, .measures = true, .live = kLiveTemperature, .behaves = BehavesAs(K::Pt100)},
    // Sensors keep one channel whatever count their designation names, the
    // first-family ones at the fixed sensor addresses.
    {.word = "SensorQJ", .kind = K::AnalogSensor, .typeCode = 6, .dialog = D::Sensor, .channels = 1, .busRecords = 1, .measures = true, .fixedAddress = true, .live = kLiveSensor, .behaves = BehavesAs(K::AnalogSensor)},
    {.word = "SensorKQ", .kind = K::FlowSensor, .typeCode = 6, .dialog = D::SingleSensor, .channels = 1, .busRecords = 1, .measures = true, .fixedAddress = true, .sensorSubtype = 1, .live = kLiveFlow, .behaves = BehavesAs(K::FlowSensor)},
    {.word = "Sensor", .kind = K::Sensor, .typeCode = 6, .channels = 1, .busRecords = 1, .measures = true, .fixedAddress = true, .behaves = BehavesAs(K::Sensor)},
    {.word = "DMS", .kind = K::Dms, .typeCode = 8, .dialog = D::Dms, .measures = true, .xcpObject = kVoskDms, .live = kLiveStrainGauge, .sensorLive = true, .behaves = BehavesAs(K::Dms)},
    {.word = "Gateway", .kind = K::Gateway, .typeCode = 9, .dialog = D::Gateway, .live = kLiveRawWord2, .behaves = BehavesAs(K::Gateway)},
    {.word = "DRK73", .kind = K::Pressure, .typeCode = 11, .dialog = D::SingleSensor, .channels = 1, .busRecords = 1, .measures = true, .fixedAddress = true, .sensorSubtype = 1, .live = kLiveFlow, .behaves = BehavesAs(K::Pressure)},
    // The single-channel second-family modules hold one record on the device.
    {.word = "FlowRate", .kind = K::FlowRate, .dialog = D::FlowRate, .channels = 1, .busRecords = 1, .measures = true, .xcpObject = kVoskFlow, .sensorSubtype = 2, .live = kLiveFloat, .behaves = BehavesAs(K::FlowRate), .products = kFlowRateProducts},
    {.word = "CAN_Clock", .kind = K::CanClock, .dialog = D::FlowRate, .channels = 1, .busRecords = 1, .measures = true, .xcpObject = kVoskClock, .sensorSubtype = 3, .live = kLiveInt64, .behaves = BehavesAs(K::CanClock)},
    // Words that only refine a kind above.
    {.word = "Gateway27", .kind = K::Gateway27, .refines = K::Gateway, .channels = 16, .behaves = BehavesAs(K::Gateway27)},
    {.word = "Dobrix4", .whole = true, .kind = K::Thermo4, .refines = K::Thermo, .busRecords = 16, .measures = true, .behaves = BehavesAs(K::Thermo4)},
    {.word = "Universal", .kind = K::UniversalWord, .measures = true, .behaves = BehavesAs(K::UniversalWord)},
    // The universal module's device table holds six records (not the 16 of a
    // designation without a count); its checksum covers the six even where a
    // sensor word would keep one record on the bus.
    {.word = "Univ", .kind = K::UnivWord, .busRecords = 6, .crcRecords = 6, .behaves = BehavesAs(K::UnivWord)},
    {.word = "Uni", .kind = K::UniWord, .channelsAtLeast = 6, .behaves = BehavesAs(K::UniWord)},
    // The bench's calibration module: read and written like a module, but
    // no measurement channels of its own in the file or the DBC file.
    {.word = "CalibHw", .whole = true, .kind = K::CalibModule, .noChannels = true, .behaves = BehavesAs(K::CalibModule)},
    // "Pt100" as the new-module list spells it opens no dialog and measures
    // nothing; it only offers the PT100 firmware versions.
    {.word = "Pt100", .kind = K::Pt100Word, .behaves = BehavesAs(K::Pt100Word)},
};
// clang-format on

static_assert(static_cast<size_t>(ModuleKind::Count) <= kModuleKindSlots, "one bit per kind");
static_assert(kModuleKindSlots <= 64 && kModuleKindSlots < static_cast<unsigned>(kKindNotGiven));

constexpr bool NoWordHoldsASubtype()
{
    for (const ModuleKindRow& row : kRows)
        if (HoldsSubtypeWord(row.word))
            return false;
    return true;
}
static_assert(NoWordHoldsASubtype(), "a row's word holds an analog sub-type word (p, HT, ht, HP, LV)");

// Each product number once, none 0: a number names one product.
constexpr bool ProductNumbersAreUnique()
{
    for (size_t r = 0; r < std::size(kRows); ++r)
        for (size_t p = 0; p < kRows[r].products.size(); ++p) {
            if (kRows[r].products[p].number == 0)
                return false;
            for (size_t o = r; o < std::size(kRows); ++o)
                for (size_t q = o == r ? p + 1 : 0; q < kRows[o].products.size(); ++q)
                    if (kRows[o].products[q].number == kRows[r].products[p].number)
                        return false;
        }
    return true;
}
static_assert(ProductNumbersAreUnique(), "a product number is listed once, and is not 0");

constexpr const ModuleKindRow* BuiltInRowOf(ModuleKind kind)
{
    for (const ModuleKindRow& row : kRows)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

bool StartsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

// The word of a refining row after the word of the kind it refines.
constexpr bool RefinementsStartWithTheirKindsWord()
{
    for (const ModuleKindRow& row : kRows) {
        if (row.refines == kKindNotGiven)
            continue;
        const ModuleKindRow* base = BuiltInRowOf(row.refines);
        if (!base || std::string_view(row.word).substr(0, std::string_view(base->word).size()) != base->word)
            return false;
    }
    return true;
}
static_assert(RefinementsStartWithTheirKindsWord(), "a refining row's word starts with its kind's word");

// Rows a test adds (KindTableForTests::Register), taken into the table when it is first read.
struct Registrations {
    std::vector<ModuleKindRow> rows;
    bool closed = false;
};

Registrations& Registered()
{
    static Registrations registrations;
    return registrations;
}

struct KindTable {
    std::vector<ModuleKindRow> rows;
    // The rows in the order single answers are sought: a row that behaves like
    // another kind (in its capabilities) stands right after that kind's row, so
    // a row appended at the end answers as the kind it names would, ahead of
    // the rows that follow that kind ("Frobnik4Sensor" as "Quvena4Sensor", not
    // as "Sensor"); the other rows keep their place.
    std::vector<const ModuleKindRow*> precedence;
    // Per row: the part of its word after the word of the kind it refines.
    std::vector<std::string_view> refinedSuffix;
    // Per row: the rows that answer through it. A row that names a kind of
    // ours other than its own answers, beyond its own columns, through every
    // other row whose word that kind's word holds ("Sensor" in "SensorKQ";
    // "Universal", "Univ" and "Uni" in "Universal7"), as the kind's own word
    // does; only its own row's questions (OwnKindRow) do not.
    std::vector<std::vector<const ModuleKindRow*>> answeredThrough;
    // Rows whose kind's word names a count ("MixQuv4Wmb4"): the row's word
    // and that word, which the counts and lines of a designation read in its place.
    std::vector<std::pair<std::string_view, std::string_view>> countedAs;
    // Product number -> the row listing it and its product.
    std::unordered_map<int32_t, std::pair<const ModuleKindRow*, const KindProduct*>> products;
};

const ModuleKindRow* RowOf(const std::vector<ModuleKindRow>& rows, ModuleKind kind)
{
    for (const ModuleKindRow& row : rows)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

KindTable BuildTable()
{
    Registrations& registered = Registered();
    registered.closed = true;
    KindTable table;
    table.rows.assign(std::begin(kRows), std::end(kRows));
    table.rows.insert(table.rows.end(), registered.rows.begin(), registered.rows.end());
    const auto leads = [&](const ModuleKindRow& row) {
        return row.behaves.capabilities == row.kind || !RowOf(table.rows, row.behaves.capabilities);
    };
    for (const ModuleKindRow& row : table.rows) {
        if (!leads(row))
            continue;
        table.precedence.push_back(&row);
        for (const ModuleKindRow& follower : table.rows)
            if (!leads(follower) && follower.behaves.capabilities == row.kind)
                table.precedence.push_back(&follower);
    }
    // A row that follows a follower is never left out: it comes last.
    for (const ModuleKindRow& row : table.rows)
        if (std::find(table.precedence.begin(), table.precedence.end(), &row) == table.precedence.end())
            table.precedence.push_back(&row);
    for (const ModuleKindRow& row : table.rows) {
        const ModuleKindRow* base = row.refines == kKindNotGiven ? nullptr : RowOf(table.rows, row.refines);
        table.refinedSuffix.push_back(base ? std::string_view(row.word).substr(std::string_view(base->word).size())
                                           : std::string_view());
    }
    for (const ModuleKindRow& row : table.rows)
        for (const KindProduct& product : row.products)
            table.products.emplace(product.number, std::pair(&row, &product));
    table.answeredThrough.resize(table.rows.size());
    for (const ModuleKindRow& row : table.rows) {
        const ModuleKindRow* named =
            row.behaves.capabilities == row.kind ? nullptr : RowOf(table.rows, row.behaves.capabilities);
        if (!named)
            continue;
        const std::string_view word = named->word;
        for (size_t w = 0; w < table.rows.size(); ++w) {
            const ModuleKindRow& other = table.rows[w];
            if (&other != named && &other != &row &&
                (other.whole ? word == other.word : word.find(other.word) != std::string_view::npos))
                table.answeredThrough[w].push_back(&row);
        }
        if (word.find_first_of("48") != std::string_view::npos || word.find("16") != std::string_view::npos ||
            word.find("32") != std::string_view::npos)
            table.countedAs.emplace_back(row.word, word);
    }
    return table;
}

const KindTable& Table()
{
    static const KindTable table = BuildTable();
    return table;
}

// Whether `designation` holds `word` directly followed by `suffix` (is exactly that when `whole`).
bool HoldsWordWith(std::string_view designation, std::string_view word, std::string_view suffix, bool whole)
{
    if (whole)
        return designation.size() == word.size() + suffix.size() && StartsWith(designation, word) &&
               designation.substr(word.size()) == suffix;
    for (size_t at = designation.find(word); at != std::string_view::npos; at = designation.find(word, at + 1))
        if (StartsWith(designation.substr(at + word.size()), suffix))
            return true;
    return false;
}

bool Matches(const ModuleKindRow& row, std::string_view designation)
{
    if (row.whole ? designation == row.word : designation.find(row.word) != std::string_view::npos)
        return true;
    if (row.refines == kKindNotGiven)
        return false;
    // The refinement after the word of another row that works like the kind it refines.
    const KindTable& table = Table();
    const std::string_view suffix = table.refinedSuffix[static_cast<size_t>(&row - table.rows.data())];
    for (const ModuleKindRow& other : table.rows)
        if (other.kind != row.refines && other.behaves.capabilities == row.refines &&
            HoldsWordWith(designation, other.word, suffix, row.whole))
            return true;
    return false;
}

// Whether the row answers for the designation: it matches, or a matching row
// answers through it (KindTable::answeredThrough).
bool Answers(const ModuleKindRow& row, std::string_view designation)
{
    if (Matches(row, designation))
        return true;
    const KindTable& table = Table();
    for (const ModuleKindRow* through : table.answeredThrough[static_cast<size_t>(&row - table.rows.data())])
        if (Matches(*through, designation))
            return true;
    return false;
}

// The first answering row for which `has` holds.
template <typename Pred> const ModuleKindRow* FirstRow(std::string_view designation, Pred has)
{
    for (const ModuleKindRow* row : Table().precedence)
        if (has(*row) && Answers(*row, designation))
            return row;
    return nullptr;
}

// The designation as the counts and lines read it: the word of a row whose
// kind's word names a count replaced by that word ("Mischgeraet8" as
// "MixQuv4Wmb48"), so that the row counts as its kind. Empty when no such row
// matches, which is every designation of our own rows.
std::string CountedAs(std::string_view designation)
{
    std::string counted;
    for (const auto& [word, kindWord] : Table().countedAs) {
        const std::string_view now = counted.empty() ? designation : std::string_view(counted);
        if (const size_t at = now.find(word); at != std::string_view::npos)
            counted = std::string(now.substr(0, at)).append(kindWord).append(now.substr(at + word.size()));
    }
    return counted;
}

// The row that lists a product number; null when none does.
const ModuleKindRow* RowListing(int32_t number)
{
    const KindTable& table = Table();
    const auto found = table.products.find(number);
    return found == table.products.end() ? nullptr : found->second.first;
}

} // namespace

const ModuleKindRow* OwnKindRow::AllRows(size_t& count)
{
    const KindTable& table = Table();
    count = table.rows.size();
    return table.rows.data();
}

const ModuleKindRow* OwnKindRow::RowOfProduct(int32_t number)
{
    return RowListing(number);
}

ModuleKind KindTableForTests::Register(const ModuleKindRow& row, std::string* why)
{
    Registrations& registered = Registered();
    const size_t kind = static_cast<size_t>(ModuleKind::Count) + registered.rows.size();
    const std::string word = row.word ? row.word : "";
    const auto refuse = [&](const std::string& reason) {
        if (why)
            *why = "\"" + word + "\": " + reason;
        return kKindNotGiven;
    };
    if (registered.closed)
        return refuse("the table was already read; register at namespace scope, before main");
    if (kind >= kModuleKindSlots)
        return refuse("no kind left: " + std::to_string(static_cast<size_t>(ModuleKind::Count)) + " of ours and " +
                      std::to_string(registered.rows.size()) + " registered fill the " +
                      std::to_string(kModuleKindSlots) + " slots (kModuleKindSlots, ModuleKinds.h)");
    if (word.empty())
        return refuse("the row has no word");
    if (HoldsSubtypeWord(word))
        return refuse("the word holds an analog sub-type word (\"p\", \"HT\", \"ht\", \"HP\", \"LV\")");
    if (row.refines != kKindNotGiven) {
        const ModuleKindRow* base = BuiltInRowOf(row.refines);
        if (!base || !StartsWith(row.word, base->word))
            return refuse("the word does not start with the word of the kind it refines");
    }
    for (size_t p = 0; p < row.products.size(); ++p) {
        const int32_t number = row.products[p].number;
        const auto listed = [number](const ModuleKindRow& other) {
            return std::any_of(other.products.begin(), other.products.end(),
                               [number](const KindProduct& product) { return product.number == number; });
        };
        if (number == 0 || std::any_of(std::begin(kRows), std::end(kRows), listed) ||
            std::any_of(registered.rows.begin(), registered.rows.end(), listed) ||
            std::any_of(row.products.begin(), row.products.begin() + static_cast<std::ptrdiff_t>(p),
                        [number](const KindProduct& product) { return product.number == number; }))
            return refuse("product number " + std::to_string(number) + " is 0 or listed already");
    }
    ModuleKindRow added = row;
    added.kind = static_cast<ModuleKind>(kind);
    registered.rows.push_back(added);
    return added.kind;
}

std::span<const ModuleKindRow> KindTableForTests::Rows()
{
    return Table().rows;
}

const KindProduct* KindProductOf(int32_t number)
{
    const KindTable& table = Table();
    const auto found = table.products.find(number);
    return found == table.products.end() ? nullptr : found->second.second;
}

bool ProductBehavesLike(int32_t number, ModuleKind kind, KindAspect aspect)
{
    const ModuleKindRow* row = RowListing(number);
    return row && row->behaves.Of(aspect) == kind;
}

namespace {

// The kinds whose rows a typed designation is sought among first, in this order.
constexpr ModuleKind kTypedKindsFirst[] = {ModuleKind::Analog, ModuleKind::Thermo};

// `text` with each "%" replaced by `word`.
std::string WithWord(std::string_view text, std::string_view word)
{
    std::string out;
    for (char c : text) {
        if (c == '%')
            out.append(word);
        else
            out.push_back(c);
    }
    return out;
}

bool OffersTyped(const ModuleKindRow& row)
{
    return std::any_of(row.products.begin(), row.products.end(),
                       [](const KindProduct& p) { return p.typed.offered != nullptr; });
}

// The row whose typed products (or renames) answer for `row`: itself when it
// has some, else the row of the kind it behaves like.
template <typename Has> const ModuleKindRow* AnsweringFor(const ModuleKindRow& row, Has has)
{
    if (has(row))
        return &row;
    const ModuleKindRow* named =
        row.behaves.capabilities == row.kind ? nullptr : RowOf(Table().rows, row.behaves.capabilities);
    return named && has(*named) ? named : nullptr;
}

// The typed rank of a row: the kinds sought first, then the others.
size_t TypedRank(const ModuleKindRow& row)
{
    const auto* at = std::find(std::begin(kTypedKindsFirst), std::end(kTypedKindsFirst), row.behaves.capabilities);
    return static_cast<size_t>(at - std::begin(kTypedKindsFirst));
}

} // namespace

bool IsKindLine(std::string_view designation, KindLine line)
{
    struct LineRow {
        KindLine line;
        ModuleKind kind;
        const char* suffix;
    };
    static constexpr LineRow kLines[] = {
        {KindLine::Millivolt4, ModuleKind::Analog, "4HT"},
    };
    for (const LineRow& l : kLines)
        if (l.line == line)
            for (const ModuleKindRow& row : Table().rows)
                if (row.behaves.capabilities == l.kind && HoldsWordWith(designation, row.word, l.suffix, true))
                    return true;
    return false;
}

int32_t KindTypedProductNumber(std::string_view d)
{
    const KindTable& table = Table();
    const ModuleKindRow* found = nullptr;
    size_t at = 0;
    for (const ModuleKindRow& row : table.rows) {
        const size_t where = d.find(row.word);
        if (where == std::string_view::npos || !AnsweringFor(row, OffersTyped) ||
            (found && TypedRank(row) >= TypedRank(*found)))
            continue;
        found = &row;
        at = where;
    }
    const bool kx = (found ? d.substr(0, at) : d).find("Kx") != std::string_view::npos;
    if (!found) {
        for (const ModuleKindRow& row : table.rows)
            for (const KindProduct& product : row.products)
                if (product.typed.otherKinds && !kx)
                    return product.number;
        return 0;
    }
    // The line words are read after the word, so that no word reads as one of them.
    const std::string_view line = d.substr(at + std::string_view(found->word).size());
    const KindProduct* best = nullptr;
    int bestWords = -1;
    for (const KindProduct& product : AnsweringFor(*found, OffersTyped)->products) {
        const TypedForm& form = product.typed;
        if (!form.offered || form.kx != kx)
            continue;
        int words = 0;
        bool fits = true;
        for (const char* with : form.with)
            if (with) {
                fits = fits && line.find(with) != std::string_view::npos;
                ++words;
            }
        if (fits && words > bestWords) {
            best = &product;
            bestWords = words;
        }
    }
    return best ? best->number : 0;
}

std::string KindTypedRename(std::string_view d)
{
    const auto renames = [](const ModuleKindRow& row) { return !row.renames.empty(); };
    for (const ModuleKindRow& row : Table().rows)
        if (const ModuleKindRow* from = AnsweringFor(row, renames))
            for (const TypedRename& rename : from->renames)
                if (d.find(WithWord(rename.from, row.word)) != std::string_view::npos)
                    return WithWord(rename.to, row.word);
    return std::string(d);
}

std::vector<std::string> KindTypedOffers()
{
    std::vector<std::string> offers;
    for (const ModuleKindRow& row : Table().rows)
        for (const KindProduct& product : row.products)
            if (product.typed.offered)
                offers.push_back(WithWord(product.typed.offered, row.word));
    return offers;
}

std::vector<std::string> KindNewModuleWords()
{
    std::vector<std::string> words;
    for (const ModuleKindRow& row : Table().rows)
        if (row.newModule)
            words.emplace_back(row.newModule);
    return words;
}

ModuleKindSet::ModuleKindSet(std::string_view designation)
{
    for (const ModuleKindRow& row : Table().rows)
        if (Matches(row, designation))
            m_bits |= Bit(row.kind);
}

ModuleKindSet::ModuleKindSet(std::string_view designation, KindAspect aspect)
{
    // Asked of the same few designations for every channel of a save or a
    // DBC export: each answer is kept, per thread (the table no longer
    // changes once read). Designations come from set-up files: only short
    // ones are kept, and a set-up of many only empties the store.
    constexpr std::size_t kMostKept = 4096;
    constexpr std::size_t kLongestKept = 64;
    constexpr std::size_t kAspects = static_cast<std::size_t>(KindAspect::Capabilities) + 1; // the last one
    thread_local std::unordered_map<std::string, uint64_t> kept[kAspects];
    const std::size_t which = designation.size() <= kLongestKept ? static_cast<std::size_t>(aspect) : kAspects;
    std::string name(which < kAspects ? designation : std::string_view());
    if (which < kAspects)
        if (const auto it = kept[which].find(name); it != kept[which].end()) {
            m_bits = it->second;
            return;
        }
    for (const ModuleKindRow& row : Table().rows)
        if (row.behaves.Of(aspect) != kKindNotGiven && Answers(row, designation))
            m_bits |= Bit(row.behaves.Of(aspect));
    if (which < kAspects) {
        if (kept[which].size() >= kMostKept)
            kept[which].clear();
        kept[which].emplace(std::move(name), m_bits);
    }
}

bool BehavesLike(std::string_view designation, ModuleKind kind, KindAspect aspect)
{
    for (const ModuleKindRow& row : Table().rows)
        if (row.behaves.Of(aspect) == kind && Answers(row, designation))
            return true;
    return false;
}

bool IsKnownDesignation(std::string_view designation)
{
    for (const ModuleKindRow& row : Table().rows)
        if (Matches(row, designation))
            return true;
    return false;
}

bool OwnKindRow::IsKind(std::string_view designation, ModuleKind kind)
{
    for (const ModuleKindRow& row : Table().rows)
        if (row.kind == kind && Matches(row, designation))
            return true;
    return false;
}

bool OwnKindRow::IsKindWord(std::string_view designation, ModuleKind kind)
{
    for (const ModuleKindRow& row : Table().rows)
        if (row.kind == kind && designation == row.word)
            return true;
    return false;
}

bool IsKindWordLike(std::string_view designation, ModuleKind kind, KindAspect aspect)
{
    for (const ModuleKindRow& row : Table().rows)
        if (row.behaves.Of(aspect) == kind && designation == row.word)
            return true;
    return false;
}

bool IsDataLogger(std::string_view designation)
{
    return BehavesLike(designation, ModuleKind::Logger, KindAspect::Capabilities);
}

bool IsDataLoggerWord(std::string_view designation)
{
    return IsKindWordLike(designation, ModuleKind::Logger, KindAspect::Capabilities);
}

bool HasKindWordWith(std::string_view designation, ModuleKind kind, KindAspect aspect, std::string_view suffix)
{
    for (const ModuleKindRow& row : Table().rows)
        if (row.behaves.Of(aspect) == kind && HoldsWordWith(designation, row.word, suffix, false))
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
    for (const ModuleKindRow& row : Table().rows)
        if (row.dialog != ModuleDialog::None && Answers(row, designation))
            dialogs |= 1u << static_cast<unsigned>(row.dialog);
    return dialogs;
}

int KindDialogWords(ModuleDialog dialog, const char* (&words)[4])
{
    int n = 0;
    for (const ModuleKindRow& row : Table().rows)
        if (dialog != ModuleDialog::None && row.dialog == dialog && n < 4)
            words[n++] = row.word;
    return n;
}

int32_t KindXcpObjectType(std::string_view designation)
{
    const ModuleKindRow* row = FirstRow(designation, [](const ModuleKindRow& r) { return r.xcpObject != 0; });
    return row ? row->xcpObject : 0;
}

bool KindHasXcpFlowObject(std::string_view designation)
{
    const int32_t object = KindXcpObjectType(designation);
    return object == kVoskFlow || object == kVoskClock;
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
    for (const ModuleKindRow& row : Table().rows)
        if (row.sensorSubtype > subtype && Answers(row, designation))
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
    for (const ModuleKindRow& row : Table().rows)
        if (row.live != kLiveNone && Answers(row, designation) && (!first || rank(row) < rank(*first)))
            first = &row;
    if (!first)
        return kLiveNone;
    return first->sensorLive && BehavesLike(designation, ModuleKind::Sensor, KindAspect::Capabilities)
               ? uint16_t{kLiveSensor}
               : first->live;
}

bool KindWithoutChannels(std::string_view designation)
{
    return FirstRow(designation, [](const ModuleKindRow& r) { return r.noChannels; }) != nullptr;
}

int32_t DesignationCount(std::string_view designation, std::initializer_list<int32_t> counts, int32_t otherwise)
{
    const std::string counted = CountedAs(designation);
    if (!counted.empty())
        designation = counted;
    // Largest first: "32" before the "8" of "QuvenaBox_32_8", "8" before the "4" of "Quvena8_1234".
    static constexpr std::pair<const char*, int32_t> kCounts[] = {{"32", 32}, {"16", 16}, {"8", 8}, {"4", 4}};
    for (const auto& [word, count] : kCounts)
        if (std::find(counts.begin(), counts.end(), count) != counts.end() && platform::Contains(designation, word))
            return count;
    return otherwise;
}

int32_t DesignationCount(std::string_view designation, bool withThirtyTwo)
{
    return withThirtyTwo ? DesignationCount(designation, {4, 8, 16, 32}) : DesignationCount(designation, {4, 8, 16});
}

bool NamesBoxOf128(std::string_view designation)
{
    return platform::Contains(designation, "128");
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
    if (platform::Contains(designation, "32+8"))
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
    const std::string counted = CountedAs(designation);
    if (!counted.empty())
        designation = counted;
    for (const AnalogLineRow& row : kAnalogLines)
        if (platform::Contains(designation, row.word))
            return {row.line, row.channels};
    return {AnalogLine::None, 0};
}

bool HasHpSupplies(std::string_view designation)
{
    return platform::Contains(designation, "HP");
}

AnalogReport AnalogReportOf(std::string_view designation)
{
    const std::string counted = CountedAs(designation);
    if (!counted.empty())
        designation = counted;
    for (const AnalogReportRow& row : kAnalogReports)
        if (platform::Contains(designation, row.word))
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
            return platform::Contains(designation, text);
    return false;
}
