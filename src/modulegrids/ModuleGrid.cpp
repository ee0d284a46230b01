/*
 * Gives the module grids their common behaviour: entry checks, layout, row colours, popup menu and
 * the way between cells and module record. Two records are in play: m_live, the configuration's
 * module, and m_work, a copy in which new values are tried for identifier overlaps and into which
 * StoreToWorkingCopy writes the cells. A derived grid names its columns through GetColumnKind, and
 * the shared handlers pick their check by that kind. A typed entry runs through OnBeginCellEdit,
 * OnEditKey and OnEndCellEdit, a check box or list through OnCellTypeEvent, and
 * CheckCellsBeforeApply goes over identifiers and numbers once more.
 */
#include "modulegrids/ModuleGrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStringList>
#include <QStyle>
#include <algorithm>

#include "expression/ExpressionEvaluator.h"
#include "grid/GridParts.h"
#include "model/CellValue.h"
#include "model/ChannelOffer.h"
#include "model/ChoiceConsequences.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/GridCodeTables.h"
#include "model/GridColumns.h"
#include "model/Module.h"
#include "model/TextFields.h"
#include "modulegrids/TwoPointScaleDlg.h"
#include "platform/NumberEntry.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"

namespace {

// Texts that depend on the number base come in pairs, one decimal and one hexadecimal; a new text
// of that sort needs both.
enum : uint32_t {
    IDS_APP_TITLE = 57344,
    IDS_ID_HEADING_DEC = 61208,
    IDS_ID_HEADING_HEX = 61217,
    IDS_BAD_CHAR_NAME = 61236,
    IDS_BAD_CHAR_HEX = 61237,
    IDS_BAD_CHAR_DEC = 61238,
    IDS_ID_RANGE_HEX = 61239,
    IDS_ID_RANGE_DEC = 61240,
    IDS_NAME_DIGIT = 61334,
    IDS_NAME_LENGTH = 61335,
    IDS_NAME_LINE = 62002,
};

std::string Str(uint32_t id)
{
    return platform::LoadStringResource(id);
}

QString QStr(uint32_t id)
{
    return platform::ToQString(Str(id));
}

constexpr const char* kMaxComment = "Maximal 127 Zeichen";
constexpr const char* kMaxIdentifier = "Maximal 11 Zeichen";
// One line of the apply check's report: row counted from 0, column heading, message.
constexpr const char* kApplyLine = "Zeile %d, %s: %s\n";

uint32_t PopupTextId(uint32_t id)
{
    switch (id) {
    case ID_GRID_COPY_TO_ALL:
        return 61264;
    case ID_GRID_COPY:
        return 61295;
    case ID_GRID_CUT:
        return 61296;
    case ID_GRID_PASTE:
        return 61297;
    case ID_GRID_TWO_POINT:
        return 61333;
    case ID_GRID_READ:
        return 61338;
    case ID_GRID_READ_ALL:
        return 61339;
    default:
        // 0 means that the command has no text, and SetPopupItems then leaves it out. A new menu
        // command needs a case here.
        return 0;
    }
}

// Remembered result of the last evaluated number entry, shared by all grids:
// ending an edit whose text is that result accepts it.
QString& RememberedNumberText()
{
    static QString text;
    return text;
}

} // namespace

CModuleGrid::CModuleGrid(int moduleIndex, QWidget* parent) : CCellGrid(parent), m_moduleIndex(moduleIndex)
{
    // m_live stays null without a configuration, and the working copy is made only from a live
    // record. Methods that touch either one therefore test for null first.
    if (g_pConfiguration != nullptr)
        m_live = g_pConfiguration->GetModule(moduleIndex);
    if (m_live != nullptr)
        m_work = std::make_unique<CModule>(*m_live);
    // One edit serves all masked cells of the grid; it stays hidden until OnBeginCellEdit hands it
    // out.
    m_ownEdit = new CGridMaskedEdit(this);
    m_ownEdit->setProperty("controlId", kMaskedEditId);
    m_ownEdit->SetGrid(this);
    m_ownEdit->hide();
}

CModuleGrid::~CModuleGrid()
{
    // The edit still exists when this body ends, so its pointer back to the grid is cleared before
    // the grid's own parts go.
    m_ownEdit->SetGrid(nullptr);
}

int CModuleGrid::GetColumnKind(int32_t) const
{
    // With this default the shared handlers treat no column as a name, comment, identifier, switch
    // or bit offset.
    return kOther;
}

int32_t CModuleGrid::OnOffColumn() const
{
    // Asks the virtual GetColumnKind, so the result follows the derived grid's own layout; the
    // first match counts.
    for (int32_t col = 0; col < GetColumnCount(); ++col) {
        if (GetColumnKind(col) == kOnOff)
            return col;
    }
    return -1;
}

int CModuleGrid::StandardColumnKind(int32_t col)
{
    using C = ChannelGridColumns;
    // For grids laid out by ChannelGridColumns; a grid with other column numbers needs its own
    // mapping, such as a ColumnKindMap.
    switch (col) {
    case C::kColOn:
        return kOnOff;
    case C::kColName:
        return kName;
    case C::kColComment:
        return kComment;
    case C::kColId:
        return kIdentifier;
    case C::kColBitOffset:
        return kBitOffset;
    default:
        return kOther;
    }
}

