/*
 * Checks whether the counter rows of a module fit into their 8-byte frames without touching other
 * rows, and words each conflict as a German refusal. RowFieldsOf turns a module record into plain
 * bit ranges, and CounterRowLayoutBreaches judges those ranges. The two refusal functions only
 * reduce its result to texts, or to the first text, so the rules exist in one place.
 */
#include "model/CounterRowLayout.h"

#include <algorithm>
#include <utility>

#include "model/Module.h"
#include "model/ModuleChannelTable.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"

namespace {

constexpr uint32_t kFrameBits = 64;

std::string Number(int64_t value)
{
    return platform::FormatInt32(static_cast<int32_t>(value));
}

// The identifier as the frame carries it (a 29-bit one without its flag bit).
std::string Identifier(int32_t canId)
{
    return platform::FormatUInt32(static_cast<uint32_t>(canId) & 0x1FFFFFFFu);
}

// "Kanal 2 (Zähler, 24 Bit ab Bit 16)"
std::string Describe(const RowField& f, int firstNumber)
{
    return "Kanal "_cp + Number(f.row + firstNumber) + " (" + (f.counter ? "Zähler"_cp : "Analog"_cp) + ", " +
           Number(f.bits) + " Bit ab Bit " + Number(f.start) + ")";
}

} // namespace

std::vector<RowField> RowFieldsOf(const CModule& module)
{
    std::vector<RowField> rows;
    const CModuleChannelTable& table = module.ChannelTable();
    // The clamp keeps the index inside the channel table whatever count the record reports.
    const int count = std::clamp<int>(module.GetChannelCount(), 0, CModuleChannelTable::kChannels);
    for (int n = 0; n < count; ++n) {
        const CModuleChannel& ch = table.Channel(n);
        // Rows switched off are left out, but the others keep their table index, so the numbers
        // shown stay right.
        if (!(ch.GetFlags() & CModuleChannel::kFlagOn))
            continue;
        const bool counter = table.GetChannelType(n) == 3;
        rows.push_back({n, ch.GetCanId(), ch.GetBitOffset(),
                        static_cast<uint32_t>(counter ? ExtCounterBits(ch.GetInputMode()) : 16), counter});
    }
    return rows;
}

std::vector<CounterRowBreach> CounterRowLayoutBreaches(const std::vector<RowField>& rows, int firstNumber)
{
    const std::string hint = " Bitte einen anderen Identifier oder Bitoffset wählen."_cp;
    std::vector<CounterRowBreach> breaches;
    for (const RowField& c : rows) {
        if (!c.counter)
            continue;
        // Ending exactly at 64 is allowed: 24 bits from bit 40 fit, 24 bits from bit 48 end at 72
        // and do not.
        if (c.start + c.bits > kFrameBits)
            breaches.push_back({{c.row},
                                Describe(c, firstNumber) + " passt nicht in die 8 Byte der Botschaft " +
                                    Identifier(c.canId) + "." + hint});
        // Ranges exclude their end, so 16 bits from 0 and 24 bits from 16 only touch, while 16
        // bits from 8 would overlap the latter. Rows are told apart by row number, which must
        // therefore be unique in the list.
        for (const RowField& o : rows)
            if (o.row != c.row && o.canId == c.canId && c.start < o.start + o.bits && o.start < c.start + c.bits)
                breaches.push_back({{c.row, o.row},
                                    Describe(c, firstNumber) + " überschneidet sich in der Botschaft "_cp +
                                        Identifier(c.canId) + " mit " + Describe(o, firstNumber) + "." + hint});
    }
    return breaches;
}

std::vector<std::string> CounterRowLayoutRefusals(const std::vector<RowField>& rows, int firstNumber)
{
    std::vector<std::string> refusals;
    for (CounterRowBreach& b : CounterRowLayoutBreaches(rows, firstNumber))
        refusals.push_back(std::move(b.text));
    return refusals;
}

std::string CounterRowLayoutRefusal(const std::vector<RowField>& rows, int firstNumber)
{
    const std::vector<std::string> refusals = CounterRowLayoutRefusals(rows, firstNumber);
    // For one counter row the overrun is listed before its overlaps, so it is the text returned
    // when both apply.
    return refusals.empty() ? std::string() : refusals.front();
}
