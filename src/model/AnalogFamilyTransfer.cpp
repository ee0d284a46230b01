/*
 * Copies grid rows into a module's channel table for the thermocouple, PT100, analog, sensor and
 * universal grids. Range, rate and supply texts are looked up in tables, and an unknown text
 * leaves the channel's stored code as it is. The analog transfer can take a second grid of
 * counters, whose switch cell decides row by row which grid supplies the channel. The analog range
 * functions share one table for both directions, text to code and code to text. AnalogRowFields
 * reads the same cells without changing the module and reports the id, bit offset and width of the
 * rows in use.
 */
#include "model/AnalogFamilyTransfer.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/GridCodeTables.h"
#include "model/GridColumns.h"
#include "model/Module.h"
#include "platform/Cp1252Literal.h"
#include "platform/StringTable.h"

namespace {

constexpr const char* kDegreesC = "°C"_cp; // CP1252, as in the record

struct RangeRow {
    const char* text;
    uint8_t range;
    bool temperature; // offset, scaling and unit are set too
    // Read only when `temperature` is set, so the 0 in the voltage rows does not reach a channel.
    double scale;
};

// Range texts that set offset -50, a scaling and "°C"; voltage ranges set the code only.
void ApplyRangeText(const std::string& text, CModuleChannel& ch, const RangeRow* rows, size_t count)
{
    // Needs an exact match of the whole text. Without one, range, offset, scale and unit all stay
    // as they were.
    for (size_t i = 0; i < count; ++i) {
        if (text != rows[i].text)
            continue;
        ch.SetRangeCode(rows[i].range);
        if (rows[i].temperature) {
            ch.SetOffset(-50.0);
            ch.SetScale(rows[i].scale);
            ch.SetUnit(kDegreesC);
        }
        return;
    }
}

// The rate cell of column `col` when the row kind's list holds it.
void ReadRate(const CGridTransfer& t, const IGridCellSource& g, int32_t row, int32_t col, RateList list,
              CModuleChannel& ch)
{
    uint8_t rate = 0;
    if (RateCodeFromText(t.CellText(g, row, col), list, rate))
        ch.SetSampleRateCode(rate);
}

constexpr RangeRow kVoltageRanges[] = {
    {"+-5V", 17, false, 0}, {"+-10V", 18, false, 0}, {"+-20V", 19, false, 0}, {"+-60V", 20, false, 0}};

} // namespace

void TransferThermoRows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t channelCount)
{
    static const RangeRow kRanges[] = {{"-50+990°C"_cp, 1, true, 1250.0 / 65535.0},
                                       {"-50+1200°C"_cp, 2, true, 0.0190741},
                                       kVoltageRanges[0],
                                       kVoltageRanges[1],
                                       kVoltageRanges[2],
                                       kVoltageRanges[3]};
    struct TypeRow {
        const char* text;
        // R and S carry -1, so they change the scale but keep the range code set by the range
        // cell.
        int range; // -1: unchanged
        uint8_t type;
        double scale;
    };
    static constexpr TypeRow kTypes[] = {{"J", 1, 1, 1250.0 / 65536.0},
                                         {"K", 2, 2, 1250.0 / 65536.0},
                                         {"R", -1, 3, 1800.0 / 65536.0},
                                         {"S", -1, 4, 1800.0 / 65536.0}};
    using C = ThermoGridColumns;
    CModuleChannelTable& table = target.ChannelTable();
    const IGridCellSource& g = *s.grid;
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(g, channelCount); ++row) {
        CModuleChannel& ch = table.Channel(row);
        t.ReadChannelBasics(g, row, target);
        ApplyRangeText(t.CellText(g, row, C::kColRange), ch, kRanges, std::size(kRanges));
        ReadRate(t, g, row, C::kColRate, RateList::Thermo, ch);
        const std::string type = t.CellText(g, row, C::kColType);
        // Runs after the range cell, so a known type has the last word. Range "-50+1200°C" with
        // type "J" first sets code 2 and scale 0.0190741, then code 1 and 1250/65536, about
        // 0.0190735. With type "R" the code stays 2 and the scale becomes 1800/65536, about
        // 0.02747. An unknown type leaves the result of the range cell.
        for (const TypeRow& r : kTypes) {
            if (type != r.text)
                continue;
            if (r.range >= 0)
                ch.SetRangeCode(static_cast<uint8_t>(r.range));
            ch.SetInputMode(r.type);
            ch.SetOffset(-50.0);
            ch.SetScale(r.scale);
        }
        // Applies to each row read, whichever range or type matched.
        ch.SetUnit(kDegreesC);
    }
}