bool CModuleGrid::IsNumericCell(int32_t, int32_t) const
{
    // A derived grid has to name its number cells, otherwise OnEndCellEdit and
    // CheckCellsBeforeApply pass them unchecked.
    return false;
}

int32_t CModuleGrid::GetOnOffChannelType() const
{
    return 0;
}

// ---- checks -------------------------------------------------------------------

void CModuleGrid::ShowRefusal(const std::string& text)
{
    platform::ShowMessage(text, Str(IDS_APP_TITLE), platform::MB_OK);
}

void CModuleGrid::ApplyChoiceConsequences(int32_t row, int channel, ChannelField field, const std::string& chosen,
                                          FieldColumnOf columns)
{
    const CModule* live = GetLiveModule();
    if (live == nullptr)
        return;
    // The consequences are worked out from the live module's rules, while the results go into the
    // grid's cells only.
    for (const ChoiceConsequence& c : ChoiceConsequences(CChannelRules(*live), channel, field, chosen)) {
        const int32_t col = columns(c.field);
        std::string current; // an empty cell reads as ""
        // Only a change is written: the drawing asks too, and a repaint per fetch would never end.
        if (col < 0 || (ReadCellText(col, row, current), !c.Sets(current) || current == c.text))
            continue;
        SetCellText(col, row, platform::ToQString(c.text));
        RepaintCell(col, row);
    }
}

int CModuleGrid::VerifyChannelName(const std::string& name, std::string* error)
{
    std::string message;
    // At most 31 bytes pass, and an empty name passes as well.
    if (name.size() >= 32) {
        message = Str(IDS_NAME_LENGTH);
    } else if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
        message = Str(IDS_NAME_DIGIT);
    } else {
        for (char c : name) {
            // Only unaccented Latin letters, digits and the underscore are allowed: "Druck_1"
            // passes, "Öl" and "A 1" do not.
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            if (!ok) {
                message = Str(IDS_BAD_CHAR_NAME);
                break;
            }
        }
    }
    if (message.empty())
        return 1;
    // With an error pointer the message is handed back and no box appears, which lets
    // CheckChannelNames gather the messages of all rows.
    if (error != nullptr)
        *error = message;
    else
        ShowRefusal(message);
    return 0;
}

std::string CModuleGrid::IdentifierError(int32_t col, const QString& text, int64_t* value) const
{
    // The base comes from the column itself, not from the global setting, because a click on the
    // heading can switch it.
    return CheckIdentifierText(platform::FromQString(text), IdentifierColumnIsHex(col), value);
}

std::string CModuleGrid::CheckIdentifierText(const std::string& t, bool hex, int64_t* value)
{
    if (t.size() > 11)
        return kMaxIdentifier;
    // Every character must be a digit of the column's base: a pasted text is
    // never cut to its leading digits, and 11 digits always fit 64 bits.
    int64_t v = 0;
    // An empty text starts as not ok and is refused like a wrong digit.
    bool ok = !t.empty();
    for (char c : t) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0) {
            ok = false;
            break;
        }
        v = v * (hex ? 16 : 10) + d;
    }
    const int64_t cro = g_GlobalSettings.croId, dto = g_GlobalSettings.dtoId;
    // Valid are 1 to 2030 except the two identifiers held in the global settings. In a hexadecimal
    // column "7EE" is 7*256 + 14*16 + 14 = 2030 and passes, while "7EF" is refused.
    if (!ok || v < 1 || v > 2030 || v == cro || v == dto) {
        return FillTextFields(Str(hex ? IDS_ID_RANGE_HEX : IDS_ID_RANGE_DEC),
                              {g_GlobalSettings.croId, g_GlobalSettings.dtoId});
    }
    // Written only for an accepted identifier; after a refusal the caller's variable is unchanged.
    if (value != nullptr)
        *value = v;
    return {};
}

int CModuleGrid::VerifyCellEdit(int kind, int32_t col, int32_t row, const QString& text, int cancelled)
{
    // A cancelled edit keeps the old text, so there is nothing to check.
    if (cancelled)
        return 1;
    switch (kind) {
    case kName:
        return VerifyChannelName(platform::FromQString(text), nullptr);
    case kComment:
        if (platform::FromQString(text).size() > 127) {
            ShowRefusal(kMaxComment);
            return 0;
        }
        return 1;
    case kIdentifier: {
        int64_t value = 0;
        const std::string error = IdentifierError(col, text, &value);
        if (!error.empty()) {
            ShowRefusal(error);
            return 0;
        }
        // Without a working copy, a valid channel index or the input check switched on, the
        // identifier is accepted here and the working copy is not touched.
        const int32_t index = RowChannel(row);
        if (m_work == nullptr || !CModuleChannelTable::IsChannelIndex(index) || g_pConfiguration == nullptr ||
            !g_pConfiguration->GetCheckForInput())
            return 1;
        CModuleChannel& channel = m_work->ChannelTable().Channel(index);
        const int32_t previous = channel.GetCanId();
        // The new identifier has to be in the working copy before ReportOverlap runs, because that
        // copy is what gets compared.
        channel.SetCanId(static_cast<int32_t>(value));
        int answer = 0;
        // Yes takes the identifier back and refuses the entry; another answer keeps it in spite of
        // the overlap.
        if (ReportOverlap(index, true, &answer) && answer == platform::IDYES) {
            channel.SetCanId(previous);
            return 0;
        }
        return 1;
    }
    default:
        return 1;
    }
}

