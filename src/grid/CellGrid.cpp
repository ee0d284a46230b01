/*
 * Puts a grid together from child widgets and keeps them arranged and painted for the current
 * sheet, m_sheet. Attaching, resizing and changing the sheet all end in LayoutParts, which
 * computes the rectangles, stores them in the sheet and places the parts. The repaint methods obey
 * m_paintingEnabled, so a caller can group several changes into one repaint. Cell types and data
 * sources are registered under numbers and get a pointer back to the grid. A choice in the popup
 * menu travels from ShowPopupMenu through OnCommand to OnPopupMenuCommand.
 */
#include "grid/CellGrid.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QVariant>
#include <algorithm>
#include <cstring>

#include "grid/GridParts.h"
#include "platform/qt/QtText.h"

namespace {

// Depth-first search for the layout that holds `w` directly. Items that are no layouts pass null
// into the recursion, which the first test ends.
QLayout* FindLayoutOf(QLayout* layout, QWidget* w)
{
    if (layout == nullptr)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w)
            return layout;
        if (QLayout* inner = FindLayoutOf(item->layout(), w))
            return inner;
    }
    return nullptr;
}

} // namespace

// A controlId property takes precedence over an object name, whatever the order of the widgets.
// The second search skips widgets that have a controlId: one named "1001" with controlId 7 is not
// found as 1001.
QWidget* FindDialogItem(QWidget* parent, int id)
{
    if (parent == nullptr)
        return nullptr;
    const QList<QWidget*> all = parent->findChildren<QWidget*>();
    for (QWidget* w : all) {
        const QVariant v = w->property("controlId");
        if (v.isValid() && v.toInt() == id)
            return w;
    }
    const QString name = QString::number(id);
    for (QWidget* w : all) {
        if (w->objectName() == name && !w->property("controlId").isValid())
            return w;
    }
    return nullptr;
}

CCellGrid::CCellGrid(QWidget* parent) : QWidget(parent)
{
    m_popupMenu = std::make_unique<QMenu>();
    m_lightPen = QPen(ToQColor(GridSysColor(COLOR_BTNHIGHLIGHT)), 1);
    m_darkPen = QPen(ToQColor(GridSysColor(COLOR_BTNSHADOW)), 1);

    m_cellArea = new CGridCellArea(this, this);
    m_columnHeading = new CGridColumnHeading(this, this);
    m_rowHeading = new CGridRowHeading(this, this);
    m_corner = new CGridCornerButton(this, this);
    m_vScroll = new CGridVScrollBar(this, this);
    m_hScroll = new CGridHScrollBar(this, this);
    m_sheetTabs = new CGridSheetTabs(this, this);
    m_hint = new CGridHintWnd(this);
    m_inCellEdit = new CGridInCellEdit(this);
    m_maskedEdit = new CGridMaskedEdit(this);
    m_inCellEdit->SetGrid(this);
    m_maskedEdit->SetGrid(this);
    m_inCellEdit->hide();
    m_maskedEdit->hide();
    // Focus given to the grid lands in the cell area.
    setFocusProxy(m_cellArea);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // Needs the two edits above, which SetupSheet hands to the sheet. During construction an
    // OnInitSheet of a derived class is not reached; AttachToDialogItem calls it again for sheet
    // 0.
    SetSheetCount(1);
    m_sheetIndex = 0;
    m_sheet = m_sheets[0].get();
    m_printInfo.Attach(this, m_sheet);

    AddCellType(&m_normalType);
    AddCellType(&m_dropListType);
    AddCellType(&m_checkBoxType);
    AddCellType(&m_sideArrowType);
}

CCellGrid::~CCellGrid()
{
    // The parts, edits and the drop list must not call back into a half-destroyed
    // grid: they go first, while the grid is still whole, and call nothing back.
    m_destroying = 1;
    m_editing = 0;
    m_inCellEdit->SetGrid(nullptr);
    m_maskedEdit->SetGrid(nullptr);
    if (CGridDropListBox* list = m_dropListType.GetListBox())
        delete list;
    delete m_inCellEdit;
    delete m_maskedEdit;
    delete m_cellArea;
    delete m_columnHeading;
    delete m_rowHeading;
    delete m_corner;
    delete m_vScroll;
    delete m_hScroll;
    delete m_sheetTabs;
    // The sources are only detached, not deleted. Free entries are null; a source still in the
    // table must be alive at this point.
    for (CGridDataSource* s : m_dataSources) {
        if (s != nullptr)
            s->SetGrid(nullptr);
    }
    delete m_hint;
}

