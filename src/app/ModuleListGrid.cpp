#include "app/ModuleListGrid.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <cstring>

#include "app/AppShellServices.h"
#include "app/MainFrame.h"
#include "bus/ModuleBus.h"
#include "grid/GridCell.h"
#include "grid/GridCellTypes.h"
#include "grid/GridEdits.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleName.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/qt/QtText.h"
#include "widgets/LanguageLibrary.h"

namespace {

enum : uint32_t {
    IDS_COL_STATUS = 61221,
    IDS_COL_TYPE = 61222,
    IDS_COL_NAME = 61223,
    IDS_COL_ID_DEC = 61224,
    IDS_COL_ID_HEX = 61225,
    IDS_COL_SERIAL = 61226,
    IDS_INVALID_CHAR = 61236,
};

constexpr int kNameColumn = 2;
constexpr int16_t kAlignCentre = 0x24;
constexpr int16_t kAlignLeft = 0x21;

struct MenuItem {
    uint32_t id;
    uint32_t text;
};
constexpr MenuItem kMenu[] = {{32772, 61250}, {32774, 61251}, {32778, 61252}, {32783, 61253},
                              {32785, 61254}, {32797, 61421}, {32786, 61270}, {32794, 61365}};

QString Text(uint32_t id)
{
    return platform::ToQString(AppString(id));
}

int64_t NumericKey(const CModule& m, int key)
{
    switch (key) {
    case 1:
        return m.ChannelTable().Channel(0).GetCanId();
    case 2:
        return m.GetSerialNumber();
    default:
        return m.IsFoundOnBus();
    }
}

// Byte-wise, as unsigned bytes: "\xC4" sorts after "Z".
int CompareBytes(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    const int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (r != 0)
        return r;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace

GridColor ModuleRowColor(const CModule& module)
{
    if (module.IsFoundOnBus() != 1)
        return GridRgb(255, 255, 255);
    if (module.GetStatusState() == 1)
        return GridRgb(255, 0, 0);
    if (module.IsInSync())
        return GridRgb(0x53, 0x6B, 0xE2);
    return GridRgb(0xFF, 0x7F, 0x3F);
}

CModuleListGrid::CModuleListGrid(std::function<void()> openSettings, QWidget* parent)
    : CCellGrid(parent), m_openSettings(std::move(openSettings)), m_sortArrow(new CGridSortArrowType)
{
}

CModuleListGrid::~CModuleListGrid() = default;

int CModuleListGrid::GetSelectedModule() const
{
    switch (m_selected.state) {
    case Selected::State::Held: {
        const int index = FindSelected();
        return index >= 0 ? index : kSelectedModuleGone;
    }
    case Selected::State::Gone:
        return kSelectedModuleGone;
    case Selected::State::None:
        break;
    }
    const int row = GetCurrentRow();
    return row < 0 ? row : RowToModule(row);
}

std::string CModuleListGrid::SelectedModuleGoneText() const
{
    return m_selected.name + " ist nicht mehr in der Modulliste; es wurde nichts ausgeführt. Bitte wählen Sie "
                             "das Modul in der Liste aus."_cp;
}

int CModuleListGrid::FindSelected() const
{
    // The current row shows it, unless the list changed just now.
    const int row = GetCurrentRow();
    if (row >= 0 && row < ModuleCount()) {
        const int index = RowToModule(row);
        const CModule* module = ModuleAt(index);
        if (module && module == m_selected.record && module->GetSerialNumber() == m_selected.serial)
            return index;
    }
    return FindHeld(m_selected);
}

int CModuleListGrid::FindHeld(const Selected& held) const
{
    int sameRecord = -1, sameSerial = -1, seen = 0;
    const int n = ModuleCount();
    for (int i = 0; i < n; ++i) {
        const CModule* module = ModuleAt(i);
        if (!module)
            continue;
        if (module == held.record)
            sameRecord = i;
        if (module->GetSerialNumber() == held.serial && seen++ == held.ordinal)
            sameSerial = i;
    }
    if (sameRecord >= 0 && ModuleAt(sameRecord)->GetSerialNumber() == held.serial)
        return sameRecord;
    // A search replaces a record by a new one of the same module; a reload
    // makes every record anew. A record whose serial number changed (a
    // calibration gave it a new one) is still the module the user chose.
    return sameSerial >= 0 ? sameSerial : sameRecord;
}

bool CModuleListGrid::Hold(Selected& held, int row) const
{
    const int count = ModuleCount();
    const CModule* module = row >= 0 && row < count ? ModuleAt(RowToModule(row)) : nullptr;
    if (!module)
        return false;
    held.state = Selected::State::Held;
    held.record = module;
    held.serial = module->GetSerialNumber();
    held.ordinal = 0;
    for (int i = 0; i < count; ++i) {
        const CModule* other = ModuleAt(i);
        if (other == module)
            break;
        if (other && other->GetSerialNumber() == held.serial)
            ++held.ordinal;
    }
    held.name = ModuleNameOf(module);
    return true;
}

void CModuleListGrid::TakeSelection(int row)
{
    // The list's own moves while the module array changes never come here
    // (m_listMoves): a row chosen now shows the module it names.
    const bool wasGone = m_selected.state == Selected::State::Gone;
    if (!Hold(m_selected, row))
        return;
    if (wasGone)
        Repaint(); // the frame shows again
}

void CModuleListGrid::FollowEdit()
{
    if (!IsEditing() || GetEditColumn() != kNameColumn || GetEditRow() < 0)
        return;
    const int index = m_edited.state == Selected::State::Held ? FindHeld(m_edited) : -1;
    const int row = index >= 0 ? ModuleToRow(index) : -1;
    if (row < 0 || row >= ModuleCount()) {
        // Its module has left the list: the name has nowhere to go.
        m_edited = Selected();
        CancelCellEdit();
        return;
    }
    // The record may be a new one of the same module (a search, a reload).
    m_edited.record = ModuleAt(index);
    if (row == GetEditRow() || row >= GetRowCount())
        return; // in place already, or the list gets its new count first
    ++m_listMoves;
    MoveOpenEdit(kNameColumn, row);
    --m_listMoves;
}

void CModuleListGrid::MoveToRowKeepingSelection(int row)
{
    ++m_listMoves;
    MoveToRow(row);
    --m_listMoves;
}

void CModuleListGrid::SelectRow(int row)
{
    MoveToRow(row);
    TakeSelection(GetCurrentRow());
}

void CModuleListGrid::SetModuleRowCount(int rows)
{
    // The edit goes to its module's row before rows are cut (or is dropped
    // with its module), and once more when the module's row is a new one.
    FollowEdit();
    // A grid without a current row makes row 0 current: that is no choice of the user's.
    ++m_listMoves;
    SetRowCount(rows);
    --m_listMoves;
    Reframe();
    FollowEdit();
}

void CModuleListGrid::Reframe()
{
    if (ModuleCount() == 0) {
        // Nothing left to act on: the next module shown is selected afresh.
        m_selected = Selected();
        return;
    }
    if (m_selected.state == Selected::State::None) {
        TakeSelection(GetCurrentRow());
        return;
    }
    const int index = FindSelected();
    if (index < 0) {
        if (m_selected.state != Selected::State::Gone) {
            m_selected.state = Selected::State::Gone;
            // No row is framed or marked: none shows the module the commands would act on.
            ClearSelection();
            Repaint();
        }
        return;
    }
    const int row = ModuleToRow(index);
    if (row < 0 || row >= GetRowCount())
        return; // the rows follow once the list has its new count
    const CModule* module = ModuleAt(index);
    m_selected.record = module;
    m_selected.serial = module->GetSerialNumber();
    if (row != GetCurrentRow())
        MoveToRowKeepingSelection(row);
}

int CModuleListGrid::RowToModule(int row) const
{
    if (row >= 0 && row < static_cast<int>(m_rowOrder.size()) && m_rowOrder[static_cast<size_t>(row)] >= 0)
        return m_rowOrder[static_cast<size_t>(row)];
    return row;
}

int CModuleListGrid::ModuleToRow(int module) const
{
    const int size = static_cast<int>(m_rowOrder.size());
    if (size == 0 || module < 0 || module >= size || m_rowOrder[static_cast<size_t>(module)] == -1)
        return module;
    if (ModuleCount() == 0)
        return -1;
    for (int p = 0; p < size; ++p) {
        const int entry = m_rowOrder[static_cast<size_t>(p)];
        if ((entry < 0 ? p : entry) == module)
            return p;
    }
    return -1;
}

void CModuleListGrid::ResetRowOrder(int n)
{
    m_rowOrder.clear();
    if (n > 0)
        m_rowOrder.assign(static_cast<size_t>(n), -1);
    Reframe();
    FollowEdit();
    PublishSelection();
}

void CModuleListGrid::SyncRowCount()
{
    const int count = ModuleCount();
    if (count > 0 && count != static_cast<int>(m_rowOrder.size())) {
        ResetRowOrder(count);
        Refresh();
    }
}

void CModuleListGrid::PublishSelection()
{
    CAppShellServices::PublishSelectedModule(GetSelectedModule());
}

bool CModuleListGrid::IsOutOfOrder(int a, int b, bool ascending) const
{
    const CModule* ma = ModuleAt(a);
    const CModule* mb = ModuleAt(b);
    if (!ma || !mb)
        return false;
    int cmp;
    if (m_sortKey == 4 || m_sortKey == 5) {
        cmp = m_sortKey == 4 ? CompareBytes(ma->GetUserName(), mb->GetUserName())
                             : CompareBytes(ma->GetDesignation(), mb->GetDesignation());
    } else {
        const int64_t ka = NumericKey(*ma, m_sortKey), kb = NumericKey(*mb, m_sortKey);
        cmp = ka < kb ? -1 : (ka > kb ? 1 : 0);
    }
    return ascending ? cmp > 0 : cmp < 0;
}

int CModuleListGrid::SortRows(bool ascending)
{
    const int n = ModuleCount();
    if (n <= 0)
        return -1;
    if (static_cast<int>(m_rowOrder.size()) != n)
        ResetRowOrder(n);
    // A bubble sort swaps only out-of-order neighbours, so equal keys keep their order.
    for (int pass = 0; pass < 100 * n; ++pass) {
        bool swapped = false;
        for (int i = 0; i + 1 < n; ++i) {
            const int a = RowToModule(i), b = RowToModule(i + 1);
            if (IsOutOfOrder(a, b, ascending)) {
                m_rowOrder[static_cast<size_t>(i)] = b;
                m_rowOrder[static_cast<size_t>(i + 1)] = a;
                swapped = true;
            }
        }
        if (!swapped)
            break;
    }
    return 0;
}

void CModuleListGrid::Refresh()
{
    const int sel = GetSelectedModule();
    if (sel < 0)
        return;
    SortRows(m_ascending);
    SetCellType(m_sortColumn, -1, m_sortArrowId);
    SetCellTypeStyle(m_sortColumn, -1, m_ascending ? 0x20 : 0x10);
    Repaint();
    const int row = ModuleToRow(sel);
    if (row >= 0)
        MoveToRowKeepingSelection(row);
    FollowEdit();
    PublishSelection();
}

void CModuleListGrid::PressSortHeading(int col)
{
    if (col < 0 || col > 4)
        return;
    static constexpr int kKeyOfColumn[] = {3, 5, 4, 1, 2};
    m_sortKey = kKeyOfColumn[col];
    SetCellType(m_sortColumn, -1, 0);
    if (col == m_sortColumn) {
        m_ascending = !m_ascending;
    } else {
        m_sortColumn = col;
        m_ascending = true;
    }
    Refresh();
}

void CModuleListGrid::OnInitGrid()
{
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(14);
    m_font.setWeight(QFont::Medium);
    SetDefaultFont(&m_font);
    m_sortArrowId = AddCellType(m_sortArrow.get());

    SetDefaultColumnWidth(5);
    SetRowCount(ModuleCount(), 1);
    SetColumnCount(5, 1);
    SetRowHeadingWidth(30);
    SetRowHeadingColumns(1);
    SetColumnHeadingHeight(30);
    EnableMultiSelect(1);
    SetWholeRowSelection(1, 0);
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    SetVScrollWidth(extent);
    SetHScrollHeight(extent);
    LayoutParts();

    struct Column {
        uint32_t heading;
        int width;
        int16_t align;
    };
    static constexpr Column kColumns[] = {{IDS_COL_STATUS, 60, kAlignCentre},
                                          {IDS_COL_TYPE, 200, kAlignCentre},
                                          {IDS_COL_NAME, 135, kAlignLeft},
                                          {IDS_COL_ID_DEC, 90, kAlignCentre},
                                          {IDS_COL_SERIAL, 90, kAlignCentre}};
    for (int col = 0; col < 5; ++col) {
        CGridCell cell;
        cell.SetAlignment(kColumns[col].align);
        if (col == 0)
            cell.SetCellTypeStyle(0x1200);
        else
            cell.SetMask(QString()); // edited in the single-line masked edit
        SetColumnDefaults(col, &cell);
        SetCellText(col, -1, Text(kColumns[col].heading));
        SetColumnWidth(col, kColumns[col].width);
    }
    m_sortColumn = 4;
    m_ascending = true;
    m_sortKey = 2;
    ClearSelection();
}

void CModuleListGrid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    if (!g_pConfiguration || row < 0 || row >= ModuleCount() || col < -1)
        return;
    if (col == -1) {
        cell->SetText(QString::number(row + 1));
        return;
    }
    const CModule* module = ModuleAt(RowToModule(row));
    if (!module)
        return;
    cell->SetBackColor(ModuleRowColor(*module));
    switch (col) {
    case 0:
        cell->SetText(module->IsFoundOnBus() == 1 ? QString::number(module->GetStatusWord()) : QStringLiteral("-2"));
        break;
    case 1:
        cell->SetText(platform::ToQString(module->GetDisplayName()));
        break;
    case 2:
        cell->SetText(platform::ToQString(module->GetUserName()));
        break;
    case 3: {
        const int32_t id = module->ChannelTable().Channel(0).GetCanId();
        cell->SetText(g_bIdentifierHex ? QString::number(static_cast<uint32_t>(id), 16).toUpper()
                                       : QString::number(id));
        const QString heading = Text(g_bIdentifierHex ? IDS_COL_ID_HEX : IDS_COL_ID_DEC);
        const QString* current = GetCellTextPtr(3, -1);
        if (!current || *current != heading)
            SetCellText(3, -1, heading);
        break;
    }
    case 4:
        cell->SetText(platform::ToQString(module->GetSerialText(true)));
        break;
    default:
        break;
    }
}

void CModuleListGrid::OnCellLButton(int32_t col, int32_t row, int down, GridRect*, GridPoint*, int)
{
    // Also a press on the current row chooses its module again (after it had gone).
    if (down && row >= 0)
        TakeSelection(row);
    if (down && row >= 0 && col == kNameColumn)
        BeginEditAt(col, row, 0);
}

void CModuleListGrid::OnCellDblClk(int32_t, int32_t row, GridRect*, GridPoint*, int)
{
    if (row >= 0 && g_pConfiguration && m_openSettings)
        m_openSettings();
}

void CModuleListGrid::OnCellRButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (!down || col < 0)
        return;
    EmptyPopupMenu();
    for (const MenuItem& item : kMenu)
        AddPopupMenuItem(item.id, Text(item.text));
    // An item the main menu grays would do nothing here either.
    for (QAction* action : GetPopupMenu()->actions())
        action->setEnabled(CMainFrame::IsCommandAllowed(action->data().toInt()));
    EnablePopupMenu(1);
    Repaint();
}