std::string CModuleGrid::NumberCellRefusal(int32_t col, int32_t row, const std::string& text, double value) const
{
    // Scale cells have a rule of their own, which can also demand a positive value; other cells
    // are only tested for what the file can carry.
    if (IsScaleCell(col, row))
        return ScaleRefusal(text, value, PositiveScaleOnly());
    std::string heading;
    ReadCellText(col, -1, heading);
    // A two-line heading is put on one line for the message.
    for (char& c : heading) {
        if (c == '\n')
            c = ' ';
    }
    return NumberCarryRefusal(heading, text, value);
}

int CModuleGrid::VerifyNumericEntry(QWidget* edit, const QString& text, int32_t col, int32_t row)
{
    QString& remembered = RememberedNumberText();
    const std::string t = platform::FromQString(text);
    // A number the DBC file cannot carry is refused whichever way it came,
    // also when Enter takes a computed result as it stands.
    const auto refused = [&](const std::string& digits, double value) {
        const std::string refusal = NumberCellRefusal(col, row, digits, value);
        if (refusal.empty())
            return false;
        ShowRefusal(refusal);
        return true;
    };
    // Second step of a formula entry. Typing "2*3" puts "6" into the edit, remembers it and
    // refuses to end the edit; the next Enter brings "6", which equals the remembered text and is
    // taken after the refusal check.
    if (!text.isEmpty() && text == remembered) {
        double value = 0.0;
        return platform::ParseDoubleStrict(t, value) && refused(t, value) ? 0 : 1;
    }
    auto* editBase = dynamic_cast<CGridEditBase*>(edit);
    try {
        const double v = CExpressionEvaluator().Evaluate(t);
        // As the grid shows the stored value when it opens (every digit that
        // reads back, no padding): 2.5 stays "2.5", not "2.500000". A number
        // already written so is taken at once; there is no result to show.
        const QString shown = platform::ToQString(platform::FormatDouble15(v));
        // A plain number is checked at once (its digits as typed); a
        // formula shows its result first, checked when Enter takes it.
        double plain = 0.0;
        // Plain numbers are checked here before any rewriting, so a refusal names the digits that
        // were typed and the edit keeps them.
        if (platform::ParseDoubleStrict(t, plain) && refused(t, v))
            return 0;
        // "2.5" is already in the shown form and ends the edit at once; "2.50" is first rewritten
        // to "2.5" and needs another Enter.
        if (shown == text.trimmed())
            return refused(t, v) ? 0 : 1;
        remembered = shown;
        // An edit of another class cannot be given the text; the result is remembered all the
        // same.
        if (editBase != nullptr)
            editBase->SetEditText(remembered);
        return 0;
    } catch (int) {
    }
    // The rule every grid applies to a typed number (the logger's tables too).
    double plain = 0.0;
    // Reached only when the evaluator has thrown an int, that is, when the text could not be
    // evaluated.
    const platform::NumberEntry entry = platform::CheckNumberEntry(t, plain);
    if (entry == platform::NumberEntry::Number)
        return refused(t, plain) ? 0 : 1;
    ShowRefusal(platform::NumberEntryRefusal(entry));
    // The edit stays open with the commas replaced, "2,5" becoming "2.5", so that the next Enter
    // can take it.
    if (entry == platform::NumberEntry::Comma && editBase != nullptr) {
        QString fixed = text;
        fixed.replace(QLatin1Char(','), QLatin1Char('.'));
        editBase->SetEditText(fixed);
    }
    return 0;
}

bool CModuleGrid::ReportOverlap(int32_t channel, bool ask, int* answer) const
{
    // False means "no conflict" as well as "not checked", so callers go on as usual when the check
    // is switched off.
    if (g_pConfiguration == nullptr || m_work == nullptr || !g_pConfiguration->GetCheckForInput())
        return false;
    // The working copy is passed along, so a value the caller has just set there takes part in the
    // comparison.
    const IdOverlapResult result = g_pConfiguration->CheckIdOverlaps(m_moduleIndex, false, m_work.get(), channel);
    if (!result.HasConflict())
        return false;
    const int pressed = g_pConfiguration->ReportIdOverlap(result, ask);
    if (answer != nullptr)
        *answer = pressed;
    return true;
}

