/*
 * Shows and edits the counter settings of an analog module's channels, one grid row per channel.
 * The fill takes channel fields from the live record and counter parameters from the module
 * object's parameter set, and the store writes those parameters back there. The text of the type
 * cell decides which parameter cells of a row can be edited, so it must be written before the row
 * rule runs. A fill whose parameter count does not match the channels leaves the grid unfilled,
 * and applying is then refused. Edits, the apply check and the store share the same range helpers.
 */
#include "modulegrids/ExtCounterGrid.h"

#include <algorithm>
#include <limits>

#include "model/ChannelOffer.h"
#include "model/Configuration.h"
#include "model/ExtCounterParams.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "model/TextFields.h"
#include "model/TextFunctions.h"
#include "model/VoskModule.h"
#include "model/VoskModuleList.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/GridColumnSpec.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

// Neither the constructor nor the destructor touches this pointer, so the code that opens the grid
// has to set it and clear it again.
CExtCounterGrid* g_pExtCounterGrid = nullptr;

namespace {

enum : uint32_t {
    IDS_WHOLE_RANGE = 32808,
    IDS_TWO_ENTRIES = 32810,
    IDS_TYPE_HEADING = 32813,
    IDS_EDGE_FALLING = 32816,
    IDS_EDGE_RISING = 32817,
    IDS_EDGE_HEADING = 32820,
    IDS_COUNT = 32811,
    IDS_FREQUENCY = 32812,
    IDS_UP_DOWN = 32814,
    IDS_UP_DOWN_ALT = 32815,
    IDS_PWM = 32819,
    IDS_OFF = 61255,
    IDS_COPY_DISPLAY = 61428,
};

// Both ends are inclusive: RangeError accepts a prescaler of 1 and of 16 and refuses 0 and 17.
constexpr int32_t kPrescalerMin = 1, kPrescalerMax = 16;
constexpr int32_t kTimeoutMin = 3, kTimeoutMax = 65535;
constexpr int kDelayStep = 5; // the module counts the response delay in 5 us

constexpr const char* kNotWhole = "Bitte eine ganze Zahl eingeben.";
constexpr const char* kLevelsOutside =
    "Triggerschwelle und Hysterese ergeben eine Schaltschwelle außerhalb von -2147483648 bis 2147483647 mV."_cp;
constexpr const char* kNotFilled = "Die Kanalparameter des Moduls passen nicht zu seinen Kanälen: die Zählertabelle "
                                   "wurde nicht gefüllt und kann nicht übernommen werden."_cp;

std::string CounterStr(uint32_t id)
{
    return platform::LoadStringResource(id);
}

QString CounterNumber15(double v)
{
    return platform::ToQString(platform::FormatDouble15(v));
}

std::string RateListOf(const CModule& module)
{
    return ExtCounterRateList(module);
}

// The supply text of SENSPOWER: the analog list's texts, any other code "AUS".
std::string CounterSupplyText(uint8_t code)
{
    // The text is looked up again in the analog list, so a code whose text that list does not hold
    // ends as off instead of showing an entry the cell cannot offer.
    const std::string text = SupplyTextFromCode(code);
    uint8_t back = 0;
    if (text.empty() || !SupplyCodeFromText(text, SupplyList::Analog, back))
        return CounterStr(IDS_OFF);
    return code == 0 ? CounterStr(IDS_OFF) : text;
}

// A heading that wraps, broken at its spaces: the width rule then makes
// the column as wide as its longest word, not its whole text.
QString Wrapped(uint32_t id)
{
    return GridString(id).replace(QLatin1Char(' '), QLatin1Char('\n'));
}

} // namespace

// The context value is kept as it is and handed back as the first argument of each notify call. It
// must stay usable as long as the grid can send one.
CExtCounterGrid::CExtCounterGrid(int moduleIndex, ChannelSwitch notify, intptr_t context, QWidget* parent)
    : CModuleGrid(moduleIndex, parent), m_notify(notify), m_context(context)
{
    // The analog map reads this grid beside the analog grid; the hosting dialog pairs them.
    SetTransfer(TransferGrid::Analog, TransferSources{nullptr, this});
}

CExtCounterGrid::~CExtCounterGrid() = default;

