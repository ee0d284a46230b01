/*
 * Shows the digital inputs and the digital outputs of one module in two grids that share the first
 * six columns, the naming of channels and the transfer. Input rows stand for the channels from 0,
 * output rows for those from kFirstChannel. The inputs take identifier and bit offset from row 0,
 * which OnStoreCell passes on to the rows that follow it; the outputs keep their own. Each grid's
 * TransferGrids names both grids, so a transfer started from one also gets the other. A click on
 * the outputs' inversion heading sends a CAN frame to the real module.
 */
#include "modulegrids/DigitalGrids.h"

#include "bus/CcpMaster.h"
#include "model/ChannelOffer.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "modulegrids/GridColumnSpec.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"

// The grids do not set or clear these pointers themselves. Each one finds its partner here for the
// transfer and hands on null when there is none.
CDigitalInGrid* g_pDigitalInGrid = nullptr;
CDigitalOutGrid* g_pDigitalOutGrid = nullptr;

namespace {

constexpr GridColor kBlackText = GridRgb(0, 0, 0);
constexpr const char* kBitOffsetRange = "Erlaubte Werte für Bitoffset: 0-63"_cp;

int DigitalColumnKind(int32_t col)
{
    return CModuleGrid::StandardColumnKind(col);
}

// Name of channel `channel` shown in row `row`; an empty name becomes
// "Kanal<row>" in the live record first.
QString FillName(CModule* live, int channel, int32_t row)
{
    CModuleChannel& ch = live->ChannelTable().Channel(channel);
    // This writes to the live record, not just to the cell. The name is built from the row, so the
    // first output becomes "Kanal0" although its channel index is kFirstChannel.
    if (ch.GetName().empty())
        ch.SetName(platform::FormatC("Kanal%d", row));
    // The cut to 31 characters affects the shown text only; a longer name stays whole in the
    // record.
    return platform::ToQString(CutText(ch.GetName(), 31));
}

// Returns the six leading columns, with the vector stretched to the grid's full column count. The
// added specs are blank until the caller fills them by column index, so cols must cover at least
// these six.
std::vector<GridColumnSpec> CommonSpecs(int32_t cols)
{
    std::vector<GridColumnSpec> specs = {{.heading = GridString(61205), .type = GridColumnSpec::kCheckBox, .width = 30},
                                         CModuleGrid::NumberColumn(45),
                                         CModuleGrid::NameColumn(95),
                                         CModuleGrid::CommentColumn(95),
                                         CModuleGrid::IdentifierColumn(75),
                                         {.heading = GridString(61209), .width = 60}};
    specs.resize(static_cast<size_t>(cols));
    return specs;
}

} // namespace

int32_t DigitalGridRows(const std::string& designation)
{
    return DigitalRowCount(designation);
}

// ---- inputs --------------------------------------------------------------------

CDigitalInGrid::CDigitalInGrid(int moduleIndex) : CModuleGrid(moduleIndex)
{
    // Both grids register the same transfer kind, because one transfer handles inputs and outputs
    // together.
    SetTransfer(TransferGrid::DigitalIn);
}

TransferSources CDigitalInGrid::TransferGrids()
{
    // Inputs come first and outputs second, in both grids; the receiver tells them apart by
    // position.
    return {this, g_pDigitalOutGrid};
}

int CDigitalInGrid::GetColumnKind(int32_t col) const
{
    return DigitalColumnKind(col);
}