void TransferPt100Rows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t)
{
    // Scale times 65535 steps gives roughly the width of the range: 0.0038148 comes to about 250,
    // from -50 to 200, and 0.00762951 to about 500, from -50 to 450.
    static const RangeRow kRanges[] = {{"-50+200°C"_cp, 1, true, 0.003814813684499649},
                                       {"-50+1200°C"_cp, 2, true, 0.0190741},
                                       {"-50+450°C"_cp, 3, true, 0.00762951},
                                       kVoltageRanges[0],
                                       kVoltageRanges[1],
                                       kVoltageRanges[2],
                                       kVoltageRanges[3]};
    using C = Pt100GridColumns;
    CModuleChannelTable& table = target.ChannelTable();
    const IGridCellSource& g = *s.grid;
    // Asks for 16 rows whatever channel count the caller passes; the thermocouple transfer uses
    // that count instead.
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(g, 16); ++row) {
        CModuleChannel& ch = table.Channel(row);
        t.ReadChannelBasics(g, row, target);
        ApplyRangeText(t.CellText(g, row, C::kColRange), ch, kRanges, std::size(kRanges));
        ReadRate(t, g, row, C::kColRate, RateList::Thermo, ch);
    }
}

// ---- analog ----------------------------------------------------------------------

namespace {

// The analog dialog's range list, by list code: its text (the last two from
// the string table), the channel's RANGE and input mode, the span, and the
// volt form the plan import writes for the millivolt ranges. The grid
// transfer and the plan import read ranges from this one table.
struct AnalogRangeRow {
    const char* text;
    uint32_t textId;
    AnalogRange range;
    const char* voltText;
};
// The position in this table is the list code, so the order is fixed: AnalogRangeCodesFor names
// codes by number, and the first eight rows must remain the plain voltage inputs. The inner braces
// hold range code, input mode and span. List codes 8 and 9 repeat range codes 17 and 18 with a
// nonzero input mode, so the range code alone does not tell them from list codes 4 and 5.
constexpr AnalogRangeRow kAnalogRanges[] = {
    {"+-25mV", 0, {13, 0, 0.025}, "+-0.025V"}, {"+-100mV", 0, {14, 0, 0.1}, "+-0.1V"},
    {"+-500mV", 0, {15, 0, 0.5}, "+-0.5V"},    {"+-1000mV", 0, {16, 0, 1.0}, "+-1V"},
    {"+-5V", 0, {17, 0, 5.0}, nullptr},        {"+-10V", 0, {18, 0, 10.0}, nullptr},
    {"+-20V", 0, {19, 0, 20.0}, nullptr},      {"+-60V", 0, {20, 0, 60.0}, nullptr},
    {nullptr, 62014, {17, 2, 5.0}, nullptr},   {nullptr, 62015, {18, 1, 10.0}, nullptr},
};
constexpr int kAnalogRangeCount = static_cast<int>(std::size(kAnalogRanges));
constexpr int kVoltageRangeCount = 8; // list codes 0..7: the plain voltage inputs

} // namespace

// Compares through AnalogRangeText, so the two entries from the string table are found by their
// loaded text as well. An unknown text gives -1.
int AnalogRangeCodeFromText(const std::string& text)
{
    for (int code = 0; code < kAnalogRangeCount; ++code) {
        if (text == AnalogRangeText(code))
            return code;
    }
    return -1;
}