int CExtCounterGrid::GetColumnKind(int32_t col) const
{
    switch (col) {
    case kColOn:
        return kOnOff;
    case kColName:
        return kName;
    case kColComment:
        return kComment;
    case kColId:
        return kIdentifier;
    case kColBitOffset:
        return kBitOffset;
    default:
        return kOther;
    }
}

// Trigger, hysteresis, prescaler and time-out are not reported as numeric here; their whole-number
// rules are in ThresholdError and RangeError.
bool CExtCounterGrid::IsNumericCell(int32_t col, int32_t) const
{
    return col == kColOffset || col == kColScaling;
}

bool CExtCounterGrid::IsScaleCell(int32_t col, int32_t) const
{
    return col == kColScaling;
}

void CExtCounterGrid::Notify(int row, bool on) const
{
    if (m_notify != nullptr)
        m_notify(m_context, row, on);
}

// Gives null without a configuration, without a module list, or when the entry at this index is of
// another class, since the cast is dynamic. Callers have to test the result.
CVoskAnalogModule* CExtCounterGrid::VoskObject() const
{
    if (g_pConfiguration == nullptr || g_pConfiguration->GetVoskModuleList() == nullptr)
        return nullptr;
    return dynamic_cast<CVoskAnalogModule*>(g_pConfiguration->GetVoskModuleList()->GetAt(GetModuleIndex()));
}

// Entry order matters: OnCellTypeEvent splits this same text and uses the selected list index to
// find the type. An entry added for display alone would shift that lookup.
std::string CExtCounterGrid::TypeListFor(int row) const
{
    std::string list = FillTextFields(CounterStr(IDS_TWO_ENTRIES), {CounterStr(IDS_FREQUENCY), CounterStr(IDS_COUNT)});
    // An up/down counter takes the odd channel after it: only even rows offer it.
    if ((row & 1) == 0)
        list += CounterStr(IDS_UP_DOWN) + "\n" + CounterStr(IDS_UP_DOWN_ALT) + "\n";
    // m_pwm has to be set before the list is built, which is why OnInitGrid reads it from the live
    // module ahead of the cell labels.
    if (m_pwm)
        list += CounterStr(IDS_PWM) + "\n";
    return list;
}

void CExtCounterGrid::OnInitGrid()
{
    // Without a live module the grid gets headings but no rows, and m_filled stays false, so
    // CanTransfer answers no.
    const CModule* live = GetLiveModule();
    const int32_t rows = live != nullptr ? ExtCounterRowCount(live->GetDesignation()) : 0;
    InitCommonLayout(rows, kColumns);
    // Seventeen shown columns below the analog grid: with their headings
    // broken at the spaces and the text margins alone beside every text
    // (no room for cell borders) the grid fits a dialog on a 1280 px screen.
    SetWidthRuleTight(true);
    std::string rates;
    std::string supplies;
    if (live != nullptr) {
        rates = RateListOf(*live);
        supplies = AnalogSupplyList(*live);
        m_pwm = live->IsXcpAnalogProductAlt();
    }
    const std::string edges = CounterStr(IDS_EDGE_RISING) + "\n" + CounterStr(IDS_EDGE_FALLING) + "\n";
    ApplyColumnSpecs(
        *this, {{.heading = GridString(61205), .type = kCheckBox, .width = 25, .decimals = 0},
                NumberColumn(40),
                {.heading = GridString(IDS_TYPE_HEADING),
                 .type = kDropList,
                 .label = QString(),
                 .readOnly = true,
                 .width = 100},
                NameColumn(75),
                CommentColumn(75),
                IdentifierColumn(50),
                BitOffsetColumn(52),
                {.heading = GridString(61211),
                 .type = kDropList,
                 .label = platform::ToQString(rates),
                 .readOnly = true,
                 .width = 70},
                {.heading = GridString(61212),
                 .type = kDropList,
                 .label = platform::ToQString(supplies),
                 .readOnly = true,
                 .width = 60},
                {.heading = Wrapped(61434), .masked = true, .width = 60},
                {.heading = Wrapped(61435), .masked = true, .width = 60},
                {.heading = Wrapped(61436),
                 .type = kDropList,
                 .label = QStringLiteral("0\n5\n10\n15\n20\n25\n30\n35\n40\n45\n50\n55\n60\n65\n70\n75\n"),
                 .readOnly = true,
                 .width = 70},
                {.heading = GridString(61437), .masked = true, .width = 50},
                {.heading = Wrapped(61438), .masked = true, .width = 50},
                {.heading = GridString(61213), .masked = true, .mask = QStringLiteral("CCCCCCCCCCCC"), .width = 60},
                {.heading = GridString(IDS_EDGE_HEADING),
                 .type = kDropList,
                 .label = platform::ToQString(edges),
                 .readOnly = true,
                 .width = 60},
                {.heading = GridString(61214), .masked = true, .width = 50},
                {.heading = GridString(61215), .masked = true, .width = 70},
                {.heading = GridString(61216), .readOnly = true, .width = 120}});
    // The type list differs between even and odd rows, so each cell gets its own label and the
    // column specification carries none.
    for (int32_t row = 0; row < rows; ++row)
        SetCellLabel(kColType, row, platform::ToQString(TypeListFor(row)));
    if (live == nullptr)
        return;
    LoadFromModule();
    // For other modules the fill puts the frequency type in every row and leaves the edge empty,
    // so neither column has anything to choose and both shrink to width 0.
    if (!live->IsXcpAnalogProduct()) {
        SetColumnWidth(kColType, 0);
        SetColumnWidth(kColEdge, 0);
    }
    if (!live->IsAnalogWithScaling())
        SetColumnWidth(kColSupply, 0);
    WidenColumnsToHeadings();
}

