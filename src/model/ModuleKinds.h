#pragma once
// What the program knows of a kind of module by its designation: one table of
// designation words, each naming a kind and giving what that word decides
// (grid type code, dialog, channel counts in the record and on the bus,
// whether it measures, the second-family object type, fixed sensor
// addresses, live decoding). docs/adding-a-module-kind.md tells how to add one. A designation matches
// every row whose word it contains (byte-wise, case-sensitive; a few rows
// match the whole designation only). Where one answer is wanted the first
// matching row in table order that has one decides; where every match counts
// (dialogs) all of them do. The table's order is the precedence the saved
// files and the modules rely on, so keep it when adding a row.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/LiveDecodeKind.h"

enum class ModuleKind : uint8_t {
    Logger,       // "VanDrel": data logger
    Mixed,        // "MixQuv4Wmb4": four analog inputs, four counters
    Thermo,       // "Dobrix": thermocouples
    Analog,       // "Quvena"
    Digital,      // "Nastiku": digital inputs and outputs
    Universal,    // "Universal7"
    Counter,      // "Wembrok"
    Pt100,        // "PT100"
    AnalogSensor, // "SensorQJ"
    FlowSensor,   // "SensorKQ"
    Sensor,       // "Sensor": every sensor designation, "SensorQJ" and "SensorKQ" too
    Dms,          // "DMS": strain gauges
    Gateway,      // "Gateway"
    Pressure,     // "DRK73"
    FlowRate,     // "FlowRate"
    CanClock,     // "CAN_Clock"
    Gateway27,    // "Gateway27": the gateway with 16 channels
    Thermo4,      // exactly "Dobrix4": keeps 16 channel records on the bus
    // The universal module's shorter words, each with what the older code
    // decided by it: whether it measures, its records on the bus, its six
    // channels where the designation names no count.
    UniversalWord, // "Universal"
    UnivWord,      // "Univ"
    UniWord,       // "Uni"
    CalibModule,   // exactly "CalibHw": the calibration module of the bench
    Pt100Word,     // "Pt100": the PT100 word as the new-module list spells it; it decides the firmware list only
    // Kinds a test registers (KindTableForTests::Register) take the values from here on.
    Count
};

// A row's behaviour that names no kind (a test names the row that leaves one out).
inline constexpr ModuleKind kKindNotGiven = static_cast<ModuleKind>(0xFF);
// Kinds there can be, ours and the registered ones together: one bit each in ModuleKindSet.
inline constexpr unsigned kModuleKindSlots = 64;

// The dialogs of the module settings, in the order they open when a
// designation names more than one.
enum class ModuleDialog : uint8_t {
    None,
    Analog,
    Thermo,
    Digital,
    Universal,
    Counter,
    Pt100,
    Sensor,       // analog sensor
    SingleSensor, // flow and pressure sensors
    FlowRate,     // flow rate and CAN clock (the single-sensor dialog as well)
    Dms,
    Gateway,
    Mixed,
    Logger,
};

// Where the program decides by what a module behaves like rather than by a
// column of its own, it asks one of these; a row names for each the kind it
// behaves like (its own for the kinds we have), so that a new kind that works
// like one of ours names that kind and is treated like it everywhere.
enum class KindAspect : uint8_t {
    Dbc,          // messages and signals of the DBC file
    SignalWidth,  // default signal widths: the DBC file's and the identifier overlap check's
    Firmware,     // firmware versions offered for the module
    Capabilities, // status, bit rates, sensor supplies, extended parameters ...
};

struct KindBehaviour {
    ModuleKind dbc = kKindNotGiven;
    ModuleKind signalWidth = kKindNotGiven;
    ModuleKind firmware = kKindNotGiven;
    ModuleKind capabilities = kKindNotGiven;

    ModuleKind Of(KindAspect aspect) const
    {
        switch (aspect) {
        case KindAspect::Dbc:
            return dbc;
        case KindAspect::SignalWidth:
            return signalWidth;
        case KindAspect::Firmware:
            return firmware;
        case KindAspect::Capabilities:
            return capabilities;
        }
        return kKindNotGiven;
    }
};

