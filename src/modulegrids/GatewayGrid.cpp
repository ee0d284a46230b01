/*
 * Shows and edits the forwarding rules of a gateway module, where a channel's identifier serves as
 * input identifier, its scale as mask and its offset as output identifier. OnInitGrid fills the
 * rows from the live module and then turns the repeater row into a switch with a joined text.
 * ShowRepeaterState colours the rule rows from that switch and afterwards has the rows missing on
 * the module marked, so the second colour wins. Typed text is checked key by key in OnEditKey and
 * as a whole in OnEndCellEdit.
 */
#include "modulegrids/GatewayGrid.h"

#include <QFontMetrics>
#include <cmath>

#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "modulegrids/GridColumnSpec.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

CGatewayGrid* g_pGatewayGrid = nullptr;

namespace {

// The mask as the whole number it is; a stored value outside 32 bits is shown as it stands.
std::string MaskText(double mask)
{
    // The range is tested before the cast, because converting a double outside int32_t is
    // undefined. 2047.0 gives "2047", while 4294967295.0 or 0.5 goes to the general format.
    if (mask >= -2147483648.0 && mask <= 2147483647.0 && mask == std::trunc(mask))
        return platform::FormatC("%d", static_cast<int32_t>(mask));
    return platform::FormatDoubleG(mask);
}

uint32_t OutputIdentifier(double value)
{
    // Written as a negated comparison so that NaN gives 0 too instead of reaching the cast. -5
    // gives 0, 100.7 gives 100, and 5e9 is held at 0xFFFFFFFF.
    if (!(value > 0.0))
        return 0;
    return value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

} // namespace

CGatewayGrid::CGatewayGrid(int moduleIndex) : CModuleGrid(moduleIndex)
{
    SetTransfer(TransferGrid::Gateway);
}

int CGatewayGrid::GetColumnKind(int32_t col) const
{
    // No bit offset; the output identifier is no identifier column (the base switch leaves it).
    return ColumnKindMap{kColOn, kColName, kColComment, kColIdIn, -1}.KindOf(col);
}

void CGatewayGrid::OnInitGrid()
{
    InitCommonLayout(kRows, kColumns);
    // Chooses the headings of both identifier columns. The output values below are written in the
    // same base, and OnEditKey later asks the column for its base, so heading and digits must
    // agree.
    const bool hex = g_bIdentifierHex;
    ApplyColumnSpecs(*this, {{.heading = GridString(61205), .type = kCheckBox, .width = 30},
                             NumberColumn(45),
                             NameColumn(75),
                             CommentColumn(75),
                             {.heading = GridString(hex ? 61280 : 61282), .masked = true, .width = 100},
                             {.heading = GridString(61275), .masked = true, .width = 0},
                             {.heading = QString(), .readOnly = true, .width = 30},
                             {.heading = GridString(hex ? 61279 : 61281), .masked = true, .width = 100}});

    if (CModule* live = GetLiveModule()) {
        CModuleChannelTable& table = live->ChannelTable();
        for (int32_t row = 0; row < kRows; ++row) {
            CModuleChannel& ch = table.Channel(row);
            // The whole flags value must be 1: a channel with flags 3 shows as off.
            SetCellText(kColOn, row, ch.GetFlags() == 1 ? QStringLiteral("1") : QStringLiteral("0"));
            SetCellText(kColNumber, row, QString::number(row + 1));
            // The substitute name is stored in the live channel too. It counts from 0 while the
            // number column counts from 1, so number 1 is "Kanal0".
            if (ch.GetName().empty())
                ch.SetName(platform::FormatC("Kanal%d", row));
            SetCellText(kColName, row, platform::ToQString(CutText(ch.GetName(), 31)));
            SetCellText(kColComment, row, platform::ToQString(CutText(table.GetComment(row), 127)));
            SetCellText(kColIdIn, row, FormatIdentifier(kColIdIn, ch.GetCanId()));
            SetCellText(kColMask, row, platform::ToQString(MaskText(ch.GetScale())));
            SetCellText(kColArrow, row, QStringLiteral("==>"));
            const uint32_t out = OutputIdentifier(ch.GetOffset());
            SetCellText(
                kColIdOut, row,
                platform::ToQString(g_bIdentifierHex ? platform::FormatC("%X", out) : platform::FormatC("%u", out)));
        }
    }
    EnableJoins(1);
    JoinCells(kColNumber, kRepeaterRow, kColArrow, kRepeaterRow);
    const QString repeater = QStringLiteral("Repeater: Es werden alle Botschaften von A nach B kopiert");
    // Set after the row loop, which writes a row number into this same cell.
    SetCellText(kColNumber, kRepeaterRow, repeater);
    // The joined cell shows the whole text: the comment column takes what is missing.
    int32_t joined = 0;
    for (int32_t c = kColNumber; c <= kColArrow; ++c)
        joined += GetColumnWidth(c);
    const int32_t needed = QFontMetrics(m_gridFont).horizontalAdvance(repeater) + 12;
    // With a text of 420 pixels, 432 are needed; if the joined columns have 400, the comment
    // column grows by 32, in every row.
    if (joined < needed)
        SetColumnWidth(kColComment, GetColumnWidth(kColComment) + needed - joined);
    ShowRepeaterState();
    SetPopupItems({ID_GRID_COPY_TO_ALL});
}

void CGatewayGrid::MarkRowsNotOnModule()
{
    // A gateway keeps as many rules as its designation names: the other rows
    // (the repeater row too) stay in the set-up file only.
    MarkFileOnlyRows(GetLiveModule(), 0, kRows, kColumns);
}

void CGatewayGrid::ShowRepeaterState()
{
    std::string on;
    ReadCellText(kColOn, kRepeaterRow, on);
    const GridColor color = platform::ParseLeadingInt32(on) != 0 ? kDisabledCellColor : kUnshadedRowColor;
    // Colours whole rows, which also wipes the file-only colour; that is why the marking has to
    // follow.
    for (int32_t row = 0; row < kRepeaterRow; ++row)
        SetRowBackColor(*this, row, 0, kColumns - 1, color);
    MarkRowsNotOnModule();
}

int CGatewayGrid::OnEditKey(int32_t col, int32_t row, QWidget* edit, uint32_t* key)
{
    // GetColumnKind does not report the output column as an identifier, so the base handler would
    // let every key pass there.
    if (col != kColIdOut)
        return CModuleGrid::OnEditKey(col, row, edit, key);
    // The output identifier takes digits of the base its own heading names.
    const uint32_t k = *key;
    const bool hex = IdentifierColumnIsHex(kColIdOut);
    // Key 8 is backspace, which must pass so that an entry can be corrected.
    if ((k >= '0' && k <= '9') || k == 8 || (hex && ((k >= 'a' && k <= 'f') || (k >= 'A' && k <= 'F'))))
        return 1;
    ShowRefusal(platform::LoadStringResource(hex ? 61237 : 61238));
    return 0;
}

int CGatewayGrid::OnEndCellEdit(int32_t col, int32_t, QWidget*, const QString& text, int cancelled)
{
    const std::string t = platform::FromQString(text);
    std::string error;
    if (col == kColName && !cancelled) {
        // Only length and a leading digit are checked: "A-1" passes here, although
        // VerifyChannelName would refuse the hyphen.
        if (t.size() > 31)
            error = platform::LoadStringResource(61335);
        else if (!t.empty() && t[0] >= '0' && t[0] <= '9')
            error = platform::LoadStringResource(61334);
    } else if (col == kColComment && !cancelled) {
        if (t.size() >= 128)
            error = "Maximal 127 Zeichen";
    } else if ((col == kColIdIn || col == kColIdOut) && !cancelled) {
        // No overlap check: the gateway's identifiers are not measurement channels.
        error = IdentifierError(col, text, nullptr);
    }
    return AcceptUnlessRefused(error);
}

int CGatewayGrid::OnCellTypeEvent(int32_t, int32_t col, int32_t row, int32_t, intptr_t)
{
    // The base handler is not called, so switching a rule neither changes the working copy nor
    // starts an overlap check.
    if (col == kColOn && row == kRepeaterRow) {
        ShowRepeaterState();
        Repaint();
    }
    return 1;
}

void CGatewayGrid::OnCellRButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (!down)
        return;
    if (col == kColOn || col == kColArrow || col == kColIdOut)
        ShowMenuWithoutClipboard(*this);
    else if (col == kColName || col == kColComment)
        ShowMenuWithClipboard(*this);
    else
        EnablePopupMenu(0);
    Repaint();
}

void CGatewayGrid::OnPopupMenuCommand(int32_t col, int32_t row, int, uint32_t itemId)
{
    if (HandleClipboardCommand(itemId) || itemId != ID_GRID_COPY_TO_ALL)
        return;
    if (col == kColOn || col == kColName || col == kColComment || col == kColArrow || col == kColIdOut) {
        QString text;
        GetCellText(col, row, &text);
        // Covers all kRows, while CopyCellToAllRows stops at the module's channel count. In the
        // on/off column this sets the repeater switch as well, hence the recolouring below.
        for (int32_t r = 0; r < kRows; ++r)
            SetCellText(col, r, text);
        if (col == kColOn)
            ShowRepeaterState();
        Repaint();
    }
}
