#include "planimport/PlanApply.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "bus/ModuleBus.h"
#include "expression/ExpressionEvaluator.h"
#include "model/ChannelOffer.h"
#include "model/ChoiceConsequences.h"
#include "model/Configuration.h"
#include "model/GridCodeTables.h"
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
constexpr const char* kNoChannelNumber = "KanalNr. \"%s\" ist keine ganze Zahl.";
constexpr const char* kUnknownRange = "Unbekannter Meßbereich \"%s\" für Modul %s."_cp;
constexpr const char* kNoRange = "Meßbereich \"%s\" gibt es im Modul %s nicht."_cp;
constexpr const char* kNotANumber = "%s \"%s\" ist keine Zahl.";
constexpr const char* kNoSupply = "Sensorspeisung \"%s\" gibt es im Modul %s nicht.";
constexpr const char* kNotSettable = "%s \"%s\" kann im Modul %s nicht eingestellt werden.";
constexpr const char* kNoRate = "Abtastrate \"%s\" gibt es im Modul %s nicht.";
constexpr const char* kNoRateWithRange = "Abtastrate \"%s\" gibt es im Modul %s beim Meßbereich \"%s\" nicht."_cp;
constexpr const char* kNoUnit = "Einheit \"%s\" gibt es im Modul %s nicht.";
constexpr const char* kBroughtWith =
    "%s \"%s\" kann im Modul %s nicht eingestellt werden: mit %s \"%s\" zeigt der Kanal \"%s\".";
constexpr const char* kNoOnColumn = "ON \"%s\" kann im Modul %s nicht eingestellt werden: das Modul hat keine Spalte "
                                    "ON, der Kanal ist %s.";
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
constexpr const char* kNewMeasuringRow =
    "Zeile %d: Das Universalmodul %s mißt dann mit Kanal %d (%s); Kanal %d (%s) wird ausgeschaltet."_cp;
constexpr const char* kFirstMeasuringRow = "Zeile %d: Das Universalmodul %s mißt dann mit Kanal %d (%s)."_cp;
constexpr size_t kShownRefusals = 20;

