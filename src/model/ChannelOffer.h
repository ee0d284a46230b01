#pragma once
// What a module's dialog offers for one channel, field by field: the lists
// its grid row shows (sample rates, sensor supplies) and whether it lets the
// user type a unit, offset, scale, identifier or bit offset, keeps the field
// by a rule of its kind, or shows it not at all. The grids build their lists
// from here and the plan import asks the same, so that a plan brings in only
// what the dialog would take. Texts are Windows-1252 bytes, each list entry
// ended by a line feed. Qt-free.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/ModuleKinds.h"

class CModule;

// The dialog a designation opens first (in ModuleDialog order); None without one.
ModuleDialog FirstDialogOf(std::string_view designation);

enum class ChannelField : uint8_t { SampleRate, SensorSupply, Unit, Offset, Scale, Identifier, BitOffset };

enum class FieldOffer : uint8_t {
    Offered, // chosen from the row's list or typed: a value that passes the field's check is taken
    Fixed,   // shown by a rule of the kind (degrees of a temperature row): the channel keeps its own
    Hidden,  // not shown (no column, or one the grid hides or keeps read-only): nothing but the channel's own
};

FieldOffer ChannelFieldOffer(const CModule& module, int channel, ChannelField field);

// The sample rates the channel's row lists; empty when it shows none.
// `rangeCode`: the range the row holds (the universal bridge row lists the
// fast rates for a strain-gauge range); -1: the channel's own.
std::string ChannelRateList(const CModule& module, int channel, int rangeCode = -1);
// The sensor supplies the channel's row lists ("AUS" first); empty when the
// row shows none or the grid hides the column.
std::string ChannelSupplyList(const CModule& module, int channel);
// Whether the row takes the bit offset (0, 16, 32, 48 where offered; the
// universal frequency row 0 and 16).
bool BitOffsetOffered(const CModule& module, int channel, int bitOffset);
// Whether `text` is one entry of a line-feed ended list.
bool ListHolds(std::string_view list, std::string_view text);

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

// The analog sensor's unit "elecMin e elecMax _ physMin p physMax _ unit" with
// its last part replaced by `unit`, as the sensor grid's unit cell writes it;
// a unit without the ranges is replaced whole.
std::string WithSensorUnitPart(const std::string& packed, const std::string& unit);

// A typed number of a channel (offset, scale and the like): empty when the
// float of the DBC file carries it, else the refusal naming the field by
// `fieldName` (a float beyond 3.4e38 or below its smallest step is no number
// a peer reads; more than 17 significant digits no double keeps).
std::string NumberCarryRefusal(std::string_view fieldName, std::string_view text, double value);
// At most this many significant digits: every double reads back from 17.
inline constexpr int kMaxSignificantDigits = 17;
// A scale: the carry rule, then no factor 0 (the signal would read a
// constant), and above zero where `positiveOnly` (the analog dialog's rule).
std::string ScaleRefusal(std::string_view text, double value, bool positiveOnly);
// Whether the channel's dialog wants its scale above zero.
bool ScaleMustBePositive(const CModule& module, int channel);
