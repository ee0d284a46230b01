/*
 * Shows the channels of a PT100 module and lets the user edit them in place or copy one cell down
 * its column. OnInitGrid lays out the columns from the live module and then calls LoadFromModule,
 * which can be called again later to refill the rows. Edits stay in the cells here; the layout
 * registered in the constructor tells the base class how to transfer them. The display column is
 * computed on each fetch instead of being stored.
 */
#include "modulegrids/Pt100Grid.h"

#include "model/ChannelOffer.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"

CPt100Grid* g_pPt100Grid = nullptr;

CPt100Grid::CPt100Grid(int moduleIndex, QWidget* parent) : CModuleGrid(moduleIndex, parent)
{
    SetTransfer(TransferGrid::Pt100);
}

CPt100Grid::~CPt100Grid() = default;

int CPt100Grid::GetColumnKind(int32_t col) const
{
    return StandardColumnKind(col);
}

void CPt100Grid::OnInitGrid()
{
    const CModule* live = GetLiveModule();
    // Without a live module the grid still gets its columns, but no rows.
    InitCommonLayout(live != nullptr ? TransferChannelCount(live->GetDesignation()) : 0, kColumns);
    ApplyColumnSpecs(*this,
                     {{.heading = GridString(61205), .type = kCheckBox, .width = 50, .decimals = 0},
                      NumberColumn(50),
                      NameColumn(95),
                      CommentColumn(95),
                      IdentifierColumn(95),
                      BitOffsetColumn(95),
                      {.heading = GridString(61210), .readOnly = true, .width = 95},
                      {.heading = GridString(61211),
                       .type = kDropList,
                       .label = platform::ToQString(live != nullptr ? CChannelRules(*live).RateList(0) : std::string()),
                       .readOnly = true,
                       .width = 95},
                      {.heading = GridString(61216), .readOnly = true, .width = 95}});
    LoadFromModule();
    SetPopupItems({ID_GRID_COPY_TO_ALL});
}

void CPt100Grid::LoadFromModule()
{
    const CModule* live = GetLiveModule();
    if (live == nullptr)
        return;
    const CModuleChannelTable& table = live->ChannelTable();
    // Both bounds are needed: the grid may have fewer rows than the channel table has entries, and
    // the table must not be read past its end.
    for (int32_t row = 0; row < GetRowCount() && row < CModuleChannelTable::kChannels; ++row) {
        FillChannelBasics(*live, row, true);
        SetCellText(kColNumber, row, platform::ToQString(platform::FormatC("%d", row + 1)));
        SetCellText(kColRange, row, platform::ToQString("-50+450°C"_cp));
        const uint8_t rate = table.Channel(row).GetSampleRateCode();
        // A code outside 1 to 7 has no text here and leaves the cell as it is, so after a refill
        // the earlier text would remain.
        if (rate >= 1 && rate <= 7)
            SetCellText(kColRate, row, platform::ToQString(RateTextFromCode(rate)));
        ShadeRow(row);
    }
}

void CPt100Grid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    // Heading cells have negative rows and keep their own text.
    if (col == kColDisplay && row >= 0 && GetLiveModule() != nullptr)
        cell->SetText(DisplayText(*GetLiveModule(), row));
}

void CPt100Grid::OnCellRButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (!down)
        return;
    // For the other columns the item list stays as it was, which does no harm because the menu is
    // disabled for them below.
    if (col == kColOn || col == kColRate)
        SetPopupItems({ID_GRID_COPY_TO_ALL});
    else if (col == kColName || col == kColComment)
        SetPopupItems({ID_GRID_COPY_TO_ALL, ID_GRID_COPY, ID_GRID_CUT, ID_GRID_PASTE});
    EnablePopupMenu(col == kColOn || col == kColName || col == kColComment || col == kColRate);
    Repaint();
}

void CPt100Grid::OnPopupMenuCommand(int32_t col, int32_t row, int, uint32_t itemId)
{
    if (HandleClipboardCommand(itemId))
        return;
    // The column is checked again here, so the command has no effect on the number, identifier,
    // bit offset, range or display cells.
    if (itemId != ID_GRID_COPY_TO_ALL || !(col == kColOn || col == kColName || col == kColComment || col == kColRate))
        return;
    QString text;
    GetCellText(col, row, &text);
    // The loop also passes the source row, which simply gets its own text back.
    for (int32_t r = 0; r < GetRowCount() && r < 16; ++r)
        SetCellText(col, r, text);
    Repaint();
}

int CPt100Grid::OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param)
{
    if (col == kColBitOffset)
        return HandleCommonCellTypeEvent(kBitOffset, 0, typeId, row, code, param);
    return 1;
}
