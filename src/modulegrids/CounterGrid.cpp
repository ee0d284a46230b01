/*
 * Shows the counter channels of one module as rows and turns the record's packed codes into texts
 * and back-checked entries. OnInitGrid asks the channel rules for the drop lists, lays out the
 * columns and then has LoadFromModule fill the rows from the live record. RowChannel links a row
 * to its channel, so code that reads the record must go through it when the counters do not start
 * at channel 0. After that the cells hold the state: the store hook recolours paired rows, and the
 * fetch hook supplies the rounded threshold and the live value.
 */
#include "modulegrids/CounterGrid.h"

#include <algorithm>

#include "model/ChannelOffer.h"
#include "model/ExtCounterParams.h"
#include "model/GridCodeTables.h"
#include "model/GridTransferChannelMaps.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "modulegrids/GridColumnSpec.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

// Neither constructor nor destructor touches this pointer; whoever creates the grid has to set it
// and clear it again.
CCounterGrid* g_pCounterGrid = nullptr;

namespace {

} // namespace

// The first channel is clamped to the table. At the upper limit kChannels no channel is left, and
// LoadFromModule then fills no row.
CCounterGrid::CCounterGrid(int moduleIndex, int32_t firstChannel)
    : CModuleGrid(moduleIndex), m_firstChannel(std::clamp<int32_t>(firstChannel, 0, CModuleChannelTable::kChannels))
{
    SetTransfer(TransferGrid::Counter);
}

CCounterGrid::~CCounterGrid() = default;

int CCounterGrid::GetColumnKind(int32_t col) const
{
    return StandardColumnKind(col);
}

bool CCounterGrid::IsNumericCell(int32_t col, int32_t) const
{
    return col == kColOffset || col == kColScale;
}

bool CCounterGrid::IsScaleCell(int32_t col, int32_t) const
{
    return col == kColScale;
}

// The list depends on the channel, so it is asked per row; UP/DOWN, for instance, is missing on
// odd rows. Without a live module the list is empty.
QString CCounterGrid::ModeList(int32_t row) const
{
    const CModule* live = GetLiveModule();
    return live != nullptr ? platform::ToQString(CChannelRules(*live).CounterModeList(RowChannel(row))) : QString();
}

// The order matters: m_pwm and the columns must be ready before LoadFromModule, which uses both.
// The row count follows from the module's designation.
void CCounterGrid::OnInitGrid()
{
    const std::string designation = GetLiveModule() != nullptr ? GetLiveModule()->GetDesignation() : std::string();
    // PWM where the rules list it (the four-channel counters, the mixed module's four counters).
    m_pwm = ListHolds(platform::FromQString(ModeList(0)), "PWM");
    const int32_t rows = ExtCounterRowCount(designation);
    InitCommonLayout(rows, kColumns);
    const CModule* live = GetLiveModule();
    // Supply and rate lists are asked once, for the first channel shown, and then apply to the
    // whole column; only the mode list differs by row.
    const QString supply = platform::ToQString(live != nullptr ? CChannelRules(*live).SupplyList(m_firstChannel) : "");
    const QString rates = platform::ToQString(live != nullptr ? CChannelRules(*live).RateList(m_firstChannel) : "");
    // Drop lists are read-only: they change through their list only.
    ApplyColumnSpecs(*this,
                     {{.heading = GridString(61205), .type = kCheckBox, .width = 25},
                      NumberColumn(35),
                      NameColumn(90),
                      CommentColumn(90),
                      IdentifierColumn(75),
                      {.heading = GridString(61209), .readOnly = true, .width = 45},
                      {.heading = GridString(61210),
                       .type = kDropList,
                       .label = QStringLiteral(
                           "1-5k Hz\n2-10k Hz\n4-20k Hz\n8-40k Hz\n16-80k Hz\n32-160k Hz\n64-320k Hz\n128-640k Hz\n"),
                       .readOnly = true,
                       .width = 80},
                      {.heading = GridString(61271),
                       .type = kDropList,
                       .label = QStringLiteral("Frequenz\nUP/DOWN\nPWM\n"),
                       .readOnly = true,
                       .width = 70},
                      {.heading = GridString(61218), .masked = true, .width = 80},
                      {.heading = GridString(61212), .type = kDropList, .label = supply, .readOnly = true, .width = 60},
                      {.heading = GridString(61211), .type = kDropList, .label = rates, .readOnly = true, .width = 60},
                      {.heading = GridString(61213), .masked = true, .mask = QStringLiteral("????"), .width = 50},
                      {.heading = GridString(61214), .masked = true, .width = 50},
                      {.heading = GridString(61215), .masked = true, .width = 60},
                      {.heading = GridString(61216), .readOnly = true, .width = 60}});
    // Each row's own list replaces the three general entries that the column spec gave the mode
    // column.
    for (int32_t row = 0; row < rows; ++row)
        SetCellLabel(kColMode, row, ModeList(row));
    LoadFromModule();
    SetPopupItems({ID_GRID_COPY_TO_ALL});
}