// Runs in three steps: general column layout, then rules per row for rate list, identifier and bit
// offset, then the values. The rules come before the values because storing row 0 already fills
// the rows that depend on it. Without a live module only the empty layout remains.
void CDigitalInGrid::OnInitGrid()
{
    CModule* live = GetLiveModule();
    const int32_t rows = DigitalGridRows(live != nullptr ? live->GetDesignation() : std::string());
    InitCommonLayout(rows, kColumns);
    std::vector<GridColumnSpec> specs = CommonSpecs(kColumns);
    // Identifier and bit offset start locked for the whole column; the rules below open only the
    // rows that may choose them.
    specs[kColId].readOnly = true;
    specs[kColBitOffset].readOnly = true;
    specs[kColThreshold] = {.heading = GridString(61218), .masked = true, .width = 110};
    specs[kColRate] = {.heading = GridString(61211), .type = kDropList, .readOnly = true, .width = 70};
    specs[kColDisplay] = {.heading = GridString(61216), .readOnly = true, .width = 80};
    ApplyColumnSpecs(*this, specs);
    if (live != nullptr) {
        // The inputs share one word: the rules say which rows choose identifier
        // and bit offset, and which show them read-only (grey text) after row 0.
        const CChannelRules rules(*live);
        for (int32_t row = 0; row < rows; ++row) {
            SetCellLabel(kColRate, row, platform::ToQString(rules.RateList(row)));
            const FieldRule id = rules.Rule(row, ChannelField::Identifier);
            const FieldRule offset = rules.Rule(row, ChannelField::BitOffset);
            // The cell is read, changed and written back so that the properties set by the column
            // spec are kept.
            CGridCell idCell;
            ReadCell(kColId, row, &idCell);
            idCell.SetReadOnly(id.offer == FieldOffer::Offered ? 0 : 1);
            idCell.SetTextColor(id.offer == FieldOffer::Offered ? kBlackText : kDisabledCellColor);
            WriteCell(kColId, row, &idCell);
            CGridCell offsetCell;
            ReadCell(kColBitOffset, row, &offsetCell);
            offsetCell.SetTextColor(offset.offer == FieldOffer::Offered ? kBlackText : kDisabledCellColor);
            // An offered bit offset becomes a drop list but stays read-only for typing, so only
            // values from the rule's list can be chosen.
            if (offset.offer == FieldOffer::Offered) {
                offsetCell.SetCellType(kDropList);
                offsetCell.SetLabel(platform::ToQString(offset.list));
            }
            WriteCell(kColBitOffset, row, &offsetCell);
        }
    }

    if (live != nullptr) {
        const CModuleChannelTable& table = live->ChannelTable();
        for (int32_t row = 0; row < rows; ++row) {
            const CModuleChannel& ch = table.Channel(row);
            SetCellText(kColOn, row, ch.GetFlags() == 1 ? QStringLiteral("1") : QStringLiteral("0"));
            SetCellText(kColNumber, row, QString::number(row + 1));
            SetCellText(kColName, row, FillName(live, row, row));
            SetCellText(kColComment, row, platform::ToQString(CutText(table.GetComment(row), 127)));
            // The threshold code counts 4.25 steps per volt: code 17 is 4.0 V and code 255 is 60.0
            // V.
            SetCellText(kColThreshold, row,
                        platform::ToQString(platform::FormatC("%.1f %s", ch.GetRangeCode() / 4.25, " V")));
            // Codes outside 1 to 10 have no rate text, and the cell stays unwritten.
            if (ch.GetSampleRateCode() >= 1 && ch.GetSampleRateCode() <= 10)
                SetCellText(kColRate, row, platform::ToQString(RateTextFromCode(ch.GetSampleRateCode())));
        }
        // Row 0 last: storing it rewrites the rows below.
        for (int32_t row = rows - 1; row >= 0; --row) {
            // Going upwards, each row first gets its own recorded values; the store to row 0 then
            // replaces those of its followers. In the other direction the recorded values would
            // overwrite the derived ones.
            SetCellText(kColId, row, FormatIdentifier(kColId, table.Channel(row).GetCanId()));
            SetCellText(kColBitOffset, row, QString::number(table.Channel(row).GetBitOffset()));
        }
    }
    SetPopupItems({ID_GRID_COPY_TO_ALL});
}

// Writing the followers stores cells again and so re-enters this method; the check for row 0 ends
// that at once. The identifier is copied unchanged, while the bit offset counts up by one per row:
// 8 in row 0 with three followers gives 9, 10 and 11.
void CDigitalInGrid::OnStoreCell(int32_t col, int32_t row, CGridCell* cell)
{
    // Whatever stores row 0's identifier or offset (edit, choice, paste) sets
    // the rows below at once, as the transfer reads them.
    if (row != 0 || (col != kColId && col != kColBitOffset))
        return;
    const QString* t = cell->GetTextPtr();
    const QString text = t != nullptr ? *t : QString();
    const CModule* live = GetLiveModule();
    // The number of followers comes from the channel rules; without a module it is 0 and nothing
    // is passed on.
    const int32_t followers = live != nullptr ? CChannelRules(*live).FollowerCount(0) : 0;
    const int32_t first = platform::ParseLeadingInt32(platform::FromQString(text));
    for (int32_t r = 1; r <= followers && r < GetRowCount(); ++r)
        SetCellText(col, r, col == kColId ? text : QString::number(first + r));
}