// Searches the plain voltage rows alone, where a range code occurs once: 17 gives list code 4,
// although list code 8 uses 17 too.
int AnalogVoltageRangeCodeOfRange(uint8_t range)
{
    for (int code = 0; code < kVoltageRangeCount; ++code) {
        if (kAnalogRanges[code].range.range == range)
            return code;
    }
    return -1;
}

// Accepts both spellings of a millivolt range: "+-25mV" and "+-0.025V" both give 13. When the
// result is false, `range` has not been touched.
bool AnalogVoltageRangeOfText(const std::string& text, uint8_t& range)
{
    for (int code = 0; code < kVoltageRangeCount; ++code) {
        const AnalogRangeRow& row = kAnalogRanges[code];
        if (text == row.text || (row.voltText != nullptr && text == row.voltText)) {
            range = row.range.range;
            return true;
        }
    }
    return false;
}

// A code outside the table gives an empty text.
std::string AnalogRangeText(int code)
{
    if (code < 0 || code >= kAnalogRangeCount)
        return {};
    const AnalogRangeRow& row = kAnalogRanges[code];
    return row.text != nullptr ? std::string(row.text) : platform::LoadStringResource(row.textId);
}

// A code outside the table gives zeros. SensorOffsetCode answers the resulting span of 0 with 0
// instead of dividing by it.
AnalogRange AnalogRangeOfCode(int code)
{
    return code >= 0 && code < kAnalogRangeCount ? kAnalogRanges[code].range : AnalogRange{0, 0, 0.0};
}

// Returns list codes, not range codes. The first kind offers the four millivolt ranges, the second
// all eight voltage ranges, and any other module the four volt ranges. Analog products get 8 and 9
// on top of that.
std::vector<int> AnalogRangeCodesFor(const CModule& module)
{
    std::vector<int> codes;
    if (module.IsAnalogLv())
        codes = {0, 1, 2, 3};
    else if (module.IsAnalogHtNew())
        codes = {0, 1, 2, 3, 4, 5, 6, 7};
    else
        codes = {4, 5, 6, 7};
    if (module.IsAnalogProduct()) {
        codes.push_back(8);
        codes.push_back(9);
    }
    return codes;
}

// Must agree with the spans in kAnalogRanges, because TransferAnalogRow uses it while the range
// text is unknown. Range code 18 is covered by the default, and so is any unlisted code; the
// result is therefore never 0.
double AnalogFullScale(uint8_t rangeCode)
{
    switch (rangeCode) {
    case 13:
        return 0.025;
    case 14:
        return 0.1;
    case 15:
        return 0.5;
    case 16:
        return 1.0;
    case 17:
        return 5.0;
    case 19:
        return 20.0;
    case 20:
        return 60.0;
    default:
        return 10.0;
    }
}

// Expresses `value` as a share of `span` in steps of 1/32768: 2.5 with a span of 10 gives 8192,
// and -2.5 gives -8192. A span of 0, a result that is not finite and one beyond 32 bits all give
// 0.
int32_t SensorOffsetCode(double value, double span)
{
    if (span == 0.0)
        return 0;
    double code = value / span * 32768.0;
    if (!std::isfinite(code))
        return 0;
    // The shown value has 15 digits: a code that came from a fill lies
    // within a hair of its whole number and must not lose a step.
    const double nearest = std::round(code);
    // Without this a product of 8191.9999999 would be cut to 8191 by the truncation below; here it
    // becomes 8192. Values further from a whole number lose their fraction towards zero, so 8191.6
    // gives 8191.
    if (std::fabs(code - nearest) < 1e-6)
        code = nearest;
    code = std::trunc(code);
    // Checked before the cast, because converting a double that does not fit into the integer type
    // is undefined in C++.
    if (code > std::numeric_limits<int32_t>::max() || code < std::numeric_limits<int32_t>::min())
        return 0;
    return static_cast<int32_t>(code);
}