// Reads the live record and overwrites what the cells held, so edits not yet applied are lost.
// Without a module the cells stay as they are.
void CCounterGrid::LoadFromModule()
{
    const CModule* module = GetLiveModule();
    if (module == nullptr)
        return;
    const CModuleChannelTable& table = module->ChannelTable();
    // Rows whose channel would lie behind the end of the table are not filled: with a first
    // channel two short of kChannels, at most two rows get data.
    const int32_t rows = std::min(GetRowCount(), CModuleChannelTable::kChannels - m_firstChannel);
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t channel = RowChannel(row);
        const CModuleChannel& ch = table.Channel(channel);
        // Bit 0 of the flags is the on/off state; bits 1 and 2 hold the measuring mode read below.
        // Flags of 5 (binary 101) mean switched on with mode 2, shown as PWM where the module
        // offers it.
        SetCellText(kColOn, row, (ch.GetFlags() & 1) ? QStringLiteral("1") : QStringLiteral("0"));
        SetCellText(kColNumber, row, QString::number(channel + 1));
        const std::string name = CutText(ch.GetName(), 31);
        // The substitute name is only shown; the record keeps its empty name. It uses the channel
        // index counted from 0, while the number column counts from 1.
        SetCellText(kColName, row, platform::ToQString(name.empty() ? platform::FormatC("Kanal%d", channel) : name));
        SetCellText(kColComment, row, platform::ToQString(CutText(table.GetComment(channel), 127)));
        SetCellText(kColId, row, FormatIdentifier(kColId, ch.GetCanId()));
        SetCellText(kColBitOffset, row, QString::number(ch.GetBitOffset()));
        SetCellText(kColRange, row, QString::fromLatin1(CounterRangeText(ch.GetInputMode())));
        const int mode = (ch.GetFlags() >> 1) & 3;
        QString modeText;
        if (mode == 0)
            modeText = QStringLiteral("Frequenz");
        else if (mode == 1)
            modeText = QStringLiteral("UP/DOWN");
        else if (m_pwm)
            modeText = QStringLiteral("PWM");
        // The text stays empty for mode 2 or 3 on a module without PWM, so the cell never shows a
        // mode that the module does not list.
        SetCellText(kColMode, row, modeText);
        // The code counts steps of 0.235294 V: code 17 gives 3.999998, shown as 4.0, and code 255
        // gives 60.0.
        SetCellText(kColThreshold, row,
                    platform::ToQString(platform::FormatC("%.1f %s", ch.GetRangeCode() * 0.235294, " V")));
        const uint8_t supply = ch.GetSensorSupply();
        // Supply codes outside this set get a fixed text from the string table instead of a
        // converted voltage.
        const bool known =
            supply == 50 || supply == 80 || supply == 100 || supply == 120 || supply == 150 || supply == 200;
        SetCellText(kColSupply, row, known ? platform::ToQString(SupplyTextFromCode(supply)) : GridString(61255));
        // A rate code outside 1 to 10 has no text here, and the cell is left unwritten.
        if (ch.GetSampleRateCode() >= 1 && ch.GetSampleRateCode() <= 10)
            SetCellText(kColRate, row, platform::ToQString(RateTextFromCode(ch.GetSampleRateCode())));
        SetCellText(kColUnit, row, platform::ToQString(CutText(ch.GetUnit(), 15)));
        SetCellText(kColOffset, row, platform::ToQString(platform::FormatDouble15(ch.GetOffset())));
        SetCellText(kColScale, row, platform::ToQString(platform::FormatDouble15(ch.GetScale())));
        // Only a starting value: OnFetchCell puts the live text in its place whenever the cell is
        // fetched.
        SetCellText(kColDisplay, row, QStringLiteral("0"));
    }
    for (int32_t row = 0; row < GetRowCount(); ++row)
        ShadeOddRow(*this, row, kColumns);
}