void CDigitalInGrid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    if (col < 0 || row < 0)
        return;
    // The threshold is shown in the steps its code can express, and the display column gets its
    // live text at fetch time, so neither depends on the stored text being current.
    if (col == kColThreshold) {
        if (const QString* t = cell->GetTextPtr())
            cell->SetText(QuantisedThreshold(*t));
    } else if (col == kColDisplay) {
        cell->SetText(LiveDisplayText(*this, kColOn, row, GetLiveModule(), row));
    }
}

int CDigitalInGrid::OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled)
{
    // Only a completed threshold edit gets the voltage check; a cancelled one goes to the base
    // class.
    if (col == kColThreshold && !cancelled)
        return AcceptUnlessRefused(SwitchingThresholdError(text));
    return CModuleGrid::OnEndCellEdit(col, row, edit, text, cancelled);
}

int CDigitalInGrid::OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param)
{
    if (col == kColBitOffset)
        return CModuleGrid::OnCellTypeEvent(typeId, col, row, code, param);
    return 1;
}

void CDigitalInGrid::OnCellRButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (!down)
        return;
    // Identifier and bit offset are left out: where they are shared, a change in row 0 already
    // reaches the other rows through OnStoreCell.
    const bool menu = col == kColOn || col == kColName || col == kColComment || col == kColThreshold || col == kColRate;
    EnablePopupMenu(menu ? 1 : 0);
    Repaint();
}

void CDigitalInGrid::OnPopupMenuCommand(int32_t col, int32_t row, int, uint32_t itemId)
{
    if (itemId != ID_GRID_COPY_TO_ALL)
        return;
    if (col == kColOn || col == kColName || col == kColComment || col == kColThreshold || col == kColRate) {
        CopyCellToAllRows(col, row);
        Repaint();
    }
}

// ---- outputs -------------------------------------------------------------------

CDigitalOutGrid::CDigitalOutGrid(int moduleIndex) : CModuleGrid(moduleIndex)
{
    SetTransfer(TransferGrid::DigitalIn);
}

TransferSources CDigitalOutGrid::TransferGrids()
{
    return {g_pDigitalInGrid, this};
}

int CDigitalOutGrid::GetColumnKind(int32_t col) const
{
    return DigitalColumnKind(col);
}