// Puts the grid in the place of the placeholder widget and takes over its id. Returns 0 with
// nothing changed when there is no such widget or it is the grid itself, otherwise 1.
int CCellGrid::AttachToDialogItem(QWidget* parent, int id)
{
    QWidget* placeholder = FindDialogItem(parent, id);
    if (placeholder == nullptr || placeholder == this)
        return 0;
    QWidget* host = placeholder->parentWidget();
    // Layouts run at show: take the placeholder's real geometry now, so that the
    // set-up in OnInitGrid sizes its columns from the final width.
    if (host != nullptr && host->layout() != nullptr)
        host->layout()->activate();
    const QRect geometry = placeholder->geometry();
    // isHidden tells whether the widget was hidden explicitly. isVisible would be false for every
    // widget of a dialog not shown yet.
    const bool visible = !placeholder->isHidden();
    setParent(host);
    setGeometry(geometry);
    setSizePolicy(placeholder->sizePolicy());
    // In a layout the grid takes the placeholder's room too: without its
    // minimum a dialog of fixed size would shrink the grid to nothing.
    setMinimumSize(placeholder->minimumSize());
    if (host != nullptr) {
        if (QLayout* layout = FindLayoutOf(host->layout(), placeholder)) {
            // replaceWidget hands back the layout item of the old widget, which the caller has to
            // delete.
            delete layout->replaceWidget(placeholder, this);
        }
    }
    // The placeholder lives on until the event loop deletes it. Without its controlId, a search
    // for the id finds the grid first.
    placeholder->setProperty("controlId", QVariant());
    placeholder->hide();
    placeholder->deleteLater();
    setProperty("controlId", id);
    setObjectName(QString::number(id));

    m_dialogFont = parent->font();
    setFont(m_dialogFont);
    // The sheet keeps the address of the member, not a copy of the font.
    m_sheet->defaultFont = &m_dialogFont;
    CreateParts();
    setVisible(visible);
    m_attached = 1;
    // The hooks run once the geometry, font and parts are in place; the headings are measured only
    // after both hooks have had their turn.
    OnInitGrid();
    OnInitSheet(0);
    WidenColumnsToHeadings();
    return 1;
}

// The widgets already exist since the constructor; this marks them as ready and arranges them for
// the first time.
int CCellGrid::CreateParts()
{
    m_partsCreated = 1;
    LayoutParts();
    return 0;
}

// ---- Layout and painting ------------------------------------------------------------

