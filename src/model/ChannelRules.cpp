/*
 * Decides for one channel which fields can be chosen, which are only shown and which do not
 * appear, together with the lists behind them. The constructor derives a layout from the module's
 * designation; GridOf turns that layout and a channel number into a grid, and the remaining
 * questions branch on the grid. Rule is the central answer, and Offer and BitOffsetList are read
 * from it. The analog rate and range lists are built on first use and then kept by the instance,
 * so a change of the module's firmware or switch calls for a new instance.
 */
#include "model/ChannelRules.h"

#include <algorithm>
#include <iterator>

#include "model/AnalogFamilyTransfer.h"
#include "model/ChoiceConsequences.h"
#include "model/ExtCounterParams.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "platform/Cp1252Literal.h"
#include "platform/StringTable.h"

namespace {

constexpr const char* kSupplies = "AUS\n5V\n8V\n10V\n12V\n";
constexpr const char* kHpSupplies = "AUS\n5V\n8V\n10V\n12V\n15V\n20V\n";
constexpr uint32_t kOffText = 61255; // "AUS"

// Counter rows of the mixed module begin here (its analog grid shows 0-3).
constexpr int kMixedCounterChannel = 4;
// The digital inputs share one 16-bit word: input 1 sets identifier and offset.
constexpr int kDigitalWordRows = 16;

bool UniversalTemperatureRow(int channel)
{
    return channel == kUniversalPt100Row || channel == kUniversalThermoRow;
}

// Unit, offset and scale of a row.
FieldOffer ScalingOffer(ChannelGrid grid, int channel)
{
    switch (grid) {
    case ChannelGrid::Thermo:
    case ChannelGrid::Pt100:
        // Degrees over a fixed span: the live display and the DBC file read them by a fixed rule.
        return FieldOffer::Fixed;
    case ChannelGrid::Universal:
        return UniversalTemperatureRow(channel) ? FieldOffer::Fixed : FieldOffer::Offered;
    case ChannelGrid::DigitalIn:
    case ChannelGrid::Gateway: // its offset and scale hold the output identifier and the mask
    case ChannelGrid::Flow:    // the flow-rate module's unit sets it (model/ChoiceConsequences.h)
        return FieldOffer::Hidden;
    default:
        return FieldOffer::Offered;
    }
}

// Covers the mV/V codes of the table below. The bridge row's millivolt codes, 0x29 to 0x30, fall
// outside and get the general universal rates.
bool BridgeRange(int range)
{
    return range >= 0x21 && range <= 0x28;
}

struct UniversalRange {
    int row;
    uint8_t code;
    const char* text;
};
// What the universal rows show for a stored code (the bridge row shows its
// millivolt codes too, which its list does not offer).
constexpr UniversalRange kUniversalRangeTexts[] = {
    {0, 0x11, "+-5V"},         {0, 0x12, "+-10V"},         {0, 0x13, "+-20V"},     {0, 0x14, "+-60V"},
    {2, 0x03, "-50+450°C"_cp}, {3, 0x02, "-50+1200°C"_cp}, {1, 0x0A, "+-20mA"},    {1, 0x0B, "+-40mA"},
    {1, 0x0C, "+-80mA"},       {4, 0x21, "+-3mV/V"},       {4, 0x22, "+-6mV/V"},   {4, 0x23, "+-12mV/V"},
    {4, 0x24, "+-25mV/V"},     {4, 0x25, "+-50mV/V"},      {4, 0x26, "+-100mV/V"}, {4, 0x27, "+-200mV/V"},
    {4, 0x28, "+-400mV/V"},    {4, 0x29, "+-15mV"},        {4, 0x2A, "+-30mV"},    {4, 0x2B, "+-60mV"},
    {4, 0x2C, "+-125mV"},      {4, 0x2D, "+-250mV"},       {4, 0x2E, "+-500mV"},   {4, 0x2F, "+-1000mV"},
    {4, 0x30, "+-2000mV"},     {5, 0x1E, "0-5kHz"},        {5, 0x1F, "0-20kHz"}};

} // namespace

