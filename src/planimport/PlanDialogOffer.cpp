#include "planimport/PlanDialogOffer.h"

#include <algorithm>
#include <vector>

#include "model/AnalogFamilyTransfer.h"
#include "model/ChannelOffer.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "planimport/PlanRanges.h"

namespace {

ModuleDialog DialogOf(const CModule& module)
{
    return FirstDialogOf(module.GetDesignation());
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

bool PlanSupplyOffered(const CModule& module, int channel, const std::string&, uint8_t code)
{
    const std::string list = ChannelSupplyList(module, channel);
    if (list.empty())
        return code == module.ChannelTable().Channel(channel).GetSensorSupply();
    const std::string text = SupplyTextFromCode(code);
    return !text.empty() && ListHolds(list, text);
}

bool PlanRateOffered(const CModule& module, int channel, uint8_t code, int rangeCode)
{
    const std::string list = ChannelRateList(module, channel, rangeCode);
    if (list.empty())
        return code == module.ChannelTable().Channel(channel).GetSampleRateCode();
    const std::string text = RateTextFromCode(code);
    return !text.empty() && ListHolds(list, text);
}

PlanScaling PlanScalingOf(const CModule& module, int channel)
{
    switch (ChannelFieldOffer(module, channel, ChannelField::Scale)) {
    case FieldOffer::Offered:
        return PlanScaling::Written;
    case FieldOffer::Fixed:
        return PlanScaling::Kept;
    case FieldOffer::Hidden:
        break;
    }
    return PlanScaling::Refused;
}