namespace {

void TransferCounterRow(CGridTransfer& t, const IGridCellSource& g, int32_t row, CModule& target)
{
    using C = ExtCounterGridColumns;
    CModuleChannelTable& table = target.ChannelTable();
    CModuleChannel& ch = table.Channel(row);
    // Replaces the whole flags byte, so bits other than the lowest are cleared when a row becomes
    // a counter.
    ch.SetFlags(static_cast<uint8_t>(t.CellInteger(g, row, C::kColOn) & 1));
    // Counter rows are stored as channel type 3, analog rows as 2. The type is set at each
    // transfer, so a row can change its kind.
    table.SetChannelType(row, 3);
    // For other modules the input mode stays as stored, and AnalogRowFields then takes the
    // counter's width from that stored mode.
    if (target.IsXcpAnalogProduct())
        ch.SetInputMode(t.CounterModeFromCells(g, row));
    ch.SetName(t.CellText(g, row, C::kColName));
    table.SetComment(row, t.CellText(g, row, C::kColComment));
    ch.SetCanId(t.CellIdentifier(g, row, C::kColId));
    ch.SetBitOffset(static_cast<uint16_t>(t.CellInteger(g, row, C::kColBitOffset)));
    ReadRate(t, g, row, C::kColRate, RateList::Analog, ch);
    uint8_t supply = 0;
    // `supply` is written to the channel only if the text is in the analog list; otherwise the
    // stored supply remains.
    if (SupplyCodeFromText(t.CellText(g, row, C::kColSupply), SupplyList::Analog, supply))
        ch.SetSensorSupply(supply);
    ch.SetUnit(t.CellText(g, row, C::kColUnit));
    ch.SetOffset(t.CellNumber(g, row, C::kColOffset));
    ch.SetScale(t.CellNumber(g, row, C::kColScaling));
}

void TransferAnalogRow(CGridTransfer& t, const IGridCellSource& g, int32_t row, CModule& target)
{
    using C = AnalogGridColumns;
    CModuleChannelTable& table = target.ChannelTable();
    CModuleChannel& ch = table.Channel(row);
    // Must come before the auto zero and averaging steps: it reduces the flags to bit 0, and those
    // steps read the byte back and add their own bits.
    ch.SetFlags(static_cast<uint8_t>(t.CellInteger(g, row, C::kColOn) & 1));
    table.SetChannelType(row, 2);
    ch.SetName(t.CellText(g, row, C::kColName));
    table.SetComment(row, t.CellText(g, row, C::kColComment));
    ch.SetCanId(t.CellIdentifier(g, row, C::kColId));
    ch.SetBitOffset(static_cast<uint16_t>(t.CellInteger(g, row, C::kColBitOffset)));
    // A range text the grid does not know keeps the channel's range, and
    // the sensor offset is scaled with that range's span.
    double span = AnalogFullScale(ch.GetRangeCode());
    // A known text sets range code, input mode and span together. With -1 all three keep the
    // values of the stored channel.
    const int code = AnalogRangeCodeFromText(t.CellText(g, row, C::kColRange));
    if (code >= 0) {
        const AnalogRange r = AnalogRangeOfCode(code);
        ch.SetRangeCode(r.range);
        ch.SetInputMode(r.inputMode);
        span = r.span;
    }
    const bool plain = target.IsCcpAnalogPlain();
    if (plain) {
        uint8_t flags = ch.GetFlags();
        // Works on a copy of the flags, which goes back to the channel only if the text was
        // accepted.
        if (ApplyAutoZeroText(t.CellText(g, row, C::kColAutoZero), flags))
            ch.SetFlags(flags);
    }
    ReadRate(t, g, row, C::kColRate, RateList::Analog, ch);
    // Averaging is bit 7 of the flags: 0x01 becomes 0x81 when the cell is nonzero, and 0x81
    // becomes 0x01 when it is 0. The other seven bits are kept.
    if (target.HasFirmwareAbove()) {
        const uint8_t flags = ch.GetFlags();
        ch.SetFlags(t.CellInteger(g, row, C::kColAveraging) != 0 ? static_cast<uint8_t>(flags | 0x80)
                                                                 : static_cast<uint8_t>(flags & 0x7F));
    }
    if (plain) {
        CSensorParams& sensor = table.SensorParams(row);
        // Needs the span settled by the range step above: an offset of 2.5 gives 8192 with a span
        // of 10, but 16384 with a span of 5.
        sensor.offset = SensorOffsetCode(t.CellNumber(g, row, C::kColSensorOffset), span);
        sensor.gain = static_cast<float>(t.CellNumber(g, row, C::kColSensorFactor));
    }
    // The sensor values the row shows are the channel's, neutral ones too: the
    // file keeps them and "Schreiben" sends them to a module that may hold others.
    table.SetExtendedParamsFlag(row, plain ? 1 : 0);
    uint8_t supply = 0;
    if (SupplyCodeFromText(t.CellText(g, row, C::kColSupply), SupplyList::Analog, supply))
        ch.SetSensorSupply(supply);
    ch.SetUnit(t.CellText(g, row, C::kColUnit));
    ch.SetOffset(t.CellNumber(g, row, C::kColOffset));
    ch.SetScale(t.CellNumber(g, row, C::kColScaling));
}

} // namespace

