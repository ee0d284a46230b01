/*
 * Reads the rows of the counter, digital, DMS, gateway and flow-rate grids into a module's channel
 * table. The maps wrap a grid row in Row, store the common cells through StoreCommonCells and then
 * add the columns special to their grid. Where a grid has an on/off cell, it overwrites the whole
 * flag byte, so mode, bridge, auto-zero and similar bits must follow it. Rate, supply and
 * counter-range texts that their list does not hold leave the stored code as it was. Several
 * record fields change meaning with the grid, such as the range code.
 */
#include "model/GridTransferChannelMaps.h"

#include <algorithm>

#include "model/ChannelRules.h"
#include "model/ChoiceConsequences.h"
#include "model/FlowCharacteristicHeader.h"
#include "model/GridCodeTables.h"
#include "model/GridColumns.h"
#include "model/Module.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

namespace {

// The position is the code kept in the record, so "4-20k Hz" is 2. Both directions of the
// conversion index this array, and its order must stay fixed.
constexpr const char* kCounterRanges[] = {"1-5k Hz",   "2-10k Hz",   "4-20k Hz",   "8-40k Hz",
                                          "16-80k Hz", "32-160k Hz", "64-320k Hz", "128-640k Hz"};

// One row of a grid as the maps read it.
struct Row {
    // Row only refers to the transfer object and the grid, so it must not outlive either; the maps
    // build one for each row they read.
    CGridTransfer& t;
    const IGridCellSource& grid;
    int32_t row;

    std::string Text(int32_t col) const { return t.CellText(grid, row, col); }
    int32_t Int(int32_t col) const { return t.CellInteger(grid, row, col); }
    double Number(int32_t col) const { return t.CellNumber(grid, row, col); }
    int32_t Id(int32_t col) const { return t.CellIdentifier(grid, row, col); }
};

// The columns of on/off (-1: none), name, comment and identifier in a grid.
struct CommonColumns {
    int32_t on;
    int32_t name;
    int32_t comment;
    int32_t id;
};

// On/off, name, comment and identifier: the first cells of most channel grids.
void StoreCommonCells(const Row& r, CModuleChannelTable& table, int32_t channel, const CommonColumns& cols)
{
    CModuleChannel& ch = table.Channel(channel);
    // With -1 the flag byte is left alone, either because the grid has no such column or because
    // the caller has already stored it.
    if (cols.on >= 0)
        ch.SetFlags(static_cast<uint8_t>(r.Int(cols.on)));
    ch.SetName(r.Text(cols.name));
    table.SetComment(channel, r.Text(cols.comment));
    ch.SetCanId(r.Id(cols.id));
}

void StoreRate(const Row& r, CModuleChannel& ch, int32_t col)
{
    // The Standard list ends at 1kHz; a faster rate or an unknown text keeps the stored code.
    uint8_t code = 0;
    if (RateCodeFromText(r.Text(col), RateList::Standard, code))
        ch.SetSampleRateCode(code);
}

} // namespace

const char* CounterRangeText(int code)
{
    // A code outside 0 to 7 shows the first range instead of reading past the array.
    return code >= 0 && code < 8 ? kCounterRanges[code] : kCounterRanges[0];
}

bool CounterRangeCode(const std::string& text, uint8_t& code)
{
    for (uint8_t c = 0; c < 8; ++c) {
        if (text == kCounterRanges[c]) {
            code = c;
            return true;
        }
    }
    return false;
}

int32_t DmsCellNumber(const std::string& text)
{
    std::string_view v(text);
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    // The range texts may carry a "+-" prefix, which is taken off so that the parser starts at the
    // digits: " +-4" gives 4. A single sign is left for the parser.
    if (v.substr(0, 2) == "+-")
        v.remove_prefix(2);
    return platform::ParseLeadingInt32(v);
}