int CModuleGrid::HandleCommonCellTypeEvent(int kind, int32_t channelType, int32_t typeId, int32_t row, int32_t code,
                                           intptr_t param)
{
    const int32_t index = RowChannel(row);
    // Under these conditions the event is accepted without change to the working copy.
    if (m_work == nullptr || !CModuleChannelTable::IsChannelIndex(index) || g_pConfiguration == nullptr ||
        !g_pConfiguration->GetCheckForInput())
        return 1;
    CModuleChannelTable& table = m_work->ChannelTable();
    // Cell type 2 is a check box, with param as its new state. Switching on gives the channel its
    // type before the overlap check; a conflict is only reported, and the channel stays on.
    if (typeId == 2 && kind == kOnOff) {
        if (param != 0) {
            table.SetChannelType(index, channelType);
            ReportOverlap(index, false, nullptr);
        } else {
            table.SetChannelType(index, 0);
        }
        return 1;
    }
    if (typeId == 1 && code == EvListSelChanged && kind == kBitOffset) {
        // The list index selects the offset, so the order must match the entries of
        // BitOffsetColumn: index 2 is 32. An index outside the list counts as 0.
        static constexpr uint16_t kOffsets[] = {0, 16, 32, 48};
        const uint16_t offset = param >= 0 && param < 4 ? kOffsets[param] : 0;
        CModuleChannel& channel = table.Channel(index);
        const uint16_t previous = channel.GetBitOffset();
        // Set before the check, because ReportOverlap looks at the working copy; the old offset is
        // kept in previous for the way back.
        channel.SetBitOffset(offset);
        if (!ReportOverlap(index, false, nullptr))
            return 1;
        // The choice is refused: the cell and the copy get the old offset back.
        int32_t col = -1;
        // The handler is not told the column, so it looks for the bit-offset column itself.
        for (int32_t c = 0; c < GetColumnCount() && col < 0; ++c) {
            if (GetColumnKind(c) == kBitOffset)
                col = c;
        }
        if (col >= 0)
            SetCellText(col, row, platform::ToQString(platform::FormatC("%d", previous)));
        channel.SetBitOffset(previous);
        return 0;
    }
    return 1;
}

int CModuleGrid::CheckChannelNames(int32_t col)
{
    std::string report;
    const int32_t rows = ChannelRows();
    for (int32_t row = 0; row < rows; ++row) {
        std::string text;
        ReadCellText(col, row, text);
        std::string error;
        // Each bad name adds one line with its row, counted from 0, and all of them appear in one
        // box at the end.
        if (!VerifyChannelName(text, &error))
            report += FillTextFields(Str(IDS_NAME_LINE), {row, error});
    }
    if (report.empty())
        return 1;
    ShowRefusal(report);
    return 0;
}

// Looks at identifier and numeric cells only, column by column, and gathers all refusals into one
// box. Names are the task of CheckChannelNames.
bool CModuleGrid::CheckCellsBeforeApply()
{
    std::string report;
    const int32_t rows = ChannelRows();
    for (int32_t col = 0; col < GetColumnCount(); ++col) {
        const bool identifiers = GetColumnKind(col) == kIdentifier;
        std::string heading;
        ReadCellText(col, -1, heading);
        for (char& c : heading) {
            if (c == '\n')
                c = ' ';
        }
        for (int32_t row = 0; row < rows; ++row) {
            std::string text;
            ReadCellText(col, row, text);
            std::string error;
            double number = 0.0;
            // A cell without text reads as "", which is refused in an identifier column.
            if (identifiers)
                error = IdentifierError(col, platform::ToQString(text), nullptr);
            else if (IsNumericCell(col, row)) {
                const platform::NumberEntry entry = platform::CheckNumberEntry(text, number);
                // Only what the file's float cannot carry: a scale of 0 a
                // set-up already holds is refused when typed, not here, so
                // that a dialog applied untouched keeps every stored value.
                error = entry == platform::NumberEntry::Number ? NumberCarryRefusal(heading, text, number)
                                                               : platform::NumberEntryRefusal(entry);
            }
            if (!error.empty())
                report += FillTextFields(kApplyLine, {row, heading, error});
        }
    }
    if (report.empty())
        return true;
    ShowRefusal(report);
    return false;
}

// ---- colours and layout --------------------------------------------------------

void CModuleGrid::SetCellReadOnlyColour(CGridCell* cell) const
{
    cell->SetBackColor(kShadedRowColor);
}

void CModuleGrid::SetCellGreyUnlessDisabled(CGridCell* cell) const
{
    // The colour is more than decoration: IsDisabledCell knows a disabled cell only by it, so
    // shading must not replace it.
    if (!(cell->IsPropertySet(GCP_BACKCOLOR) && cell->GetBackColor() == kDisabledCellColor))
        cell->SetBackColor(kShadedRowColor);
}

void CModuleGrid::UpdateColumnWidthArray()
{
    const int32_t cols = GetColumnCount();
    m_widths.assign(static_cast<size_t>(cols < 0 ? 0 : cols), 0);
    for (int32_t c = 0; c < cols; ++c)
        m_widths[static_cast<size_t>(c)] = GetColumnWidth(c);
}

