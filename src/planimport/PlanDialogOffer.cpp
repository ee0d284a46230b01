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

// The analog dialog's own range texts ("20mA", "ICP", "+-25mV" .. "+-60V")
// where its list for the module holds them: the entry's RANGE and input mode.
bool AnalogDialogText(const CChannelRules& rules, const std::string& text, PlanChannelOffer& offer)
{
    for (int entry : rules.AnalogRangeCodes()) {
        if (AnalogRangeText(entry) == text) {
            const AnalogRange range = AnalogRangeOfCode(entry);
            offer.rangeCode = range.range;
            offer.inputMode = range.inputMode;
            offer.rowText = text;
            return true;
        }
    }
    return false;
}

// The universal row's verdict: a text its list holds (or the plan's spelling
// of such an entry), or on a read-only cell the text it shows. A text that
// repeats what the row shows for the channel's own code is no change.
PlanRangeVerdict UniversalRowRange(const CChannelRules& rules, int channel, const std::string& text,
                                   PlanChannelOffer& offer)
{
    const FieldRule rule = rules.Rule(channel, ChannelField::Range);
    const uint8_t stored = rules.Module().ChannelTable().Channel(channel).GetRangeCode();
    const auto takes = [&](const std::string& rowText) {
        if (rule.offer == FieldOffer::Offered)
            return ListHolds(rule.list, rowText);
        return rule.offer == FieldOffer::ReadOnly && rowText == rule.shown;
    };
    std::string rowText = text;
    uint8_t code = 0;
    if (!takes(rowText) && UniversalRangeText(channel, stored) != rowText) {
        // The plan's spelling of an entry: a text of the plan's list for the
        // kind whose code the row shows by its own text.
        if (!LookupRangeCode(text, rules.Designation(), code))
            return PlanRangeVerdict::Unknown;
        if (!ListHolds(RangeListForKind(rules.Designation(), false), text))
            return PlanRangeVerdict::NotOffered;
        rowText = UniversalRangeText(channel, code);
        if (rowText.empty() || !takes(rowText))
            return PlanRangeVerdict::NotOffered;
    }
    if (!UniversalRangeCode(channel, rowText, code))
        return PlanRangeVerdict::NotOffered;
    offer.rangeCode = code;
    offer.rowText = rowText;
    return PlanRangeVerdict::Offered;
}

// The analog dialog keeps the input mode with the range (ICP and 20 mA share
// RANGE codes with voltage ranges), so a range written there decides the mode
// as the dialog's range list does. False for a range the dialog cannot show:
// one its list for this module lacks (a plain module has no millivolt ranges).
bool AnalogDialogRange(const CChannelRules& rules, PlanChannelOffer& offer)
{
    constexpr uint8_t kPlan20mA = 10; // "+-20mA" of the plan's range texts
    constexpr int k20mAEntry = 8;
    const int entry = offer.rangeCode == kPlan20mA ? k20mAEntry : AnalogVoltageRangeCodeOfRange(offer.rangeCode);
    const std::vector<int>& offered = rules.AnalogRangeCodes();
    if (entry < 0 || std::find(offered.begin(), offered.end(), entry) == offered.end())
        return false;
    const AnalogRange range = AnalogRangeOfCode(entry);
    offer.rangeCode = range.range;
    offer.inputMode = range.inputMode;
    offer.rowText = AnalogRangeText(entry);
    return true;
}

// The dialog's verdict on a range code of the plan's texts.
bool RangeOffered(const CChannelRules& rules, int channel, PlanChannelOffer& offer)
{
    const CModule& module = rules.Module();
    switch (rules.Dialog()) {
    case ModuleDialog::Analog:
        return AnalogDialogRange(rules, offer);
    case ModuleDialog::Mixed:
        // The mixed dialog's analog rows (0-3) list the voltage ranges; its counter rows no range.
        return channel < 4 && offer.rangeCode >= 17 && offer.rangeCode <= 20;
    case ModuleDialog::Pt100:
        return offer.rangeCode == 3;
    case ModuleDialog::Thermo: {
        // The dialog shows the range its type gives and lets no other be chosen.
        const CModuleChannel& ch = module.ChannelTable().Channel(channel);
        offer.writeRange = false;
        return offer.rangeCode == 2 && ch.GetInputMode() != 3 && ch.GetInputMode() != 4;
    }
    case ModuleDialog::Universal: {
        const std::string text = UniversalRangeText(channel, offer.rangeCode);
        return !text.empty() && UniversalRowRange(rules, channel, text, offer) == PlanRangeVerdict::Offered;
    }
    default:
        // Counter ranges, strain-gauge ranges, flow characteristics: none of
        // them is a range text of a plan; the other kinds show no range.
        return false;
    }
}

} // namespace