void CCellGrid::LayoutParts()
{
    // Placing the parts can lead back into this method. Three nested runs are let through, a
    // fourth returns at once.
    if (m_inLayout > 2)
        return;
    ++m_inLayout;
    CGridSheetInfo* s = m_sheet;
    const int32_t W = width();
    const int32_t H = height();
    // Working copies: setting one to 0 hides a bar for this layout only, while the sheet keeps its
    // configured size.
    int32_t VW = s->vScrollWidth;
    int32_t HH = s->hScrollHeight;
    int32_t TW = s->tabBarWidth;
    const int32_t CH = s->topHeadingHeight;
    const int32_t RW = s->sideHeadingWidth;

    const int32_t cellsWidth = W - RW;
    // Leaves at least 20 pixels beside the tab bar for the horizontal scroll bar.
    if (TW > 0 && TW > cellsWidth - 20)
        TW = cellsWidth - 20;
    int32_t colSum = 0;
    for (int32_t c = 0; c < s->colCount && colSum < cellsWidth; ++c)
        colSum += s->columns[static_cast<size_t>(c)].width;
    // When all columns fit beside the vertical bar, the tabs may take the whole bottom strip. With
    // W 400 and VW 17, TW becomes 386; while the vertical bar is shown, the horizontal one would
    // end at 383 and so has no width.
    if (colSum + VW < cellsWidth && TW > 0)
        TW = W - VW + 3;

    // Stops at the first row that exceeds the room, so a long sheet is not walked to its end. The
    // 64-bit sum cannot overflow on the way.
    auto rowsFit = [&](int32_t avail) {
        int64_t sum = 0;
        for (int32_t r = 0; r < s->rowCount && sum <= avail; ++r)
            sum += GetRowHeight(r);
        return sum <= avail;
    };
    bool vHidden = rowsFit(H - CH);
    if (vHidden)
        VW = 0;
    // The tabs share the bottom strip with the horizontal bar, so the strip goes only when there
    // are no tabs either.
    if (cellsWidth - VW >= colSum && TW <= 0)
        HH = 0;
    // A horizontal bar takes height from the rows: test them again with it, so
    // the last row never hides under the bar without a vertical bar to reach it.
    if (HH > 0 && vHidden && !rowsFit(H - CH - HH)) {
        VW = s->vScrollWidth;
        vHidden = false;
    }
    if (HH == 0 && !vHidden && cellsWidth - VW < colSum)
        HH = s->hScrollHeight;

    GridRect vs{W - VW, 0, W, H - HH};
    GridRect hs{TW, H - HH, W - VW, H};
    GridRect tabs{0, H - HH, TW, H};
    GridRect colHead{RW, 0, W - VW, CH};
    GridRect rowHead{0, CH, RW, H - HH};
    GridRect corner{0, 0, RW, CH};
    GridRect cells{RW, CH, W - VW, H - HH};
    // Gets the rectangles by pointer before they are stored or used, so changes made there take
    // effect below.
    OnLayoutParts(&cells, &colHead, &rowHead, &corner, &vs, &hs, &tabs);

    auto place = [](QWidget* w, const GridRect& r) {
        if (r.IsEmpty()) {
            w->setGeometry(QRect(r.left, r.top, 0, 0));
            w->hide();
        } else {
            w->setGeometry(r.ToQRect());
            w->show();
        }
    };
    s->vScrollRect = vs;
    s->hScrollRect = hs;
    s->sheetTabsRect = tabs;
    // While the tab bar is being resized only the bottom strip is placed anew; the cells and
    // headings stay as they are.
    if (m_tabBarSizing) {
        place(m_hScroll, hs);
        place(m_sheetTabs, tabs);
        m_hScroll->Refresh();
        m_sheetTabs->Refresh();
    } else {
        s->cellAreaRect = cells;
        s->columnHeadingRect = colHead;
        s->rowHeadingRect = rowHead;
        s->cornerRect = corner;
        // A window smaller than its headings would give a negative size.
        s->cellAreaWidth = std::max(0, cells.Width());
        s->cellAreaHeight = std::max(0, cells.Height());
        m_cellArea->setGeometry(cells.ToQRect());
        m_cellArea->show();
        place(m_columnHeading, colHead);
        place(m_rowHeading, rowHead);
        place(m_corner, corner);
        place(m_vScroll, vs);
        place(m_hScroll, hs);
        place(m_sheetTabs, tabs);
        UpdateMaxTopRow();
        UpdateMaxLeftColumn();
        RepaintParts();
    }
    s->prevTopRow = s->topRow;
    s->prevLeftCol = s->leftCol;
    --m_inLayout;
}

// Only sets the switch. Repaints skipped while it was off are not made up for, so the caller
// repaints after switching on.
int CCellGrid::EnablePainting(int on)
{
    m_paintingEnabled = on;
    return 0;
}

void CCellGrid::RepaintParts()
{
    if (!m_paintingEnabled)
        return;
    m_cellArea->update();
    m_corner->update();
    m_vScroll->Refresh();
    m_hScroll->Refresh();
    m_sheetTabs->Refresh();
    m_columnHeading->Refresh();
    m_rowHeading->Refresh();
}

int CCellGrid::Repaint()
{
    RepaintParts();
    return 0;
}

int CCellGrid::RepaintCell(int32_t col, int32_t row)
{
    if (!m_paintingEnabled)
        return 0;
    // Negative indexes mean the headings, which are repainted whole. The column is tested first,
    // so -1/-1 goes to the row heading.
    if (col <= -1) {
        m_rowHeading->update();
    } else if (row <= -1) {
        m_columnHeading->update();
    } else {
        m_cellArea->RepaintCell(col, row);
    }
    return 0;
}

int CCellGrid::RepaintRow(int32_t row)
{
    if (m_paintingEnabled)
        m_cellArea->RepaintRow(row);
    return 0;
}