// Every behaviour of `kind`.
constexpr KindBehaviour BehavesAs(ModuleKind kind)
{
    return {kind, kind, kind, kind};
}

// What a second-family product number decides beside the designation: a
// row lists the products of its kind (`products`), each with the names its
// modules get and the groups the capabilities ask for. A product's modules
// behave as the row's kind in everything else; whether a product has
// counting channels of the analog object (the second channel type, the
// analog filter records, current and ICP inputs) is whether its row behaves
// like the analog module (capabilities).
enum class ProductLine : uint8_t {
    None,
    Standard, // the standard line: firmware and factory options of the standard devices
    Sl,       // the SL line beside it
};
enum class ProductSupply : uint8_t {
    None,
    Every,      // every device has sensor supplies
    FromSecond, // a box's devices from the second on (serial's last digit 2 or more)
    AnalogHalf, // the analog half of a combined box (last digit 2)
};
enum class ProductBox : uint8_t {
    None,
    MultiDevice, // one device per eight or 32 channels, numbered by the serial's last digit
    Combined,    // a thermocouple half (last digit 1) and an analog half (last digit 2)
};
// How the typed second-family designations of "Neues Modul" and of plans
// ("QjQuvena4HTL", "QjKxDobrix8L") name a product: "Kx" before the word of
// the row that lists it, and line words after that word.
struct TypedForm {
    // The designation "Neues Modul" offers for the product, "%" standing for
    // the row's word ("Qj%4HTL"); nullptr: no typed designation names it.
    const char* offered = nullptr;
    bool kx = false; // typed with "Kx" before the word
    // Words the part after the row's word holds, each of them ("HT", "L").
    const char* with[2] = {nullptr, nullptr};
    // Also the product of the typed designations (without "Kx") of a kind
    // whose products no typed designation names.
    bool otherKinds = false;
};
struct KindProduct {
    int32_t number = 0;
    // The full designation: the set-up file's section name and the DBC
    // file's message and signal names carry it; nullptr: none (empty).
    const char* internal = nullptr;
    const char* display = nullptr; // the module list's name; nullptr: the module's designation
    ProductLine line = ProductLine::None;
    ProductSupply supply = ProductSupply::None;
    ProductBox box = ProductBox::None;
    // A combined box's display names of its two halves (last digit 1 and 2).
    const char* halves[2] = {nullptr, nullptr};
    TypedForm typed = {};
};

// A typed designation that holds `from` ("%" standing for the row's word:
// "Qj%4L") is renamed to `to` ("%4L").
struct TypedRename {
    const char* from = nullptr;
    const char* to = nullptr;
};

// Written with designated initialisers (`{.word = "...", .kind = ..., ...}`,
// in this order): a column left out keeps the value given here, which means
// "the word decides nothing of it", except `behaves`, which every row names.
struct ModuleKindRow {
    const char* word = nullptr;
    bool whole = false; // the designation must be the word itself
    ModuleKind kind = kKindNotGiven;
    // The word is the word of that kind's row and a suffix ("Dobrix" and "4"):
    // the suffix after the word of any other row that behaves like that kind
    // (capabilities) matches as well, so that a kind which works like it gets
    // what the refinement gives ("Pelvar4" what "Dobrix4" gets).
    ModuleKind refines = kKindNotGiven;
    int32_t typeCode = -1;                    // grid type code; -1: the word gives none
    ModuleDialog dialog = ModuleDialog::None; // the dialog the word opens
    int32_t channels = -1;                    // channels of the record, before the count in the designation; -1: none
    int32_t channelsAtLeast = -1;             // channels of the record when the designation holds no count; -1: none
    int32_t busRecords = -1;         // channel records the device holds (both families, every bus path); -1: none
    int32_t crcRecords = -1;         // records the channel table's checksum covers, where they differ; -1: none
    bool measures = false;           // the module has measurement channels
    int32_t xcpObject = 0;           // second-family object type (VoskType); 0: the word gives none
    bool fixedAddress = false;       // header and channel at 0xF800/0xF900 (first-family single-channel sensors)
    int8_t sensorSubtype = 0;        // the single-sensor dialog's subtype; 0: none
    bool noChannels = false;         // no channel keys in the set-up file and no messages in the DBC file
    uint16_t live = kLiveNone;       // how its dialog decodes the live frames (LiveDecodeKind); kLiveNone: none
    bool sensorLive = false;         // a designation that also holds "Sensor" decodes as kLiveSensor
    KindBehaviour behaves;           // the kinds it behaves like, one per KindAspect
    const char* newModule = nullptr; // the designation "Neues Modul" offers for it; nullptr: none
    // Its second-family products (KindProduct); none: the row decides no product number.
    std::span<const KindProduct> products = {};
    // The renaming of its typed designations, first match; none: those of
    // the kind it behaves like (capabilities), with this row's word.
    std::span<const TypedRename> renames = {};
};