// Shares the width of the cell area among the columns first to last in proportion to the stored
// widths. Returns 0 when widths were set and 1 when there was nothing to do.
int CModuleGrid::FitColumnsByStoredWidths(int32_t first, int32_t last)
{
    const int32_t cols = GetColumnCount();
    if (first < 0 || first >= cols)
        return 1;
    if (last >= cols)
        last = cols - 1;
    if (last < first)
        return 1;
    // The stored widths are renewed only when the column count has changed. Repeated calls
    // therefore share by the same proportions and do not build on widths already rounded.
    if (static_cast<int32_t>(m_widths.size()) != cols)
        UpdateColumnWidthArray();
    int64_t sum = 0;
    for (int32_t c = first; c <= last; ++c)
        sum += m_widths[static_cast<size_t>(c)];
    // Hidden columns only: nothing to share the width by.
    if (sum <= 0)
        return 1;
    const int32_t width = GetCellArea() != nullptr ? GetCellArea()->width() : this->width();
    // Three columns of 30 in 100 pixels give a factor of 1.11: the first two get 33 after
    // truncation, and the last gets the remaining 34.
    const float factor = static_cast<float>(width) / static_cast<float>(sum);
    // The rest of the width goes to the last shown column: a hidden one stays hidden.
    int32_t rest = last;
    // A positive sum means there is a column with width to stop at.
    while (rest > first && m_widths[static_cast<size_t>(rest)] <= 0)
        --rest;
    int32_t given = 0;
    for (int32_t c = first; c <= last; ++c) {
        if (c == rest)
            continue;
        const int32_t w = static_cast<int32_t>(factor * static_cast<float>(m_widths[static_cast<size_t>(c)]));
        SetColumnWidth(c, w);
        given += w;
    }
    // Takes up what truncation left over and is never negative.
    SetColumnWidth(rest, width - given > 0 ? width - given : 0);
    // Sharing out never cuts a heading or a list entry.
    WidenColumnsToHeadings();
    return 0;
}

QRect CModuleGrid::GetNeededRect() const
{
    // Adds up headings, columns and rows as they are now, so it should be asked after the widths
    // are settled; hidden columns add nothing.
    int32_t w = GetRowHeadingWidth();
    for (int32_t c = 0; c < GetColumnCount(); ++c)
        w += GetColumnWidth(c);
    int32_t h = GetColumnHeadingHeight();
    for (int32_t r = 0; r < GetRowCount(); ++r)
        h += GetRowHeight(r);
    return QRect(pos(), QSize(w, h));
}

// ---- identifiers ---------------------------------------------------------------

QString CModuleGrid::IdentifierHeading()
{
    // The global setting decides only the base a column starts with; afterwards the column is
    // asked through IdentifierColumnIsHex.
    return QStr(g_bIdentifierHex ? IDS_ID_HEADING_HEX : IDS_ID_HEADING_DEC);
}

GridColumnSpec CModuleGrid::NumberColumn(int32_t width)
{
    return {.heading = GridString(61206), .readOnly = true, .width = width};
}

GridColumnSpec CModuleGrid::NameColumn(int32_t width)
{
    return {.heading = GridString(61207), .left = true, .masked = true, .width = width};
}

GridColumnSpec CModuleGrid::CommentColumn(int32_t width)
{
    return {.heading = GridString(62016), .left = true, .masked = true, .width = width};
}

GridColumnSpec CModuleGrid::IdentifierColumn(int32_t width)
{
    return {.heading = IdentifierHeading(), .masked = true, .width = width};
}

GridColumnSpec CModuleGrid::BitOffsetColumn(int32_t width)
{
    return {.heading = GridString(61209),
            .type = GridColumnSpec::kDropList,
            .label = QStringLiteral("0\n16\n32\n48\n"),
            .readOnly = true,
            .width = width};
}

bool CModuleGrid::IdentifierColumnIsHex(int32_t col) const
{
    return CGridTransfer::IdentifierColumnIsHex(*this, col);
}

QString CModuleGrid::FormatIdentifier(int32_t col, int32_t id) const
{
    // Hexadecimal is written in capitals without a prefix: 2030 becomes "7EE".
    return platform::ToQString(IdentifierColumnIsHex(col) ? platform::FormatC("%X", static_cast<uint32_t>(id))
                                                          : platform::FormatC("%d", id));
}

void CModuleGrid::SwitchIdentifierBase(int32_t col)
{
    // The heading may stand in either heading row; a column that names no
    // base is left alone.
    int32_t headingRow = 0;
    bool toHex = false;
    for (int32_t row : {-1, -2}) {
        std::string heading;
        if (!ReadCellText(col, row, heading))
            continue;
        // The marker in the heading tells the present base, and the switch goes to the other one;
        // "(dec)" leads to hexadecimal.
        if (heading.find("(dec)") != std::string::npos) {
            headingRow = row;
            toHex = true;
            break;
        }
        if (heading.find("(hex)") != std::string::npos) {
            headingRow = row;
            break;
        }
    }
    if (headingRow == 0)
        return;
    // Heading and cells must change together, since the heading alone says how the digits are to
    // be read. The global setting is not changed.
    SetCellText(col, headingRow, QStr(toHex ? IDS_ID_HEADING_HEX : IDS_ID_HEADING_DEC));
    RepaintCell(col, headingRow);
    const int32_t rows = ChannelRows();
    for (int32_t row = 0; row < rows; ++row) {
        std::string text;
        if (!ReadCellText(col, row, text))
            continue;
        // Read in the old base and written in the new one: "100" becomes "64" on the way to
        // hexadecimal, and "64" becomes "100" on the way back.
        const std::string rewritten =
            toHex ? platform::FormatC("%X", static_cast<uint32_t>(platform::ParseLeadingInt32(text)))
                  : platform::FormatC("%d", static_cast<int32_t>(platform::ParseLeadingUInt32(text, 16)));
        SetCellText(col, row, platform::ToQString(rewritten));
        RepaintCell(col, row);
    }
}