int CCellGrid::RepaintColumn(int32_t col)
{
    if (!m_paintingEnabled)
        return 0;
    // Live values change at display time: a longer one widens its column
    // (which moves the columns after it) instead of being cut.
    if (WidenColumnToFit(col)) {
        // Columns moved: every cell at once (the value shows with this tick), the rest as it comes.
        RepaintParts();
        m_cellArea->repaint();
    } else
        m_cellArea->RepaintColumn(col);
    return 0;
}

int CCellGrid::RepaintRange(int32_t startCol, int32_t startRow, int32_t endCol, int32_t endRow)
{
    if (m_paintingEnabled)
        m_cellArea->RepaintRange(startCol, startRow, endCol, endRow);
    return 0;
}

void CCellGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int saved = m_paintingEnabled;
    // Keeps LayoutParts from repainting on its own; the call at the end does it once, and only if
    // painting was on before.
    m_paintingEnabled = 0;
    LayoutParts();
    m_paintingEnabled = saved;
    RepaintParts();
}

void CCellGrid::paintEvent(QPaintEvent*)
{
    // The parts paint themselves; only the gaps between them show the grid.
    QPainter p(this);
    p.fillRect(rect(), ToQColor(GridSysColor(COLOR_BTNFACE)));
}

void CCellGrid::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_cellArea->setFocus(event->reason());
}

void CCellGrid::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The pens and heading colour are stored copies of system colours and would keep the old ones
    // after a change of theme.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        for (int i = 0; i < m_cellTypes.GetCapacity(); ++i) {
            if (auto* t = static_cast<CGridCellType*>(m_cellTypes.Get(i)))
                t->OnSystemColorsChanged();
        }
        m_sheet->headingDefaults.SetBackColor(GridSysColor(COLOR_BTNFACE));
        m_lightPen = QPen(ToQColor(GridSysColor(COLOR_BTNHIGHLIGHT)), 1);
        m_darkPen = QPen(ToQColor(GridSysColor(COLOR_BTNSHADOW)), 1);
    }
}

// ---- Sheets --------------------------------------------------------------------------

void CCellGrid::SetupSheet(CGridSheetInfo* sheet)
{
    // All sheets share the grid's two edit widgets; the selection and the memory data source
    // belong to the single sheet.
    sheet->selection.Attach(this, sheet);
    sheet->memoryDataSource->SetGrid(this);
    sheet->inCellEdit = m_inCellEdit;
    sheet->maskedEdit = m_maskedEdit;
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    sheet->vScrollWidth = extent;
    sheet->hScrollHeight = extent;
}

// Returns 0 on success and 1 for a count outside 1 to 1024, which changes nothing. Sheets that
// remain keep their contents.
int CCellGrid::SetSheetCount(int count)
{
    if (count < 1 || count > 1024)
        return 1;
    CGridSheetInfo* previous = m_sheet;
    const int oldCount = static_cast<int>(m_sheets.size());
    if (count < oldCount) {
        // The current sheet is about to be destroyed by the resize, so its pointer must not be
        // restored afterwards.
        if (m_sheetIndex >= count)
            previous = nullptr;
        m_sheets.resize(static_cast<size_t>(count));
    }
    for (int i = oldCount; i < count; ++i) {
        m_sheets.push_back(std::make_unique<CGridSheetInfo>());
        SetupSheet(m_sheets.back().get());
        // OnInitSheet works on the current sheet, so each new one is made current for the length
        // of the call.
        m_sheet = m_sheets.back().get();
        OnInitSheet(i);
    }
    m_sheet = previous != nullptr ? previous : m_sheets[0].get();
    // Goes to sheet 0 first because SelectSheet reads from m_sheet, which must be a living sheet.
    // With 5 sheets, index 4 current and a new count of 3, it passes through sheet 0 and ends at
    // index 2.
    if (m_sheetIndex >= count) {
        m_sheetIndex = 0;
        m_sheet = m_sheets[0].get();
        SelectSheet(count - 1, 1);
    }
    return 0;
}

