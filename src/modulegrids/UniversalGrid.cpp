/*
 * Shows the channels of one module as a table in which each row has a fixed role, and switching
 * one row on switches the others off. Set-up lays out the columns, lets CChannelRules decide which
 * cells become lists, and then loads the live record over that. Two rows have cells that depend on
 * each other: the bridge row takes its rates from its range, the frequency row its range from its
 * rate. The Normalise methods restore this from the cell texts, not from the record, because a
 * choice reaches the cells first.
 */
#include "modulegrids/UniversalGrid.h"

#include "model/ChannelOffer.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "model/TextFunctions.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

CUniversalGrid* g_pUniversalGrid = nullptr;

namespace {

// 15 digits unless they lose the value (the raised offsets of rows 2 and 3
// must come back exactly when the row is applied untouched).
QString Number(double v)
{
    // The text is parsed back and compared: 50 + 1/3 does not survive 15 digits and gets 17, while
    // 0.5 stays short.
    std::string text = platform::FormatDouble15(v);
    if (platform::ParseLeadingDouble(text) != v)
        text = platform::FormatC("%.17g", v);
    return platform::ToQString(text);
}

} // namespace

CUniversalGrid::CUniversalGrid(int moduleIndex, QWidget* parent) : CModuleGrid(moduleIndex, parent)
{
    SetTransfer(TransferGrid::Universal);
}

CUniversalGrid::~CUniversalGrid() = default;

int CUniversalGrid::GetColumnKind(int32_t col) const
{
    return StandardColumnKind(col);
}

bool CUniversalGrid::IsNumericCell(int32_t col, int32_t) const
{
    return col == kColOffset || col == kColScaling;
}

bool CUniversalGrid::IsScaleCell(int32_t col, int32_t) const
{
    return col == kColScaling;
}

// Makes one cell a drop list. The cell is read first so that properties not set here survive the
// write. The entries go into the label; the choice shown is the cell's text, which callers set
// separately.
void CUniversalGrid::SetRowLabel(int32_t col, int32_t row, const char* entries)
{
    CGridCell cell;
    ReadCell(col, row, &cell);
    cell.SetCellType(kDropList);
    cell.SetReadOnly(1);
    cell.SetLabel(platform::ToQString(entries));
    WriteCell(col, row, &cell);
}

// The order matters: the column specs come first, then the row rules change single cells, and the
// record is loaded last. LoadFromModule leaves some cells alone when a code has no text, and these
// then keep what the rules put there.
void CUniversalGrid::OnInitGrid()
{
    InitCommonLayout(kRows, kColumns);
    ApplyColumnSpecs(*this,
                     {{.heading = GridString(61205), .type = kCheckBox, .width = 30, .decimals = 0},
                      NumberColumn(60),
                      NameColumn(75),
                      CommentColumn(75),
                      IdentifierColumn(75),
                      BitOffsetColumn(55),
                      {.heading = GridString(61210), .readOnly = true, .width = 80},
                      {.heading = GridString(61211), .type = kDropList, .readOnly = true, .width = 65},
                      {.heading = GridString(61212), .readOnly = true, .width = 60},
                      {.heading = GridString(61213), .masked = true, .mask = QStringLiteral("????"), .width = 50},
                      {.heading = GridString(61214), .masked = true, .width = 50},
                      {.heading = GridString(61215), .masked = true, .width = 55},
                      {.heading = GridString(61216), .readOnly = true, .width = 75}});
    for (int32_t row = 0; row < kRows; ++row)
        SetCellText(kColNumber, row, platform::ToQString(UniversalRowName(row)));
    // Remains only while there is no live module; otherwise LoadFromModule writes the supply text
    // over it.
    SetCellText(kColSupply, 4, QStringLiteral("5V"));
    if (const CModule* live = GetLiveModule())
        ApplyRowRules(CChannelRules(*live));
    LoadFromModule();
}

