/*
 * Works out, from the first dialog a module's designation leads to, how its flag bytes encode on
 * and off and which whole-module rules it must meet. The switching and reading helpers take that
 * encoding as an OnCell, so a byte has to be read with the same cell it was written with. The
 * breach check walks the channel table for the one-row rule and hands the row list to the counter
 * layout check. Its results can then be reduced to those an earlier check did not report.
 */
#include "model/ModuleRules.h"

#include <algorithm>
#include <cstdint>

#include "model/ChannelOffer.h"
#include "model/CounterRowLayout.h"
#include "model/Module.h"
#include "model/ModuleChannelTable.h"
#include "model/ModuleKinds.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"

namespace {

int ShownNumber(const CModule& module, int channel)
{
    // Index 0 with a box offset of 8 shows as 9.
    return channel + 1 + module.GetBoxChannelOffset();
}

int RowCount(const CModule& module)
{
    // Keeps loops inside the channel table, even for a negative or oversized count.
    return std::clamp<int>(module.GetChannelCount(), 0, CModuleChannelTable::kChannels);
}

// Rows of the analog module may count (channel type 3): the DBC file and the
// live display read them as counters, whether or not the dialog of the
// module's protocol shows their grid.
bool HasCounterRows(const CModule& module)
{
    return FirstDialogOf(module.GetDesignation()) == ModuleDialog::Analog;
}

} // namespace

OnCell OnCellOf(const CModule& module)
{
    switch (FirstDialogOf(module.GetDesignation())) {
    case ModuleDialog::Analog:
    case ModuleDialog::Counter:
    case ModuleDialog::Dms:
    case ModuleDialog::Mixed:
        return OnCell::Bit;
    case ModuleDialog::Thermo:
    case ModuleDialog::Digital:
    case ModuleDialog::Universal:
    case ModuleDialog::Pt100:
    case ModuleDialog::Sensor:
    case ModuleDialog::Gateway:
        return OnCell::WholeByte;
    case ModuleDialog::None:
    case ModuleDialog::SingleSensor:
    case ModuleDialog::FlowRate:
    case ModuleDialog::Logger:
        break;
    }
    return OnCell::None;
}

uint8_t FlagsSwitched(OnCell cell, uint8_t flags, bool on)
{
    switch (cell) {
    case OnCell::Bit:
        // With bit 0 as the on bit, 6 becomes 7 when switched on, and 7 becomes 6 when switched
        // off.
        return on ? static_cast<uint8_t>(flags | CModuleChannel::kFlagOn)
                  : static_cast<uint8_t>(flags & ~CModuleChannel::kFlagOn);
    case OnCell::WholeByte:
        // The old byte is dropped entirely: 6 switched on becomes 1.
        return on ? 1 : 0;
    case OnCell::None:
        break;
    }
    return flags;
}

bool FlagsShowOn(OnCell cell, uint8_t flags)
{
    // As a whole byte, 3 shows as off although its low bit is set; OnCell::None is tested by the
    // bit, like OnCell::Bit.
    return cell == OnCell::WholeByte ? flags == 1 : (flags & CModuleChannel::kFlagOn) != 0;
}

bool MeasuresWithOneRow(const CModule& module)
{
    return FirstDialogOf(module.GetDesignation()) == ModuleDialog::Universal;
}

void SwitchOnMeasuringRow(CModule& module, int channel)
{
    CModuleChannelTable& table = module.ChannelTable();
    // One pass sets every row, so a channel outside the row range leaves them all off.
    for (int n = 0; n < RowCount(module); ++n)
        table.Channel(n).SetFlags(FlagsSwitched(OnCell::WholeByte, table.Channel(n).GetFlags(), n == channel));
}

std::vector<ModuleRuleBreach> ModuleRuleBreaches(const CModule& module)
{
    return ModuleRuleBreaches(module, RowFieldsOf(module));
}

std::vector<ModuleRuleBreach> ModuleRuleBreaches(const CModule& module, const std::vector<RowField>& rows)
{
    std::vector<ModuleRuleBreach> breaches;
    if (MeasuresWithOneRow(module)) {
        std::vector<int> on;
        std::string numbers;
        for (int n = 0; n < RowCount(module); ++n) {
            if (FlagsShowOn(OnCell::WholeByte, module.ChannelTable().Channel(n).GetFlags())) {
                // The separator depends on `on` still lacking this row, so the push must come
                // after: rows 0 and 2 without offset give "1, 3".
                numbers += (on.empty() ? "" : ", ") + platform::FormatInt32(ShownNumber(module, n));
                on.push_back(n);
            }
        }
        // No row switched on is not reported here.
        if (on.size() > 1)
            breaches.push_back({on, "Das Universalmodul misst immer mit genau einer Meßart; eingeschaltet wären die "
                                    "Kanäle "_cp +
                                        numbers + "."});
    }
    if (HasCounterRows(module)) {
        // The first row's shown number lets the layout check count channels as the user sees them.
        for (CounterRowBreach& b : CounterRowLayoutBreaches(rows, ShownNumber(module, 0)))
            breaches.push_back({std::move(b.rows), std::move(b.text)});
    }
    return breaches;
}

std::vector<ModuleRuleBreach> NewBreaches(const std::vector<ModuleRuleBreach>& held,
                                          const std::vector<ModuleRuleBreach>& now)
{
    std::vector<ModuleRuleBreach> added;
    for (const ModuleRuleBreach& b : now) {
        // Texts are compared, not channels: a universal module going from "1, 2" to "1, 2, 3" has
        // a new breach.
        const bool old =
            std::any_of(held.begin(), held.end(), [&](const ModuleRuleBreach& h) { return h.text == b.text; });
        if (!old)
            added.push_back(b);
    }
    return added;
}