// Returns without touching a cell when the record or the module object is absent. On success
// m_filled is set at the very end, which opens the grid for transfer and apply.
void CExtCounterGrid::LoadFromModule()
{
    const CModule* rec = GetLiveModule();
    CVoskAnalogModule* vosk = VoskObject();
    if (rec == nullptr || vosk == nullptr)
        return;
    const int32_t channels = ExtCounterRowCount(rec->GetDesignation());
    const std::vector<DUDChannelParams>& params = vosk->ChannelParams();
    // Rows and parameter records are matched by index alone. With 8 channels and 4 records, rows 4
    // to 7 would read past the vector, so a differing count refuses the whole fill.
    if (static_cast<int32_t>(params.size()) != channels) {
        m_filled = false;
        return;
    }
    const CModuleChannelTable& table = rec->ChannelTable();
    const bool xcpProduct = rec->IsXcpAnalogProduct();
    // Sized to the grid's rows and emptied first, so the loop can index it by row and no text of
    // an earlier fill survives.
    m_shownLevels.assign(static_cast<size_t>(GetRowCount() > 0 ? GetRowCount() : 0), {});
    // Three limits apply at once: the channel count bounds the parameters, the row count bounds
    // the cells and m_shownLevels, and kChannels bounds the record's table.
    for (int32_t row = 0; row < channels && row < GetRowCount() && row < CModuleChannelTable::kChannels; ++row) {
        const CModuleChannel& ch = table.Channel(row);
        const DUDChannelParams& p = params[static_cast<size_t>(row)];
        // A channel counts as on here only if its flag bit 0 is set and its channel type is 3, the
        // type GetOnOffChannelType names. An active channel of another type therefore shows as
        // off.
        const bool on = (ch.GetFlags() & 1) != 0 && table.GetChannelType(row) == 3;
        SetCellText(kColOn, row, on ? QStringLiteral("1") : QStringLiteral("0"));
        Notify(row, on);
        // The shown number starts at 1 and adds the box offset: row 0 with an offset of 8 shows 9.
        SetCellText(kColNumber, row,
                    platform::ToQString(platform::FormatC("%d", row + 1 + rec->GetBoxChannelOffset())));
        SetCellText(kColType, row,
                    platform::ToQString(
                        CounterTypeText(xcpProduct ? CounterTypeOfMode(ch.GetInputMode()) : kCounterFrequency)));
        // Reads the type cell back, so it must follow the write just above.
        ApplyTypeToRow(row);
        std::string name = ch.GetName();
        // A record from a file or a module may fill the field without terminator.
        if (name.size() > CModuleChannel::kNameSize - 1)
            name.resize(CModuleChannel::kNameSize - 1);
        SetCellText(kColName, row, platform::ToQString(name.empty() ? platform::FormatC("Kanal%d", row) : name));
        SetCellText(kColComment, row, platform::ToQString(table.GetComment(row)));
        SetCellText(kColId, row, FormatIdentifier(kColId, ch.GetCanId()));
        SetCellText(kColBitOffset, row, platform::ToQString(platform::FormatC("%d", ch.GetBitOffset())));
        const uint8_t rate = ch.GetSampleRateCode();
        // Codes outside 1 to 13 leave the cell empty.
        SetCellText(kColRate, row, rate >= 1 && rate <= 13 ? platform::ToQString(RateTextFromCode(rate)) : QString());
        SetCellText(kColSupply, row, platform::ToQString(CounterSupplyText(ch.GetSensorSupply())));
        // The module stores an upper and a lower switching level, while the grid shows them as
        // trigger and hysteresis. LevelsOfThresholds turns the pair back when storing.
        const CounterThresholds levels = ThresholdsOfLevels(p.GetHighWaterMark(), p.GetLowWaterMark());
        const std::string trigger = std::to_string(levels.trigger);
        const std::string hysteresis = std::to_string(levels.hysteresis);
        SetCellText(kColTrigger, row, platform::ToQString(trigger));
        SetCellText(kColHysteresis, row, platform::ToQString(hysteresis));
        // StoreRowOptions compares the cells with these exact strings, so they must be the ones
        // written to the cells, not texts formatted a second time.
        m_shownLevels[static_cast<size_t>(row)] = {trigger, hysteresis};
        // A stored count of 3 shows as 15. The store divides by the same step.
        SetCellText(kColDelay, row, QString::number(p.GetDenoise() * kDelayStep));
        SetCellText(kColPrescaler, row, QString::number(p.GetPredivider()));
        SetCellText(kColTimeout, row, QString::number(p.GetTimeout()));
        SetCellText(kColUnit, row, platform::ToQString(ch.GetUnit().substr(0, 15)));
        SetCellText(kColEdge, row, xcpProduct ? platform::ToQString(CounterEdgeText(ch.GetInputMode())) : QString());
        SetCellText(kColOffset, row, CounterNumber15(ch.GetOffset()));
        SetCellText(kColScaling, row, CounterNumber15(ch.GetScale()));
        // Only a placeholder: OnFetchCell replaces the text with the live value whenever the cell
        // is fetched.
        SetCellText(kColDisplay, row, QStringLiteral("0"));
    }
    m_filled = true;
}