void CModuleListGrid::OnPopupMenuCommand(int32_t, int32_t, int, uint32_t itemId)
{
    for (const MenuItem& item : kMenu)
        if (item.id == itemId) {
            CMainFrame::ExecuteModuleCommand(static_cast<int>(itemId));
            return;
        }
}

void CModuleListGrid::OnColumnHeadingLButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (down)
        PressSortHeading(col);
}

void CModuleListGrid::OnColumnHeadingDblClk(int32_t col, int32_t, GridRect*, GridPoint*, int)
{
    PressSortHeading(col);
}

int CModuleListGrid::OnBeginCellEdit(int32_t col, int32_t row, QWidget**)
{
    if (col != kNameColumn)
        return 0;
    // The name typed belongs to the module shown now, wherever its row goes.
    if (!Hold(m_edited, row))
        m_edited = Selected();
    return 1;
}

int CModuleListGrid::OnEditKey(int32_t col, int32_t, QWidget*, uint32_t* key)
{
    if (col != kNameColumn)
        return 1;
    // Control keys (backspace, Enter, Tab, Esc) are no characters of the name.
    if (*key < 0x20 || *key == 0x7F || IsNameChar(*key))
        return 1;
    platform::ShowMessage(AppString(IDS_INVALID_CHAR), AppString(57344));
    return 0;
}