// ---- module record ---------------------------------------------------------------

void CModuleGrid::SetTransfer(TransferGrid map, const TransferSources& grids)
{
    // Chosen in the derived grid's constructor; TransferToModule uses this map for each later
    // transfer.
    m_transferMap = map;
    m_transferGrids = grids;
}

bool CModuleGrid::TransferToModule(int32_t index, CModule* target)
{
    // False when there is no transfer object, so the result has to be looked at before relying on
    // the target.
    return g_pGridTransfer != nullptr && g_pGridTransfer->GridToModule(m_transferMap, TransferGrids(), index, target);
}

bool CModuleGrid::StoreToWorkingCopy()
{
    // The grid's own map, not the record's type code: a strain-gauge or
    // mixed module whose designation gives another type code keeps its grid.
    if (m_live == nullptr || m_work == nullptr)
        return false;
    // Writes the cells into the copy; the live module is not the target here.
    return TransferToModule(m_moduleIndex, m_work.get());
}

void CModuleGrid::CopyChannelTextsToModule()
{
    if (m_live == nullptr || m_work == nullptr)
        return;
    const CModuleChannelTable& from = m_work->ChannelTable();
    CModuleChannelTable& to = m_live->ChannelTable();
    // What is copied are the live values of all channels, from the working copy to the live
    // module; names, comments and settings are not touched.
    for (int n = 0; n < CModuleChannelTable::kChannels; ++n)
        to.SetLiveValue(n, from.GetLiveValue(n));
}

QString CModuleGrid::LiveText(const CModule& module, int channel)
{
    return platform::ToQString(module.ChannelTable().GetLiveValue(channel).GetText());
}

int32_t CModuleGrid::ChannelRows() const
{
    if (m_live == nullptr)
        return 0;
    const int32_t count = m_live->GetChannelCount();
    const int32_t rows = GetRowCount();
    // The smaller of channel count and row count, never below 0: 16 channels in a grid of 8 rows
    // give 8. Without a live module it is 0, and the loops over rows do nothing.
    return count < rows ? (count < 0 ? 0 : count) : rows;
}

bool CModuleGrid::RunTwoPointScaling(int channel, int mode)
{
    if (m_work == nullptr || channel < 0 || channel >= m_work->GetChannelCount())
        return false;
    // Brings the cells into the working copy first, because the dialog works on that copy and
    // would otherwise miss values just typed.
    StoreToWorkingCopy();
    CTwoPointScaleDlg dialog(m_work.get(), channel, mode, this);
    return AppDialogs().Exec(dialog) == QDialog::Accepted;
}

bool CModuleGrid::ReadCellText(int32_t col, int32_t row, std::string& text) const
{
    // Cleared first, so a caller that ignores the result sees "" for a cell that cannot be read or
    // has no text.
    text.clear();
    CGridCell cell;
    // ReadCell only reads; it is not const because it goes through the data source.
    if (const_cast<CModuleGrid*>(this)->ReadCell(col, row, &cell) != 0)
        return false;
    const QString* t = cell.GetTextPtr();
    if (t == nullptr)
        return false;
    text = platform::FromQString(*t);
    return true;
}

// ---- set-up and popup menu ---------------------------------------------------------

void CModuleGrid::InitCommonLayout(int32_t rows, int32_t cols)
{
    // Kept in a member because derived grids measure texts with it, as the gateway grid does for
    // its repeater line.
    m_gridFont = QFont(QStringLiteral("Arial"));
    m_gridFont.setPixelSize(14);
    m_gridFont.setWeight(QFont::Medium);
    SetDefaultFont(&m_gridFont);
    // Only a starting width; ApplyColumnSpecs gives each listed column its own.
    SetDefaultColumnWidth(5);
    SetRowCount(rows, 1);
    SetColumnCount(cols, 1);
    SetRowHeadingWidth(0);
    SetRowHeadingColumns(1);
    SetColumnHeadingHeight(30);
    SetColumnHeadingRows(1);
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    SetVScrollWidth(extent);
    SetHScrollHeight(extent);
}

void CModuleGrid::FillChannelBasics(const CModule& record, int32_t row, bool wholeByte, bool nameWithDefault)
{
    using C = ChannelGridColumns;
    const CModuleChannelTable& table = record.ChannelTable();
    const CModuleChannel& ch = table.Channel(row);
    // Flags of 3 count as off when the whole value is compared and as on when only bit 0 is.
    const bool on = wholeByte ? ch.GetFlags() == 1 : (ch.GetFlags() & 1) != 0;
    SetCellText(C::kColOn, row, on ? QStringLiteral("1") : QStringLiteral("0"));
    // Row 2 in a record with a box offset of 8 shows number 11.
    SetCellText(C::kColNumber, row,
                platform::ToQString(platform::FormatC("%d", row + 1 + record.GetBoxChannelOffset())));
    std::string name = ch.GetName();
    // A record from a file or a module may fill the field without terminator.
    if (name.size() > CModuleChannel::kNameSize - 1)
        name.resize(CModuleChannel::kNameSize - 1);
    // The substitute goes into the cell only; the record is const here and keeps its empty name.
    if (name.empty() && nameWithDefault)
        name = platform::FormatC("Kanal%d", row);
    SetCellText(C::kColName, row, platform::ToQString(name));
    SetCellText(C::kColComment, row, platform::ToQString(table.GetComment(row)));
    SetCellText(C::kColId, row, FormatIdentifier(C::kColId, ch.GetCanId()));
    SetCellText(C::kColBitOffset, row, platform::ToQString(platform::FormatC("%d", ch.GetBitOffset())));
}

