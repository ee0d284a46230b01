#include "planimport/PlanApply.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "bus/ModuleBus.h"
#include "expression/ExpressionEvaluator.h"
#include "model/ChannelOffer.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "model/TextFields.h"
#include "model/TextFunctions.h"
#include "model/TypedDesignation.h"
#include "planimport/PlanDialogOffer.h"
#include "planimport/PlanRanges.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/StringTable.h"

namespace {

enum : uint32_t { IDS_APP_TITLE = 57344 };

constexpr const char* kDuplicate = "Zwei identische Module mit gleicher Kanalnummer!";
constexpr const char* kRowPrefix = "Zeile %d: ";
constexpr const char* kNoSuchChannel = "Kanal %d gibt es im Modul %s nicht (%d Kanäle)."_cp;
constexpr const char* kUnknownRange = "Unbekannter Meßbereich \"%s\" für Modul %s."_cp;
constexpr const char* kNoRange = "Meßbereich \"%s\" gibt es im Modul %s nicht."_cp;
constexpr const char* kNotANumber = "%s \"%s\" ist keine Zahl.";
constexpr const char* kNoSupply = "Sensorspeisung \"%s\" gibt es im Modul %s nicht.";
constexpr const char* kNotSettable = "%s \"%s\" kann im Modul %s nicht eingestellt werden.";
constexpr const char* kNoRate = "Abtastrate \"%s\" gibt es im Modul %s nicht.";
constexpr const char* kNoBitOffset = "Bitoffset \"%s\" gibt es im Modul %s nicht.";
constexpr const char* kFollowsFirst = "%s \"%s\" kann im Modul %s nicht eingestellt werden: der Kanal zeigt %s.";
constexpr const char* kRefusedNumber = "%s (Modul %s)";
constexpr const char* kSensorUnitTooLong =
    "Einheit \"%s\": Meßbereiche und Einheit zusammen dürfen höchstens 15 Zeichen lang sein (Modul %s)."_cp;
constexpr const char* kMoreRefusals = "... und %d weitere.";
constexpr size_t kShownRefusals = 20;

// A number cell as the grid's check accepts it: a formula of numbers, or one number.
bool EvaluateNumberCell(const std::string& text, double& value)
{
    try {
        value = CExpressionEvaluator().Evaluate(text);
        return true;
    } catch (int) {
    }
    return platform::ParseDoubleStrict(text, value);
}

struct ChannelWrite {
    CModule* module;
    int channel;
    size_t row;
    uint8_t rangeCode;
    int inputMode; // -1: the channel keeps its own
    bool writeRange;
    bool writeScaling;
    bool writeUnit;
    std::string unit;
    int32_t identifier;
    double offset;
    double scale;
    // false: a filter default the module does not offer, passed over.
    bool writeRate = true;
    bool writeSupply = true;
    bool writeOffset = true;
    bool writeScale = true;
};

// Digits of the base only; used when no identifier check is given.
std::string PlainIdentifierCheck(const std::string& text, bool hex, int64_t* value)
{
    size_t used = 0;
    const uint32_t v = platform::ParseLeadingUInt32(text, hex ? 16 : 10, &used);
    if (used != text.size())
        return "Identifier";
    *value = v;
    return {};
}

void RemoveModulesFrom(int first)
{
    CConfiguration& config = *g_pConfiguration;
    for (int i = config.GetModuleCount() - 1; i >= first; --i)
        config.RemoveModule(i);
    ShellServices().ClearRowOrder();
    ShellServices().SetRowCount(config.GetModuleCount());
    ShellServices().SyncRowCount();
    ShellServices().RepaintModuleList();
}

} // namespace

bool IsImportableDesignation(const std::string& type)
{
    // "TAV" is a type word of plans, not a word of the table of module kinds.
    return BehavesLike(type, ModuleKind::Analog, KindAspect::Capabilities) ||
           BehavesLike(type, ModuleKind::Thermo, KindAspect::Capabilities) || ContainsText(type, "TAV");
}

bool SampleRateCodeFromText(const std::string& text, uint8_t& code)
{
    // The grids' texts ("1kHz" .. "10kHz", "Periode") and the importer's "1000Hz".
    return PlanRateCodeFromText(text, code);
}

bool SensorSupplyCodeFromText(const std::string& text, uint8_t& code)
{
    return PlanSupplyCodeFromText(text, code);
}