// Whether a row's word holds one of the analog sub-type words ("p", "HT",
// "ht", "HP", "LV") that the capabilities, firmware lists and settle times
// look for anywhere in a designation: such a word would give every module of
// the row a sub-type it does not have, so the table refuses it.
constexpr bool HoldsSubtypeWord(std::string_view word)
{
    for (std::string_view sub : {"p", "HT", "ht", "HP", "LV"})
        if (word.find(sub) != std::string_view::npos)
            return true;
    return false;
}

namespace testutil {
class KindTableDoor;
}

// What the tests alone do with the table, closed to the program: no code of
// it adds a row or reads the rows themselves (their kind and word would put
// an own-row question three lines away, OwnKindRows.h). The one friend is
// testutil::KindTableDoor (tests/common/KindRowCheck.h), whose
// RegisterModuleKind the suites call and whose pair helpers hand them the
// rows whole.
class KindTableForTests {
    KindTableForTests() = delete;

    // Adds a row at the end of the table and gives it the next free kind
    // (from ModuleKind::Count on; the row's own `kind` is not read): the way
    // a test adds a kind of its own without building the table anew. Only
    // before the table is first read (a registration object at namespace
    // scope of the test is constructed before main); kKindNotGiven when
    // refused, and then `why` says which of these it was: too late, no kind
    // left (kModuleKindSlots at most), no word, a word that holds a sub-type
    // word, a refinement whose word does not start with its kind's word or a
    // product number another row (or the row itself) lists already, or 0.
    // The row's products and renames must outlive the table.
    static ModuleKind Register(const ModuleKindRow& row, std::string* why);
    // Every row, ours in table order, then the registered ones: what a row
    // holds whole (its products, typed forms and renames).
    static std::span<const ModuleKindRow> Rows();

    friend class testutil::KindTableDoor;
};

// The product of a second-family product number, from the rows' product
// lists; null when no row lists it.
const KindProduct* KindProductOf(int32_t number);
// Whether the row listing the product behaves like `kind` in `aspect`.
bool ProductBehavesLike(int32_t number, ModuleKind kind, KindAspect aspect);

class OwnKindRow;

// The kinds a designation's matching rows behave like in one respect, one bit
// per ModuleKind. The set of the rows themselves (which kind's own row a
// designation matches) is one of the own-row questions: OwnKindRow
// (model/OwnKindRows.h) alone builds it.
class ModuleKindSet {
public:
    ModuleKindSet(std::string_view designation, KindAspect aspect);
    bool Has(ModuleKind kind) const { return (m_bits & Bit(kind)) != 0; }
    template <typename... K> bool HasAny(K... kinds) const { return (m_bits & (Bit(kinds) | ...)) != 0; }
    bool Empty() const { return m_bits == 0; }

private:
    friend class OwnKindRow;
    // The rows the designation matches.
    explicit ModuleKindSet(std::string_view designation);
    static uint64_t Bit(ModuleKind kind) { return uint64_t{1} << static_cast<unsigned>(kind); }
    uint64_t m_bits = 0;
};