void CCounterGrid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    // Negative indices are no data cells and have no channel behind them.
    if (col < 0 || row < 0)
        return;
    if (col == kColThreshold) {
        // Brings the threshold to the steps the code can express, so the user sees the value that
        // can be set, not the digits typed.
        if (const QString* t = cell->GetTextPtr())
            cell->SetText(QuantisedThreshold(*t));
    } else if (col == kColDisplay) {
        cell->SetText(LiveDisplayText(*this, kColOn, row, GetLiveModule(), RowChannel(row)));
    }
}

// Works on row pairs 0/1, 2/3 and so on: a mode stored in an even row colours the odd row after
// it, and leaving UP/DOWN gives that row its shaded colour back. Only the colour changes, not the
// cells' contents.
void CCounterGrid::OnStoreCell(int32_t col, int32_t row, CGridCell* cell)
{
    // An up/down counter takes the odd channel after it: that row is greyed
    // whenever the mode is stored, so no repaint is needed to show it.
    if (col != kColMode || row < 0 || (row & 1) != 0 || row + 1 >= GetRowCount())
        return;
    const QString* t = cell->GetTextPtr();
    const bool upDown = t != nullptr && t->contains(QStringLiteral("UP"));
    SetRowBackColor(*this, row + 1, 0, kColumns - 1, upDown ? kDisabledCellColor : kShadedRowColor);
}

int CCounterGrid::OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled)
{
    // The threshold has its own check, and a text it refuses is not accepted. A cancelled edit
    // skips this check and takes the base class's way like the other columns.
    if (col == kColThreshold && !cancelled)
        return AcceptUnlessRefused(SwitchingThresholdError(text));
    return CModuleGrid::OnEndCellEdit(col, row, edit, text, cancelled);
}

void CCounterGrid::OnCellRButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (!down)
        return;
    if (col == kColName || col == kColComment) {
        ShowMenuWithClipboard(*this);
    } else if (col == kColOn || (col >= kColRange && col <= kColScale)) {
        ShowMenuWithoutClipboard(*this);
    } else {
        // Number, identifier, bit offset and live value get no menu. It must be switched off here,
        // since an earlier click may have enabled it.
        EnablePopupMenu(0);
    }
    Repaint();
}

void CCounterGrid::OnPopupMenuCommand(int32_t col, int32_t row, int, uint32_t itemId)
{
    // Clipboard commands are dealt with first, whatever the column; after that only the copy
    // command goes on.
    if (HandleClipboardCommand(itemId) || itemId != ID_GRID_COPY_TO_ALL)
        return;
    const bool copies = col == kColOn || col == kColName || col == kColComment || (col >= kColRange && col <= kColUnit);
    if (!copies)
        return;
    if (col == kColMode) {
        // A row whose list lacks the mode (UP/DOWN on odd rows) keeps its own.
        QString text;
        GetCellText(col, row, &text);
        for (int32_t r = 0; r < ChannelRows(); ++r) {
            // The list is split and compared entry by entry, so the mode must match a whole line
            // and not just part of one.
            if (ModeList(r).split(QLatin1Char('\n')).contains(text))
                SetCellText(col, r, text);
        }
    } else {
        CopyCellToAllRows(col, row);
    }
    Repaint();
}

int CCounterGrid::OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param)
{
    // The on/off box of this grid leaves the channel type alone.
    if (col == kColBitOffset)
        return CModuleGrid::OnCellTypeEvent(typeId, col, row, code, param);
    return 1;
}