int CCellGrid::SelectSheet(int index, int redraw)
{
    if (index < 0 || index >= static_cast<int>(m_sheets.size()))
        return 1;
    const int saved = m_paintingEnabled;
    // Without redraw the layout is still computed; just the painting is left out.
    if (!redraw)
        m_paintingEnabled = 0;
    // Done before the switch, so that handlers set off by the change of focus still see the old
    // sheet.
    if (isVisible())
        m_cellArea->setFocus();
    CGridSheetInfo* next = m_sheets[static_cast<size_t>(index)].get();
    // The tab bar keeps its width from sheet to sheet.
    if (m_sheet != nullptr)
        next->tabBarWidth = m_sheet->tabBarWidth;
    m_sheet = next;
    m_printInfo.Attach(this, next);
    m_sheetIndex = index;
    // No real position is -1, so the old values cannot pass for the new sheet's. LayoutParts sets
    // both to the current position at its end.
    next->prevTopRow = -1;
    next->prevLeftCol = -1;
    LayoutParts();
    m_paintingEnabled = saved;
    return 0;
}

// ---- Cell types and data sources -------------------------------------------------------

int CCellGrid::AddCellType(CGridCellType* type)
{
    if (type == nullptr)
        return -1;
    const int id = m_cellTypes.Add(type);
    if (id < 0)
        return -1;
    type->SetGrid(this);
    type->SetId(id);
    return id;
}

// Never returns null: a negative or unknown id yields the normal type.
CGridCellType* CCellGrid::GetCellTypeById(int id)
{
    if (id < 0)
        return &m_normalType;
    auto* t = static_cast<CGridCellType*>(m_cellTypes.Get(id));
    return t != nullptr ? t : &m_normalType;
}

CGridCellType* CCellGrid::GetCellTypeAt(int32_t col, int32_t row)
{
    // m_scratch is shared by the grid's methods, and each call overwrites it. A cell without a
    // type of its own counts as type 0.
    ReadCellForDisplay(col, row, &m_scratch);
    return GetCellTypeById(m_scratch.IsPropertySet(GCP_CELLTYPE) ? m_scratch.GetCellType() : 0);
}

int CCellGrid::AddDataSource(CGridDataSource* source)
{
    if (source == nullptr)
        return -1;
    source->SetGrid(this);
    // Entry 0 is never used. The table grows by 16 whenever no entry is free
    // (growing only when the count reaches the capacity would stop at 15
    // sources, as entry 0 is never counted).
    size_t i = 1;
    // Takes the first free entry, so numbers are reused. From an empty table the first source gets
    // 1; with 1 to 15 taken, the table grows to 32 and the next gets 16.
    while (i < m_dataSources.size() && m_dataSources[i] != nullptr)
        ++i;
    if (i >= m_dataSources.size())
        m_dataSources.resize(m_dataSources.size() + 16, nullptr);
    m_dataSources[i] = source;
    source->SetId(static_cast<int>(i));
    return static_cast<int>(i);
}

int CCellGrid::SendCellTypeMessage(int typeId, intptr_t param)
{
    return GetCellTypeById(typeId)->OnTypeMessage(param);
}

// ---- Popup menu -------------------------------------------------------------------------

int CCellGrid::EmptyPopupMenu()
{
    m_popupMenu->clear();
    return 0;
}

int CCellGrid::AddPopupMenuItem(uint32_t id, const QString& text)
{
    // An empty text or the id -1 makes a separator. Its data is 0, which OnCommand ignores.
    if (text.isEmpty() || id == static_cast<uint32_t>(-1)) {
        QAction* sep = m_popupMenu->addSeparator();
        sep->setData(0u);
        return 0;
    }
    QAction* a = m_popupMenu->addAction(text);
    a->setData(id);
    return 0;
}

int CCellGrid::RemovePopupMenuItem(uint32_t itemId)
{
    // actions() returns a copy of the list, and the method leaves after the first match.
    // removeAction does not delete the action, hence the delete.
    for (QAction* a : m_popupMenu->actions()) {
        if (!a->isSeparator() && a->data().toUInt() == itemId) {
            m_popupMenu->removeAction(a);
            delete a;
            return 0;
        }
    }
    return 1;
}

int CCellGrid::EnablePopupMenu(int on)
{
    m_sheet->popupMenuOn = on;
    return 0;
}

QAction* CCellGrid::ExecPopupMenu(QMenu* menu, const QPoint& screenPos)
{
    return menu->exec(screenPos);
}