void CModuleGrid::ShadeRow(int32_t row)
{
    if (!IsShadedRow(row))
        return;
    for (int32_t col = 0; col < GetColumnCount(); ++col) {
        CGridCell cell;
        // The stored cell is read, recoloured and written back, so its text and other properties
        // stay.
        ReadCell(col, row, &cell);
        SetCellGreyUnlessDisabled(&cell);
        WriteCell(col, row, &cell);
    }
}

void CModuleGrid::SetRowCellsEnabled(int32_t row, bool enable, int32_t cols)
{
    for (int32_t col = 0; col < cols; ++col) {
        CGridCell cell;
        // The cell type is taken from the cell as displayed, while the changes go into the stored
        // cell that is written back.
        ReadCellForDisplay(col, row, &cell);
        const bool dropList = cell.IsPropertySet(GCP_CELLTYPE) && cell.GetCellType() == kDropList;
        CGridCell stored;
        ReadCell(col, row, &stored);
        if (enable) {
            stored.SetBackColor(IsShadedRow(row) ? kShadedRowColor : kUnshadedRowColor);
            // Columns that are read-only as such (number, display) stay so.
            CGridCell column;
            GetColumnDefaults(col, &column);
            // Drop lists keep their read-only flag in both directions; BitOffsetColumn, for one,
            // sets it on purpose.
            if (!dropList)
                stored.SetReadOnly(column.GetReadOnly() != 0 ? 1 : 0);
        } else {
            stored.SetBackColor(kDisabledCellColor);
            // Disabling also switches the row off. The on/off cell is not made read-only like the
            // others, and enabling the row later does not set it back to "1".
            if (GetColumnKind(col) == kOnOff)
                stored.SetText(QStringLiteral("0"));
            else if (!dropList)
                stored.SetReadOnly(1);
        }
        WriteCell(col, row, &stored);
    }
}

void CModuleGrid::MarkFileOnlyRows(const CModule* record, int32_t firstChannel, int32_t rows, int32_t cols)
{
    // Built anew on each call, so marks from an earlier record do not linger; a null record leaves
    // no row marked.
    m_fileOnly.assign(static_cast<size_t>(std::max(rows, 0)), false);
    if (!record)
        return;
    const std::string designation = record->GetDesignation();
    for (int32_t row = 0; row < rows; ++row) {
        // firstChannel is the channel of row 0: with 8, row 3 asks about channel 11.
        if (ChannelOnDevice(designation, firstChannel + row))
            continue;
        m_fileOnly[static_cast<size_t>(row)] = true;
        // Overwrites the colour of the whole row, so other row colouring has to be done before.
        SetRowBackColor(*this, row, 0, cols - 1, kFileOnlyRowColor);
    }
}

bool CModuleGrid::IsFileOnlyRow(int32_t row) const
{
    // A row outside the marked range, headings included, is simply not file-only.
    return row >= 0 && static_cast<size_t>(row) < m_fileOnly.size() && m_fileOnly[static_cast<size_t>(row)];
}

bool CModuleGrid::HasFileOnlyRows() const
{
    return std::find(m_fileOnly.begin(), m_fileOnly.end(), true) != m_fileOnly.end();
}

bool CModuleGrid::IsDisabledCell(int32_t col, int32_t row)
{
    CGridCell cell;
    ReadCellForDisplay(col, row, &cell);
    // The colour is the only sign of a disabled cell, so kDisabledCellColor must not be used for
    // anything else that should stay active.
    return cell.IsPropertySet(GCP_BACKCOLOR) && cell.GetBackColor() == kDisabledCellColor;
}

bool CModuleGrid::IsRowOn(int32_t row) const
{
    const int32_t onOff = OnOffColumn();
    // In a grid without an on/off column each row counts as on.
    if (onOff < 0)
        return true;
    std::string text;
    return ReadCellText(onOff, row, text) && IsCheckBoxOn(text);
}

QString CModuleGrid::DisplayText(const CModule& record, int32_t row)
{
    return IsRowOn(row) ? LiveText(record, row) : QStringLiteral("0");
}

void CModuleGrid::CopyDisplayToClipboard(int32_t col, int32_t rows)
{
    QString text;
    for (int32_t row = 0; row < rows && row < GetRowCount(); ++row) {
        CGridCell cell;
        ReadCellForDisplay(col, row, &cell);
        if (const QString* t = cell.GetTextPtr())
            text += *t;
        // Added for cells without text too, so line n of the copy remains row n of the grid.
        text += QStringLiteral("\r\n");
    }
    CopyTextToClipboard(&text);
}