// Whether any row of the table matches the designation: whether the table
// knows what a module reports at all (no kind asked).
bool IsKnownDesignation(std::string_view designation);
// Whether a matching row behaves like `kind` in one respect.
bool BehavesLike(std::string_view designation, ModuleKind kind, KindAspect aspect);
// Whether the designation is the word of a row that behaves like `kind` in one
// respect, nothing added: the plain word of a row that names `kind` counts as
// that kind's plain word (the plain "Dobrix" that the 16-channel "Dobrix16"
// also is, the single-channel kinds' plain words).
bool IsKindWordLike(std::string_view designation, ModuleKind kind, KindAspect aspect);

// Whether the module is a data logger: a matching row behaves like the logger
// (capabilities), "VanDrel" or a kind whose row names it. The logger's section
// (its keys in place of channel keys) asks it.
bool IsDataLogger(std::string_view designation);
// Whether the designation is such a row's word itself, nothing added (the plain
// "VanDrel"): the logger's copy, its vandrel.cfg, the recorded signals, the DBC
// file's "only loggers" and the bus jobs that pass the logger by ask it.
bool IsDataLoggerWord(std::string_view designation);

// Whether the designation holds the word of a row that behaves like `kind`
// in `aspect` directly followed by `suffix`: "Dobrix8L" holds the thermocouple
// kind's word with "8", and so does "Pelvar8" where "Pelvar" names that kind.
bool HasKindWordWith(std::string_view designation, ModuleKind kind, KindAspect aspect, std::string_view suffix);

// Lines of a kind that a list decides by the whole designation: the word of
// a row that behaves like the kind (capabilities) followed by the line's
// suffix, nothing added, so a kind that names it has the line as well.
enum class KindLine : uint8_t {
    Millivolt4, // "Quvena4HT": the first-family millivolt module, its rates above 1 kHz by firmware
};
bool IsKindLine(std::string_view designation, KindLine line);

// The typed second-family designations ("QjQuvena4HTL", "QjKxDobrix8L"; not
// the boxes) by the rows' products (KindProduct::typed): the product a typed
// designation names. The row whose word it holds decides (the rows behaving
// like the analog module first, then the thermocouple module's, then the
// others, each in table order): of its own typed products, or without any
// those of the kind it behaves like, the one whose form the designation fits
// with the most line words, the first listed among equals; 0 where it fits
// none. A designation that holds no such row's word names the product marked
// `otherKinds`, without "Kx", else 0.
int32_t KindTypedProductNumber(std::string_view designation);
// The designation a typed one is renamed to by the first rename of the rows
// (`renames`, table order) it holds; itself when it holds none.
std::string KindTypedRename(std::string_view designation);
// The typed designations the rows' own products offer (TypedForm::offered,
// with the row's word), then the rows' `newModule`, in table order.
std::vector<std::string> KindTypedOffers();
std::vector<std::string> KindNewModuleWords();

// Grid type code: the first matching row that gives one, else -1.
int32_t KindTypeCode(std::string_view designation);
// One bit per ModuleDialog (bit n: dialog n) of every matching row.
uint32_t KindDialogs(std::string_view designation);
// The words whose rows open a dialog, in table order (at most four).
int KindDialogWords(ModuleDialog dialog, const char* (&words)[4]);
// Second-family object type of the first matching row that gives one, else 0.
int32_t KindXcpObjectType(std::string_view designation);
// Whether that object is a flow or clock object (flow parameters, the user
// name in the flow block): the row's object type decides, as it decides the
// object the second-family list makes.
bool KindHasXcpFlowObject(std::string_view designation);
// Whether any matching row measures.
bool KindMeasures(std::string_view designation);
// Whether a matching row keeps header and channel at the fixed sensor
// addresses (kSensorHeaderAddress, kSensorChannelAddress).
bool IsFixedAddressModule(std::string_view designation);
// The single-sensor dialog's subtype, the highest of the matching rows: 1 flow
// sensor or pressure, 2 flow rate, 3 CAN clock; 0 for none.
int32_t KindSensorSubtype(std::string_view designation);
// How the first dialog that opens for the designation decodes live frames:
// the row of the dialog first in ModuleDialog order (the single-sensor
// dialog's rows by their subtype, the highest first); kLiveNone when no
// matching row gives one.
uint16_t KindLiveDecode(std::string_view designation);
// Whether a matching row keeps no channels in the set-up file and sends no
// messages the DBC file would describe (data logger, calibration module).
bool KindWithoutChannels(std::string_view designation);