// A number cell as the grid's check accepts it: a formula of numbers, or one number.
bool EvaluateNumberCell(const std::string& text, double& value)
{
    // A plain number ("1.5", "20") is what the formula of one number gives:
    // read it without building the formula's tokens.
    const size_t points = static_cast<size_t>(std::count(text.begin(), text.end(), '.'));
    if (points <= 1 && text.size() > points &&
        std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return platform::ParseDoubleStrict(text, value);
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

// A channel as the plan names it: the module's designation and serial number, the channel's number.
using ChannelKey = std::tuple<std::string, int32_t, int32_t>;

struct ChannelKeyHash {
    size_t operator()(const ChannelKey& key) const
    {
        const size_t h = std::hash<std::string>()(std::get<0>(key));
        return h ^ (std::hash<int64_t>()((static_cast<int64_t>(std::get<1>(key)) << 32) ^
                                         static_cast<uint32_t>(std::get<2>(key))) +
                    0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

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
    // The rate and supply codes of the row's texts, when they name one.
    bool hasRate = false;
    bool hasSupply = false;
    uint8_t rateCode = 0;
    uint8_t supplyCode = 0;
    // A range the row's cell shows read-only, refused unless the row's
    // rate brings it with it (the universal frequency row): the refusal.
    std::string rangeRefusal;
    // The plan columns (bits) whose cells the row's choices decided.
    uint32_t judged = 0;
    // What the row's choices bring with them, for the cells the row leaves
    // empty or to a filter default, as a click in the grid sets them.
    std::vector<ChoiceConsequence> brought;
};

// The plan's column of a field a choice may set.
int PlanColumnOf(ChannelField field)
{
    switch (field) {
    case ChannelField::SampleRate:
        return kPlanSampleRate;
    case ChannelField::SensorSupply:
        return kPlanSensorSupply;
    case ChannelField::Unit:
        return kPlanUnit;
    case ChannelField::Offset:
        return kPlanOffset;
    case ChannelField::Scale:
        return kPlanScale;
    case ChannelField::Range:
        return kPlanRange;
    default:
        return -1;
    }
}

const char* FieldNameOf(ChannelField field)
{
    switch (field) {
    case ChannelField::SampleRate:
        return "Abtastrate";
    case ChannelField::SensorSupply:
        return "Sensorspeisung";
    case ChannelField::Unit:
        return "Einheit";
    case ChannelField::Offset:
        return "Offset";
    case ChannelField::Scale:
        return "Skalierung";
    case ChannelField::Range:
        return "Meßbereich"_cp;
    default:
        return "";
    }
}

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
        // One write and one channel key for most rows: no regrowth over a long plan.
        m_writes.reserve(m_rows.size());
        m_keys.reserve(m_rows.size());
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
        const std::string& numberText = m_rows[r].cells[kPlanNumber];
        size_t used = 0;
        const int32_t number = platform::ParseLeadingInt32(numberText, &used);
        // "2,5" or "3a" names no channel: read by its leading digits it would be another one.
        if (!numberText.empty() && numberText.find_first_not_of(" \t", used) != std::string::npos) {
            Refuse(r, FillTextFields(kNoChannelNumber, {numberText}));
            return;
        }
        bool written = false;
        for (CModule* m : targets) {
            if (!m_keys.emplace(m->GetDesignation(), m->GetSerialNumber(), number).second) {
                Refuse(r, FillTextFields(kDuplicate, {m_rows[r].cells[kPlanModule], m_rows[r].cells[kPlanNumber]}));
                return;
            }
            const int channel = number - 1 - m->GetBoxChannelOffset();
            // Only channels the module has: the records beyond them are not shown anywhere.
            if (channel < 0 || channel >= ChannelCountOf(*m) || !CModuleChannelTable::IsChannelIndex(channel))
                continue;
            written = true;
            CheckChannel(r, *m, channel);
        }
        if (!written) {
            const CModule& named = *targets.front();
            Refuse(r, FillTextFields(kNoSuchChannel, {number, PlanModuleText(named), ChannelCountOf(named)}));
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
        CheckOn(w);
        CheckRange(w);
        CheckRate(w);
        CheckUnit(w);
        Bring(w);
        CheckSupply(w);
        CheckBitOffset(w);
        CheckNameAndIdentifier(w);
        CheckScaling(w);
        m_writes.push_back(std::move(w));
    }

    void CheckRange(ChannelWrite& w)
    {
        const std::string& text = m_rows[w.row].cells[kPlanRange];
        if (text.empty())
            return;
        std::string refusal;
        switch (PlanRangeCheck(*w.rules, w.channel, text, w.range)) {
        case PlanRangeVerdict::Unknown:
            refusal = FillTextFields(kUnknownRange, {text, PlanModuleText(*w.module)});
            break;
        case PlanRangeVerdict::NotOffered:
            refusal = FillTextFields(kNoRange, {text, PlanModuleText(*w.module)});
            break;
        case PlanRangeVerdict::Offered:
            return;
        }
        // A range the row shows read-only may follow the row's rate: judged once that is known.
        if (w.rules->Offer(w.channel, ChannelField::Range) == FieldOffer::ReadOnly)
            w.rangeRefusal = std::move(refusal);
        else
            Refuse(w.row, refusal);
    }

    // The ON cell of a kind whose dialog has none: its channel keeps its on bit.
    void CheckOn(const ChannelWrite& w)
    {
        const PlanOn on = PlanRowOn(m_rows[w.row]);
        if (on == PlanOn::Unset || FactsOf(*w.module).on != OnCell::None)
            return;
        const bool isOn = (w.module->ChannelTable().Channel(w.channel).GetFlags() & CModuleChannel::kFlagOn) != 0;
        if ((on == PlanOn::On) == isOn)
            return;
        bool ignored = true;
        RefuseOrPass(
            w.row, kPlanOn,
            FillTextFields(kNoOnColumn, {PlanOnText(on), PlanModuleText(*w.module), isOn ? "eingeschaltet" : "aus"}),
            ignored);
    }

    // The range code the row will hold (-1: the channel's own).
    int RowRangeCode(const ChannelWrite& w) const
    {
        return w.range.writeRange && !m_rows[w.row].cells[kPlanRange].empty() && w.rangeRefusal.empty()
                   ? w.range.rangeCode
                   : -1;
    }

    // A rate text the row's list lacks (with the row's range) is refused;
    // an empty cell leaves the channel's.
    void CheckRate(ChannelWrite& w)
    {
        const auto& cell = m_rows[w.row].cells;
        const std::string& rateText = cell[kPlanSampleRate];
        if (rateText.empty())
            return;
        const int rangeCode = RowRangeCode(w);
        w.hasRate = SampleRateCodeFromText(rateText, w.rateCode);
        if (w.hasRate && PlanRateOffered(*w.rules, w.channel, w.rateCode, rangeCode))
            return;
        // A rate the row offers until the row's range takes it from the list.
        const bool byRange =
            w.hasRate && rangeCode >= 0 && PlanRateOffered(*w.rules, w.channel, w.rateCode) && !w.range.rowText.empty();
        RefuseOrPass(w.row, kPlanSampleRate,
                     byRange ? FillTextFields(kNoRateWithRange, {rateText, PlanModuleText(*w.module), w.range.rowText})
                             : FillTextFields(kNoRate, {rateText, PlanModuleText(*w.module)}),
                     w.writeRate);
    }

    // A supply text the row's list lacks is refused; one the row's range
    // brings with it is what the cell then shows.
    void CheckSupply(ChannelWrite& w)
    {
        const std::string& supplyText = m_rows[w.row].cells[kPlanSensorSupply];
        if (supplyText.empty() || (w.judged & (1u << kPlanSensorSupply)) != 0)
            return;
        w.hasSupply = SensorSupplyCodeFromText(supplyText, w.supplyCode);
        if (!w.hasSupply || !PlanSupplyOffered(*w.rules, w.channel, w.supplyCode))
            RefuseOrPass(w.row, kPlanSensorSupply, FillTextFields(kNoSupply, {supplyText, PlanModuleText(*w.module)}),
                         w.writeSupply);
    }

    static const ChoiceConsequence* Brought(const ChannelWrite& w, ChannelField field)
    {
        for (const ChoiceConsequence& c : w.brought)
            if (c.field == field)
                return &c;
        return nullptr;
    }

    // The text the row's cell of a field shows before the row's choices.
    static std::string ShownBefore(const ChannelWrite& w, ChannelField field)
    {
        const CModuleChannel& ch = w.module->ChannelTable().Channel(w.channel);
        switch (field) {
        case ChannelField::SampleRate:
            return RateTextFromCode(w.rules->ShownRateCode(w.channel));
        case ChannelField::SensorSupply:
            return SupplyTextFromCode(ch.GetSensorSupply());
        case ChannelField::Unit:
            return ch.GetUnit();
        default:
            return {};
        }
    }

    // Whether the row's own text of a field says what a consequence sets.
    bool SaysTheSame(const ChannelWrite& w, const ChoiceConsequence& c) const
    {
        const std::string& text = m_rows[w.row].cells[static_cast<size_t>(PlanColumnOf(c.field))];
        uint8_t mine = 0, brought = 0;
        double a = 0.0;
        switch (c.field) {
        case ChannelField::SampleRate:
            return SampleRateCodeFromText(text, mine) && SampleRateCodeFromText(c.text, brought) && mine == brought;
        case ChannelField::SensorSupply:
            return SensorSupplyCodeFromText(text, mine) && SensorSupplyCodeFromText(c.text, brought) && mine == brought;
        case ChannelField::Offset:
        case ChannelField::Scale:
            return EvaluateNumberCell(text, a) && a == platform::ParseLeadingDouble(c.text);
        default:
            return text == c.text;
        }
    }

    // What the row's range, rate and unit bring with them, as a click in the
    // grid would set it. A cell the row names wins where the dialog lets the
    // user change it after the click; where it does not (a cell shown
    // read-only or not at all), the row must say what the click sets. A
    // filter default gives way.
    void Bring(ChannelWrite& w)
    {
        const auto& cell = m_rows[w.row].cells;
        const int rangeCode = RowRangeCode(w);
        const auto bring = [&](ChannelField chosenField, const std::string& chosen) {
            for (ChoiceConsequence& c : ChoiceConsequences(*w.rules, w.channel, chosenField, chosen)) {
                const int col = PlanColumnOf(c.field);
                const std::string& named = cell[static_cast<size_t>(col)];
                if (!named.empty() && !m_rows[w.row].IsFilterDefault(col)) {
                    // The row's own value, as the user may choose it after the click.
                    if (w.rules->Rule(w.channel, c.field, rangeCode).offer == FieldOffer::Offered)
                        continue;
                    if (!SaysTheSame(w, c)) {
                        w.judged |= 1u << col;
                        const int chosenCol = PlanColumnOf(chosenField);
                        Refuse(w.row, FillTextFields(kBroughtWith, {FieldNameOf(c.field), named,
                                                                    PlanModuleText(*w.module), FieldNameOf(chosenField),
                                                                    cell[static_cast<size_t>(chosenCol)], c.text}));
                        continue;
                    }
                }
                if (c.field != ChannelField::Range && !c.Sets(ShownBefore(w, c.field)))
                    continue;
                w.judged |= 1u << col;
                w.brought.push_back(std::move(c));
            }
        };
        if (!cell[kPlanRange].empty() && !w.range.rowText.empty() && rangeCode >= 0)
            bring(ChannelField::Range, w.range.rowText);
        if (w.hasRate && w.writeRate)
            bring(ChannelField::SampleRate, RateTextFromCode(w.rateCode));
        if (w.writeUnit)
            bring(ChannelField::Unit, w.unit);
        // A range the row shows read-only that no choice of the row sets stays refused.
        if (!w.rangeRefusal.empty()) {
            if ((w.judged & (1u << kPlanRange)) == 0)
                Refuse(w.row, w.rangeRefusal);
            w.range.writeRange = false;
        }
        // A filter default the choices set otherwise is not written.
        for (const ChoiceConsequence& c : w.brought) {
            switch (c.field) {
            case ChannelField::SampleRate:
                w.writeRate = false;
                break;
            case ChannelField::Unit:
                w.writeUnit = false;
                break;
            case ChannelField::Offset:
                w.writeOffset = false;
                break;
            case ChannelField::Scale:
                w.writeScale = false;
                break;
            default:
                break; // supply: not checked nor written (CheckSupply); range: not written (above)
            }
        }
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
            // A unit from the row's list where it has one (the flow module's units).
            if (const FieldRule rule = w.rules->Rule(w.channel, ChannelField::Unit);
                !rule.list.empty() && !ListHolds(rule.list, unit)) {
                Refuse(w.row, FillTextFields(kNoUnit, {unit, PlanModuleText(*w.module)}));
                break;
            }
            w.writeUnit = true;
            // The analog sensor keeps its ranges in the unit: only the unit part is the plan's.
            w.unit = FactsOf(*w.module).rangesInUnit ? WithSensorUnitPart(stored.GetUnit(), unit) : unit;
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
            // What the row's choices set there is what the cell then shows (or was refused already).
            if ((w.judged & (1u << col)) != 0) {
                const ChoiceConsequence* brought =
                    Brought(w, col == kPlanScale ? ChannelField::Scale : ChannelField::Offset);
                if (brought == nullptr)
                    return;
                current = platform::ParseLeadingDouble(brought->text);
            }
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

    // What the table of kinds says of a module, looked up once per module.
    struct KindFacts {
        int channelCount = 0;
        bool rangesInUnit = false; // the analog sensor keeps its ranges in the unit
        OnCell on = OnCell::None;  // how the module's grid shows ON
    };

    const KindFacts& FactsOf(const CModule& module)
    {
        if (const auto it = m_facts.find(&module); it != m_facts.end())
            return it->second;
        KindFacts facts;
        facts.channelCount = module.GetChannelCount();
        facts.rangesInUnit = BehavesLike(module.GetDesignation(), ModuleKind::AnalogSensor, KindAspect::Capabilities);
        facts.on = OnCellOf(module);
        return m_facts.emplace(&module, facts).first->second;
    }

    int ChannelCountOf(const CModule& module) { return FactsOf(module).channelCount; }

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
        if (m_followers.empty())
            return;
        // The last write of each first input's identifier and bit offset,
        // found once: a plan of many digital modules has many followers.
        std::map<std::tuple<const CModule*, int, int>, const ChannelWrite*> last;
        for (const ChannelWrite& w : m_writes)
            for (const int col : {kPlanIdentifier, kPlanBitOffset})
                if (!m_rows[w.row].cells[col].empty())
                    last[{w.module, w.channel, col}] = &w;
        for (const PlanFollowerCheck& f : m_followers) {
            const bool identifier = f.field == ChannelField::Identifier;
            const int col = identifier ? kPlanIdentifier : kPlanBitOffset;
            const CModuleChannel& source = f.module->ChannelTable().Channel(f.sourceChannel);
            int64_t shown = identifier ? static_cast<int64_t>(source.GetCanId()) : source.GetBitOffset();
            if (const auto w = last.find({f.module, f.sourceChannel, col}); w != last.end())
                shown = identifier ? static_cast<int64_t>(w->second->identifier)
                                   : platform::ParseLeadingInt32(m_rows[w->second->row].cells[col]);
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

    // A module the plan writes: its working copy and the writes into it.
    struct WorkingCopy {
        CModule* module;
        std::unique_ptr<CModule> copy;
        OnCell on; // how the module's grid stores ON
        std::vector<size_t> writes;
    };

    // The working copy of a module, made on first use.
    WorkingCopy& CopyOf(CModule* module)
    {
        if (const auto it = m_copyIndex.find(module); it != m_copyIndex.end())
            return m_copies[it->second];
        m_copyIndex.emplace(module, m_copies.size());
        // A module's copy leaves the comments behind: the commit writes back
        // only the ones the plan's rows set, the others are the module's still.
        auto copy = std::make_unique<CModule>(*module);
        const OnCell on = FactsOf(*module).on;
        m_copies.push_back({module, std::move(copy), on, {}});
        return m_copies.back();
    }

    void ApplyToCopies()
    {
        for (size_t i = 0; i < m_writes.size(); ++i) {
            WorkingCopy& c = CopyOf(m_writes[i].module);
            c.writes.push_back(i);
            ApplyWrite(m_writes[i], *c.copy, c.on);
        }
    }

    void ApplyWrite(const ChannelWrite& w, CModule& copy, OnCell on) const
    {
        const auto& cell = m_rows[w.row].cells;
        CModuleChannel& ch = copy.ChannelTable().Channel(w.channel);
        // ON sets or clears the on bit only: the other bits of the byte are
        // the dialog's other columns (auto-zero, averaging, counter mode, bridge).
        if (const PlanOn rowOn = PlanRowOn(m_rows[w.row]); rowOn != PlanOn::Unset)
            ch.SetFlags(FlagsSwitched(on, ch.GetFlags(), rowOn == PlanOn::On));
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
        // What the row's choices bring with them; the row's own values below win.
        for (const ChoiceConsequence& c : w.brought)
            ApplyBrought(c, w.channel, ch);
        if (w.writeRate && w.hasRate)
            ch.SetSampleRateCode(w.rateCode);
        if (w.writeSupply && w.hasSupply)
            ch.SetSensorSupply(w.supplyCode);
        if (w.writeUnit)
            ch.SetUnit(w.unit);
        if (w.writeScaling) {
            if (w.writeOffset && !cell[kPlanOffset].empty())
                ch.SetOffset(w.offset);
            if (w.writeScale && !cell[kPlanScale].empty())
                ch.SetScale(w.scale);
        }
    }

    static void ApplyBrought(const ChoiceConsequence& c, int channel, CModuleChannel& ch)
    {
        uint8_t code = 0;
        switch (c.field) {
        case ChannelField::SampleRate:
            if (PlanRateCodeFromText(c.text, code))
                ch.SetSampleRateCode(code);
            break;
        case ChannelField::SensorSupply:
            if (PlanSupplyCodeFromText(c.text, code))
                ch.SetSensorSupply(code);
            break;
        case ChannelField::Range:
            if (UniversalRangeCode(channel, c.text, code))
                ch.SetRangeCode(code);
            break;
        case ChannelField::Unit:
            ch.SetUnit(c.text);
            break;
        case ChannelField::Offset:
            ch.SetOffset(platform::ParseLeadingDouble(c.text));
            break;
        case ChannelField::Scale:
            ch.SetScale(platform::ParseLeadingDouble(c.text));
            break;
        default:
            break;
        }
    }

    // "Zeile 3" or "Zeilen 3, 5 und 7": the rows of the plan that write the
    // channels `channels` of the module.
    std::string RowsNaming(const WorkingCopy& c, const std::vector<int>& channels) const
    {
        std::vector<int32_t> rows;
        for (size_t i : c.writes) {
            const ChannelWrite& w = m_writes[i];
            if (std::find(channels.begin(), channels.end(), w.channel) == channels.end())
                continue;
            const int32_t row = static_cast<int32_t>(w.row + 1);
            if (std::find(rows.begin(), rows.end(), row) == rows.end())
                rows.push_back(row);
        }
        if (rows.empty())
            return {};
        return (rows.size() == 1 ? "Zeile " : "Zeilen ") + Enumeration(rows);
    }

    void RefuseForModule(const WorkingCopy& c, const std::vector<int>& channels, const std::string& text)
    {
        const std::string rows = RowsNaming(c, channels);
        m_refusals.push_back((rows.empty() ? std::string() : rows + " ") +
                             FillTextFields(kModuleRule, {PlanModuleText(*c.module)}) + text);
    }

    // The universal module follows its grid: the one row a plan switches on
    // measures and the others go off; two rows switched on by one plan, or
    // the measuring row switched off with no other on, the grid never shows.
    // False when the plan is refused for it.
    bool FollowOneMeasuringRow(WorkingCopy& c)
    {
        std::vector<int> switchedOn;
        std::vector<int> switchedOff;
        for (size_t i : c.writes) {
            const ChannelWrite& w = m_writes[i];
            if (const PlanOn on = PlanRowOn(m_rows[w.row]); on != PlanOn::Unset)
                (on == PlanOn::On ? switchedOn : switchedOff).push_back(w.channel);
        }
        if (switchedOn.size() > 1) {
            std::vector<int32_t> numbers;
            for (int channel : switchedOn)
                numbers.push_back(ShownNumber(*c.module, channel));
            RefuseForModule(c, switchedOn, FillTextFields(kTwoMeasuringRows, {Enumeration(numbers)}));
            return false;
        }
        if (switchedOn.size() == 1) {
            SwitchOnMeasuringRow(*c.copy, switchedOn.front());
            return true;
        }
        bool followed = true;
        for (int channel : switchedOff) {
            if (!FlagsShowOn(OnCell::WholeByte, c.module->ChannelTable().Channel(channel).GetFlags()))
                continue;
            followed = false;
            RefuseForModule(c, {channel}, FillTextFields(kLastMeasuringRow, {ShownNumber(*c.module, channel)}));
        }
        return followed;
    }

    // The rules the module's dialog checks for the whole module, on the
    // result: a breach the module already held is the file's and stays.
    void CheckModuleRules()
    {
        for (WorkingCopy& c : m_copies) {
            if (MeasuresWithOneRow(*c.copy) && !FollowOneMeasuringRow(c))
                continue;
            for (const ModuleRuleBreach& b : NewBreaches(ModuleRuleBreaches(*c.module), ModuleRuleBreaches(*c.copy)))
                RefuseForModule(c, b.channels, b.text);
        }
    }

    // Channel records and comments of every copy into its module: nothing
    // else of a module changes, its live values and calibration stay.
    void Commit()
    {
        for (const WorkingCopy& c : m_copies) {
            CModuleChannelTable& target = c.module->ChannelTable();
            const CModuleChannelTable& source = c.copy->ChannelTable();
            for (int n = 0; n < CModuleChannelTable::kChannels; ++n)
                target.Channel(n) = source.Channel(n);
            for (size_t i : c.writes) {
                const ChannelWrite& w = m_writes[i];
                if (!m_rows[w.row].cells[kPlanComment].empty())
                    target.SetComment(w.channel, m_rows[w.row].cells[kPlanComment]);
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
    std::unordered_set<ChannelKey, ChannelKeyHash> m_keys;
    std::unordered_map<const CModule*, KindFacts> m_facts;
    std::vector<ChannelWrite> m_writes;
    std::vector<PlanFollowerCheck> m_followers;
    std::map<const CModule*, std::unique_ptr<CChannelRules>> m_rules;
    std::vector<std::string> m_refusals;
    bool m_anyTarget = false;
    // In the order the plan first names the modules.
    std::vector<WorkingCopy> m_copies;
    std::unordered_map<const CModule*, size_t> m_copyIndex;
};

} // namespace

std::vector<std::string> PlanApplyNotes(const std::vector<PlanRow>& rows)
{
    std::vector<std::string> notes;
    if (g_pConfiguration == nullptr)
        return notes;
    const CPlanModuleLookup lookup;
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& cell = rows[r].cells;
        if (PlanRowOn(rows[r]) != PlanOn::On)
            continue;
        // The configured module the apply finds for the row (by text, else by serial number).
        int index = lookup.Find(cell[kPlanModule]);
        if (index < 0)
            index = FindModuleBySerial(platform::ParseLeadingInt32(cell[kPlanModule]));
        const CModule* m = index >= 0 ? g_pConfiguration->GetModule(index) : nullptr;
        if (m == nullptr || !MeasuresWithOneRow(*m))
            continue;
        const int channel = platform::ParseLeadingInt32(cell[kPlanNumber]) - 1 - m->GetBoxChannelOffset();
        const CModuleChannelTable& table = m->ChannelTable();
        if (channel < 0 || channel >= std::min<int>(m->GetChannelCount(), CModuleChannelTable::kChannels) ||
            FlagsShowOn(OnCell::WholeByte, table.Channel(channel).GetFlags()))
            continue;
        int measuring = -1;
        for (int n = 0; n < std::min<int>(m->GetChannelCount(), CModuleChannelTable::kChannels); ++n)
            if (FlagsShowOn(OnCell::WholeByte, table.Channel(n).GetFlags()))
                measuring = n;
        const int32_t row = static_cast<int32_t>(r + 1);
        const std::string module = PlanModuleText(*m);
        notes.push_back(
            measuring < 0
                ? FillTextFields(kFirstMeasuringRow, {row, module, ShownNumber(*m, channel), UniversalRowName(channel)})
                : FillTextFields(kNewMeasuringRow, {row, module, ShownNumber(*m, channel), UniversalRowName(channel),
                                                    ShownNumber(*m, measuring), UniversalRowName(measuring)}));
    }
    return notes;
}

int ApplyPlanRows(const std::vector<PlanRow>& rows, const PlanApplyOptions& options)
{
    if (rows.empty() || g_pConfiguration == nullptr)
        return -1;
    return CPlanApplyRun(rows, options).Run();
}