uint8_t DmsFilterCode(int32_t hz)
{
    // The code is half the frequency, so 400 becomes 200, while 0 has the code 0xFF of its own.
    // Only 8 bits are kept: 512 would wrap to 0.
    return hz == 0 ? 0xFF : static_cast<uint8_t>(hz >> 1);
}

void CounterTransferMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t)
{
    TransferCounterRows(t, *s.grid, target, 0, 16);
}

// Row r lands in channel firstChannel + r, so the same columns can fill a block further up the
// table: with firstChannel 4, row 0 is stored in channel 4.
void TransferCounterRows(CGridTransfer& t, const IGridCellSource& grid, CModule& target, int32_t firstChannel,
                         int32_t rows)
{
    using C = CounterGridColumns;
    CModuleChannelTable& table = target.ChannelTable();
    // Three limits apply: the rows asked for, the rows the grid has, and the channels left after
    // firstChannel. A zero or negative result skips the loop.
    rows = std::min(CGridTransfer::RowsToRead(grid, rows), CModuleChannelTable::kChannels - firstChannel);
    for (int32_t row = 0; row < rows; ++row) {
        const Row r{t, grid, row};
        const int32_t channel = firstChannel + row;
        CModuleChannel& ch = table.Channel(channel);
        // Must come before the mode is evaluated, because it rewrites the flag byte from the
        // on/off cell and would wipe out the mode bits.
        StoreCommonCells(r, table, channel, {C::kColOn, C::kColName, C::kColComment, C::kColId});
        ch.SetBitOffset(static_cast<uint16_t>(r.Int(C::kColBitOffset)));
        uint8_t code = 0;
        if (CounterRangeCode(r.Text(C::kColRange), code))
            ch.SetInputMode(code);
        // The mode adds bits to the flags just stored: an on/off cell of 1 with "PWM" gives 0x05.
        // Any other text adds nothing.
        const std::string mode = r.Text(C::kColMode);
        if (mode == "UP/DOWN")
            ch.SetFlags(ch.GetFlags() | 0x02);
        else if (mode == "PWM")
            ch.SetFlags(ch.GetFlags() | 0x04);
        // Counter rows keep their range list in the input mode, which leaves the range code free
        // for the switching threshold.
        ch.SetRangeCode(SwitchingThresholdCode(r.Number(C::kColThreshold)));
        // `code` may still hold the range found above, but it is stored only after this lookup has
        // overwritten it.
        if (SupplyCodeFromText(r.Text(C::kColSupply), SupplyList::Analog, code))
            ch.SetSensorSupply(code);
        StoreRate(r, ch, C::kColRate);
        ch.SetUnit(r.Text(C::kColUnit));
        ch.SetOffset(r.Number(C::kColOffset));
        ch.SetScale(r.Number(C::kColScale));
    }
}

void DigitalTransferMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t)
{
    using In = DigitalInGridColumns;
    using Out = DigitalOutGridColumns;
    CModuleChannelTable& table = target.ChannelTable();
    // The inputs share row 0's identifier and lie in consecutive bits from
    // row 0's offset; the other rows' cells only show that.
    const Row first{t, *s.grid, 0};
    const int32_t id = first.Id(In::kColId);
    const int32_t offset = first.Int(In::kColBitOffset);
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(*s.grid, 32); ++row) {
        const Row r{t, *s.grid, row};
        CModuleChannel& ch = table.Channel(row);
        StoreCommonCells(r, table, row, {In::kColOn, In::kColName, In::kColComment, In::kColId});
        // Replaces the identifier that StoreCommonCells took from this row's own cell, so it has
        // to come second.
        ch.SetCanId(id);
        // With an offset of 8 in row 0, row 3 gets bit 11.
        ch.SetBitOffset(static_cast<uint16_t>(offset + row));
        ch.SetRangeCode(SwitchingThresholdCode(r.Number(In::kColThreshold)));
        StoreRate(r, ch, In::kColRate);
    }
    // GridToModule already refuses a digital transfer without the output grid; this test covers a
    // direct call of the map.
    if (s.second == nullptr)
        return;
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(*s.second, 16); ++row) {
        const Row r{t, *s.second, row};
        CModuleChannel& ch = table.Channel(16 + row);
        StoreCommonCells(r, table, 16 + row, {Out::kColOn, Out::kColName, Out::kColComment, Out::kColId});
        ch.SetBitOffset(static_cast<uint16_t>(r.Int(Out::kColBitOffset)));
        // An output has no threshold, so its range code holds the number from the inverted column
        // instead.
        ch.SetRangeCode(static_cast<uint8_t>(r.Int(Out::kColInverted)));
    }
}

void DmsTransferMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t)
{
    using C = DmsGridColumns;
    CModuleChannelTable& table = target.ChannelTable();
    const bool xcp = target.IsXcpDmsModule();
    // Null when the grid does not offer range lists; an XCP module then keeps its stored ranges.
    const auto* ranges = dynamic_cast<const IDmsRangeSource*>(s.grid);
    const std::string half = platform::LoadStringResource(61293);
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(*s.grid, 16); ++row) {
        const Row r{t, *s.grid, row};
        CModuleChannel& ch = table.Channel(row);
        // Clears the byte for the bits added below. On (0x01), half bridge (0x10), auto-zero mode
        // 1 (0x02), averaging (0x80) and detuning (0x20) together give 0xB3.
        ch.SetFlags(static_cast<uint8_t>(r.Int(C::kColOn)));
        // On XCP modules bit 0x10 of the input mode tells a DMS channel from an analog one; an
        // unknown text leaves the bit unchanged.
        if (xcp) {
            const std::string kind = r.Text(C::kColKind);
            if (kind == "DMS")
                ch.SetInputMode(ch.GetInputMode() | 0x10);
            else if (kind == "ANALOG")
                ch.SetInputMode(ch.GetInputMode() & ~0x10);
        }
        // The on/off cell is already stored, hence the -1.
        StoreCommonCells(r, table, row, {-1, C::kColName, C::kColComment, C::kColId});
        ch.SetBitOffset(static_cast<uint16_t>(r.Int(C::kColBitOffset)));
        if (r.Text(C::kColBridge) == half)
            ch.SetFlags(ch.GetFlags() | 0x10);
        if (xcp) {
            // A text the channel's list does not hold leaves the range as it is.
            uint8_t code = 0;
            if (ranges != nullptr && ranges->FindRangeCode(r.Text(C::kColRange), row, code))
                ch.SetRangeCode(code);
        } else {
            ch.SetRangeCode(static_cast<uint8_t>(DmsCellNumber(r.Text(C::kColRange))));
        }
        // Works on a copy that is written back only for a known text; otherwise bits 1 to 3 stay
        // as the on/off cell set them.
        uint8_t flags = ch.GetFlags();
        if (ApplyAutoZeroText(r.Text(C::kColAutoZero), flags))
            ch.SetFlags(flags);
        // The zero value lives in 16 bits; a value past them is kept at the limit.
        int32_t zero = r.Int(C::kColZero);
        zero = zero < -32768 ? -32768 : (zero > 32767 ? 32767 : zero);
        // The shift by 0x8000 makes the signed value unsigned: -32768 is stored as 0, 0 as 32768
        // and 32767 as 65535.
        table.SetAutoZeroMode(row, zero + 0x8000);
        StoreRate(r, ch, C::kColRate);
        if (r.Int(C::kColAveraging) != 0)
            ch.SetFlags(ch.GetFlags() | 0x80);
        else
            ch.SetFlags(ch.GetFlags() & ~0x80);
        // The filter code fills the whole input mode, so storing it for an XCP module would
        // destroy the channel-kind bit set above.
        if (!xcp)
            ch.SetInputMode(DmsFilterCode(DmsCellNumber(r.Text(C::kColFilter))));
        uint8_t supply = 0;
        if (SupplyCodeFromText(r.Text(C::kColSupply), SupplyList::Dms, supply))
            ch.SetSensorSupply(supply);
        ch.SetUnit(r.Text(C::kColUnit));
        ch.SetOffset(r.Number(C::kColOffset));
        ch.SetScale(r.Number(C::kColScale));
        if (r.Int(C::kColDetuning) == 1)
            ch.SetFlags(ch.GetFlags() | 0x20);
    }
}

void GatewayTransferMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t)
{
    using C = GatewayGridColumns;
    CModuleChannelTable& table = target.ChannelTable();
    // The outgoing identifier's base follows its own column heading, which may differ from that of
    // the incoming one. It is the same for all rows, so it is read once.
    const bool outHex = CGridTransfer::IdentifierColumnIsHex(*s.grid, C::kColIdOut);
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(*s.grid, 16); ++row) {
        const Row r{t, *s.grid, row};
        CModuleChannel& ch = table.Channel(row);
        StoreCommonCells(r, table, row, {C::kColOn, C::kColName, C::kColComment, C::kColIdIn});
        // The mask is a signed 32-bit number; a text that is none keeps the stored mask.
        int32_t mask = 0;
        // A gateway rule has no linear scaling; its mask travels in the scale field and its
        // outgoing identifier in the offset field.
        if (platform::ParseInt32Strict(r.Text(C::kColMask), mask))
            ch.SetScale(mask);
        ch.SetOffset(platform::ParseLeadingUInt32(r.Text(C::kColIdOut), outHex ? 16 : 10));
    }
}

void FlowTransferMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t)
{
    using C = FlowRateGridColumns;
    // A grid without a row leaves the record untouched, including the unit that is cleared further
    // down.
    if (CGridTransfer::RowsToRead(*s.grid, 1) < 1)
        return;
    CModuleChannelTable& table = target.ChannelTable();
    CModuleChannel& ch = table.Channel(0);
    const Row r{t, *s.grid, 0};
    StoreCommonCells(r, table, 0, {-1, C::kColName, C::kColComment, C::kColId});
    StoreRate(r, ch, C::kColRate);
    const auto* flow = dynamic_cast<const IFlowCharacteristicSource*>(s.grid);
    if (flow != nullptr && flow->HasCharacteristicTable()) {
        // Labels may repeat ("- leer -"): the stored characteristic wins when its label matches.
        const std::string text = r.Text(C::kColCharacteristic);
        const int stored = ch.GetRangeCode();
        int k = 0;
        // The bound is tested before the label is asked for. If labels 2 and 5 are the same and 5
        // is stored, 5 stays, where a plain search would switch to 2.
        if (stored < FlowCharacteristicHeader::kCount && flow->GetCharacteristicLabel(stored) == text) {
            k = stored;
        } else {
            // Otherwise the first matching label wins, and a text that matches none selects entry
            // 0.
            while (k < FlowCharacteristicHeader::kCount && flow->GetCharacteristicLabel(k) != text)
                ++k;
            if (k == FlowCharacteristicHeader::kCount)
                k = 0;
        }
        ch.SetRangeCode(static_cast<uint8_t>(k));
    }
    ch.SetUnit(""); // clears all 16 bytes
    const std::string unit = r.Text(C::kColUnit);
    // An empty cell leaves the unit cleared and the stored scale unchanged.
    if (!unit.empty()) {
        ch.SetUnit(unit);
        // The scale the unit brings with it, six digits as "%15g" writes them:
        // the flow-rate module's factor from m^3/s. A flow sensor keeps its
        // full scale in l/min, whatever unit shows the flow (kept on purpose,
        // model/ChoiceConsequences.cpp).
        for (const ChoiceConsequence& c : ChoiceConsequences(CChannelRules(target), 0, ChannelField::Unit, unit))
            if (c.field == ChannelField::Scale)
                ch.SetScale(platform::ParseLeadingDouble(c.text));
    }
}