// Collects the errors of all rows and of the four parameter columns into one report, so the user
// sees them together. Nothing is changed here; a false result only refuses the apply.
bool CExtCounterGrid::CheckCellsBeforeApply()
{
    if (!m_filled) {
        ShowRefusal(kNotFilled);
        return false;
    }
    if (!CModuleGrid::CheckCellsBeforeApply())
        return false;
    // Paste and Delete pass no edit check: the counter parameters once more.
    std::string report;
    const int32_t rows = ChannelRows();
    // Row -1 is the heading row, so reading it gives the column's name for the report.
    for (int32_t col : {int32_t{kColTrigger}, int32_t{kColHysteresis}, int32_t{kColPrescaler}, int32_t{kColTimeout}}) {
        std::string heading;
        ReadCellText(col, -1, heading);
        for (int32_t row = 0; row < rows; ++row) {
            std::string text;
            ReadCellText(col, row, text);
            const std::string error =
                col == kColTrigger || col == kColHysteresis ? ThresholdError(col, row, text) : RangeError(col, text);
            if (!error.empty())
                report += FillTextFields("Zeile %d, %s: %s\n", {row, heading, error});
        }
    }
    if (report.empty())
        return true;
    ShowRefusal(report);
    return false;
}

// Checks one cell together with its partner, because the limit applies to the levels computed from
// both. The text passed in may still be in the editor, so only the partner is read from the grid.
std::string CExtCounterGrid::ThresholdError(int32_t col, int32_t row, const std::string& text)
{
    int64_t value = 0;
    // A comma gets its own message, since "2,5" is a number but not a whole one.
    if (!ParseWholeNumber(text, value))
        return text.find(',') != std::string::npos ? CounterStr(61321) : std::string(kNotWhole);
    std::string other;
    ReadCellText(col == kColTrigger ? kColHysteresis : kColTrigger, row, other);
    int64_t otherValue = 0;
    // A broken partner cell is reported for its own column.
    if (!ParseWholeNumber(other, otherValue))
        otherValue = 0;
    int32_t upper = 0, lower = 0;
    const int64_t trigger = col == kColTrigger ? value : otherValue;
    const int64_t hysteresis = col == kColTrigger ? otherValue : value;
    if (!LevelsOfThresholds(trigger, hysteresis, upper, lower))
        return kLevelsOutside;
    return {};
}