// Returns 1 when the menu is switched off, 2 when OnPopupMenuOpen refuses and 3 without a menu; 0
// means it was shown, even if nothing was chosen.
int CCellGrid::ShowPopupMenu(int32_t col, int32_t row, const GridPoint* screenPoint, int section)
{
    if (!m_sheet->popupMenuOn)
        return 1;
    // A cell inside a joined range is reported as the range's origin; the corner, with both
    // indexes negative, is left as it is.
    if (col >= 0 || row >= 0)
        ToJoinOrigin(&col, &row);
    if (!OnPopupMenuOpen(col, row, section))
        return 2;
    // Stored before the menu opens, because OnCommand takes the place of the click from these
    // members.
    m_popupCol = col;
    m_popupRow = row;
    m_popupSection = section;
    if (!m_popupMenu)
        return 3;
    const QPoint pos = screenPoint != nullptr ? QPoint(screenPoint->x, screenPoint->y) : QCursor::pos();
    QAction* chosen = ExecPopupMenu(m_popupMenu.get(), pos);
    if (chosen != nullptr)
        OnCommand(chosen->data().toUInt());
    return 0;
}

void CCellGrid::OnCommand(uint32_t id)
{
    // Only the low 16 bits count, and values up to 999 are dropped: 66536 arrives as 1000 and is
    // passed on, 999 is not.
    const uint32_t low = id & 0xFFFF;
    if (low > 999)
        OnPopupMenuCommand(m_popupCol, m_popupRow, m_popupSection, low);
}

// ---- Default bodies with logic -----------------------------------------------------------

int CCellGrid::OnQueryHintText(int32_t col, int32_t row, int, QString* text)
{
    *text = QStringLiteral("Col:%1 Row:%2").arg(col).arg(row);
    return 1;
}

GridColor CCellGrid::OnQueryDefaultBackColor(int section)
{
    return section == CellArea ? GridSysColor(COLOR_WINDOW) : GridSysColor(COLOR_BTNFACE);
}

QString CCellGrid::OnQueryHeldItem(int32_t col, int32_t row)
{
    return QStringLiteral("%1:%2").arg(col).arg(row);
}

int CCellGrid::OnDrawFocusFrame(QPainter* dc, GridRect* rect)
{
    const int32_t col = m_sheet->curCol, row = m_sheet->curRow;
    // The cell type may draw its own frame; any result but 0 means the dotted one is not needed.
    const int r = GetCellTypeAt(col, row)->DrawFocusFrame(dc, rect, col, row);
    if (r != 0)
        return r;
    const GridRect f{rect->left, rect->top, rect->right - 1, rect->bottom - 1};
    if (f.Width() < 2 || f.Height() < 2)
        return 0;
    dc->save();
    QPen pen(Qt::black, 1, Qt::DotLine);
    dc->setPen(pen);
    dc->setBrush(Qt::NoBrush);
    // Qt's outline reaches one pixel past the given width, hence the -1. A cell from 0 to 50 gets
    // a frame over pixels 0 to 48.
    dc->drawRect(QRect(f.left, f.top, f.Width() - 1, f.Height() - 1));
    dc->restore();
    return 1;
}

int CCellGrid::OnCompareCells(const CGridCell* a, const CGridCell* b, int flags)
{
    // Missing cells go last in both directions, since this comes before the swap for descending
    // order.
    if (a == nullptr)
        return b != nullptr ? 1 : 0;
    if (b == nullptr)
        return -1;
    // Bit 2 of the flags means descending: swapping the operands reverses every comparison below.
    const CGridCell* x = (flags & 2) ? b : a;
    const CGridCell* y = (flags & 2) ? a : b;
    // Cells without text go last (first when descending) whatever their type, and
    // a pair compares as numbers when either is a number cell: an edited or
    // pasted cell (text type) in a number column then still sorts by value, and
    // the order does not depend on which of the two came first.
    const QString* tx = x->GetTextPtr();
    const QString* ty = y->GetTextPtr();
    if (tx == nullptr)
        return ty == nullptr ? 0 : 1;
    if (ty == nullptr)
        return -1;
    auto isNumber = [](const CGridCell* c) {
        const int16_t t = c->GetDataType();
        return t == 2 || t == 3 || t == 5;
    };
    if (isNumber(x) || isNumber(y)) {
        // By value 10 comes after 9, while as text "10" would come first. Values that are neither
        // smaller nor larger count as equal.
        const double vx = x->GetNumber(), vy = y->GetNumber();
        return vx < vy ? -1 : (vx > vy ? 1 : 0);
    }
    // Byte-wise over the Windows-1252 bytes, as the program's texts sort everywhere.
    const int c = platform::FromQString(*tx).compare(platform::FromQString(*ty));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
