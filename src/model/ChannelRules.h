#pragma once
// The rules of a module's channel rows, as its dialog shows them: per channel
// and field, the list the row offers and whether the user may change the
// cell, sees a value the kind fixes, sees a value derived from another cell
// (read-only), or does not see the field at all. The grids build their lists
// and read-only cells from here and the plan import asks the same, so that a
// grid and a plan cannot disagree. Texts are Windows-1252 bytes, each list
// entry ended by a line feed. Qt-free.
//
// A CChannelRules looks the module's kind up once; ask one per module and
// keep it while asking about its channels.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/ModuleKinds.h"

class CModule;

enum class ChannelField : uint8_t {
    SampleRate,
    SensorSupply,
    Unit,
    Offset,
    Scale,
    Identifier,
    BitOffset,
    Range,       // the measuring range (the universal rows' own lists)
    CounterMode, // "Frequenz", "UP/DOWN", "PWM"
};

enum class FieldOffer : uint8_t {
    Offered,  // chosen from the row's list or typed: a value that passes the field's check is taken
    Fixed,    // shown by a rule of the kind (degrees of a temperature row): the channel keeps its own
    ReadOnly, // shown read-only with a value derived from the channel or another row (FieldRule::shown)
    Hidden,   // not shown (no column): nothing but the channel's own
};

struct FieldRule {
    FieldOffer offer = FieldOffer::Hidden;
    // Offered: the entries of the row's list; empty where the cell is typed.
    std::string list;
    // ReadOnly: the text the cell shows.
    std::string shown;
    // ReadOnly and derived from another row: that row's channel, and what
    // this row adds to its number (the digital inputs' word: input n shows
    // input 1's identifier and its bit offset + n - 1); -1 where not.
    int sourceChannel = -1;
    int step = 0;
};

// Which grid shows the channel, and which kind of its rows.
enum class ChannelGrid : uint8_t {
    None,
    Analog,
    AnalogSensor,
    Counter,
    Thermo,
    Pt100,
    Universal,
    DigitalIn,
    Dms,
    Sensor,
    Flow,
    Gateway
};

class CChannelRules {
public:
    explicit CChannelRules(const CModule& module);

    const CModule& Module() const { return m_module; }
    const std::string& Designation() const { return m_designation; }
    // The dialog the module opens first.
    ModuleDialog Dialog() const { return m_layout.dialog; }
    // The analog dialog's range list for the module, as entry codes (AnalogRangeCodesFor).
    const std::vector<int>& AnalogRangeCodes() const;
    ChannelGrid GridOf(int channel) const;

    // `rangeCode`: the range the row will hold (the universal bridge row lists
    // the fast rates for a strain-gauge range); -1: the channel's own.
    FieldRule Rule(int channel, ChannelField field, int rangeCode = -1) const;
    FieldOffer Offer(int channel, ChannelField field) const;

    // The sample rates the row lists; empty when it shows none.
    std::string RateList(int channel, int rangeCode = -1) const;
    // The rate code the row shows, and "Einstellungen übernehmen" keeps, for
    // the channel's stored rate: the stored code, also one the row's list
    // lacks (the universal temperature rows show a stored "10Hz" as
    // "10Hz"); on the universal bridge row with a mV/V range "50Hz" for any
    // code but 100 and 200 Hz.
    uint8_t ShownRateCode(int channel, int rangeCode = -1) const;
    // The sensor supplies the row lists; empty when it lists none (shown
    // read-only, hidden, or no column).
    std::string SupplyList(int channel) const;
    // The bit offsets the row lists; empty where the cell is read-only or hidden.
    std::string BitOffsetList(int channel) const;
    // The counter modes the row lists (up/down only on even rows, PWM where the kind has it).
    std::string CounterModeList(int channel) const;
    // The channels whose identifier and bit offset follow this channel's (the
    // digital inputs after input 1); 0 for none. They are channel + 1 ..
    // channel + FollowerCount.
    int FollowerCount(int channel) const;
    // Whether the dialog wants the channel's scale above zero.
    bool ScaleMustBePositive(int channel) const;
    // The first of the mixed module's counter rows, whose grid starts at that channel.
    int CounterGridFirstChannel() const;

private:
    const CModule& m_module;
    std::string m_designation;
    // What the designation decides, looked up once.
    struct Layout {
        ModuleDialog dialog = ModuleDialog::None;
        bool sensor = false;
        bool mixedPwm = false;
        bool hpSupplies = false;
        int32_t rows = 0;        // rows of the first grid
        int32_t counterRows = 0; // the mixed module's counter rows
    };
    Layout m_layout;
    // What the module decides, asked once and kept while the rules live.
    mutable std::optional<std::vector<int>> m_analogRanges;
    mutable std::optional<std::string> m_analogRates;
    static Layout LayoutOf(const std::string& designation);
};