// Unlike the inputs, the outputs need no rules per row: identifier and bit offset can be edited in
// each row and are loaded from that row's own channel.
void CDigitalOutGrid::OnInitGrid()
{
    CModule* live = GetLiveModule();
    const int32_t rows = DigitalGridRows(live != nullptr ? live->GetDesignation() : std::string());
    InitCommonLayout(rows, kColumns);
    std::vector<GridColumnSpec> specs = CommonSpecs(kColumns);
    specs[kColBitOffset].masked = true;
    // The mask limits the length and the characters only; the range 0 to 63 is checked in
    // OnEndCellEdit.
    specs[kColBitOffset].mask = QStringLiteral("99999999");
    specs[kColInverted] = {.heading = GridString(61219), .type = kCheckBox, .width = 70};
    ApplyColumnSpecs(*this, specs);
    if (live != nullptr) {
        const CModuleChannelTable& table = live->ChannelTable();
        for (int32_t row = 0; row < rows; ++row) {
            // Cells are addressed by row and the record by channel; mixing the two up would show
            // the inputs' data here.
            const int channel = kFirstChannel + row;
            const CModuleChannel& ch = table.Channel(channel);
            SetCellText(kColOn, row, ch.GetFlags() == 1 ? QStringLiteral("1") : QStringLiteral("0"));
            SetCellText(kColNumber, row, QString::number(row + 1));
            SetCellText(kColName, row, FillName(live, channel, row));
            SetCellText(kColComment, row, platform::ToQString(CutText(table.GetComment(channel), 127)));
            SetCellText(kColId, row, FormatIdentifier(kColId, ch.GetCanId()));
            SetCellText(kColBitOffset, row, QString::number(ch.GetBitOffset()));
            // For an output the range code holds the inversion: 1 means inverted, any other value
            // not.
            SetCellText(kColInverted, row, ch.GetRangeCode() == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }
    // Outputs behind the module's table (all of "Nastiku16") stay in the set-up file only.
    MarkFileOnlyRows(live, kFirstChannel, rows, kColumns);
    SetPopupItems({ID_GRID_COPY_TO_ALL});
}

CanTxMessage CDigitalOutGrid::InvertedHeadingFrame() const
{
    // A logic 0 for every output on the first output's identifier: the module
    // switches the outputs it maps there, so the ones marked "Invertiert" come
    // on and the others go off, and the user sees at the module which outputs
    // the column inverts. Eight bytes, since an output's bit offset runs to 63.
    // The identifier is the one the row shows (an edit not yet applied
    // included); a text that is no identifier falls back to the record's.
    CanTxMessage frame;
    // Only length and identifier are set here; the zero payload has to come from the defaults of
    // CanTxMessage.
    frame.length = 8;
    int64_t id = 0;
    std::string text;
    // An empty result from CheckIdentifierText means the text was accepted and id holds its value.
    // An unreadable cell or a refused text leads to the record's identifier, or to 0 without a
    // module.
    if (!ReadCellText(kColId, 0, text) || !CheckIdentifierText(text, IdentifierColumnIsHex(kColId), &id).empty()) {
        const CModule* live = GetLiveModule();
        id = live != nullptr ? static_cast<uint32_t>(live->ChannelTable().Channel(kFirstChannel).GetCanId()) : 0;
    }
    // Identifiers up to 0x7FF stay as they are, 0x800 becomes 0x80000800, and one that already has
    // bit 31 set passes unchanged.
    frame.id = static_cast<uint32_t>(id);
    // A 29-bit identifier goes out as an extended frame (bit 31), as the DBC names it.
    if ((frame.id & 0x80000000u) == 0 && frame.id > 0x7FF)
        frame.id = (frame.id & 0x1FFFFFFFu) | 0x80000000u;
    return frame;
}

void CDigitalOutGrid::OnColumnHeadingLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point,
                                             int handled)
{
    // The base class handles the click first. The frame goes out on release only, so one click
    // sends one frame; it switches real outputs, so no other heading may trigger it.
    CModuleGrid::OnColumnHeadingLButton(col, row, down, rect, point, handled);
    // A refused frame is not reported here; the protocol log names it.
    if (!down && col == kColInverted)
        CCcpMaster().SendFrame(InvertedHeadingFrame());
}

int CDigitalOutGrid::OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled)
{
    // This check stands in for the base class's: "63" is accepted, "64" and "1 6" are refused with
    // the range message. The identifier and the other columns still go through the base class.
    if (col == kColBitOffset && !cancelled) {
        // The mask lets blanks through ("1 6"); an offset lies inside the 64-bit frame.
        int32_t offset = -1;
        const bool ok = platform::ParseInt32Strict(platform::FromQString(text), offset) && offset >= 0 && offset <= 63;
        return AcceptUnlessRefused(ok ? std::string() : kBitOffsetRange);
    }
    return CModuleGrid::OnEndCellEdit(col, row, edit, text, cancelled);
}

int CDigitalOutGrid::OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param)
{
    // The base class still sees bit-offset events, but its answer is dropped: this grid returns 1
    // for all columns.
    if (col == kColBitOffset)
        CModuleGrid::OnCellTypeEvent(typeId, col, row, code, param);
    return 1;
}

void CDigitalOutGrid::OnCellRButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (!down)
        return;
    EnablePopupMenu(col == kColOn || col == kColName || col == kColBitOffset ? 1 : 0);
    Repaint();
}

void CDigitalOutGrid::OnPopupMenuCommand(int32_t col, int32_t row, int, uint32_t itemId)
{
    if (itemId == ID_GRID_COPY_TO_ALL && (col == kColOn || col == kColName)) {
        CopyCellToAllRows(col, row);
        Repaint();
    }
}