// `s.grid` must be set, while `s.second` may be null, in which case all rows are analog.
void TransferAnalogRows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t)
{
    IGridCellSource& analog = *s.grid;
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(analog, 16); ++row) {
        // The row is compared with the counter grid's own row count before its cell is read, since
        // that grid may have fewer rows than the analog one.
        const bool counter = s.second != nullptr && row < s.second->GetTransferRowCount() &&
                             t.CellInteger(*s.second, row, ExtCounterGridColumns::kColOn) != 0;
        if (counter)
            TransferCounterRow(t, *s.second, row, target);
        else
            TransferAnalogRow(t, analog, row, target);
        // Both grids store their row options, whichever of them supplied the channel, and they do
        // so after the channel has been written.
        if (s.second != nullptr)
            s.second->StoreRowOptions(row, target);
        analog.StoreRowOptions(row, target);
    }
}

// Chooses between counter and analog cells by the same test as TransferAnalogRows; the two must
// stay in step, or the fields reported would not be those transferred. The module is only read.
// Without an analog grid the result is empty.
std::vector<RowField> AnalogRowFields(const CGridTransfer& t, const TransferSources& s, const CModule& target)
{
    std::vector<RowField> rows;
    if (s.grid == nullptr)
        return rows;
    const IGridCellSource& analog = *s.grid;
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(analog, 16); ++row) {
        const bool counter = s.second != nullptr && row < s.second->GetTransferRowCount() &&
                             t.CellInteger(*s.second, row, ExtCounterGridColumns::kColOn) != 0;
        if (counter) {
            using C = ExtCounterGridColumns;
            // Without the counter-mode column the channel keeps its type code.
            const uint8_t mode = target.IsXcpAnalogProduct() ? t.CounterModeFromCells(*s.second, row)
                                                             : target.ChannelTable().Channel(row).GetInputMode();
            // The width of a counter depends on its mode, while an analog row below has a fixed 16
            // bits. The last member tells the two kinds apart.
            rows.push_back({row, t.CellIdentifier(*s.second, row, C::kColId),
                            static_cast<uint16_t>(t.CellInteger(*s.second, row, C::kColBitOffset)),
                            static_cast<uint32_t>(ExtCounterBits(mode)), true});
        } else if (t.CellInteger(analog, row, AnalogGridColumns::kColOn) & 1) {
            using C = AnalogGridColumns;
            // Reached only when the lowest bit of the switch cell is set, so analog rows that are
            // switched off are left out.
            rows.push_back({row, t.CellIdentifier(analog, row, C::kColId),
                            static_cast<uint16_t>(t.CellInteger(analog, row, C::kColBitOffset)), 16, false});
        }
    }
    return rows;
}