ModuleDialog FirstDialogOf(std::string_view designation)
{
    // Asked row after row of one module (the plan apply, the whole-module
    // rules): the answer for the last designation is kept.
    thread_local std::string lastDesignation;
    thread_local ModuleDialog last = ModuleDialog::None;
    // Needed besides the text comparison: lastDesignation starts out empty, so without this flag a
    // first question about an empty designation would count as already answered. The three
    // variables are per thread and need no lock.
    thread_local bool known = false;
    if (known && designation == lastDesignation)
        return last;
    const uint32_t dialogs = KindDialogs(designation);
    ModuleDialog first = ModuleDialog::None;
    // Bit d of the mask stands for the ModuleDialog of value d. The lowest set bit wins and bit 0
    // is not looked at: a mask with bits 2 and 3 set gives dialog 2, an empty mask gives None.
    for (unsigned d = 1; d < 32 && first == ModuleDialog::None; ++d)
        if (dialogs & (1u << d))
            first = static_cast<ModuleDialog>(d);
    lastDesignation = designation;
    last = first;
    known = true;
    return first;
}

// Compares whole entries, so "1Hz" is not found in a list that only holds "10Hz" or "1Hz" as part
// of a longer text. The last entry may lack its newline, and an empty list holds nothing, not even
// an empty text.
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

