#include "planimport/PlanApply.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "bus/ModuleBus.h"
#include "expression/ExpressionEvaluator.h"
#include "model/ChannelOffer.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "model/ModuleRules.h"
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

constexpr const char* kDuplicate =
    "Zwei identische Module mit gleicher Kanalnummer! (Typ_SerNr. \"%s\", KanalNr. \"%s\")";
constexpr const char* kRowPrefix = "Zeile %d: ";
constexpr const char* kNoSuchChannel = "Kanal %d gibt es im Modul %s nicht (%d Kanäle)."_cp;
constexpr const char* kUnknownRange = "Unbekannter Meßbereich \"%s\" für Modul %s."_cp;
constexpr const char* kNoRange = "Meßbereich \"%s\" gibt es im Modul %s nicht."_cp;
constexpr const char* kNotANumber = "%s \"%s\" ist keine Zahl.";
constexpr const char* kNoSupply = "Sensorspeisung \"%s\" gibt es im Modul %s nicht.";
constexpr const char* kNotSettable = "%s \"%s\" kann im Modul %s nicht eingestellt werden.";
constexpr const char* kNoRate = "Abtastrate \"%s\" gibt es im Modul %s nicht.";
constexpr const char* kNoBitOffset = "Bitoffset \"%s\" gibt es im Modul %s nicht.";
constexpr const char* kRefusedNumber = "%s (Modul %s)";
constexpr const char* kSensorUnitTooLong =
    "Einheit \"%s\": Meßbereiche und Einheit zusammen dürfen höchstens 15 Zeichen lang sein (Modul %s)."_cp;
constexpr const char* kFieldRefused = "%s \"%s\": %s";
constexpr const char* kFollowsFirst = "%s \"%s\" kann im Modul %s nicht eingestellt werden: der Kanal zeigt %s.";
constexpr const char* kModuleRule = "(Modul %s): ";
constexpr const char* kTwoMeasuringRows =
    "Das Universalmodul misst immer mit genau einer Meßart (Spalte ON); der Plan schaltet die Kanäle %s ein."_cp;
constexpr const char* kLastMeasuringRow =
    "Das Universalmodul misst immer mit genau einer Meßart (Spalte ON): Kanal %d bleibt eingeschaltet, bis der "
    "Plan eine andere einschaltet."_cp;
constexpr const char* kNoModuleFound =
    "Keine Zeile des Messstellenplans gehört zu einem Modul der Konfiguration: es wurde nichts übernommen. Bitte "
    "in Spalte \"Typ_SerNr.\" die Module wählen."_cp;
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

// Digits of the base only; used when no identifier check is given.
std::string PlainIdentifierCheck(const std::string& text, bool hex, int64_t* value)
{
    size_t used = 0;
    const uint32_t v = platform::ParseLeadingUInt32(text, hex ? 16 : 10, &used);
    if (used != text.size())
        return hex ? "keine hexadezimale Zahl." : "keine Dezimalzahl.";
    *value = v;
    return {};
}

// "3", "3 und 5", "3, 5 und 7"
std::string Enumeration(const std::vector<int32_t>& numbers)
{
    std::string text;
    for (size_t i = 0; i < numbers.size(); ++i)
        text += (i == 0 ? "" : i + 1 == numbers.size() ? " und " : ", ") + platform::FormatInt32(numbers[i]);
    return text;
}