// Serves two columns: kColPrescaler selects 1 to 16, any other column gets the time-out range of 3
// to 65535. The message names the two limits.
std::string CExtCounterGrid::RangeError(int32_t col, const std::string& text)
{
    const int32_t low = col == kColPrescaler ? kPrescalerMin : kTimeoutMin;
    const int32_t high = col == kColPrescaler ? kPrescalerMax : kTimeoutMax;
    int64_t value = 0;
    if (ParseWholeNumber(text, value) && value >= low && value <= high)
        return {};
    return FillTextFields(CounterStr(IDS_WHOLE_RANGE), {low, high});
}

// Works on a copy of the parameter set and writes it back once after the loop. Rows outside
// first..last keep their parameters, and a range reaching beyond the channels is cut to them.
void CExtCounterGrid::StoreRowOptions(int first, int last)
{
    CVoskAnalogModule* vosk = VoskObject();
    const CModule* live = GetLiveModule();
    if (vosk == nullptr || live == nullptr)
        return;
    const int32_t channels = ExtCounterRowCount(live->GetDesignation());
    if (static_cast<int32_t>(vosk->ChannelParams().size()) != channels)
        return;
    std::vector<DUDChannelParams> copy = vosk->ChannelParams();
    // Cells that do not hold an allowed value (pasted, or written without the
    // apply check) keep the parameter as it was instead of storing a wrapped number.
    for (int row = first < 0 ? 0 : first; row <= last && row < channels && row < GetRowCount(); ++row) {
        DUDChannelParams& p = copy[static_cast<size_t>(row)];
        std::string trigger, hysteresis;
        ReadCellText(kColTrigger, row, trigger);
        ReadCellText(kColHysteresis, row, hysteresis);
        // An untouched pair is not converted again, so levels that trigger and hysteresis cannot
        // express exactly stay as they were. Changing either cell recomputes both levels.
        const bool untouched = static_cast<size_t>(row) < m_shownLevels.size() &&
                               m_shownLevels[static_cast<size_t>(row)] == std::make_pair(trigger, hysteresis);
        int64_t t = 0, h = 0;
        int32_t upper = 0, lower = 0;
        if (!untouched && ParseWholeNumber(trigger, t) && ParseWholeNumber(hysteresis, h) &&
            LevelsOfThresholds(t, h, upper, lower)) {
            p.SetHighWaterMark(upper);
            p.SetLowWaterMark(lower);
        }
        std::string text;
        int64_t v = 0;
        ReadCellText(kColDelay, row, text);
        // The count must fit one byte, so delays up to 1279 pass (1279 / 5 = 255) and 1280 does
        // not. Values between steps are cut: 12 is stored as 2 and shows as 10 at the next fill.
        if (ParseWholeNumber(text, v) && v >= 0 && v / kDelayStep <= 255)
            p.SetDenoise(static_cast<uint8_t>(v != 0 ? v / kDelayStep : 0));
        ReadCellText(kColPrescaler, row, text);
        // RangeError keeps the value within 1 to 16 before the cast to a byte; the second parse
        // then delivers it in v.
        if (RangeError(kColPrescaler, text).empty() && ParseWholeNumber(text, v))
            p.SetPredivider(static_cast<uint8_t>(v));
        ReadCellText(kColTimeout, row, text);
        if (RangeError(kColTimeout, text).empty() && ParseWholeNumber(text, v))
            p.SetTimeout(static_cast<uint16_t>(v));
    }
    // Assigned in one go after all rows.
    vosk->ChannelParams() = copy;
}

