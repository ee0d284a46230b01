/*
 * Shows channel 0 of one module as a single grid row and fills in the range and calibration date
 * that belong to the chosen characteristic. OnInitGrid lays out the columns and loads the row from
 * the live module; the headers arrive separately through SetCharacteristicTable, and
 * UpdateCharacteristicColumn can give the list its labels only after that. From then on the text
 * in the characteristic cell is the link: OnFetchCell reads it back, and ApplyCharacteristic finds
 * the header whose label it contains. Without a live module the row is not loaded, and without
 * headers the characteristic steps do nothing.
 */
#include "modulegrids/FlowRateGrid.h"

#include <QMenu>

#include "bus/LiveValues.h"
#include "model/ChannelOffer.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "modulegrids/GridColumnSpec.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"

CFlowRateGrid* g_pFlowRateGrid = nullptr;

CFlowRateGrid::CFlowRateGrid(int moduleIndex, int kind) : CModuleGrid(moduleIndex), m_kind(kind)
{
    SetTransfer(TransferGrid::FlowRate);
}

int CFlowRateGrid::GetColumnKind(int32_t col) const
{
    // The positions are on/off, name, comment, identifier and bit offset; the two -1 entries say
    // that no column here is of the first or last kind.
    return ColumnKindMap{-1, kColName, kColComment, kColId, -1}.KindOf(col);
}

std::string CFlowRateGrid::GetCharacteristicLabel(int k) const
{
    if (m_headers == nullptr || k < 0 || k >= FlowCharacteristicHeader::kCount)
        return {};
    return FlowCharacteristicLabel(m_headers[k], k, m_kind);
}

std::string CFlowRateGrid::FormatRange(const FlowCharacteristicHeader& header, const std::string& unit) const
{
    // The two measuring kinds read different fields of the header: one a word multiplied by the
    // unit's factor, the other a float converted from SI. A header must therefore be formatted by
    // a grid of its own kind.
    if (m_kind == kFlowSensor)
        return platform::FormatC("%.2f", header.FullScaleWord() * FlowUnitFactor(unit));
    if (m_kind == kFlowRate)
        return platform::FormatC("%.2f", ConvertFlowFromSi(header.FullScaleFloat(), unit));
    return {};
}

void CFlowRateGrid::OnInitGrid()
{
    InitCommonLayout(1, kColumns);
    // The units the rules list for the module's kind (the plan import asks them too).
    const QString units = platform::ToQString(
        GetLiveModule() != nullptr ? CChannelRules(*GetLiveModule()).Rule(0, ChannelField::Unit).list : std::string());
    // The clock shows no characteristic, range, unit, cut-off, update or date.
    const auto unlessClock = [&](int32_t width) { return m_kind == kClock ? 0 : width; };
    // The position in this table is the column number, so the entries must stay in the order of
    // the kCol constants.
    ApplyColumnSpecs(
        *this,
        {{.heading = GridString(61207), .masked = true, .width = 90},
         CommentColumn(90),
         IdentifierColumn(75),
         {.heading = GridString(61211),
          .type = kDropList,
          .label = platform::ToQString(GetLiveModule() != nullptr ? CChannelRules(*GetLiveModule()).RateList(0)
                                                                  : std::string()),
          .readOnly = true,
          .width = 60},
         {.heading = GridString(61307),
          .type = kDropList,
          .label = QStringLiteral("Kennlinie 1\nKennlinie 2\nKennlinie 3\nKennlinie 4\nKennlinie 5\n"),
          .readOnly = true,
          .width = unlessClock(180)},
         {.heading = GridString(61210), .masked = true, .readOnly = true, .width = unlessClock(70)},
         {.heading = GridString(61213), .type = kDropList, .label = units, .readOnly = true, .width = unlessClock(50)},
         {.heading = GridString(61309),
          .masked = true,
          .mask = QStringLiteral("????"),
          .readOnly = true,
          .width = unlessClock(40)},
         {.heading = GridString(61310), .masked = true, .readOnly = true, .width = unlessClock(40)},
         {.heading = GridString(61311), .masked = true, .readOnly = true, .width = unlessClock(80)},
         {.heading = GridString(61216), .readOnly = true, .width = 90}});
    SetCellTypeStyle(kColComment, -1, 2);
    // The defaults are read, coloured and written back, so what the table above set for these
    // columns is kept. ApplyColumnSpecs starts from a fresh cell, so this has to come after it.
    for (int32_t col : {kColCutOff, kColUpdate}) {
        CGridCell cell;
        GetColumnDefaults(col, &cell);
        cell.SetBackColor(kDisabledCellColor);
        SetColumnDefaults(col, &cell);
    }
    LoadFromModule();
    SetPopupItems({ID_GRID_COPY_TO_ALL});
}