// A channel's number as the module's grid shows it.
int32_t ShownNumber(const CModule& module, int channel)
{
    return channel + 1 + module.GetBoxChannelOffset();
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

namespace {

// What one row writes into one channel, after its fields were checked.
struct ChannelWrite {
    CModule* module = nullptr;            // the configured module; the apply writes its working copy
    const CChannelRules* rules = nullptr; // the module's, asked once for all its rows
    int channel = 0;
    size_t row = 0;
    PlanChannelOffer range;
    bool writeUnit = false;
    std::string unit;
    int32_t identifier = 0;
    bool writeScaling = false;
    double offset = 0.0;
    double scale = 0.0;
    // false: a filter default the module does not offer, passed over.
    bool writeRate = true;
    bool writeSupply = true;
    bool writeOffset = true;
    bool writeScale = true;
};

// One apply of the plan's rows, whole or not at all: every row is resolved to
// its modules and channels and its fields checked, the rows are written into
// working copies of those modules, the copies are checked as whole modules,
// and only a plan without a refusal reaches the configuration.
class CPlanApplyRun {
public:
    CPlanApplyRun(const std::vector<PlanRow>& rows, const PlanApplyOptions& options)
        : m_rows(rows), m_options(options), m_config(*g_pConfiguration), m_modulesBefore(m_config.GetModuleCount())
    {
    }

    int Run()
    {
        for (size_t r = 0; r < m_rows.size(); ++r)
            CheckRow(r);
        CheckFollowers();
        if (m_refusals.empty() && m_writes.empty() && !m_anyTarget) {
            platform::ShowMessage(kNoModuleFound, platform::LoadStringResource(IDS_APP_TITLE), platform::MB_OK);
            return -1;
        }
        if (m_refusals.empty()) {
            ApplyToCopies();
            CheckModuleRules();
        }
        if (!m_refusals.empty())
            return Refuse();
        Commit();
        if (CModuleBus* bus = ModuleBusOf(&m_config))
            bus->CheckAllModules(0);
        return 0;
    }

private:
    void Refuse(size_t row, const std::string& text)
    {
        m_refusals.push_back(FillTextFields(kRowPrefix, {static_cast<int32_t>(row + 1)}) + text);
    }

    // A filter default the module does not offer leaves the channel's value
    // (the filter fills every row alike, whatever its module); the plan's or
    // the user's own text is refused.
    void RefuseOrPass(size_t row, int col, const std::string& text, bool& write)
    {
        if (m_rows[row].IsFilterDefault(col))
            write = false;
        else
            Refuse(row, text);
    }

    // The modules a row names: a configured one by its text or serial number,
    // else the ones its type creates (once per serial number). Empty: the row
    // is passed over.
    std::vector<CModule*> ResolveTargets(size_t r)
    {
        const auto& cell = m_rows[r].cells;
        const std::string& moduleText = cell[kPlanModule];
        std::vector<CModule*> targets;
        int index = m_lookup.Find(moduleText);
        if (index < 0) {
            const int32_t serial = platform::ParseLeadingInt32(moduleText);
            index = FindModuleBySerial(serial);
            if (index < 0 && IsImportableDesignation(cell[kPlanType]) && !moduleText.empty() &&
                m_createdSerials.insert(serial).second) {
                int32_t box = 0;
                if (m_options.boxNumbers != nullptr) {
                    auto it = m_options.boxNumbers->find(serial);
                    if (it != m_options.boxNumbers->end())
                        box = it->second;
                }
                targets =
                    CreateModulesFromDesignation(cell[kPlanType], std::string(), serial, static_cast<uint16_t>(box));
                index = FindModuleBySerial(serial);
            }
        }
        if (index < 0)
            return {};
        if (targets.empty())
            targets.push_back(m_config.GetModule(index));
        return targets;
    }

    void CheckRow(size_t r)
    {
        const std::vector<CModule*> targets = ResolveTargets(r);
        if (targets.empty())
            return;
        m_anyTarget = true;
        const int32_t number = platform::ParseLeadingInt32(m_rows[r].cells[kPlanNumber]);
        bool written = false;
        for (CModule* m : targets) {
            if (!m_keys.emplace(m->GetDesignation(), m->GetSerialNumber(), number).second) {
                Refuse(r, FillTextFields(kDuplicate, {m_rows[r].cells[kPlanModule], m_rows[r].cells[kPlanNumber]}));
                return;
            }
            const int channel = number - 1 - m->GetBoxChannelOffset();
            // Only channels the module has: the records beyond them are not shown anywhere.
            if (channel < 0 || channel >= m->GetChannelCount() || !CModuleChannelTable::IsChannelIndex(channel))
                continue;
            written = true;
            CheckChannel(r, *m, channel);
        }
        if (!written) {
            const CModule& named = *targets.front();
            Refuse(r, FillTextFields(kNoSuchChannel, {number, PlanModuleText(named), named.GetChannelCount()}));
        }
    }

    // Only what the module's own dialog offers for this channel: a range,
    // rate, supply, bit offset, unit, offset or scale it would not show is refused.
    void CheckChannel(size_t r, CModule& m, int channel)
    {
        ChannelWrite w;
        w.module = &m;
        w.rules = &RulesOf(m);
        w.channel = channel;
        w.row = r;
        CheckRange(w);
        CheckRateAndSupply(w);
        CheckBitOffset(w);
        CheckUnit(w);
        CheckNameAndIdentifier(w);
        CheckScaling(w);
        m_writes.push_back(std::move(w));
    }

    void CheckRange(ChannelWrite& w)
    {
        const std::string& text = m_rows[w.row].cells[kPlanRange];
        if (text.empty())
            return;
        switch (PlanRangeCheck(*w.rules, w.channel, text, w.range)) {
        case PlanRangeVerdict::Unknown:
            Refuse(w.row, FillTextFields(kUnknownRange, {text, PlanModuleText(*w.module)}));
            break;
        case PlanRangeVerdict::NotOffered:
            Refuse(w.row, FillTextFields(kNoRange, {text, PlanModuleText(*w.module)}));
            break;
        case PlanRangeVerdict::Offered:
            break;
        }
    }

    // A rate or supply text the row's list lacks is refused; an empty cell
    // leaves the channel's.
    void CheckRateAndSupply(ChannelWrite& w)
    {
        const auto& cell = m_rows[w.row].cells;
        const std::string& rateText = cell[kPlanSampleRate];
        const int rangeCode = w.range.writeRange && !cell[kPlanRange].empty() ? w.range.rangeCode : -1;
        if (uint8_t rate = 0; !rateText.empty() && (!SampleRateCodeFromText(rateText, rate) ||
                                                    !PlanRateOffered(*w.rules, w.channel, rate, rangeCode)))
            RefuseOrPass(w.row, kPlanSampleRate, FillTextFields(kNoRate, {rateText, PlanModuleText(*w.module)}),
                         w.writeRate);
        const std::string& supplyText = cell[kPlanSensorSupply];
        if (uint8_t supply = 0; !supplyText.empty() && (!SensorSupplyCodeFromText(supplyText, supply) ||
                                                        !PlanSupplyOffered(*w.rules, w.channel, supply)))
            RefuseOrPass(w.row, kPlanSensorSupply, FillTextFields(kNoSupply, {supplyText, PlanModuleText(*w.module)}),
                         w.writeSupply);
    }

    void CheckBitOffset(const ChannelWrite& w)
    {
        const std::string& bits = m_rows[w.row].cells[kPlanBitOffset];
        if (bits.empty())
            return;
        size_t used = 0;
        const uint32_t value = platform::ParseLeadingUInt32(bits, 10, &used);
        if (used != bits.size() || value > 0xFFFF)
            Refuse(w.row, FillTextFields(kNoBitOffset, {bits, PlanModuleText(*w.module)}));
        else if (const FieldRule rule = w.rules->Rule(w.channel, ChannelField::BitOffset); rule.sourceChannel >= 0)
            m_followers.push_back(
                {w.module, w.channel, w.row, ChannelField::BitOffset, value, rule.sourceChannel, rule.step});
        else if (!PlanBitOffsetOffered(*w.rules, w.channel, static_cast<int>(value)))
            Refuse(w.row, FillTextFields(kNoBitOffset, {bits, PlanModuleText(*w.module)}));
    }

    void CheckUnit(ChannelWrite& w)
    {
        const std::string& unit = m_rows[w.row].cells[kPlanUnit];
        if (unit.empty())
            return;
        const CModuleChannel& stored = w.module->ChannelTable().Channel(w.channel);
        switch (w.rules->Offer(w.channel, ChannelField::Unit)) {
        case FieldOffer::Offered:
            w.writeUnit = true;
            // The analog sensor keeps its ranges in the unit: only the unit part is the plan's.
            w.unit = BehavesLike(w.module->GetDesignation(), ModuleKind::AnalogSensor, KindAspect::Capabilities)
                         ? WithSensorUnitPart(stored.GetUnit(), unit)
                         : unit;
            if (w.unit.size() > CModuleChannel::kUnitSize - 1 && w.unit != unit)
                Refuse(w.row, FillTextFields(kSensorUnitTooLong, {unit, PlanModuleText(*w.module)}));
            break;
        case FieldOffer::Fixed: // degrees of a temperature row: the channel keeps its unit
            break;
        case FieldOffer::ReadOnly: // the text the cell shows is no change
            if (unit != w.rules->Rule(w.channel, ChannelField::Unit).shown && unit != stored.GetUnit())
                Refuse(w.row, FillTextFields(kNotSettable, {"Einheit", unit, PlanModuleText(*w.module)}));
            break;
        case FieldOffer::Hidden:
            if (unit != stored.GetUnit())
                Refuse(w.row, FillTextFields(kNotSettable, {"Einheit", unit, PlanModuleText(*w.module)}));
            break;
        }
    }

    void CheckNameAndIdentifier(ChannelWrite& w)
    {
        const auto& cell = m_rows[w.row].cells;
        if (m_options.checkName && !cell[kPlanName].empty()) {
            const std::string error = m_options.checkName(cell[kPlanName]);
            if (!error.empty())
                Refuse(w.row, FillTextFields(kFieldRefused, {"Kanalname", cell[kPlanName], error}));
        }
        if (cell[kPlanIdentifier].empty())
            return;
        int64_t value = 0;
        const std::string error =
            m_options.checkIdentifier
                ? m_options.checkIdentifier(cell[kPlanIdentifier], m_options.identifierHex, &value)
                : PlainIdentifierCheck(cell[kPlanIdentifier], m_options.identifierHex, &value);
        if (!error.empty())
            Refuse(w.row, FillTextFields(kFieldRefused, {"Identifier", cell[kPlanIdentifier], error}));
        else if (const FieldRule rule = w.rules->Rule(w.channel, ChannelField::Identifier); rule.sourceChannel >= 0)
            m_followers.push_back(
                {w.module, w.channel, w.row, ChannelField::Identifier, value, rule.sourceChannel, rule.step});
        w.identifier = static_cast<int32_t>(value);
    }

    // Thermocouple, PT100 and the universal temperature rows keep their own
    // offset and scale: their words are degrees over a fixed span, which the
    // live display and the DBC file read by a fixed rule.
    void CheckScaling(ChannelWrite& w)
    {
        const PlanScaling scaling = PlanScalingOf(*w.rules, w.channel);
        w.writeScaling = scaling == PlanScaling::Written;
        if (scaling == PlanScaling::Kept)
            return;
        const auto& cell = m_rows[w.row].cells;
        const CModuleChannel& stored = w.module->ChannelTable().Channel(w.channel);
        const auto number = [&](int col, const char* field, double& value, double current, bool& write) {
            if (cell[col].empty())
                return;
            const std::string refusal = NumberRefusal(w, col, field, scaling, current, value);
            if (!refusal.empty())
                RefuseOrPass(w.row, col, refusal, write);
        };
        number(kPlanOffset, "Offset", w.offset, stored.GetOffset(), w.writeOffset);
        number(kPlanScale, "Skalierung", w.scale, stored.GetScale(), w.writeScale);
    }

    // The refusal of an offset or scale cell naming field and text, empty
    // when `value` (its value) is taken.
    std::string NumberRefusal(const ChannelWrite& w, int col, const char* field, PlanScaling scaling, double current,
                              double& value) const
    {
        const std::string& text = m_rows[w.row].cells[col];
        if (!EvaluateNumberCell(text, value))
            return FillTextFields(kNotANumber, {field, text});
        if (scaling == PlanScaling::Refused)
            return value != current ? FillTextFields(kNotSettable, {field, text, PlanModuleText(*w.module)})
                                    : std::string();
        std::string refusal = col == kPlanScale ? ScaleRefusal(text, value, w.rules->ScaleMustBePositive(w.channel))
                                                : NumberCarryRefusal(field, text, value);
        if (refusal.empty())
            return {};
        if (refusal.find("\"" + text + "\"") == std::string::npos)
            refusal = FillTextFields(kFieldRefused, {field, text, refusal});
        return FillTextFields(kRefusedNumber, {refusal, PlanModuleText(*w.module)});
    }

    const CChannelRules& RulesOf(const CModule& module)
    {
        std::unique_ptr<CChannelRules>& rules = m_rules[&module];
        if (!rules)
            rules = std::make_unique<CChannelRules>(module);
        return *rules;
    }

    // A cell that shows another row's value (digital inputs 2-16 show input
    // 1's identifier and its bit offset + n - 1) takes only what it shows
    // once the plan's rows are in.
    void CheckFollowers()
    {
        for (const PlanFollowerCheck& f : m_followers) {
            const bool identifier = f.field == ChannelField::Identifier;
            const int col = identifier ? kPlanIdentifier : kPlanBitOffset;
            const CModuleChannel& source = f.module->ChannelTable().Channel(f.sourceChannel);
            int64_t shown = identifier ? static_cast<int64_t>(source.GetCanId()) : source.GetBitOffset();
            for (const ChannelWrite& w : m_writes) {
                const std::string& text = m_rows[w.row].cells[col];
                if (w.module == f.module && w.channel == f.sourceChannel && !text.empty())
                    shown = identifier ? static_cast<int64_t>(w.identifier) : platform::ParseLeadingInt32(text);
            }
            shown += f.step;
            if (f.value == shown)
                continue;
            const std::string shownText = identifier && m_options.identifierHex
                                              ? platform::FormatC("%llX", static_cast<unsigned long long>(shown))
                                              : std::to_string(shown);
            Refuse(f.row,
                   FillTextFields(kFollowsFirst, {identifier ? "Identifier" : "Bitoffset", m_rows[f.row].cells[col],
                                                  PlanModuleText(*f.module), shownText}));
        }
    }

    // The working copy of a module the plan writes, made on first use.
    CModule& CopyOf(CModule* module)
    {
        // By the module, not by a walk over the copies: a plan of many modules writes them all.
        if (const auto known = m_copyIndex.find(module); known != m_copyIndex.end())
            return *m_copies[known->second].second;
        m_copyIndex.emplace(module, m_copies.size());
        auto copy = std::make_unique<CModule>(*module);
        // A module's copy leaves the comments behind: the commit writes them back.
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n)
            copy->ChannelTable().SetComment(n, module->ChannelTable().GetComment(n));
        m_copies.emplace_back(module, std::move(copy));
        return *m_copies.back().second;
    }

    void ApplyToCopies()
    {
        for (const ChannelWrite& w : m_writes)
            ApplyWrite(w, CopyOf(w.module));
    }

    void ApplyWrite(const ChannelWrite& w, CModule& copy) const
    {
        const auto& cell = m_rows[w.row].cells;
        CModuleChannel& ch = copy.ChannelTable().Channel(w.channel);
        // ON sets or clears the on bit only: the other bits of the byte are
        // the dialog's other columns (auto-zero, averaging, counter mode, bridge).
        if (!cell[kPlanOn].empty())
            ch.SetFlags(FlagsSwitched(OnCellOf(copy), ch.GetFlags(), cell[kPlanOn] == "1"));
        if (!cell[kPlanName].empty())
            ch.SetName(cell[kPlanName]);
        if (!cell[kPlanComment].empty())
            copy.ChannelTable().SetComment(w.channel, cell[kPlanComment]);
        if (!cell[kPlanIdentifier].empty())
            ch.SetCanId(w.identifier);
        if (!cell[kPlanBitOffset].empty())
            ch.SetBitOffset(static_cast<uint16_t>(platform::ParseLeadingInt32(cell[kPlanBitOffset])));
        // Input 1 of a shared word moves the inputs after it, as the dialog does.
        if (!cell[kPlanIdentifier].empty() || !cell[kPlanBitOffset].empty())
            PlanMoveWord(copy, w.channel);
        if (!cell[kPlanRange].empty() && w.range.writeRange)
            ch.SetRangeCode(w.range.rangeCode);
        if (w.range.inputMode >= 0)
            ch.SetInputMode(static_cast<uint8_t>(w.range.inputMode));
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

    // "Zeile 3" or "Zeilen 3, 5 und 7": the rows of the plan that write the
    // channels `channels` of `module`.
    std::string RowsNaming(const CModule* module, const std::vector<int>& channels, bool switchingOn = false) const
    {
        std::vector<int32_t> rows;
        for (const ChannelWrite& w : m_writes) {
            if (w.module != module || std::find(channels.begin(), channels.end(), w.channel) == channels.end())
                continue;
            if (switchingOn && m_rows[w.row].cells[kPlanOn] != "1")
                continue;
            const int32_t row = static_cast<int32_t>(w.row + 1);
            if (std::find(rows.begin(), rows.end(), row) == rows.end())
                rows.push_back(row);
        }
        if (rows.empty())
            return {};
        return (rows.size() == 1 ? "Zeile " : "Zeilen ") + Enumeration(rows);
    }

    void RefuseForModule(const CModule* module, const std::vector<int>& channels, const std::string& text)
    {
        const std::string rows = RowsNaming(module, channels);
        m_refusals.push_back((rows.empty() ? std::string() : rows + " ") +
                             FillTextFields(kModuleRule, {PlanModuleText(*module)}) + text);
    }

    // The universal module follows its grid: the one row a plan switches on
    // measures and the others go off; two rows switched on by one plan, or
    // the measuring row switched off with no other on, the grid never shows.
    // False when the plan is refused for it.
    bool FollowOneMeasuringRow(CModule* module, CModule& copy)
    {
        std::vector<int> switchedOn;
        std::vector<int> switchedOff;
        for (const ChannelWrite& w : m_writes) {
            const std::string& on = m_rows[w.row].cells[kPlanOn];
            if (w.module != module || on.empty())
                continue;
            std::vector<int>& list = on == "1" ? switchedOn : switchedOff;
            if (std::find(list.begin(), list.end(), w.channel) == list.end())
                list.push_back(w.channel);
        }
        if (switchedOn.size() > 1) {
            std::vector<int32_t> numbers;
            for (int channel : switchedOn)
                numbers.push_back(ShownNumber(*module, channel));
            RefuseForModule(module, switchedOn, FillTextFields(kTwoMeasuringRows, {Enumeration(numbers)}));
            return false;
        }
        if (switchedOn.size() == 1) {
            SwitchOnMeasuringRow(copy, switchedOn.front());
            return true;
        }
        bool followed = true;
        for (int channel : switchedOff) {
            if (!FlagsShowOn(OnCell::WholeByte, module->ChannelTable().Channel(channel).GetFlags()))
                continue;
            followed = false;
            RefuseForModule(module, {channel}, FillTextFields(kLastMeasuringRow, {ShownNumber(*module, channel)}));
        }
        return followed;
    }

    // The rules the module's dialog checks for the whole module, on the
    // result: a breach the module already held is the file's and stays.
    void CheckModuleRules()
    {
        for (auto& [module, copy] : m_copies) {
            if (MeasuresWithOneRow(*copy) && !FollowOneMeasuringRow(module, *copy))
                continue;
            for (const ModuleRuleBreach& b : NewBreaches(ModuleRuleBreaches(*module), ModuleRuleBreaches(*copy)))
                RefuseForModule(module, b.channels, b.text);
        }
    }

    // Channel records and comments of every copy into its module: nothing
    // else of a module changes, its live values and calibration stay.
    void Commit()
    {
        for (auto& [module, copy] : m_copies) {
            CModuleChannelTable& target = module->ChannelTable();
            const CModuleChannelTable& source = copy->ChannelTable();
            for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
                target.Channel(n) = source.Channel(n);
                target.SetComment(n, source.GetComment(n));
            }
        }
    }

    int Refuse()
    {
        // Modules made for rows that are not written go again.
        if (m_config.GetModuleCount() > m_modulesBefore)
            RemoveModulesFrom(m_modulesBefore);
        std::string text;
        for (size_t i = 0; i < m_refusals.size() && i < kShownRefusals; ++i)
            text += m_refusals[i] + "\n";
        if (m_refusals.size() > kShownRefusals)
            text += FillTextFields(kMoreRefusals, {static_cast<int32_t>(m_refusals.size() - kShownRefusals)});
        platform::ShowMessage(text, platform::LoadStringResource(IDS_APP_TITLE), platform::MB_OK);
        return -1;
    }

    const std::vector<PlanRow>& m_rows;
    const PlanApplyOptions& m_options;
    CConfiguration& m_config;
    const int m_modulesBefore;
    const CPlanModuleLookup m_lookup;
    std::set<int32_t> m_createdSerials;
    std::set<std::tuple<std::string, int32_t, int32_t>> m_keys;
    std::vector<ChannelWrite> m_writes;
    std::vector<PlanFollowerCheck> m_followers;
    std::map<const CModule*, std::unique_ptr<CChannelRules>> m_rules;
    std::vector<std::string> m_refusals;
    bool m_anyTarget = false;
    // In the order the plan first names the modules.
    std::vector<std::pair<CModule*, std::unique_ptr<CModule>>> m_copies;
    std::map<const CModule*, size_t> m_copyIndex;
};

} // namespace

int ApplyPlanRows(const std::vector<PlanRow>& rows, const PlanApplyOptions& options)
{
    if (rows.empty() || g_pConfiguration == nullptr)
        return -1;
    return CPlanApplyRun(rows, options).Run();
}
