#include "model/ChannelOffer.h"

#include <cmath>
#include <limits>

#include "model/ExtCounterParams.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "model/TextFields.h"
#include "model/TextFunctions.h"
#include "platform/Cp1252Literal.h"
#include "platform/StringTable.h"

namespace {

enum : uint32_t { IDS_SCALING_POSITIVE = 61322 };

constexpr const char* kBeyondFloat =
    "%s \"%s\" kann die DBC-Datei nicht tragen: erlaubt sind 0 und Beträge von 1.2e-38 bis 3.4e38."_cp;
constexpr const char* kTooManyDigits = "%s \"%s\" hat mehr als %d gültige Stellen."_cp;
constexpr const char* kZeroScale = "Skalierung \"%s\": die Skalierung darf nicht 0 sein.";
constexpr const char* kSupplies = "AUS\n5V\n8V\n10V\n12V\n";
constexpr const char* kHpSupplies = "AUS\n5V\n8V\n10V\n12V\n15V\n20V\n";

// Counter rows of the mixed module begin here (its analog grid shows 0-3).
constexpr int kMixedCounterChannel = 4;

// Which grid shows the channel, and which of its rows.
enum class GridOf : uint8_t {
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

GridOf ShownBy(const CModule& module, int channel)
{
    if (channel < 0 || channel >= CModuleChannelTable::kChannels)
        return GridOf::None;
    const std::string d = module.GetDesignation();
    switch (FirstDialogOf(d)) {
    case ModuleDialog::Analog:
        if (BehavesLike(d, ModuleKind::Sensor, KindAspect::Capabilities))
            return channel < AnalogRowCount(d) ? GridOf::AnalogSensor : GridOf::None;
        return channel < AnalogRowCount(d) ? GridOf::Analog : GridOf::None;
    case ModuleDialog::Mixed:
        if (channel < kMixedCounterChannel)
            return GridOf::Analog;
        return channel < kMixedCounterChannel + ExtCounterRowCount(d) ? GridOf::Counter : GridOf::None;
    case ModuleDialog::Counter:
        return channel < ExtCounterRowCount(d) ? GridOf::Counter : GridOf::None;
    case ModuleDialog::Thermo:
        return channel < TransferChannelCount(d) ? GridOf::Thermo : GridOf::None;
    case ModuleDialog::Pt100:
        return channel < TransferChannelCount(d) ? GridOf::Pt100 : GridOf::None;
    case ModuleDialog::Universal:
        return channel < kUniversalGridRows ? GridOf::Universal : GridOf::None;
    case ModuleDialog::Digital:
        // The output rows (from kDigitalOutputChannel) show no rate, unit or scaling.
        return channel < DigitalRowCount(d) ? GridOf::DigitalIn : GridOf::None;
    case ModuleDialog::Dms:
        return channel < AnalogRowCount(d) ? GridOf::Dms : GridOf::None;
    case ModuleDialog::Sensor:
        return channel < AnalogRowCount(d) ? GridOf::Sensor : GridOf::None;
    case ModuleDialog::SingleSensor:
    case ModuleDialog::FlowRate:
        return channel == 0 ? GridOf::Flow : GridOf::None;
    case ModuleDialog::Gateway:
        return channel < kGatewayGridRows ? GridOf::Gateway : GridOf::None;
    default:
        return GridOf::None;
    }
}

// The universal rows that measure temperature: PT100 (2) and thermocouple (3).
bool UniversalTemperatureRow(int channel)
{
    return channel == 2 || channel == 3;
}

int SignificantDigits(std::string_view text)
{
    // The mantissa's digits, leading and trailing zeros not counted.
    std::string digits;
    for (char c : text) {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0'))
            digits += c;
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return static_cast<int>(digits.size());
}

} // namespace

ModuleDialog FirstDialogOf(std::string_view designation)
{
    const uint32_t dialogs = KindDialogs(designation);
    for (unsigned d = 1; d < 32; ++d)
        if (dialogs & (1u << d))
            return static_cast<ModuleDialog>(d);
    return ModuleDialog::None;
}

bool ListHolds(std::string_view list, std::string_view text)
{
    size_t start = 0;
    while (start < list.size()) {
        const size_t end = list.find('\n', start);
        const std::string_view entry = list.substr(start, end == std::string_view::npos ? end : end - start);
        if (entry == text)
            return true;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return false;
}

std::string AnalogRateList(const CModule& module)
{
    const std::string d = module.GetDesignation();
    const std::string upTo1k = kRatesUpTo1kHz;
    if (d == "Quvena4HT")
        return module.GetFirmwareVersion() < 1200 ? upTo1k : upTo1k + "2kHz\n";
    const bool fast = module.HasNewAnalogOrThermoFirmware() && module.GetSwitchBit0() != 0;
    if (module.UsesXcp() && module.GetChannelCount() <= 8)
        return fast ? upTo1k + "2kHz\n5kHz\n10kHz\n" : upTo1k + "2kHz\n";
    return fast ? upTo1k + "5kHz\n10kHz\n" : upTo1k;
}

std::string AnalogSupplyList(const CModule& module)
{
    return module.IsAnalogHpNew() ? kHpSupplies : kSupplies;
}

std::string ExtCounterRateList(const CModule& module)
{
    const std::string upTo2k = std::string(kRatesUpTo1kHz) + "2kHz\n";
    return module.HasNewAnalogOrThermoFirmware() && module.GetSwitchBit0() != 0 ? upTo2k + "5kHz\n10kHz\n" : upTo2k;
}

std::string CounterSupplyList(std::string_view designation)
{
    return designation.find("HP") != std::string_view::npos ? kHpSupplies : kSupplies;
}

std::string ThermoRateList(const CModule& module)
{
    std::string list = kRatesUpTo10Hz;
    if (module.GetFirmwareVersion() >= 4100) {
        list += "20Hz\n";
        if (DesignationCount(module.GetDesignation()) != 32)
            list += "50Hz\n100Hz\n";
    }
    return list;
}

std::string ChannelRateList(const CModule& module, int channel, int rangeCode)
{
    switch (ShownBy(module, channel)) {
    case GridOf::Analog:
    case GridOf::AnalogSensor:
        return AnalogRateList(module);
    case GridOf::Thermo:
        return ThermoRateList(module);
    case GridOf::Pt100:
        return kRatesUpTo10Hz;
    case GridOf::Universal: {
        const int range = rangeCode >= 0 ? rangeCode : module.ChannelTable().Channel(channel).GetRangeCode();
        if (UniversalTemperatureRow(channel))
            return kUniversalTemperatureRates;
        if (channel == 5)
            return kUniversalFrequencyRates;
        if (channel == 4 && range >= 0x21 && range <= 0x28)
            return kUniversalBridgeRates;
        return kUniversalRates;
    }
    case GridOf::Counter:
    case GridOf::DigitalIn:
    case GridOf::Dms:
    case GridOf::Sensor:
    case GridOf::Flow:
        return kRatesUpTo1kHz;
    default:
        return {};
    }
}

std::string ChannelSupplyList(const CModule& module, int channel)
{
    switch (ShownBy(module, channel)) {
    case GridOf::Analog:
        // The grid hides the column of the analog types without supplies ("HP", "p" inside, ...).
        return module.IsAnalogWithScaling() ? AnalogSupplyList(module) : std::string();
    case GridOf::Counter:
        return CounterSupplyList(module.GetDesignation());
    case GridOf::Universal:
        // The PT100, thermocouple and bridge rows show the channel's supply read-only.
        return UniversalTemperatureRow(channel) || channel == 4 ? std::string() : std::string(kUniversalSupplies);
    case GridOf::Dms:
        // A strain-gauge channel is always supplied; an analog one may be off.
        return (module.ChannelTable().Channel(channel).GetInputMode() & 0x10) ? "1,25V\n2,5V\n5V\n10V\n"
                                                                              : "AUS\n1,25V\n2,5V\n5V\n10V\n";
    default:
        return {};
    }
}

FieldOffer ChannelFieldOffer(const CModule& module, int channel, ChannelField field)
{
    const GridOf grid = ShownBy(module, channel);
    if (grid == GridOf::None)
        return FieldOffer::Hidden;
    switch (field) {
    case ChannelField::SampleRate:
        return ChannelRateList(module, channel).empty() ? FieldOffer::Hidden : FieldOffer::Offered;
    case ChannelField::SensorSupply:
        return ChannelSupplyList(module, channel).empty() ? FieldOffer::Hidden : FieldOffer::Offered;
    case ChannelField::Identifier:
        return FieldOffer::Offered;
    case ChannelField::BitOffset:
        // The counter grid shows it read-only; the sensor and flow grids and
        // the gateway (identifier and mask) have no such column.
        return grid == GridOf::Counter || grid == GridOf::Sensor || grid == GridOf::Flow || grid == GridOf::Gateway
                   ? FieldOffer::Hidden
                   : FieldOffer::Offered;
    case ChannelField::Unit:
        switch (grid) {
        case GridOf::Thermo:
        case GridOf::Pt100:
            return FieldOffer::Fixed;
        case GridOf::Universal:
            return UniversalTemperatureRow(channel) ? FieldOffer::Fixed : FieldOffer::Offered;
        case GridOf::DigitalIn:
        case GridOf::Gateway:
        case GridOf::Flow: // a list of flow units that sets the scale with it
            return FieldOffer::Hidden;
        default:
            // The analog sensor's unit: its last part only (WithSensorUnitPart).
            return FieldOffer::Offered;
        }
    case ChannelField::Offset:
    case ChannelField::Scale:
        switch (grid) {
        case GridOf::Thermo:
        case GridOf::Pt100:
            // Degrees over a fixed span: the live display and the DBC file read them by a fixed rule.
            return FieldOffer::Fixed;
        case GridOf::Universal:
            return UniversalTemperatureRow(channel) ? FieldOffer::Fixed : FieldOffer::Offered;
        case GridOf::DigitalIn:
        case GridOf::Gateway: // its offset and scale hold the output identifier and the mask
        case GridOf::Flow:    // its scale follows the unit
            return FieldOffer::Hidden;
        default:
            return FieldOffer::Offered;
        }
    }
    return FieldOffer::Hidden;
}

bool BitOffsetOffered(const CModule& module, int channel, int bitOffset)
{
    if (ChannelFieldOffer(module, channel, ChannelField::BitOffset) != FieldOffer::Offered)
        return bitOffset == module.ChannelTable().Channel(channel).GetBitOffset();
    if (ShownBy(module, channel) == GridOf::Universal && channel == 5)
        return bitOffset == 0 || bitOffset == 16;
    return bitOffset == 0 || bitOffset == 16 || bitOffset == 32 || bitOffset == 48;
}

std::string WithSensorUnitPart(const std::string& packed, const std::string& unit)
{
    // "0e10_0p100_bar": the unit follows the second "_" after the "e".
    const size_t e = packed.find('e');
    const size_t u1 = e == std::string::npos ? e : packed.find('_', e + 1);
    const size_t p = u1 == std::string::npos ? u1 : packed.find('p', u1 + 1);
    const size_t u2 = p == std::string::npos ? p : packed.find('_', p + 1);
    if (u2 == std::string::npos)
        return unit;
    return packed.substr(0, u2 + 1) + unit;
}

std::string NumberCarryRefusal(std::string_view fieldName, std::string_view text, double value)
{
    const double largest = std::numeric_limits<float>::max();
    // Below the float's smallest normal value a peer reads the factor with lost digits (1e-40 is 1 % off).
    const double smallest = std::numeric_limits<float>::min();
    if (!std::isfinite(value) || std::fabs(value) > largest || (value != 0.0 && std::fabs(value) < smallest))
        return FillTextFields(kBeyondFloat, {std::string(fieldName), std::string(text)});
    if (SignificantDigits(text) > kMaxSignificantDigits)
        return FillTextFields(kTooManyDigits, {std::string(fieldName), std::string(text), kMaxSignificantDigits});
    return {};
}

std::string ScaleRefusal(std::string_view text, double value, bool positiveOnly)
{
    std::string refusal = NumberCarryRefusal("Skalierung", text, value);
    if (!refusal.empty())
        return refusal;
    if (positiveOnly && value <= 0.0)
        return platform::LoadStringResource(IDS_SCALING_POSITIVE);
    if (value == 0.0)
        return FillTextFields(kZeroScale, {std::string(text)});
    return {};
}

bool ScaleMustBePositive(const CModule& module, int channel)
{
    const GridOf grid = ShownBy(module, channel);
    return grid == GridOf::Analog || grid == GridOf::AnalogSensor;
}