void CModuleGrid::SetPopupItems(std::initializer_list<uint32_t> ids)
{
    // The list passed in replaces the whole menu, including entries added later for the clipboard.
    EmptyPopupMenu();
    for (uint32_t id : ids) {
        if (const uint32_t text = PopupTextId(id))
            AddPopupMenuItem(id, QStr(text));
    }
}

bool CModuleGrid::HandleClipboardCommand(uint32_t itemId)
{
    switch (itemId) {
    case ID_GRID_COPY:
        CopySelection();
        return true;
    case ID_GRID_CUT:
        CutSelection();
        Repaint();
        return true;
    case ID_GRID_PASTE:
        PasteFromClipboard();
        Repaint();
        return true;
    // False tells the caller that the command is still open, so it can go on to its own, such as
    // copying to all rows.
    default:
        return false;
    }
}

void CModuleGrid::CopyCellToAllRows(int32_t col, int32_t row)
{
    QString text;
    GetCellText(col, row, &text);
    // The working copy's channel count sets the limit: without a copy nothing is written, and rows
    // past the last channel keep their text.
    const int32_t rows = m_work != nullptr ? m_work->GetChannelCount() : 0;
    for (int32_t r = 0; r < rows && r < GetRowCount(); ++r)
        SetCellText(col, r, text);
}

// ---- shared handlers -------------------------------------------------------------

int CModuleGrid::OnQuerySizeRow(int32_t)
{
    return 0;
}

void CModuleGrid::OnCellDblClk(int32_t, int32_t, GridRect*, GridPoint*, int)
{
    BeginEdit();
}

void CModuleGrid::OnGridKeyDown(uint32_t* key, int)
{
    if (*key != VK_DELETE)
        return;
    // Repaints only when the grid reports 0 for the clearing.
    if (ClearCellData(GetCurrentColumn(), GetCurrentRow()) == 0)
        Repaint();
}

void CModuleGrid::OnGridChar(uint32_t* key, int handled)
{
    // A key that has already been handled must not open an edit as well.
    if (!handled)
        BeginEditWithKey(*key);
}

GridColor CModuleGrid::OnQueryDefaultBackColor(int)
{
    return GridSysColor(COLOR_BTNFACE);
}

int CModuleGrid::OnBeginCellEdit(int32_t col, int32_t row, QWidget** edit)
{
    CGridCell cell;
    ReadCellForDisplay(col, row, &cell);
    // The on/off cells take the masked edit too (typed "1" or "0").
    if (cell.IsPropertySet(GCP_MASK) || GetColumnKind(col) == kOnOff) {
        // The edit is shared by all masked cells, so the mask of this cell has to be set each
        // time. For other cells *edit is left as the caller passed it.
        m_ownEdit->SetMask(cell.GetMask());
        *edit = m_ownEdit;
    }
    return 1;
}

int CModuleGrid::OnEditKey(int32_t col, int32_t, QWidget*, uint32_t* key)
{
    // Only identifier columns are filtered by key. Text that arrives without key presses is still
    // caught by IdentifierError at the end of the edit.
    if (GetColumnKind(col) != kIdentifier)
        return 1;
    const uint32_t k = *key;
    const bool digit = k >= '0' && k <= '9';
    const bool hexLetter = (k >= 'a' && k <= 'f') || (k >= 'A' && k <= 'F');
    if (IdentifierColumnIsHex(col)) {
        // Backspace arrives as key 8 and must pass in both bases, or a wrong digit could not be
        // removed.
        if (digit || hexLetter || k == 8)
            return 1;
        ShowRefusal(Str(IDS_BAD_CHAR_HEX));
        return 0;
    }
    if (digit || k == 8)
        return 1;
    ShowRefusal(Str(IDS_BAD_CHAR_DEC));
    return 0;
}

int CModuleGrid::OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled)
{
    const int kind = GetColumnKind(col);
    // These kinds are checked before IsNumericCell is asked, so a column reported as one of them
    // never takes the number check.
    if (kind == kName || kind == kComment || kind == kIdentifier)
        return VerifyCellEdit(kind, col, row, text, cancelled);
    if (!cancelled && IsNumericCell(col, row))
        return VerifyNumericEntry(edit, text, col, row);
    return 1;
}

int CModuleGrid::OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param)
{
    // The derived grid enters through its virtual answers for column kind and channel type; the
    // shared handler needs nothing else from it.
    return HandleCommonCellTypeEvent(GetColumnKind(col), GetOnOffChannelType(), typeId, row, code, param);
}

void CModuleGrid::OnColumnHeadingLButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    // Acts on release, so a single click switches the base once and not on press as well.
    if (!down && GetColumnKind(col) == kIdentifier)
        SwitchIdentifierBase(col);
}

void CModuleGrid::OnColumnHeadingRButton(int32_t, int32_t, int down, GridRect*, GridPoint*, int)
{
    // Switches the menu off over a heading; a right click on a cell switches it on again in
    // OnCellRButton.
    if (down)
        EnablePopupMenu(0);
}

void CModuleGrid::OnCellRButton(int32_t, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (down)
        EnablePopupMenu(1);
}