// The channel count a designation names, the one rule by which every count
// is read from its digits: the largest of `counts` (4, 8, 16 and 32 are the
// count words) whose digits it contains ("Quvena8_1234" 8, "QuvenaBox_32_8"
// 32, or 8 where 32 is not among `counts`); `otherwise` when it contains
// none ("Gateway27", "DRK73", "Sensor"). Callers pass the counts they know.
int32_t DesignationCount(std::string_view designation, std::initializer_list<int32_t> counts, int32_t otherwise = 0);
// The same over every count word ("32" only when `withThirtyTwo`); 0 when it contains none.
int32_t DesignationCount(std::string_view designation, bool withThirtyTwo = true);
// Whether the designation names a box of 128 channels ("DobrixBox 128"): 32
// channels per device, although its digits hold an "8".
bool NamesBoxOf128(std::string_view designation);
// Rows of the grids that show one row per channel: the count of "16", "8" or
// "4" the designation names, else `otherwise`.
int32_t DesignationRows(std::string_view designation, int32_t otherwise);
// Channels of the module record: a row's fixed count, else the count the
// designation names ("32+8" counts 8, "128" 32), else a row's count for
// designations without one, else 16.
int32_t KindChannelCount(std::string_view designation);
// Channel records a module keeps on the device, the one count that the CCP
// jobs, the XCP jobs, the memory map and the simulated modules read: a row's
// count (the checksum's own where a row gives one), else the count the
// designation names, else 16.
int32_t KindBusRecords(std::string_view designation, bool forCrc = false);

// The lines of the analog modules by the designation's suffix ("p": passive
// inputs, "HT": millivolt inputs, "HP": high-power sensor supplies), as the
// calibration tells them apart.
enum class AnalogLine : uint8_t {
    None,      // no count the calibration knows
    P,         // "16p", "8p": passive inputs
    Volt,      // "8", "4": volt ranges
    Millivolt, // "4HT": millivolt ranges
};
struct AnalogLineOfDesignation {
    AnalogLine line;
    int32_t channels; // 0 with AnalogLine::None
};
// The first of "16p", "8p", "8", "4HT", "4" the designation contains.
AnalogLineOfDesignation AnalogLineOf(std::string_view designation);
// Whether the designation names the six sensor supplies of the "HP" line.
bool HasHpSupplies(std::string_view designation);
// The report template an analog calibration fills: "16p"/"8p" the passive
// one, "4HP"/"8HP" the high-power one, "4HT" the millivolt one, else the plain.
enum class AnalogReport : uint8_t { Plain, P, Hp, Ht };
AnalogReport AnalogReportOf(std::string_view designation);

// Words of second-family designations that name a line of devices across
// kinds rather than a kind: the firmware versions' format and lists and the
// typed designations tell the lines apart by them (case-sensitive, as the
// modules write them: "Vosk" and "VOSK" are two words).
enum class SecondFamilyWord : uint8_t {
    Qj,       // "Qj": typed designations of the new-module list
    Vosk,     // "Vosk"
    VoskCaps, // "VOSK": the single devices' own designations
    Box,      // "Box": multi-device and combined boxes
    Jugan,    // "Jugan": the combined thermocouple/analog boxes
};
bool HasSecondFamilyWord(std::string_view designation, SecondFamilyWord word);