void CUniversalGrid::ApplyRowRules(const CChannelRules& rules)
{
    // Each row's lists, and the cells it shows read-only, as the rules give them.
    for (int32_t row = 0; row < kRows; ++row) {
        // A row that offers a choice of ranges gets a list; any other shows its one fixed text.
        const FieldRule range = rules.Rule(row, ChannelField::Range);
        if (range.offer == FieldOffer::Offered)
            SetRowLabel(kColRange, row, range.list.c_str());
        else
            SetCellText(kColRange, row, platform::ToQString(range.shown));
        SetRowLabel(kColRate, row, rules.RateList(row).c_str());
        SetRowLabel(kColBitOffset, row, rules.BitOffsetList(row).c_str());
        const FieldRule supply = rules.Rule(row, ChannelField::SensorSupply);
        if (supply.offer == FieldOffer::Offered)
            SetRowLabel(kColSupply, row, supply.list.c_str());
        // The unit can be typed only in rows whose rule offers it.
        if (rules.Offer(row, ChannelField::Unit) != FieldOffer::Offered) {
            CGridCell cell;
            ReadCell(kColUnit, row, &cell);
            cell.SetReadOnly(1);
            WriteCell(kColUnit, row, &cell);
        }
    }
}

// Copies the live record into the cells, row by row, and does nothing without a live module. It
// can run again later, so the rate lists are built anew from the range each channel now holds.
void CUniversalGrid::LoadFromModule()
{
    const CModule* live = GetLiveModule();
    if (live == nullptr)
        return;
    const CChannelRules rules(*live);
    const CModuleChannelTable& table = live->ChannelTable();
    // Stays -1 if no channel has its flags equal to 1; if several have, the last one is coloured
    // as active.
    int32_t active = -1;
    for (int32_t row = 0; row < kRows; ++row) {
        const CModuleChannel& ch = table.Channel(row);
        QString kind;
        // The row's name is kept aside and put back after FillChannelBasics, so the number column
        // shows the name whatever that call writes there.
        GetCellText(kColNumber, row, &kind);
        FillChannelBasics(*live, row, true);
        SetCellText(kColNumber, row, kind);
        if (ch.GetFlags() == 1)
            active = row;
        const uint8_t range = ch.GetRangeCode();
        // Any other code leaves the cell (the row's fixed text, or the one shown before).
        if (const std::string text = UniversalRangeText(row, range); !text.empty())
            SetCellText(kColRange, row, platform::ToQString(text));
        const uint8_t rate = ch.GetSampleRateCode();
        const std::string rates = rules.RateList(row);
        SetRowLabel(kColRate, row, rates.c_str());
        if (rates == kUniversalBridgeRates) {
            // A strain-gauge range offers 50, 100 and 200 Hz; a stored rate
            // the list offers stays, any other shows 50 Hz.
            SetCellText(kColRate, row, platform::ToQString(RateTextFromCode(rules.ShownRateCode(row))));
        } else if ((rate >= 1 && rate <= 8) || rate == 0x41) {
            // Also a rate the row's list lacks (a stored "10Hz" of a
            // temperature row): the row shows what it holds.
            SetCellText(kColRate, row, platform::ToQString(RateTextFromCode(rate)));
        }
        SetCellText(kColSupply, row, platform::ToQString(ShownSupplyText(kUniversalSupplies, ch.GetSensorSupply())));
        SetCellText(kColUnit, row, platform::ToQString(row == 2 || row == 3 ? std::string("°C"_cp) : ch.GetUnit()));
        // Rows 2 and 3 show the offset raised by 50, always with the unit °C: a stored -50 appears
        // as 0.
        const double offset = row == 2 || row == 3 ? ch.GetOffset() + 50.0 : ch.GetOffset();
        SetCellText(kColOffset, row, Number(offset));
        SetCellText(kColScaling, row, Number(ch.GetScale()));
    }
    // Runs after the loop because it works from the rate text that the loop has just put into row
    // 5.
    NormaliseRow5();
    ColourRows(active);
}

// Gives each cell its background: the active row takes the normal shading, the others the disabled
// colour. With -1 no row matches and the whole grid looks disabled.
void CUniversalGrid::ColourRows(int32_t active)
{
    for (int32_t row = 0; row < kRows; ++row) {
        for (int32_t col = 0; col < kColumns; ++col) {
            CGridCell cell;
            ReadCell(col, row, &cell);
            if (row != active)
                cell.SetBackColor(kDisabledCellColor);
            else
                cell.SetBackColor(IsShadedRow(row) ? kShadedRowColor : kUnshadedRowColor);
            WriteCell(col, row, &cell);
        }
    }
}