// Handles a single channel, row 0, and does nothing if the grid has no row to read. The unit field
// packs five cells with "e", "p" and "_" between them: 0, 10, 0, 100 and bar become
// "0e10_0p100_bar", which is 14 characters.
void TransferSensorRows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t)
{
    using C = SensorGridColumns;
    const IGridCellSource& g = *s.grid;
    if (CGridTransfer::RowsToRead(g, 1) < 1)
        return;
    CModuleChannelTable& table = target.ChannelTable();
    CModuleChannel& ch = table.Channel(0);
    ch.SetFlags(static_cast<uint8_t>(t.CellInteger(g, 0, C::kColOn)));
    ch.SetName(t.CellText(g, 0, C::kColName));
    table.SetComment(0, t.CellText(g, 0, C::kColComment));
    ch.SetCanId(t.CellIdentifier(g, 0, C::kColId));
    // Electrical and physical range and unit, packed; the field keeps 15 bytes.
    ch.SetUnit(t.CellText(g, 0, C::kColElecMin) + "e" + t.CellText(g, 0, C::kColElecMax) + "_" +
               t.CellText(g, 0, C::kColPhysMin) + "p" + t.CellText(g, 0, C::kColPhysMax) + "_" +
               t.CellText(g, 0, C::kColUnit));
    ReadRate(t, g, 0, C::kColRate, RateList::Standard, ch);
    ch.SetOffset(t.CellNumber(g, 0, C::kColOffset));
    ch.SetScale(t.CellNumber(g, 0, C::kColScaling));
}

void TransferUniversalRows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t)
{
    struct Range {
        const char* text;
        uint8_t code;
    };
    // The codes written here go straight to the channel; unlike the thermocouple and PT100 tables,
    // this one sets no offset, scale or unit, which come from their own cells below.
    static const Range kRanges[] = {{"-50+200°C"_cp, 1}, {"-50+1200°C"_cp, 2}, {"-50+450°C"_cp, 3}, {"+-20mA", 10},
                                    {"+-40mA", 11},      {"+-80mA", 12},       {"+-5V", 17},        {"+-10V", 18},
                                    {"+-20V", 19},       {"+-60V", 20},        {"0-5kHz", 30},      {"0-20kHz", 31},
                                    {"+-3mV/V", 33},     {"+-6mV/V", 34},      {"+-12mV/V", 35},    {"+-25mV/V", 36},
                                    {"+-50mV/V", 37},    {"+-100mV/V", 38},    {"+-200mV/V", 39},   {"+-400mV/V", 40},
                                    {"+-15mV", 41},      {"+-30mV", 42},       {"+-60mV", 43},      {"+-125mV", 44},
                                    {"+-250mV", 45},     {"+-500mV", 46},      {"+-1000mV", 47},    {"+-2000mV", 48}};
    using C = UniversalGridColumns;
    CModuleChannelTable& table = target.ChannelTable();
    const IGridCellSource& g = *s.grid;
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(g, 16); ++row) {
        CModuleChannel& ch = table.Channel(row);
        t.ReadChannelBasics(g, row, target);
        const std::string range = t.CellText(g, row, C::kColRange);
        // The texts are all different, so at most one entry matches even though the loop runs to
        // its end. Without a match the stored range code remains.
        for (const Range& r : kRanges) {
            if (range == r.text)
                ch.SetRangeCode(r.code);
        }
        ReadRate(t, g, row, C::kColRate, RateList::Universal, ch);
        uint8_t supply = 0;
        if (SupplyCodeFromText(t.CellText(g, row, C::kColSupply), SupplyList::Universal, supply))
            ch.SetSensorSupply(supply);
        ch.SetUnit(t.CellText(g, row, C::kColUnit));
        // The grid shows the offsets of the PT100 and thermocouple rows raised by 50.
        const double offset = t.CellNumber(g, row, C::kColOffset);
        // Rows count from 0, so this concerns the third and fourth row. A shown offset of 0 is
        // stored there as -50 and a shown 50 as 0; the other rows store what they show.
        ch.SetOffset(row == 2 || row == 3 ? offset - 50.0 : offset);
        ch.SetScale(t.CellNumber(g, row, C::kColScaling));
    }
}