int CModuleListGrid::OnEndCellEdit(int32_t col, int32_t row, QWidget*, const QString& text, int cancelled)
{
    if (!g_pConfiguration || row > ModuleCount() - 1)
        return 0;
    if (col != kNameColumn)
        return 1;
    // Esc keeps the stored name: nothing to check or to store.
    if (cancelled)
        return 1;
    // Pasted or dropped text never passed the key filter.
    if (const uint32_t refusal = ModuleNameRefusal(text)) {
        platform::ShowMessage(AppString(refusal), AppString(57344));
        return 0;
    }
    // The open edit's text goes to the module it was opened on, never to
    // another one that came into its row (a paste names its row's module).
    int index = RowToModule(row);
    if (IsEditing() && row == GetEditRow() && m_edited.state == Selected::State::Held) {
        index = FindHeld(m_edited);
        if (index < 0)
            return 1; // its module has gone: nothing to store
    }
    CModule* module = ModuleAt(index);
    if (!module)
        return 0;
    const std::string name = platform::FromQString(text);
    if (name != module->GetUserName()) {
        module->SetUserName(name);
        if (CModuleBus* bus = ModuleBusOf(g_pConfiguration))
            bus->CheckAllModules(0);
        MarkDocumentModified();
    }
    Repaint();
    return 1;
}

