#include "model/ChoiceConsequences.h"

#include "model/AnalogFamilyTransfer.h"
#include "model/FlowCharacteristicHeader.h"
#include "model/ModuleKinds.h"
#include "model/TextFunctions.h"
#include "platform/Numbers.h"

namespace {

// The analog range list's entries of the current input and the ICP input.
constexpr int kCurrentEntry = 8;
constexpr int kIcpEntry = 9;

// The rates of the universal rate list that a mV/V range does not run.
constexpr const char* kSlowRates = "1Hz\n2Hz\n5Hz\n10Hz\n20Hz\n";

constexpr int kFlowRateSubtype = 2;
constexpr int kClockSubtype = 3;

// The scale a flow unit gives, as the grid transfer stores it (six digits).
std::string FlowScaleText(std::string_view unit)
{
    std::string text = platform::FormatC("%15g", FlowFromSi(1.0, unit));
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// The flow sensors of the flow dialog: their word is a share of the full
// scale (the dialog's kinds other than the flow-rate module and the clock).
bool SendsShareOfFullScale(std::string_view designation)
{
    const int32_t subtype = KindSensorSubtype(designation);
    return subtype != kFlowRateSubtype && subtype != kClockSubtype;
}

} // namespace

std::vector<ChoiceConsequence> ChoiceConsequences(const CChannelRules& rules, int channel, ChannelField field,
                                                  std::string_view chosen)
{
    switch (rules.GridOf(channel)) {
    case ChannelGrid::Analog:
        if (field != ChannelField::Range)
            break;
        // The module sends the shunt's voltage: 4 mA per volt.
        if (chosen == AnalogRangeText(kCurrentEntry))
            return {{ChannelField::Unit, "mA/V", {}}, {ChannelField::Scale, "4.0", {}}};
        // An ICP sensor is fed by the module.
        if (chosen == AnalogRangeText(kIcpEntry))
            return {{ChannelField::SensorSupply, "12V", {}}};
        break;
    case ChannelGrid::Universal:
        if (channel == kUniversalBridgeRow && field == ChannelField::Range && ContainsText(chosen, "mV/V"))
            return {{ChannelField::SampleRate, "50Hz", kSlowRates}};
        // The frequency row counts to 20 kHz at "1Hz", to 5 kHz by periods.
        if (channel == kUniversalFrequencyRow && field == ChannelField::SampleRate)
            return {{ChannelField::Range, ContainsText(chosen, "1Hz") ? "0-20kHz" : "0-5kHz", {}}};
        break;
    case ChannelGrid::Flow:
        // The flow-rate module measures in m^3/s: the unit's scale turns it
        // into the unit's measure. A flow sensor's word is a share of its
        // full scale, which its scale holds in l/min and the display, the DBC
        // file and vandrel.cfg turn into the unit shown: its unit leaves the
        // scale (kept on purpose; the m^3/s factor there, as for the other
        // kinds of the flow dialog, would convert the flow twice).
        if (field == ChannelField::Unit && !chosen.empty() && !SendsShareOfFullScale(rules.Designation()))
            return {{ChannelField::Scale, FlowScaleText(chosen), {}}};
        break;
    default:
        break;
    }
    return {};
}

std::string FlowUnitList(std::string_view designation)
{
    switch (KindSensorSubtype(designation)) {
    case kFlowRateSubtype:
        return "m^3/s\nl/s\nl/min\nl/h\ngal/min\n";
    case kClockSubtype:
        return {};
    default:
        return "l/s\nl/min\nl/h\n";
    }
}