// The record passed in is not used: counter parameters live in the module object's set, not in the
// channel table.
void CExtCounterGrid::StoreRowOptions(int32_t row, CModule&)
{
    StoreRowOptions(static_cast<int>(row), static_cast<int>(row));
}

// ---- row states --------------------------------------------------------------------

void CExtCounterGrid::EnableRow(int row, bool enable)
{
    if (row < 0 || row >= GetRowCount())
        return;
    SetRowCellsEnabled(row, enable, kColumns);
    ApplyTypeToRow(row);
    RepaintRow(row);
}

void CExtCounterGrid::ApplyTypeToRow(int row)
{
    std::string text;
    ReadCellText(kColType, row, text);
    const int type = CounterTypeFromText(text);
    // An up/down text changes nothing here; selecting that type runs its rule through
    // ApplyCounterType. This also ends the chain when SetUpDownRow disables the next row through
    // EnableRow, which comes back to this method.
    if (type == kCounterCount || type == kCounterFrequency || type == kCounterPwm)
        ApplyCounterType(row, type);
}

void CExtCounterGrid::ApplyCounterType(int row, int type)
{
    switch (type) {
    case kCounterFrequency:
        SetFrequencyRow(row);
        break;
    case kCounterCount:
        SetCounterRow(row);
        break;
    case kCounterUpDown:
    case kCounterUpDownAlt:
        SetUpDownRow(row);
        break;
    case kCounterPwm:
        SetPwmRow(row);
        break;
    default:
        break;
    }
}

void CExtCounterGrid::SetFrequencyRow(int row)
{
    EnablePrescalerCell(row);
    EnableHysteresisCell(row);
}

void CExtCounterGrid::SetCounterRow(int row)
{
    DisablePrescalerCell(row);
    EnableHysteresisCell(row);
}

// Row 2 as an up/down counter takes row 3. On the last row the call for this grid has no effect,
// as EnableRow rejects a row beyond the end.
void CExtCounterGrid::SetUpDownRow(int row)
{
    EnablePrescalerCell(row);
    EnableHysteresisCell(row);
    // The following channel is the counter's second input: greyed in both grids.
    // Switching away from up/down does not give it back.
    EnableRow(row + 1, false);
    if (g_pAnalogGrid != nullptr)
        g_pAnalogGrid->EnableRow(row + 1, false);
}

// Both cells are closed, but only the prescaler's text is reset; the hysteresis keeps its value.
void CExtCounterGrid::SetPwmRow(int row)
{
    DisablePrescalerCell(row);
    DisableHysteresisCell(row);
}

// The on/off cell stands for the state of the whole row: if it is disabled, the parameter cell
// stays grey whatever the type allows. The cell is read, changed and written back, so its text
// survives.
void CExtCounterGrid::EnableParamCell(int32_t col, int row)
{
    if (row < 0 || row >= GetRowCount() || IsDisabledCell(kColOn, row))
        return;
    CGridCell stored;
    ReadCell(col, row, &stored);
    stored.SetBackColor(IsShadedRow(row) ? kShadedRowColor : kUnshadedRowColor);
    stored.SetReadOnly(0);
    WriteCell(col, row, &stored);
    RepaintCell(col, row);
}

void CExtCounterGrid::DisablePrescalerCell(int row)
{
    if (row < 0 || row >= GetRowCount())
        return;
    CGridCell stored;
    ReadCell(kColPrescaler, row, &stored);
    stored.SetReadOnly(1);
    stored.SetBackColor(kDisabledCellColor);
    // 1 is the lowest value RangeError accepts, so a closed prescaler cell still passes the apply
    // check and is stored as 1.
    stored.SetText(QStringLiteral("1"));
    WriteCell(kColPrescaler, row, &stored);
    RepaintCell(kColPrescaler, row);
}

// The text is left alone because ThresholdError and StoreRowOptions still read it as the trigger's
// partner.
void CExtCounterGrid::DisableHysteresisCell(int row)
{
    if (row < 0 || row >= GetRowCount())
        return;
    CGridCell stored;
    ReadCell(kColHysteresis, row, &stored);
    stored.SetReadOnly(1);
    stored.SetBackColor(kDisabledCellColor);
    WriteCell(kColHysteresis, row, &stored);
    RepaintCell(kColHysteresis, row);
}

