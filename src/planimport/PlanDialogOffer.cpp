#include "planimport/PlanDialogOffer.h"

#include <algorithm>
#include <vector>

#include "model/AnalogFamilyTransfer.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "planimport/PlanRanges.h"

namespace {

// The dialog the module's designation opens first (in the order of the
// dialog kinds); None for a designation without one.
ModuleDialog DialogOf(const CModule& module)
{
    const uint32_t dialogs = KindDialogs(module.GetDesignation());
    for (unsigned d = 1; d < 32; ++d)
        if (dialogs & (1u << d))
            return static_cast<ModuleDialog>(d);
    return ModuleDialog::None;
}

// The analog dialog keeps the input mode with the range (ICP and 20 mA share
// RANGE codes with voltage ranges), so a range written there decides the mode
// as the dialog's range list does. False for a range the dialog cannot show:
// one its list for this module lacks (a plain module has no millivolt ranges).
bool AnalogDialogRange(const CModule& m, PlanChannelOffer& offer)
{
    constexpr uint8_t kPlan20mA = 10; // "+-20mA" of the plan's range texts
    constexpr int k20mAEntry = 8;
    const int entry = offer.rangeCode == kPlan20mA ? k20mAEntry : AnalogVoltageRangeCodeOfRange(offer.rangeCode);
    const std::vector<int> offered = AnalogRangeCodesFor(m);
    if (entry < 0 || std::find(offered.begin(), offered.end(), entry) == offered.end())
        return false;
    const AnalogRange range = AnalogRangeOfCode(entry);
    offer.rangeCode = range.range;
    offer.inputMode = range.inputMode;
    return true;
}

// The ranges each row of the universal dialog shows (its rows measure one
// kind each: voltage, current, PT100, thermocouple, bridge, frequency).
bool UniversalRowOffers(int row, uint8_t code)
{
    switch (row) {
    case 0:
        return code >= 17 && code <= 20;
    case 1:
        return code >= 10 && code <= 12;
    case 2:
        return code == 3;
    case 3:
        return code == 2;
    case 4:
        return code >= 33 && code <= 48;
    case 5:
        return code == 30;
    default:
        return false;
    }
}

} // namespace

bool PlanRangeOffered(const CModule& module, int channel, PlanChannelOffer& offer)
{
    const CModuleChannel& ch = module.ChannelTable().Channel(channel);
    switch (DialogOf(module)) {
    case ModuleDialog::Analog:
        return AnalogDialogRange(module, offer);
    case ModuleDialog::Mixed:
        // The mixed dialog's analog rows (0-3) list the voltage ranges; its counter rows no range.
        return channel < 4 && offer.rangeCode >= 17 && offer.rangeCode <= 20;
    case ModuleDialog::Pt100:
        return offer.rangeCode == 3;
    case ModuleDialog::Thermo:
        // The dialog shows the range its type gives and lets no other be chosen.
        offer.writeRange = false;
        return offer.rangeCode == 2 && ch.GetInputMode() != 3 && ch.GetInputMode() != 4;
    case ModuleDialog::Universal:
        return UniversalRowOffers(channel, offer.rangeCode);
    default:
        // Counter ranges, strain-gauge ranges, flow characteristics: none of
        // them is a range text of a plan; the other kinds show no range.
        return false;
    }
}

bool PlanSupplyOffered(const CModule& module, int channel, const std::string& text, uint8_t code)
{
    uint8_t listed = 0;
    switch (DialogOf(module)) {
    case ModuleDialog::Analog:
    case ModuleDialog::Counter:
    case ModuleDialog::Mixed:
        return SupplyCodeFromText(text, SupplyList::Analog, listed);
    case ModuleDialog::Dms:
        return SupplyCodeFromText(text, SupplyList::Dms, listed);
    case ModuleDialog::Universal:
        // The PT100 and thermocouple rows are never supplied, the bridge row at 5 V.
        if (channel == 2 || channel == 3)
            return code == 0;
        if (channel == 4)
            return code == 50;
        return SupplyCodeFromText(text, SupplyList::Universal, listed);
    default:
        return code == module.ChannelTable().Channel(channel).GetSensorSupply();
    }
}

PlanScaling PlanScalingOf(const CModule& module)
{
    switch (DialogOf(module)) {
    case ModuleDialog::Thermo:
    case ModuleDialog::Pt100:
        return PlanScaling::Kept;
    case ModuleDialog::Digital:
    case ModuleDialog::Gateway:  // its offset and scale hold the output identifier and the mask
    case ModuleDialog::FlowRate: // its scale follows the unit
    case ModuleDialog::None:
        return PlanScaling::Refused;
    default:
        return PlanScaling::Written;
    }
}