// Makes the rows exclusive by writing "1" into one On cell and "0" into the others. A row outside
// the grid is ignored, so the previous choice stays.
void CUniversalGrid::ActivateRow(int32_t row)
{
    if (row < 0 || row >= kRows)
        return;
    for (int32_t r = 0; r < kRows; ++r)
        SetCellText(kColOn, r, r == row ? QStringLiteral("1") : QStringLiteral("0"));
    ColourRows(row);
    Repaint();
}

// Fits the rates of row 4 to the range its cell shows. The record may still hold the old range at
// this point, so the text decides: one containing "mV/V" counts as a bridge range.
void CUniversalGrid::NormaliseRow4()
{
    std::string range, rate;
    ReadCellText(kColRange, 4, range);
    ReadCellText(kColRate, 4, rate);
    const CModule* live = GetLiveModule();
    if (live == nullptr)
        return;
    // The list of the range the row shows: any bridge range, or any other.
    const bool bridge = ContainsText(range, "mV/V");
    // One code stands in for each kind of range, as RateList wants a code and the cell holds only
    // text.
    constexpr uint8_t kBridgeRange = 0x21, kVoltageRange = 0x11;
    SetRowLabel(kColRate, 4,
                CChannelRules(*live).RateList(kUniversalBridgeRow, bridge ? kBridgeRange : kVoltageRange).c_str());
    // A bridge range moves a slower rate to "50Hz".
    ApplyChoiceConsequences(kUniversalBridgeRow, kUniversalBridgeRow, ChannelField::Range, range, &ColumnOf);
}

// Works the other way round from row 4: here the rate is the choice and the range cell follows it.
void CUniversalGrid::NormaliseRow5()
{
    std::string rate;
    ReadCellText(kColRate, 5, rate);
    // The range follows the rate: "1Hz" counts to 20 kHz, periods to 5 kHz.
    ApplyChoiceConsequences(kUniversalFrequencyRow, kUniversalFrequencyRow, ChannelField::SampleRate, rate, &ColumnOf);
}

// Tells ApplyChoiceConsequences which column of this grid holds a field; -1 stands for a field
// that has no column in this mapping.
int32_t CUniversalGrid::ColumnOf(ChannelField field)
{
    switch (field) {
    case ChannelField::SampleRate:
        return kColRate;
    case ChannelField::Range:
        return kColRange;
    case ChannelField::SensorSupply:
        return kColSupply;
    case ChannelField::Unit:
        return kColUnit;
    case ChannelField::Offset:
        return kColOffset;
    case ChannelField::Scale:
        return kColScaling;
    default:
        return -1;
    }
}

// Supplies the live display text at the moment a cell is fetched, so LoadFromModule does not fill
// that column. Fetching the range of row 4 or the rate of row 5, the cells that drive their rows,
// also brings the dependent cells into line.
void CUniversalGrid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    if (col < 0 || row < 0)
        return;
    if (col == kColDisplay && GetLiveModule() != nullptr)
        cell->SetText(DisplayText(*GetLiveModule(), row));
    else if (col == kColRange && row == 4)
        NormaliseRow4();
    else if (col == kColRate && row == 5)
        NormaliseRow5();
}

int CUniversalGrid::OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param)
{
    // An event in the On column makes its row the active one, whatever the event code, so a click
    // on the row already on does not switch it off.
    if (col == kColOn) {
        ActivateRow(row);
        return 1;
    }
    if (col == kColBitOffset)
        return HandleCommonCellTypeEvent(kBitOffset, 0, typeId, row, code, param);
    // The drawing normalises these rows too, but the transfer must not
    // depend on a paint between the choice and the apply.
    if (code == EvListChosen && param != 0 && (col == kColRange || col == kColRate) && (row == 4 || row == 5)) {
        // The choice has to be in the cell before the call below, which reads the cell text.
        // Choosing an "mV/V" range in row 4 while the rate shows "10Hz" thus brings the bridge
        // rates and moves the rate to "50Hz" at once.
        SetCellText(col, row, *reinterpret_cast<QString*>(param));
        if (row == 4)
            NormaliseRow4();
        else
            NormaliseRow5();
    }
    return 1;
}

void CUniversalGrid::OnCellRButton(int32_t, int32_t, int down, GridRect*, GridPoint*, int)
{
    // The grid has no context menu.
    if (down)
        EnablePopupMenu(0);
}