PlanRangeVerdict PlanRangeCheck(const CChannelRules& rules, int channel, const std::string& text,
                                PlanChannelOffer& offer)
{
    if (rules.GridOf(channel) == ChannelGrid::Universal)
        return UniversalRowRange(rules, channel, text, offer);
    if (LookupRangeCode(text, rules.Designation(), offer.rangeCode))
        return RangeOffered(rules, channel, offer) ? PlanRangeVerdict::Offered : PlanRangeVerdict::NotOffered;
    // The texts of the analog dialog's own list that plans do not write ("20mA", "ICP").
    if (rules.Dialog() == ModuleDialog::Analog && rules.GridOf(channel) != ChannelGrid::None &&
        AnalogDialogText(rules, text, offer))
        return PlanRangeVerdict::Offered;
    return PlanRangeVerdict::Unknown;
}

bool PlanRangeOffered(const CModule& module, int channel, PlanChannelOffer& offer)
{
    return RangeOffered(CChannelRules(module), channel, offer);
}

bool PlanSupplyOffered(const CModule& module, int channel, const std::string&, uint8_t code)
{
    return PlanSupplyOffered(CChannelRules(module), channel, code);
}

bool PlanSupplyOffered(const CChannelRules& rules, int channel, uint8_t code)
{
    const FieldRule rule = rules.Rule(channel, ChannelField::SensorSupply);
    uint8_t shown = 0;
    switch (rule.offer) {
    case FieldOffer::Offered: {
        const std::string text = SupplyTextFromCode(code);
        return !text.empty() && ListHolds(rule.list, text);
    }
    case FieldOffer::ReadOnly:
        return SupplyCodeFromText(rule.shown, SupplyList::Analog, shown) && shown == code;
    default:
        return code == rules.Module().ChannelTable().Channel(channel).GetSensorSupply();
    }
}

bool PlanRateOffered(const CModule& module, int channel, uint8_t code, int rangeCode)
{
    return PlanRateOffered(CChannelRules(module), channel, code, rangeCode);
}

bool PlanRateOffered(const CChannelRules& rules, int channel, uint8_t code, int rangeCode)
{
    const std::string list = rules.RateList(channel, rangeCode);
    // The rate the row shows for the channel's own (one its list may lack) is no change.
    if (code == rules.Module().ChannelTable().Channel(channel).GetSampleRateCode() &&
        code == rules.ShownRateCode(channel, rangeCode))
        return true;
    const std::string text = RateTextFromCode(code);
    return !list.empty() && !text.empty() && ListHolds(list, text);
}

PlanScaling PlanScalingOf(const CModule& module, int channel)
{
    return PlanScalingOf(CChannelRules(module), channel);
}

PlanScaling PlanScalingOf(const CChannelRules& rules, int channel)
{
    switch (rules.Offer(channel, ChannelField::Scale)) {
    case FieldOffer::Offered:
        return PlanScaling::Written;
    case FieldOffer::Fixed:
        return PlanScaling::Kept;
    case FieldOffer::ReadOnly:
    case FieldOffer::Hidden:
        break;
    }
    return PlanScaling::Refused;
}

bool PlanRateCodeFromText(const std::string& text, uint8_t& code)
{
    // The importer writes whole hertz: "1000Hz" where the grids say "1kHz".
    static constexpr struct {
        const char* text;
        uint8_t code;
    } kWholeHertz[] = {{"1000Hz", 10}, {"2000Hz", 11}, {"5000Hz", 12}, {"10000Hz", 13}};
    for (const auto& r : kWholeHertz) {
        if (text == r.text) {
            code = r.code;
            return true;
        }
    }
    return RateCodeFromText(text, RateList::Analog, code) || RateCodeFromText(text, RateList::Universal, code);
}

bool PlanSupplyCodeFromText(const std::string& text, uint8_t& code)
{
    return SupplyCodeFromText(text, SupplyList::Analog, code) || SupplyCodeFromText(text, SupplyList::Dms, code);
}

bool PlanBitOffsetOffered(const CChannelRules& rules, int channel, int bitOffset)
{
    const FieldRule rule = rules.Rule(channel, ChannelField::BitOffset);
    switch (rule.offer) {
    case FieldOffer::Offered:
        return ListHolds(rule.list, std::to_string(bitOffset));
    case FieldOffer::ReadOnly:
        return rule.shown == std::to_string(bitOffset);
    default:
        return bitOffset == rules.Module().ChannelTable().Channel(channel).GetBitOffset();
    }
}

void PlanMoveWord(CModule& module, int channel)
{
    const CChannelRules rules(module);
    CModuleChannelTable& table = module.ChannelTable();
    const CModuleChannel& first = table.Channel(channel);
    for (int n = 1; n <= rules.FollowerCount(channel); ++n) {
        CModuleChannel& follower = table.Channel(channel + n);
        follower.SetCanId(first.GetCanId());
        follower.SetBitOffset(static_cast<uint16_t>(first.GetBitOffset() + n));
    }
}