// ---- grid notifications --------------------------------------------------------------

void CExtCounterGrid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    if (col == kColDisplay && row >= 0 && GetLiveModule() != nullptr)
        cell->SetText(DisplayText(*GetLiveModule(), row));
}

int CExtCounterGrid::OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled)
{
    if (cancelled)
        return 1;
    // Only the four counter parameters are checked here; the other columns follow the base class
    // rules.
    if (col != kColTrigger && col != kColHysteresis && col != kColPrescaler && col != kColTimeout)
        return CModuleGrid::OnEndCellEdit(col, row, edit, text, cancelled);
    const std::string t = platform::FromQString(text);
    std::string error = col == kColTrigger || col == kColHysteresis ? ThresholdError(col, row, t) : RangeError(col, t);
    // The refusal names the column and the text, as the apply's report does.
    if (!error.empty()) {
        std::string heading;
        ReadCellText(col, -1, heading);
        // Wrapped headings contain line breaks, which would split the one-line message.
        std::replace(heading.begin(), heading.end(), '\n', ' ');
        error = heading + " \"" + t + "\": " + error;
    }
    return AcceptUnlessRefused(error);
}

void CExtCounterGrid::OnCellRButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (!down)
        return;
    bool on = true;
    if (col == kColName || col == kColComment) {
        // The text columns get the clipboard commands as well, while the others offer at most the
        // copy to all rows.
        SetPopupItems({ID_GRID_COPY, ID_GRID_CUT, ID_GRID_PASTE, ID_GRID_COPY_TO_ALL});
    } else if (col == kColOn || (col >= kColRate && col <= kColUnit) || col == kColOffset || col == kColScaling) {
        SetPopupItems({ID_GRID_COPY_TO_ALL});
    } else if (col == kColDisplay) {
        SetPopupItems({});
        AddPopupMenuItem(ID_GRID_READ, platform::ToQString(CounterStr(IDS_COPY_DISPLAY)));
    } else {
        on = false;
    }
    EnablePopupMenu(on ? 1 : 0);
}

void CExtCounterGrid::OnPopupMenuCommand(int32_t col, int32_t row, int, uint32_t itemId)
{
    if (HandleClipboardCommand(itemId))
        return;
    // The read command is reused for the display column, where its menu entry carries the text for
    // copying the shown values.
    if (itemId == ID_GRID_READ) {
        const std::string d = GetLiveModule() != nullptr ? GetLiveModule()->GetDesignation() : std::string();
        CopyDisplayToClipboard(kColDisplay, DesignationCount(d, {4, 8}, 16));
        return;
    }
    if (itemId != ID_GRID_COPY_TO_ALL || GetWorkingCopy() == nullptr)
        return;
    QString text;
    GetCellText(col, row, &text);
    const int32_t rows = ChannelRows();
    for (int32_t r = 0; r < rows; ++r) {
        // Writing a cell from code has to be followed by the switch notice for the on/off column,
        // so that the listener learns the new state of each row, not just of the one clicked.
        SetCellText(col, r, text);
        if (col == kColOn)
            Notify(r, IsRowOn(r));
    }
    Repaint();
}

int CExtCounterGrid::OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param)
{
    // Handled before the disabled test, so the on/off box of a greyed row still reaches the
    // listener and the common handling.
    if (col == kColOn) {
        Notify(row, IsRowOn(row));
        return HandleCommonCellTypeEvent(kOnOff, 3, typeId, row, code, param);
    }
    if (IsDisabledCell(col, row))
        return 0;
    if (col == kColType && code == EvListSelChanged) {
        // The event gives the index of the chosen entry. The list is rebuilt for this row because
        // the same index can mean another type on an odd row: with PWM offered, the entry after
        // the first two is up/down on row 0 but PWM on row 1.
        const std::vector<std::string> entries = SplitText(TypeListFor(row), '\n');
        if (param >= 0 && param < static_cast<intptr_t>(entries.size()))
            ApplyCounterType(row, CounterTypeFromText(entries[static_cast<size_t>(param)]));
        return 1;
    }
    if (col == kColBitOffset)
        return HandleCommonCellTypeEvent(kBitOffset, 0, typeId, row, code, param);
    return 1;
}