void CFlowRateGrid::LoadFromModule()
{
    CModule* live = GetLiveModule();
    if (live == nullptr)
        return;
    CModuleChannelTable& table = live->ChannelTable();
    CModuleChannel& ch = table.Channel(0);
    // Loading also changes the live record: the cut name, or the substitute for an empty one, is
    // stored in the channel before it is shown.
    ch.SetName(CutText(ch.GetName(), 31));
    if (ch.GetName().empty())
        ch.SetName("Kanal0");
    SetCellText(kColName, 0, platform::ToQString(ch.GetName()));
    SetCellText(kColComment, 0, platform::ToQString(CutText(table.GetComment(0), 127)));
    SetCellText(kColId, 0, FormatIdentifier(kColId, ch.GetCanId()));
    // Only codes 1 to 10 are turned into a text; with another code the rate cell is left as it
    // was.
    if (ch.GetSampleRateCode() >= 1 && ch.GetSampleRateCode() <= 10)
        SetCellText(kColRate, 0, platform::ToQString(RateTextFromCode(ch.GetSampleRateCode())));
    SetCellText(kColUnit, 0, platform::ToQString(ch.GetUnit()));
    SetCellText(kColCutOff, 0, QStringLiteral("0.6s"));
    SetCellText(kColUpdate, 0, QStringLiteral("0s"));
}

void CFlowRateGrid::UpdateCharacteristicColumn()
{
    if (m_headers == nullptr || GetLiveModule() == nullptr)
        return;
    std::string entries;
    for (int k = 0; k < FlowCharacteristicHeader::kCount; ++k)
        entries += GetCharacteristicLabel(k) + '\n';
    CGridCell cell;
    GetColumnDefaults(kColCharacteristic, &cell);
    cell.SetLabel(platform::ToQString(entries));
    SetColumnDefaults(kColCharacteristic, &cell);
    // The channel's range code doubles as the index of the characteristic. A code past the last
    // header falls back to the first: 7 shows characteristic 0.
    int k = GetLiveModule()->ChannelTable().Channel(0).GetRangeCode();
    if (k >= FlowCharacteristicHeader::kCount)
        k = 0;
    SetCellText(kColCharacteristic, 0, platform::ToQString(GetCharacteristicLabel(k)));
}

void CFlowRateGrid::ApplyCharacteristic(int32_t row, const std::string& text)
{
    if (m_headers == nullptr || GetLiveModule() == nullptr)
        return;
    const std::string unit = GetLiveModule()->ChannelTable().Channel(0).GetUnit();
    for (int k = 0; k < FlowCharacteristicHeader::kCount; ++k) {
        const std::string label = GetCharacteristicLabel(k);
        // The loop goes on after a match, so if the text contains several labels, the date and
        // range of the last one remain.
        if (text.find(label) == std::string::npos)
            continue;
        SetCellText(kColDate, row, platform::ToQString(m_headers[k].calibrationDate));
        SetCellText(kColRange, row, platform::ToQString(FormatRange(m_headers[k], unit)));
    }
}

void CFlowRateGrid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    if (col < 0 || row < 0)
        return;
    if (col == kColDisplay) {
        // The live value goes into the fetched cell only, so each fetch looks it up again.
        if (GetLiveModule() != nullptr)
            cell->SetText(LiveText(*GetLiveModule(), row));
    } else if (col == kColCharacteristic || col == kColUnit) {
        // A new choice in the list reaches the date and range cells through this fetch; no
        // separate change handler is needed. The cells written are in columns that do not enter
        // this branch.
        std::string text;
        ReadCellText(kColCharacteristic, row, text);
        ApplyCharacteristic(row, text);
    }
}

int CFlowRateGrid::OnQuerySizeColumn(int32_t)
{
    return 0;
}

void CFlowRateGrid::OnCellRButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (!down)
        return;
    // The columns without a menu here are the same three that OnPopupMenuCommand refuses to copy;
    // keep both lists in step.
    if (col == kColName)
        ShowMenuWithClipboard(*this);
    else if (col == kColId || col == kColCharacteristic || col == kColRange)
        EnablePopupMenu(0);
    else
        ShowMenuWithoutClipboard(*this);
    Repaint();
}

void CFlowRateGrid::OnPopupMenuCommand(int32_t col, int32_t row, int, uint32_t itemId)
{
    if (HandleClipboardCommand(itemId) || itemId != ID_GRID_COPY_TO_ALL)
        return;
    if (col != kColId && col != kColCharacteristic && col != kColRange) {
        CopyCellToAllRows(col, row);
        Repaint();
    }
}