int CModuleListGrid::OnEditMoveNext(int32_t col, int32_t, int32_t*, int32_t*)
{
    return col == kNameColumn ? 1 : 0;
}

void CModuleListGrid::OnCurrentRowChanged(int32_t, int32_t newRow)
{
    if (m_listMoves == 0 || m_selected.state == Selected::State::None)
        TakeSelection(newRow);
    PublishSelection();
}

QString CModuleListGrid::OnQueryHeldItem(int32_t col, int32_t row)
{
    // A row is the module it shows: a press held while a search re-sorted
    // the list finds the same module there, or is not delivered.
    const CModule* module = row >= 0 && row < ModuleCount() ? ModuleAt(RowToModule(row)) : nullptr;
    if (!module)
        return CCellGrid::OnQueryHeldItem(col, row);
    return QStringLiteral("%1:%2:").arg(col).arg(module->GetSerialNumber()) +
           platform::ToQString(module->GetDesignation());
}

int CModuleListGrid::OnDrawFocusFrame(QPainter* dc, GridRect* rect)
{
    // The module the commands would act on has gone: no row stands for it.
    if (m_selected.state == Selected::State::Gone)
        return 1;
    // A solid frame inside the cell; right and bottom edge one pixel in.
    const int w = rect->Width() - 1, h = rect->Height() - 1;
    if (w < 1 || h < 1)
        return 0;
    dc->save();
    dc->setPen(QPen(Qt::black, 1, Qt::SolidLine));
    dc->setBrush(Qt::NoBrush);
    dc->drawRect(QRect(rect->left, rect->top, w - 1, h - 1));
    dc->restore();
    return 1;
}