// Index 0 is the first entry: in "5V\n8V\n" index 1 gives "8V". Index 2 finds start at the end of
// the list and gives an empty text, as a negative index does.
std::string ListEntry(std::string_view list, int index)
{
    size_t start = 0;
    for (int i = 0; start < list.size(); ++i) {
        const size_t end = list.find('\n', start);
        if (i == index)
            return std::string(list.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return {};
}

std::string AnalogRateList(const CModule& module)
{
    const std::string upTo1k = kRatesUpTo1kHz;
    // For this kind the firmware number alone decides, with 1200 the first to get 2kHz; the switch
    // and the channel count play no part.
    if (IsKindLine(module.GetDesignation(), KindLine::Millivolt4))
        return module.GetFirmwareVersion() < 1200 ? upTo1k : upTo1k + "2kHz\n";
    const bool fast = module.HasNewAnalogOrThermoFirmware() && module.GetSwitchBit0() != 0;
    // The 2kHz step belongs to XCP modules with at most eight channels, the 5kHz and 10kHz steps
    // to the fast setting. A fast module with 16 channels therefore goes from 1kHz straight to
    // 5kHz.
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
    // Unlike the analog list, 2kHz is here without condition; only the two steps above it depend
    // on firmware and switch.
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
    // Firmware 4100 is the first with rates above 10Hz. A designation with 32 channels stops at
    // 20Hz even then.
    if (module.GetFirmwareVersion() >= 4100) {
        list += "20Hz\n";
        if (DesignationCount(module.GetDesignation()) != 32)
            list += "50Hz\n100Hz\n";
    }
    return list;
}

// Both row and code must match: a code that belongs to another row, such as 0x11 asked for row 1,
// gives an empty text, which callers take as "no range known here".
std::string UniversalRangeText(int row, uint8_t code)
{
    for (const UniversalRange& r : kUniversalRangeTexts)
        if (r.row == row && r.code == code)
            return r.text;
    return {};
}

std::string UniversalRowName(int row)
{
    // The zeros keep the table indexed by row number; the temperature rows are answered before it
    // is read. Rows outside the table give an empty name.
    static constexpr uint32_t kNames[] = {61229, 61231, 0, 0, 61312, 61230};
    if (row == kUniversalPt100Row)
        return "PT100";
    if (row == kUniversalThermoRow)
        return "TC/K";
    return row >= 0 && row < static_cast<int>(std::size(kNames)) ? platform::LoadStringResource(kNames[row])
                                                                 : std::string();
}

// The reverse of UniversalRangeText over the same table, so it also takes the bridge row's
// millivolt texts. The match is exact, and code keeps its old value when the result is false.
bool UniversalRangeCode(int row, std::string_view text, uint8_t& code)
{
    for (const UniversalRange& r : kUniversalRangeTexts) {
        if (r.row == row && text == r.text) {
            code = r.code;
            return true;
        }
    }
    return false;
}

// The electrical part before the first "_" is dropped and the "_" kept: "0e10_0p100_bar" becomes
// "_0p100_bar". A unit without "_" is shown whole.
std::string AnalogSensorUnitText(const std::string& unit)
{
    const size_t under = unit.find('_');
    return under == std::string::npos ? unit : unit.substr(under);
}

std::string ShownSupplyText(std::string_view list, uint8_t code)
{
    const std::string text = SupplyTextFromCode(code);
    // A supply the list does not offer shows as off: a code whose text is "15V" does so against a
    // list that ends at 12V. The stored code stays as it is.
    return code != 0 && !text.empty() && ListHolds(list, text) ? text : platform::LoadStringResource(kOffText);
}

CChannelRules::Layout CChannelRules::LayoutOf(const std::string& d)
{
    // The grids and the plan apply ask row after row of one module: the
    // designation's answers are kept for the last one asked.
    thread_local std::string lastDesignation;
    thread_local Layout last;
    thread_local bool known = false;
    if (known && d == lastDesignation)
        return last;
    // A dialog without a case below keeps the default layout, and GridOf then answers None for its
    // channels.
    Layout l;
    l.dialog = FirstDialogOf(d);
    switch (l.dialog) {
    case ModuleDialog::Analog:
        l.sensor = BehavesLike(d, ModuleKind::Sensor, KindAspect::Capabilities);
        l.rows = AnalogRowCount(d);
        break;
    case ModuleDialog::Mixed:
        l.sensor = BehavesLike(d, ModuleKind::Sensor, KindAspect::Capabilities);
        // Here rows counts only the analog part. The counter rows are held apart because they
        // start at a fixed channel, not at 0.
        l.rows = kMixedCounterChannel;
        l.counterRows = ExtCounterRowCount(d);
        break;
    case ModuleDialog::Counter:
        l.rows = ExtCounterRowCount(d);
        break;
    case ModuleDialog::Thermo:
    case ModuleDialog::Pt100:
        l.rows = TransferChannelCount(d);
        break;
    case ModuleDialog::Universal:
        l.rows = kUniversalGridRows;
        break;
    case ModuleDialog::Digital:
        // The output rows (from kDigitalOutputChannel) show no rate, unit or scaling.
        l.rows = DigitalRowCount(d);
        break;
    case ModuleDialog::Dms:
    case ModuleDialog::Sensor:
        l.rows = AnalogRowCount(d);
        break;
    case ModuleDialog::SingleSensor:
    case ModuleDialog::FlowRate:
        l.rows = 1;
        break;
    case ModuleDialog::Gateway:
        l.rows = kGatewayGridRows;
        break;
    default:
        break;
    }
    // Both flags are read only for channels in a counter grid, so the other dialogs need not set
    // them.
    if (l.dialog == ModuleDialog::Mixed || l.dialog == ModuleDialog::Counter) {
        // PWM on the four-channel counters and on the mixed module's four counters.
        l.mixedPwm = BehavesLike(d, ModuleKind::Mixed, KindAspect::Capabilities) || DesignationCount(d) == 4;
        l.hpSupplies = d.find("HP") != std::string::npos;
    }
    lastDesignation = d;
    last = l;
    known = true;
    return l;
}

CChannelRules::CChannelRules(const CModule& module)
    : m_module(module), m_designation(module.GetDesignation()), m_layout(LayoutOf(m_designation))
{
}

// The list is worked out once and the reference points into this instance, so it must not be used
// after the instance is gone.
const std::vector<int>& CChannelRules::AnalogRangeCodes() const
{
    if (!m_analogRanges)
        m_analogRanges = AnalogRangeCodesFor(m_module);
    return *m_analogRanges;
}

int CChannelRules::CounterGridFirstChannel() const
{
    return m_layout.dialog == ModuleDialog::Mixed ? kMixedCounterChannel : 0;
}

// Every other question relies on this mapping. The bounds are tested against the channel table
// first, so a channel with a grid also has a record that can be read, even if a designation were
// to promise more rows than the table holds.
ChannelGrid CChannelRules::GridOf(int channel) const
{
    if (channel < 0 || channel >= CModuleChannelTable::kChannels)
        return ChannelGrid::None;
    const bool inRows = channel < m_layout.rows;
    switch (m_layout.dialog) {
    case ModuleDialog::Analog:
        return !inRows ? ChannelGrid::None : m_layout.sensor ? ChannelGrid::AnalogSensor : ChannelGrid::Analog;
    case ModuleDialog::Mixed:
        if (inRows)
            return m_layout.sensor ? ChannelGrid::AnalogSensor : ChannelGrid::Analog;
        // With four counter rows, channels 0 to 3 are analog, 4 to 7 counters, and 8 has no grid.
        return channel < kMixedCounterChannel + m_layout.counterRows ? ChannelGrid::Counter : ChannelGrid::None;
    case ModuleDialog::Counter:
        return inRows ? ChannelGrid::Counter : ChannelGrid::None;
    case ModuleDialog::Thermo:
        return inRows ? ChannelGrid::Thermo : ChannelGrid::None;
    case ModuleDialog::Pt100:
        return inRows ? ChannelGrid::Pt100 : ChannelGrid::None;
    case ModuleDialog::Universal:
        return inRows ? ChannelGrid::Universal : ChannelGrid::None;
    case ModuleDialog::Digital:
        return inRows ? ChannelGrid::DigitalIn : ChannelGrid::None;
    case ModuleDialog::Dms:
        return inRows ? ChannelGrid::Dms : ChannelGrid::None;
    case ModuleDialog::Sensor:
        return inRows ? ChannelGrid::Sensor : ChannelGrid::None;
    case ModuleDialog::SingleSensor:
    case ModuleDialog::FlowRate:
        return inRows ? ChannelGrid::Flow : ChannelGrid::None;
    case ModuleDialog::Gateway:
        return inRows ? ChannelGrid::Gateway : ChannelGrid::None;
    default:
        return ChannelGrid::None;
    }
}

std::string CChannelRules::RateList(int channel, int rangeCode) const
{
    switch (GridOf(channel)) {
    case ChannelGrid::Analog:
    case ChannelGrid::AnalogSensor:
        if (!m_analogRates)
            m_analogRates = AnalogRateList(m_module);
        return *m_analogRates;
    case ChannelGrid::Thermo:
        return ThermoRateList(m_module);
    case ChannelGrid::Pt100:
        return kRatesUpTo10Hz;
    case ChannelGrid::Universal: {
        if (UniversalTemperatureRow(channel))
            return kUniversalTemperatureRates;
        if (channel == kUniversalFrequencyRow)
            return kUniversalFrequencyRates;
        // A rangeCode of 0 or more stands in for the stored one, so a caller can ask which rates a
        // range would bring before it is written. The default of -1 uses the channel's record.
        const int range = rangeCode >= 0 ? rangeCode : m_module.ChannelTable().Channel(channel).GetRangeCode();
        if (channel == kUniversalBridgeRow && BridgeRange(range))
            return kUniversalBridgeRates;
        return kUniversalRates;
    }
    case ChannelGrid::Counter:
    case ChannelGrid::DigitalIn:
    case ChannelGrid::Dms:
    case ChannelGrid::Sensor:
    case ChannelGrid::Flow:
        return kRatesUpTo1kHz;
    default:
        return {};
    }
}

// Gives the code to display without changing the stored one. The channel must lie inside the
// table, since its record is read before the grid is asked.
uint8_t CChannelRules::ShownRateCode(int channel, int rangeCode) const
{
    const uint8_t stored = m_module.ChannelTable().Channel(channel).GetSampleRateCode();
    constexpr uint8_t k50Hz = 6, k100Hz = 7, k200Hz = 8;
    // The bridge rate list has its own short set: stored codes 7 and 8 stay, and another code,
    // such as 5, is shown as 50Hz (6). Comparing the list itself keeps this in step with RateList,
    // including a range passed in by the caller.
    if (GridOf(channel) == ChannelGrid::Universal && RateList(channel, rangeCode) == kUniversalBridgeRates)
        return stored == k100Hz || stored == k200Hz ? stored : k50Hz;
    return stored;
}

// An empty list means there is nothing to choose. Rule turns that into a read-only display for the
// universal grid and into a hidden field for the others.
std::string CChannelRules::SupplyList(int channel) const
{
    switch (GridOf(channel)) {
    case ChannelGrid::Analog:
        // The grid hides the column of the analog types without supplies ("HP", "p" inside, ...).
        return m_module.IsAnalogWithScaling() ? AnalogSupplyList(m_module) : std::string();
    case ChannelGrid::Counter:
        return m_layout.hpSupplies ? kHpSupplies : kSupplies;
    case ChannelGrid::Universal:
        // The PT100, thermocouple and bridge rows show the channel's supply read-only.
        return UniversalTemperatureRow(channel) || channel == kUniversalBridgeRow ? std::string()
                                                                                  : std::string(kUniversalSupplies);
    case ChannelGrid::Dms:
        // A strain-gauge channel is always supplied; an analog one may be off.
        // The first family's input mode holds the filter: its rows are one kind.
        return m_module.IsXcpDmsModule() && (m_module.ChannelTable().Channel(channel).GetInputMode() & 0x10)
                   ? kDmsSupplies
                   : kDmsAnalogSupplies;
    default:
        return {};
    }
}

// Taken from Rule so that both give the same answer. A read-only offset, as on a counter or a
// follower input, gives an empty list.
std::string CChannelRules::BitOffsetList(int channel) const
{
    const FieldRule rule = Rule(channel, ChannelField::BitOffset);
    return rule.offer == FieldOffer::Offered ? rule.list : std::string();
}

std::string CChannelRules::CounterModeList(int channel) const
{
    if (GridOf(channel) != ChannelGrid::Counter)
        return {};
    // An up/down counter takes the odd channel after it: only even rows list it.
    const int row = channel - CounterGridFirstChannel();
    // Rows count from the start of the counter grid, so channel 4 of a mixed module is row 0 and
    // may list UP/DOWN, while channel 5 is row 1 and may not.
    if ((row & 1) == 0)
        return m_layout.mixedPwm ? "Frequenz\nUP/DOWN\nPWM\n" : "Frequenz\nUP/DOWN\n";
    return m_layout.mixedPwm ? "Frequenz\nPWM\n" : "Frequenz\n";
}

int CChannelRules::FollowerCount(int channel) const
{
    if (channel != 0 || GridOf(channel) != ChannelGrid::DigitalIn)
        return 0;
    // How many inputs take their identifier and offset from input 1: 15 with 24 rows, 7 with 8
    // rows. Channel 0 has a grid only when there is at least one row, so the result is not
    // negative.
    return std::min<int>(m_layout.rows, kDigitalWordRows) - 1;
}

bool CChannelRules::ScaleMustBePositive(int channel) const
{
    const ChannelGrid grid = GridOf(channel);
    return grid == ChannelGrid::Analog || grid == ChannelGrid::AnalogSensor;
}

FieldOffer CChannelRules::Offer(int channel, ChannelField field) const
{
    return Rule(channel, field).offer;
}

FieldRule CChannelRules::Rule(int channel, ChannelField field, int rangeCode) const
{
    const ChannelGrid grid = GridOf(channel);
    FieldRule rule;
    // Leaving here also protects the record lookup below, because a channel outside the table has
    // no grid.
    if (grid == ChannelGrid::None)
        return rule;
    const CModuleChannel& ch = m_module.ChannelTable().Channel(channel);
    // The three helpers fill the one rule and return it. This one hides a field whose list is
    // empty, so the list functions decide visibility simply by returning nothing.
    const auto offered = [&](std::string list) {
        rule.offer = list.empty() ? FieldOffer::Hidden : FieldOffer::Offered;
        rule.list = std::move(list);
        return rule;
    };
    const auto readOnly = [&](std::string shown) {
        rule.offer = FieldOffer::ReadOnly;
        rule.shown = std::move(shown);
        return rule;
    };
    // The value is computed from input 1's current one and names channel 0 as its source. With
    // input 1 at bit offset 8, channel 3 shows 8 + 3 = 11; the identifier uses step 0 and is shown
    // unchanged. The sum is 64-bit so that a large first value cannot overflow.
    const auto followsFirstInput = [&](int32_t firstValue, int step) {
        rule.sourceChannel = 0;
        rule.step = step;
        return readOnly(std::to_string(static_cast<int64_t>(firstValue) + step));
    };
    switch (field) {
    case ChannelField::SampleRate:
        return offered(RateList(channel, rangeCode));
    case ChannelField::SensorSupply:
        if (grid == ChannelGrid::Universal && SupplyList(channel).empty())
            return readOnly(ShownSupplyText(kUniversalSupplies, ch.GetSensorSupply()));
        return offered(SupplyList(channel));
    case ChannelField::Identifier:
        // Input 1 itself and the rows from channel 16 on lie outside the shared word and keep an
        // identifier of their own.
        if (grid == ChannelGrid::DigitalIn && channel > 0 && channel < kDigitalWordRows)
            return followsFirstInput(m_module.ChannelTable().Channel(0).GetCanId(), 0);
        rule.offer = FieldOffer::Offered;
        return rule;
    case ChannelField::BitOffset:
        switch (grid) {
        case ChannelGrid::Counter: // shown, never chosen: the layout of the counter's words decides it
            return readOnly(std::to_string(ch.GetBitOffset()));
        case ChannelGrid::AnalogSensor: // its column shows the electrical range there
        case ChannelGrid::Sensor:       // the sensor and flow grids and the gateway have no such column
        case ChannelGrid::Flow:
        case ChannelGrid::Gateway:
            return rule;
        case ChannelGrid::DigitalIn:
            if (channel > 0 && channel < kDigitalWordRows)
                return followsFirstInput(m_module.ChannelTable().Channel(0).GetBitOffset(), channel);
            return offered(kBitOffsets);
        case ChannelGrid::Universal:
            return offered(channel == kUniversalFrequencyRow ? kFrequencyBitOffsets : kBitOffsets);
        default:
            return offered(kBitOffsets);
        }
    case ChannelField::Unit:
        if (grid == ChannelGrid::AnalogSensor)
            // The analog dialog's sensor shows its unit read-only: the packed
            // unit from its first "_" on, ranges and unit (set by the scaling).
            return readOnly(AnalogSensorUnitText(ch.GetUnit()));
        // The flow unit is picked from a list made for the designation; its offset and scale stay
        // hidden.
        if (grid == ChannelGrid::Flow)
            return offered(FlowUnitList(m_designation));
        // The sensor module's unit: its last part only (WithSensorUnitPart).
        rule.offer = ScalingOffer(grid, channel);
        return rule;
    case ChannelField::Offset:
    case ChannelField::Scale:
        rule.offer = ScalingOffer(grid, channel);
        return rule;
    case ChannelField::Range:
        if (grid != ChannelGrid::Universal)
            return rule; // the other kinds' ranges: plan import's range rules (PlanRangeOffered)
        if (channel == 0)
            return offered(kUniversalVoltageRanges);
        if (channel == kUniversalBridgeRow)
            return offered(kUniversalBridgeRanges);
        if (channel == kUniversalFrequencyRow) {
            // Follows the rate: "1Hz" counts to 20 kHz, "Periode" to 5 kHz.
            const uint8_t rate = ch.GetSampleRateCode();
            return readOnly(rate == 1 ? "0-20kHz" : "0-5kHz");
        }
        {
            // The temperature rows show their one range whatever the code; the
            // current row its code's, else the one it shows at set-up.
            constexpr uint8_t kCurrent = 0x0A, kPt100 = 0x03, kThermo = 0x02;
            // Zero means the row has no fixed range. Voltage, bridge and frequency rows have
            // already returned, which leaves the current row: code 0x0B shows "+-40mA", while a
            // code unknown to the row gives an empty text and falls back to "+-20mA".
            const uint8_t fixed = channel == kUniversalPt100Row ? kPt100 : channel == kUniversalThermoRow ? kThermo : 0;
            const std::string text = UniversalRangeText(channel, fixed != 0 ? fixed : ch.GetRangeCode());
            return readOnly(!text.empty() ? text : UniversalRangeText(channel, kCurrent));
        }
    case ChannelField::CounterMode:
        // Outside a counter grid the list is empty, which hides the field.
        return offered(CounterModeList(channel));
    }
    return rule;
}