int ApplyPlanRows(const std::vector<PlanRow>& rows, const PlanApplyOptions& options)
{
    if (rows.empty() || g_pConfiguration == nullptr)
        return -1;
    CConfiguration& config = *g_pConfiguration;
    const int modulesBefore = config.GetModuleCount();
    const CPlanModuleLookup lookup;
    std::set<int32_t> createdSerials;
    std::set<std::tuple<std::string, int32_t, int32_t>> keys;
    std::vector<ChannelWrite> writes;
    std::vector<PlanFollowerCheck> followers;
    // The rules of each module, its kind looked up once for all its rows.
    std::map<const CModule*, std::unique_ptr<CChannelRules>> rulesOf;
    std::vector<std::string> refusals;
    auto refuse = [&](size_t row, const std::string& text) {
        refusals.push_back(FillTextFields(kRowPrefix, {static_cast<int32_t>(row + 1)}) + text);
    };

    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& cell = rows[r].cells;
        // A filter default the module does not offer leaves the channel's
        // value (the filter fills every row alike, whatever its module); the
        // plan's or the user's own text is refused.
        const auto refuseOrPass = [&](int col, const std::string& text, bool& write) {
            if (rows[r].IsFilterDefault(col))
                write = false;
            else
                refuse(r, text);
        };
        const std::string& moduleText = cell[kPlanModule];
        std::vector<CModule*> targets;
        int index = lookup.Find(moduleText);
        if (index < 0) {
            const int32_t serial = platform::ParseLeadingInt32(moduleText);
            index = FindModuleBySerial(serial);
            if (index < 0 && IsImportableDesignation(cell[kPlanType]) && !moduleText.empty() &&
                createdSerials.insert(serial).second) {
                int32_t box = 0;
                if (options.boxNumbers != nullptr) {
                    auto it = options.boxNumbers->find(serial);
                    if (it != options.boxNumbers->end())
                        box = it->second;
                }
                targets =
                    CreateModulesFromDesignation(cell[kPlanType], std::string(), serial, static_cast<uint16_t>(box));
                index = FindModuleBySerial(serial);
            }
        }
        if (index < 0)
            continue;
        if (targets.empty())
            targets.push_back(config.GetModule(index));

        const int32_t number = platform::ParseLeadingInt32(cell[kPlanNumber]);
        bool written = false;
        const CModule* named = targets.front();
        for (CModule* m : targets) {
            if (!keys.emplace(m->GetDesignation(), m->GetSerialNumber(), number).second) {
                refuse(r, kDuplicate);
                written = true; // reported already
                break;
            }
            const int channel = number - 1 - m->GetBoxChannelOffset();
            // Only channels the module has: the records beyond them are not shown anywhere.
            if (channel < 0 || channel >= m->GetChannelCount() || !CModuleChannelTable::IsChannelIndex(channel))
                continue;
            written = true;
            ChannelWrite w{m, channel, r, 0, -1, false, false, false, {}, 0, 0.0, 0.0};
            std::unique_ptr<CChannelRules>& known = rulesOf[m];
            if (!known)
                known = std::make_unique<CChannelRules>(*m);
            const CChannelRules& rules = *known;
            const std::string& designation = rules.Designation();
            const CModuleChannel& stored = m->ChannelTable().Channel(channel);
            // Only what the module's own dialog offers for this channel: a
            // range, supply, offset or scale it would not show is refused.
            if (!cell[kPlanRange].empty()) {
                PlanChannelOffer offer;
                switch (PlanRangeCheck(rules, channel, cell[kPlanRange], offer)) {
                case PlanRangeVerdict::Unknown:
                    refuse(r, FillTextFields(kUnknownRange, {cell[kPlanRange], PlanModuleText(*m)}));
                    break;
                case PlanRangeVerdict::NotOffered:
                    refuse(r, FillTextFields(kNoRange, {cell[kPlanRange], PlanModuleText(*m)}));
                    break;
                case PlanRangeVerdict::Offered:
                    break;
                }
                w.rangeCode = offer.rangeCode;
                w.inputMode = offer.inputMode;
                w.writeRange = offer.writeRange;
            }
            // Sample rate and supply: a text the row's list lacks is refused
            // (an empty cell leaves the channel's).
            const std::string& rateText = cell[kPlanSampleRate];
            if (uint8_t rate = 0;
                !rateText.empty() &&
                (!SampleRateCodeFromText(rateText, rate) ||
                 !PlanRateOffered(rules, channel, rate, w.writeRange && !cell[kPlanRange].empty() ? w.rangeCode : -1)))
                refuseOrPass(kPlanSampleRate, FillTextFields(kNoRate, {rateText, PlanModuleText(*m)}), w.writeRate);
            const std::string& supplyText = cell[kPlanSensorSupply];
            if (uint8_t supply = 0; !supplyText.empty() && (!SensorSupplyCodeFromText(supplyText, supply) ||
                                                            !PlanSupplyOffered(rules, channel, supply)))
                refuseOrPass(kPlanSensorSupply, FillTextFields(kNoSupply, {supplyText, PlanModuleText(*m)}),
                             w.writeSupply);
            if (const std::string& bits = cell[kPlanBitOffset]; !bits.empty()) {
                size_t used = 0;
                const uint32_t value = platform::ParseLeadingUInt32(bits, 10, &used);
                if (used != bits.size() || value > 0xFFFF)
                    refuse(r, FillTextFields(kNoBitOffset, {bits, PlanModuleText(*m)}));
                else if (const FieldRule rule = rules.Rule(channel, ChannelField::BitOffset); rule.sourceChannel >= 0)
                    followers.push_back({m, channel, r, ChannelField::BitOffset, value, rule.sourceChannel, rule.step});
                else if (!PlanBitOffsetOffered(rules, channel, static_cast<int>(value)))
                    refuse(r, FillTextFields(kNoBitOffset, {bits, PlanModuleText(*m)}));
            }
            if (const std::string& unit = cell[kPlanUnit]; !unit.empty()) {
                switch (rules.Offer(channel, ChannelField::Unit)) {
                case FieldOffer::Offered:
                    w.writeUnit = true;
                    // The analog sensor keeps its ranges in the unit: only the unit part is the plan's.
                    w.unit = BehavesLike(designation, ModuleKind::AnalogSensor, KindAspect::Capabilities)
                                 ? WithSensorUnitPart(stored.GetUnit(), unit)
                                 : unit;
                    if (w.unit.size() > CModuleChannel::kUnitSize - 1 && w.unit != unit)
                        refuse(r, FillTextFields(kSensorUnitTooLong, {unit, PlanModuleText(*m)}));
                    break;
                case FieldOffer::Fixed: // degrees of a temperature row: the channel keeps its unit
                    break;
                case FieldOffer::ReadOnly: // the text the cell shows is no change
                    if (unit != rules.Rule(channel, ChannelField::Unit).shown && unit != stored.GetUnit())
                        refuse(r, FillTextFields(kNotSettable, {"Einheit", unit, PlanModuleText(*m)}));
                    break;
                case FieldOffer::Hidden:
                    if (unit != stored.GetUnit())
                        refuse(r, FillTextFields(kNotSettable, {"Einheit", unit, PlanModuleText(*m)}));
                    break;
                }
            }
            if (options.checkName && !cell[kPlanName].empty()) {
                const std::string error = options.checkName(cell[kPlanName]);
                if (!error.empty())
                    refuse(r, error);
            }
            if (!cell[kPlanIdentifier].empty()) {
                int64_t value = 0;
                const std::string error =
                    options.checkIdentifier
                        ? options.checkIdentifier(cell[kPlanIdentifier], options.identifierHex, &value)
                        : PlainIdentifierCheck(cell[kPlanIdentifier], options.identifierHex, &value);
                if (!error.empty())
                    refuse(r, error);
                else if (const FieldRule rule = rules.Rule(channel, ChannelField::Identifier); rule.sourceChannel >= 0)
                    followers.push_back(
                        {m, channel, r, ChannelField::Identifier, value, rule.sourceChannel, rule.step});
                w.identifier = static_cast<int32_t>(value);
            }
            // Thermocouple, PT100 and the universal temperature rows keep their
            // own offset and scale: their words are degrees over a fixed span,
            // which the live display and the DBC file read by a fixed rule.
            const PlanScaling scaling = PlanScalingOf(rules, channel);
            w.writeScaling = scaling == PlanScaling::Written;
            if (scaling != PlanScaling::Kept) {
                const auto number = [&](int col, const char* field, double& value, double current, bool& write) {
                    if (cell[col].empty())
                        return;
                    std::string refusal;
                    if (!EvaluateNumberCell(cell[col], value))
                        refuseOrPass(col, FillTextFields(kNotANumber, {field, cell[col]}), write);
                    else if (scaling == PlanScaling::Refused && value != current)
                        refuseOrPass(col, FillTextFields(kNotSettable, {field, cell[col], PlanModuleText(*m)}), write);
                    else if (scaling == PlanScaling::Written &&
                             !(refusal = col == kPlanScale
                                             ? ScaleRefusal(cell[col], value, rules.ScaleMustBePositive(channel))
                                             : NumberCarryRefusal(field, cell[col], value))
                                  .empty())
                        refuseOrPass(col, FillTextFields(kRefusedNumber, {refusal, PlanModuleText(*m)}), write);
                };
                number(kPlanOffset, "Offset", w.offset, stored.GetOffset(), w.writeOffset);
                number(kPlanScale, "Skalierung", w.scale, stored.GetScale(), w.writeScale);
            }
            writes.push_back(w);
        }
        if (!written)
            refuse(r, FillTextFields(kNoSuchChannel, {number, PlanModuleText(*named), named->GetChannelCount()}));
    }

    // A cell that follows another row's shows that row's value as the plan leaves it.
    for (const PlanFollowerCheck& f : followers) {
        const bool identifier = f.field == ChannelField::Identifier;
        const CModuleChannel& source = f.module->ChannelTable().Channel(f.sourceChannel);
        int64_t shown = identifier ? static_cast<int64_t>(source.GetCanId()) : source.GetBitOffset();
        for (const ChannelWrite& w : writes) {
            const std::string& text = rows[w.row].cells[identifier ? kPlanIdentifier : kPlanBitOffset];
            if (w.module == f.module && w.channel == f.sourceChannel && !text.empty())
                shown = identifier ? static_cast<int64_t>(w.identifier) : platform::ParseLeadingInt32(text);
        }
        shown += f.step;
        if (f.value != shown) {
            const char* field = identifier ? "Identifier" : "Bitoffset";
            const std::string text = rows[f.row].cells[identifier ? kPlanIdentifier : kPlanBitOffset];
            const std::string shownText = identifier && options.identifierHex
                                              ? platform::FormatC("%llX", static_cast<unsigned long long>(shown))
                                              : std::to_string(shown);
            refuse(f.row, FillTextFields(kFollowsFirst, {field, text, PlanModuleText(*f.module), shownText}));
        }
    }

    if (!refusals.empty()) {
        // Modules made for rows that are not written go again.
        if (config.GetModuleCount() > modulesBefore)
            RemoveModulesFrom(modulesBefore);
        std::string text;
        for (size_t i = 0; i < refusals.size() && i < kShownRefusals; ++i)
            text += refusals[i] + "\n";
        if (refusals.size() > kShownRefusals)
            text += FillTextFields(kMoreRefusals, {static_cast<int32_t>(refusals.size() - kShownRefusals)});
        platform::ShowMessage(text, platform::LoadStringResource(IDS_APP_TITLE), platform::MB_OK);
        return -1;
    }

    for (const ChannelWrite& w : writes) {
        const auto& cell = rows[w.row].cells;
        CModuleChannel& ch = w.module->ChannelTable().Channel(w.channel);
        if (!cell[kPlanOn].empty())
            ch.SetFlags(cell[kPlanOn] == "1" ? 1 : 2);
        if (!cell[kPlanName].empty())
            ch.SetName(cell[kPlanName]);
        if (!cell[kPlanComment].empty())
            w.module->ChannelTable().SetComment(w.channel, cell[kPlanComment]);
        if (!cell[kPlanIdentifier].empty())
            ch.SetCanId(w.identifier);
        if (!cell[kPlanBitOffset].empty())
            ch.SetBitOffset(static_cast<uint16_t>(platform::ParseLeadingInt32(cell[kPlanBitOffset])));
        if (!cell[kPlanIdentifier].empty() || !cell[kPlanBitOffset].empty())
            PlanMoveWord(*w.module, w.channel);
        if (!cell[kPlanRange].empty() && w.writeRange)
            ch.SetRangeCode(w.rangeCode);
        if (w.inputMode >= 0)
            ch.SetInputMode(static_cast<uint8_t>(w.inputMode));
        uint8_t code = 0;
        if (w.writeRate && SampleRateCodeFromText(cell[kPlanSampleRate], code))
            ch.SetSampleRateCode(code);
        if (w.writeSupply && SensorSupplyCodeFromText(cell[kPlanSensorSupply], code))
            ch.SetSensorSupply(code);
        if (w.writeUnit)
            ch.SetUnit(w.unit);
        if (w.writeScaling) {
            if (w.writeOffset && !cell[kPlanOffset].empty())
                ch.SetOffset(w.offset);
            if (w.writeScale && !cell[kPlanScale].empty())
                ch.SetScale(w.scale);
        }
    }
    if (CModuleBus* bus = ModuleBusOf(&config))
        bus->CheckAllModules(0);
    return 0;
}