// The dialog a designation opens first (in ModuleDialog order); None without one.
ModuleDialog FirstDialogOf(std::string_view designation);

// Whether `text` is one entry of a line-feed ended list.
bool ListHolds(std::string_view list, std::string_view text);
// Entry `index` (from 0) of such a list; empty beyond its end.
std::string ListEntry(std::string_view list, int index);

// The lists by kind, as the grids show them.
std::string AnalogRateList(const CModule& module);
std::string AnalogSupplyList(const CModule& module);
std::string ExtCounterRateList(const CModule& module);
std::string CounterSupplyList(std::string_view designation);
std::string ThermoRateList(const CModule& module);
inline constexpr const char* kRatesUpTo10Hz = "1Hz\n2Hz\n5Hz\n10Hz\n";
inline constexpr const char* kRatesUpTo1kHz = "1Hz\n2Hz\n5Hz\n10Hz\n20Hz\n50Hz\n100Hz\n200Hz\n500Hz\n1kHz\n";
inline constexpr const char* kUniversalRates = "1Hz\n2Hz\n5Hz\n10Hz\n20Hz\n50Hz\n100Hz\n200Hz\n";
inline constexpr const char* kUniversalBridgeRates = "50Hz\n100Hz\n200Hz\n";
inline constexpr const char* kUniversalTemperatureRates = "1Hz\n2Hz\n5Hz\n";
inline constexpr const char* kUniversalFrequencyRates = "1Hz\nPeriode\n";
inline constexpr const char* kUniversalSupplies = "AUS\n5V\n8V\n10V\n12V\n";
inline constexpr const char* kBitOffsets = "0\n16\n32\n48\n";
inline constexpr const char* kFrequencyBitOffsets = "0\n16\n";
inline constexpr const char* kDmsSupplies = "1,25V\n2,5V\n5V\n10V\n";
inline constexpr const char* kDmsAnalogSupplies = "AUS\n1,25V\n2,5V\n5V\n10V\n";
// The universal rows' range lists (voltage and bridge rows list; the others show one text).
inline constexpr const char* kUniversalVoltageRanges = "+-5V\n+-10V\n+-20V\n+-60V\n";
inline constexpr const char* kUniversalBridgeRanges =
    "+-3mV/V\n+-6mV/V\n+-12mV/V\n+-25mV/V\n+-50mV/V\n+-100mV/V\n+-200mV/V\n";
// The universal rows that measure temperature: PT100 (2) and thermocouple (3);
// row 4 measures a bridge, row 5 a frequency.
inline constexpr int kUniversalPt100Row = 2;
inline constexpr int kUniversalThermoRow = 3;
inline constexpr int kUniversalBridgeRow = 4;
inline constexpr int kUniversalFrequencyRow = 5;
// The universal range text a range code shows in a row; empty where the row shows none for it.
std::string UniversalRangeText(int row, uint8_t code);
// What a universal row measures, as its "Kanal" cell names it ("Spannung",
// "Strom", "PT100", "TC/K", "DMS", "Frequenz").
std::string UniversalRowName(int row);
// The range code whose text a universal row shows as `text`; false for none.
bool UniversalRangeCode(int row, std::string_view text, uint8_t& code);
// The unit cell of the analog dialog's sensor row: the packed unit from its first "_" on.
std::string AnalogSensorUnitText(const std::string& unit);
// The supply text a row shows read-only for a stored code: the code's text
// where the list holds it, else "AUS".
std::string ShownSupplyText(std::string_view list, uint8_t code);
