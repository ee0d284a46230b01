#pragma once
// CCellGrid: the spreadsheet-like window on which every table of the program
// is built. Owners derive from it, override its notification and query
// operations (each override uses `override`) and call its operations.
//
// Conventions of the interface:
// - Columns and rows are 32-bit; data columns and rows count from 0, heading
//   columns and rows are -1, -2, ... (the heading cells live in the same data
//   source); (-1, -1) is the corner.
// - Results: 0 done, 1 bad argument or impossible, 2 refused by a query of the
//   owner or the data source. Query operations answer non-zero to allow.
//   The grid shows no message and throws nothing.
// - Texts are QString. Owners holding Windows-1252 model texts convert with
//   platform::ToQString / FromQString (platform/qt/QtText.h).
// - Rectangles are GridRect (right and bottom exclusive), colours GridColor
//   (0x00BBGGRR), keys virtual-key codes (grid/GridTypes.h), characters Unicode.
// - Parts are named by section: 1 cell area, 2 column heading, 3 row heading,
//   4 corner button, 5 horizontal scroll bar, 6 vertical scroll bar, 7 sheet tabs.
// - A grid is put on a dialog with AttachToDialogItem: the placeholder is the
//   dialog's descendant whose property "controlId" (or, failing that, whose
//   objectName) is the control id; the grid takes its place, geometry and id.
#include <QFont>
#include <QPen>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "grid/GridCell.h"
#include "grid/GridCellType.h"
#include "grid/GridCellTypes.h"
#include "grid/GridDataSource.h"
#include "grid/GridEdits.h"
#include "grid/GridSheet.h"
#include "grid/GridTypes.h"

class QAction;
class QMenu;
class QPainter;
class CGridCellArea;
class CGridColumnHeading;
class CGridRowHeading;
class CGridCornerButton;
class CGridVScrollBar;
class CGridHScrollBar;
class CGridHintWnd;
class CGridSheetTabs;

// Finds the placeholder control `id` among the descendants of `parent`
// (property "controlId", else objectName equal to the decimal id); null when none.
QWidget* FindDialogItem(QWidget* parent, int id);

class CCellGrid : public QWidget {
    Q_OBJECT

public:
    enum Section : int {
        CellArea = 1,
        ColumnHeading = 2,
        RowHeading = 3,
        Corner = 4,
        HScroll = 5,
        VScroll = 6,
        SheetTabs = 7
    };
    // Control ids of the parts and edits.
    enum : int {
        IdCellArea = 1,
        IdColumnHeading = 2,
        IdRowHeading = 3,
        IdCorner = 4,
        IdSheetTabs = 5,
        IdVScroll = 6,
        IdHScroll = 7,
        IdInCellEdit = 123,
        IdMaskedEdit = 124,
        IdDropList = 123 // the drop-down list of a list cell has the in-cell edit's id
    };
    // Cell-type event codes of OnCellTypeEvent. What `param` carries:
    //   EvCheckToggled   the check box's new value (an int, not a pointer); sent after
    //                    the value was stored in the cell.
    //   EvListFilling    QStringList*, empty: choices the owner appends come first.
    //   EvListFilled     QStringList*, the owner's choices plus the cell's label lines;
    //                    the owner may change it, the list shows what it then holds.
    //   EvListSelChanged the row (an int) of the entry about to be chosen.
    //   EvListChosen     QString*, the chosen text; the owner may change it. Return
    //                    non-zero and the cell takes the text, 0 and it stays.
    // Pointers are valid during the call only. Only EvListChosen's result is used.
    enum : int32_t {
        EvCheckToggled = 53,
        EvListFilled = 100,
        EvListChosen = 101,
        EvListSelChanged = 102,
        EvListFilling = 103
    };

    explicit CCellGrid(QWidget* parent = nullptr);
    ~CCellGrid() override;

    // ---- Construction and attachment -------------------------------------------------
    // Takes over the placeholder control `id` of `parent` (see the file comment):
    // geometry, layout slot, id; takes the parent's font as the sheet's default
    // font, creates the parts, then OnInitGrid and OnInitSheet(0). 1 done, 0 when
    // there is no such placeholder (nothing else happens then).
    int AttachToDialogItem(QWidget* parent, int id);
    // Lays out the parts when the grid is used as a plain widget (no placeholder).
    int CreateParts();

    // ---- Layout and painting -----------------------------------------------------------
    void LayoutParts();
    // The owner may switch painting off around bulk changes and repaint once
    // afterwards; returns 0.
    int EnablePainting(int on);
    int IsPaintingEnabled() const { return m_paintingEnabled; }
    void RepaintParts();
    int Repaint();
    int RepaintCell(int32_t col, int32_t row);
    int RepaintRow(int32_t row);
    int RepaintColumn(int32_t col);
    int RepaintRange(int32_t startCol, int32_t startRow, int32_t endCol, int32_t endRow);

    // ---- Sheets --------------------------------------------------------------------------
    int SetSheetCount(int count);
    int GetSheetCount() const { return static_cast<int>(m_sheets.size()); }
    int SelectSheet(int index, int redraw);
    int GetCurrentSheetIndex() const { return m_sheetIndex; }
    CGridSheetInfo* GetSheet() const { return m_sheet; }

    // ---- Cell types and data sources -----------------------------------------------------
    int AddCellType(CGridCellType* type);
    CGridCellType* GetCellTypeById(int id);
    CGridCellType* GetCellTypeAt(int32_t col, int32_t row);
    // Registers a data source of the owner (not owned): gives it this grid and
    // its index (from 1) as id and returns that index; -1 for null.
    int AddDataSource(CGridDataSource* source);

    // ---- Popup menu ------------------------------------------------------------------------
    QMenu* GetPopupMenu() const { return m_popupMenu.get(); }
    int EmptyPopupMenu();
    int AddPopupMenuItem(uint32_t id, const QString& text);
    int RemovePopupMenuItem(uint32_t itemId);
    int EnablePopupMenu(int on);
    // 1 popup menu off, 2 refused by OnPopupMenuOpen, 3 the menu could not be
    // shown, 0 after the menu ran (whether or not an item was chosen).
    int ShowPopupMenu(int32_t col, int32_t row, const GridPoint* screenPoint, int section);
    // Runs a chosen item id through OnPopupMenuCommand (ids above 999 only).
    void OnCommand(uint32_t id);
    // Cell-type message: OnTypeMessage of the type `typeId`; an unknown id reaches the normal type.
    int SendCellTypeMessage(int typeId, intptr_t param);

    // ---- Cell access -------------------------------------------------------------------------
    int ReadCell(int32_t col, int32_t row, CGridCell* cell);
    int ReadCellForDisplay(int32_t col, int32_t row, CGridCell* cell);
    int WriteCell(int32_t col, int32_t row, const CGridCell* cell);
    int32_t ToDataColumn(int32_t col) const;
    int ClearCellData(int32_t col, int32_t row);
    int SetColumnDefaults(int32_t col, const CGridCell* cell);
    int GetColumnDefaults(int32_t col, CGridCell* cell);
    int GetCellText(int32_t col, int32_t row, QString* text);
    // Valid until the next use of the grid's scratch cell (text getters, type
    // lookups, moves). Null when the cell has no text.
    const QString* GetCellTextPtr(int32_t col, int32_t row);
    // One-property setters: 0, or 1 when the cell lies outside the grid.
    int SetCellText(int32_t col, int32_t row, const QString& text);
    int SetCellNumber(int32_t col, int32_t row, double value);
    int SetCellLabel(int32_t col, int32_t row, const QString& label);
    int SetCellTextColor(int32_t col, int32_t row, GridColor color);
    int SetCellBackColor(int32_t col, int32_t row, GridColor color);
    int SetCellType(int32_t col, int32_t row, int32_t typeId);
    int SetCellTypeStyle(int32_t col, int32_t row, int32_t style);

    // ---- Rows, columns, sizes ------------------------------------------------------------------
    int SetRowCount(int32_t rows, int redraw = 1);
    int32_t GetRowCount() const { return m_sheet->rowCount; }
    int SetColumnCount(int32_t cols, int redraw = 1);
    int32_t GetColumnCount() const { return m_sheet->colCount; }
    int SetColumnWidth(int32_t col, int32_t width);
    int GetColumnWidthTo(int32_t col, int32_t* width) const;
    int32_t GetColumnWidth(int32_t col) const;
    int SetDefaultColumnWidth(int32_t width);
    int AutoSizeColumns(int32_t startCol, int32_t endCol, int32_t maxRows, int flags);
    int FitColumnsToWidth(int32_t startCol, int32_t endCol);
    // The one width rule of every grid: a shown column is at least as wide as
    // each line of its heading, the longest entry of any drop-down list in it
    // (column default or a row's own) and the texts its read-only plain cells
    // show (those handed in at display time too; with
    // SetWidthRuleCoversEditableTexts, the typed-in ones as well), in the
    // fonts they are drawn with.
    int32_t MinimumColumnWidth(int32_t col);
    // Widens one shown column to its minimum (never narrows it below that);
    // true when it grew. Other columns give back their width beyond their
    // own minimum where the grid would no longer fit its window. Edits and
    // live repaints call it, so new texts show whole too.
    bool WidenColumnToFit(int32_t col);
    // Whether the width rule measures the texts of editable plain cells too
    // (off: read-only texts only, as tables of free text want).
    void SetWidthRuleCoversEditableTexts(bool on) { m_fitEditableTexts = on; }
    bool WidthRuleCoversEditableTexts() const { return m_fitEditableTexts; }
    // Whether the width rule leaves only the text margins beside a text
    // (on), or room for a cell's 3D border as well (off, the default): a
    // grid of many columns takes the tight form to fit a small screen.
    void SetWidthRuleTight(bool on) { m_tightWidthRule = on; }
    // Marks `col` as a column of live values: from now on the width rule
    // measures its heading and what its cells show now, not what they show
    // later, so that values changing at display time never widen it (and the
    // window with it); a later value that does not fit shows elided ("…").
    void SetLiveColumn(int32_t col);
    // The same, and the column stays wide enough for every text a row can
    // show there (textsByRow[row]: the values its range can give), measured
    // in the row's font; it widens now where it must.
    void SetLiveColumn(int32_t col, const std::vector<QStringList>& textsByRow);
    bool IsLiveColumn(int32_t col) const { return m_liveColumnWidths.count(col) != 0; }
    // Widens every shown column (width > 0) to its minimum, and makes a single
    // heading row tall enough for its most lines. Runs after OnInitGrid, and
    // after every call that shares out or measures widths.
    void WidenColumnsToHeadings();
    int SetUniformRowHeight(int on);
    int SetRowHeight(int32_t row, int32_t height);
    int32_t GetRowHeight(int32_t row) const;
    int InsertRow(int32_t row);
    int AppendRow();
    int DeleteRow(int32_t row);
    int MoveColumn(int32_t fromCol, int32_t toCol, int before);
    int LockColumns(int32_t count);
    int LockRows(int32_t count);
    int SetColumnHeadingHeight(int32_t height);
    int SetRowHeadingWidth(int32_t width);
    int32_t GetColumnHeadingHeight() const { return m_sheet->topHeadingHeight; }
    int32_t GetRowHeadingWidth() const { return m_sheet->sideHeadingWidth; }
    int SetVScrollWidth(int32_t width);
    int SetHScrollHeight(int32_t height);
    int32_t GetVScrollWidth() const { return m_sheet->vScrollWidth; }
    int32_t GetHScrollHeight() const { return m_sheet->hScrollHeight; }
    int SetColumnHeadingRows(int count);
    int SetRowHeadingColumns(int count);
    int GetColumnHeadingRows() const { return static_cast<int>(m_sheet->headingRowHeights.size()); }
    int GetRowHeadingColumns() const { return static_cast<int>(m_sheet->headingColWidths.size()); }
    int SetColumnHeadingRowHeight(int32_t row, int32_t height);
    int SetRowHeadingColumnWidth(int32_t col, int32_t width);
    int32_t GetColumnHeadingRowHeight(int32_t row) const;
    int32_t GetRowHeadingColumnWidth(int32_t col) const;
    // The font is borrowed and must outlive the grid (or the next call).
    int SetDefaultFont(const QFont* font);

    // ---- Sorting ---------------------------------------------------------------------------------
    // Flag 2 sorts descending. The grid does not repaint; callers do.
    int SortByColumn(int32_t col, int flags);
    int SortByColumns(int32_t* cols, int count, int flags);

    // ---- Clipboard ---------------------------------------------------------------------------------
    int CopySelection() { return CopySelectionText(0); }
    int CutSelection() { return CopySelectionText(1); }
    int CopySelectionText(int cut);
    int GetSelectionText(QString* text, int clear);
    int CopyTextToClipboard(const QString* text);
    int GetClipboardText(QString* text);
    int PasteFromClipboard();
    int PasteText(const QString* text);

    // ---- Current cell, moves and scrolling ---------------------------------------------------------
    int32_t GetCurrentColumn() const { return m_sheet->curCol; }
    int32_t GetCurrentRow() const { return m_sheet->curRow; }
    int32_t GetLeftColumn() const { return m_sheet->leftCol; }
    int32_t GetRightColumn() const { return m_sheet->rightCol; }
    int32_t GetTopRow() const { return m_sheet->topRow; }
    int32_t GetBottomRow() const { return m_sheet->bottomRow; }
    int MoveToRow(int32_t row);
    int MoveToColumn(int32_t col);
    int MoveToCell(int32_t col, int32_t row);
    // Tab with no edit open: to the next (`forward`) or previous shown cell,
    // row after row; past the last (or first) cell, and always with `leave`
    // (Ctrl+Tab), on to the window's next or previous control. So Tab walks
    // the grid and then reaches the dialog's buttons.
    void TabFromCell(bool forward, bool leave);
    int StepRow(int code);
    int StepColumn(int code);
    int SetTopRow(int32_t row);
    int SetLeftColumn(int32_t col);
    int ScrollRowsBy(int code);
    int ScrollColumnsBy(int code);
    int ClampTopRow(int32_t* row);
    int ClampLeftColumn(int32_t* col);
    int EnsureRowExists(int32_t* row);
    int ClampColumnTarget(int32_t* col);
    void UpdateMaxTopRow();
    void UpdateMaxLeftColumn();
    void ScrollToRequestedRow();
    void ScrollToRequestedColumn();
    void SyncCurrentCell();

    // ---- Hit testing and geometry (cell-area pixels) --------------------------------------------------
    int CellFromPoint(int32_t x, int32_t y, int32_t* col, int32_t* row, GridRect* cellRect);
    int HitTestCell(int32_t x, int32_t y, int32_t* col, int32_t* row) { return CellFromPoint(x, y, col, row, nullptr); }
    int GetCellRect(int32_t col, int32_t row, GridRect* rect);
    int GetCellRectAtOrigin(int32_t* col, int32_t* row, GridRect* rect);

    // ---- Joins ----------------------------------------------------------------------------------------
    int JoinCells(int32_t startCol, int32_t startRow, int32_t endCol, int32_t endRow);
    int EnableJoins(int on);
    int GetJoinRange(int32_t* col, int32_t* row, int32_t* endCol, int32_t* endRow);
    int ToJoinOrigin(int32_t* col, int32_t* row);
    int ReadJoinOrigin(int32_t* col, int32_t* row, CGridCell* cell);

    // ---- Selection -------------------------------------------------------------------------------------
    int EnableMultiSelect(int on);
    int SetWholeRowSelection(int on, int style);
    int ClearSelection();
    int IsCellSelected(int32_t col, int32_t row, int* blockNo = nullptr);
    int SelectRange(int32_t startCol, int32_t startRow, int32_t endCol, int32_t endRow);

    // ---- Editing ------------------------------------------------------------------------------------------
    int BeginEdit();
    // `key` is a character (Unicode); it starts the new text as if typed.
    int BeginEditWithKey(uint32_t key);
    int BeginEditAt(int32_t col, int32_t row, uint32_t key);
    int FinishCellEdit(const QString& text, int cancelled, int moveNext, int32_t nextCol, int32_t nextRow);
    int CancelCellEdit();
    // Ends an open edit as Enter does, without moving on: 1 when no edit is
    // open any more (its text taken), 0 while the owner refuses the text (it
    // has said why; the edit stays open). With `offerRefusedAgain` false a
    // text refused before in this edit, unchanged since, is not offered
    // again: the press that just ended the edit has had its refusal said.
    int TakeCellEdit(bool offerRefusedAgain = true);
    // Before rows move under an open edit (a sort, rows inserted or deleted
    // before it, the row count cut below it): the edit ends in the row it was
    // opened in. A text the owner refuses is dropped, never left open over
    // the row that moves in.
    void EndEditBeforeRowsMove();
    // Moves an open edit of the cells, its text kept, to (col, row): the data
    // it edits is shown there now (an owner that orders its rows itself).
    // 0 moved, 1 no such edit or cell.
    int MoveOpenEdit(int32_t col, int32_t row);
    int IsEditing() const { return m_editing; }
    // Set while the grid is being destroyed: the parts then call back nothing.
    int IsDestroying() const { return m_destroying; }
    int32_t GetEditColumn() const { return m_editCol; }
    int32_t GetEditRow() const { return m_editRow; }
    QWidget* GetActiveEdit() const { return m_activeEdit; }
    const CGridCell* GetEditCell() const { return &m_editCell; }
    QWidget* GetEditHost() const { return m_editHost; }

    // ---- Parts and built-in objects --------------------------------------------------------------------------
    CGridCellArea* GetCellArea() const { return m_cellArea; }
    CGridColumnHeading* GetColumnHeadingWnd() const { return m_columnHeading; }
    CGridRowHeading* GetRowHeadingWnd() const { return m_rowHeading; }
    CGridCornerButton* GetCornerButton() const { return m_corner; }
    CGridVScrollBar* GetVScrollBar() const { return m_vScroll; }
    CGridHScrollBar* GetHScrollBar() const { return m_hScroll; }
    CGridHintWnd* GetHintWnd() const { return m_hint; }
    CGridSheetTabs* GetSheetTabs() const { return m_sheetTabs; }
    CGridInCellEdit* GetInCellEdit() const { return m_inCellEdit; }
    CGridMaskedEdit* GetMaskedEdit() const { return m_maskedEdit; }
    CGridDropListType* GetDropListType() { return &m_dropListType; }
    CGridCheckBoxType* GetCheckBoxType() { return &m_checkBoxType; }
    const QPen& LightPen() const { return m_lightPen; }
    const QPen& DarkPen() const { return m_darkPen; }
    void SetTabBarSizing(int on) { m_tabBarSizing = on; }

    // ---- Notifications and queries (override in owners) ---------------------------------------------------------
    virtual void OnGridFocusGained(int /*section*/) {}
    virtual int OnCellTypeEvent(int32_t /*cellTypeId*/, int32_t /*col*/, int32_t /*row*/, int32_t /*eventCode*/,
                                intptr_t /*param*/)
    {
        return 1;
    }
    virtual void OnInitGrid() {}
    virtual void OnInitSheet(int /*sheet*/) {}
    virtual int OnQueryMoveCell(int32_t /*oldCol*/, int32_t /*oldRow*/, int32_t /*newCol*/, int32_t /*newRow*/)
    {
        return 1;
    }
    virtual int OnQueryScrollView(int32_t /*oldLeftCol*/, int32_t /*oldTopRow*/, int32_t /*newLeftCol*/,
                                  int32_t /*newTopRow*/)
    {
        return 1;
    }
    virtual void OnMovedPastLastRow(int32_t /*rowCount*/, int32_t /*rowsPast*/, int32_t /*rowsAdded*/) {}
    virtual void OnReservedA(intptr_t, intptr_t) {}
    virtual int OnQuerySizeColumn(int32_t /*col*/) { return 1; }
    virtual void OnColumnResizing(int32_t /*col*/, int32_t* /*width*/) {}
    virtual void OnColumnResized(int32_t /*col*/, int32_t* /*width*/) {}
    virtual int OnQuerySizeRow(int32_t /*row*/) { return 1; }
    virtual void OnRowResizing(int32_t /*row*/, int32_t* /*height*/) {}
    virtual void OnRowResized(int32_t /*row*/, int32_t* /*height*/) {}
    virtual int OnQuerySizeColumnHeading() { return 1; }
    virtual int OnQuerySizeRowHeading() { return 1; }
    virtual int OnColumnHeadingResizing(int32_t* /*height*/) { return 1; }
    virtual int OnRowHeadingResizing(int32_t* /*width*/) { return 1; }
    virtual int OnColumnHeadingResized(int32_t* /*height*/) { return 1; }
    virtual int OnRowHeadingResized(int32_t* /*width*/) { return 1; }
    virtual void OnCurrentColumnChanged(int32_t /*oldCol*/, int32_t /*newCol*/) {}
    virtual void OnCurrentRowChanged(int32_t /*oldRow*/, int32_t /*newRow*/) {}
    virtual void OnCurrentCellChanged(int32_t /*oldCol*/, int32_t /*newCol*/, int32_t /*oldRow*/, int32_t /*newRow*/) {}
    virtual void OnLeftColumnChanged(int32_t /*oldLeftCol*/, int32_t /*newLeftCol*/) {}
    virtual void OnTopRowChanged(int32_t /*oldTopRow*/, int32_t /*newTopRow*/) {}
    virtual void OnCellLButton(int32_t /*col*/, int32_t /*row*/, int /*down*/, GridRect* /*cellRect*/,
                               GridPoint* /*point*/, int /*handled*/)
    {
    }
    virtual void OnCellRButton(int32_t /*col*/, int32_t /*row*/, int /*down*/, GridRect* /*cellRect*/,
                               GridPoint* /*point*/, int /*handled*/)
    {
    }
    virtual void OnCellDblClk(int32_t /*col*/, int32_t /*row*/, GridRect* /*cellRect*/, GridPoint* /*point*/,
                              int /*handled*/)
    {
    }
    virtual void OnCellMouseMove(int32_t /*col*/, int32_t /*row*/, GridPoint* /*point*/, uint32_t /*keyFlags*/,
                                 int /*handled*/)
    {
    }
    virtual void OnColumnHeadingLButton(int32_t /*col*/, int32_t /*row*/, int /*down*/, GridRect* /*rect*/,
                                        GridPoint* /*point*/, int /*handled*/)
    {
    }
    virtual void OnColumnHeadingRButton(int32_t /*col*/, int32_t /*row*/, int /*down*/, GridRect* /*rect*/,
                                        GridPoint* /*point*/, int /*handled*/)
    {
    }
    virtual void OnColumnHeadingDblClk(int32_t /*col*/, int32_t /*row*/, GridRect* /*rect*/, GridPoint* /*point*/,
                                       int /*handled*/)
    {
    }
    virtual void OnRowHeadingLButton(int32_t /*col*/, int32_t /*row*/, int /*down*/, GridRect* /*rect*/,
                                     GridPoint* /*point*/, int /*handled*/)
    {
    }
    virtual void OnRowHeadingRButton(int32_t /*col*/, int32_t /*row*/, int /*down*/, GridRect* /*rect*/,
                                     GridPoint* /*point*/, int /*handled*/)
    {
    }
    virtual void OnRowHeadingDblClk(int32_t /*col*/, int32_t /*row*/, GridRect* /*rect*/, GridPoint* /*point*/,
                                    int /*handled*/)
    {
    }
    virtual void OnCornerLButton(int /*down*/, GridRect* /*rect*/, GridPoint* /*point*/, int /*handled*/) {}
    virtual void OnCornerRButton(int /*down*/, GridRect* /*rect*/, GridPoint* /*point*/, int /*handled*/) {}
    virtual void OnCornerDblClk(GridRect* /*rect*/, GridPoint* /*point*/, int /*handled*/) {}
    virtual void OnGridKeyDown(uint32_t* /*key*/, int /*handled*/) {}
    virtual void OnGridKeyUp(uint32_t* /*key*/, int /*handled*/) {}
    virtual void OnGridChar(uint32_t* /*key*/, int /*handled*/) {}
    virtual void OnFetchCell(int32_t /*col*/, int32_t /*row*/, CGridCell* /*cell*/) {}
    virtual void OnStoreCell(int32_t /*col*/, int32_t /*row*/, CGridCell* /*cell*/) {}
    virtual void OnReservedB(intptr_t, intptr_t, intptr_t) {}
    virtual int OnBeginCellEdit(int32_t /*col*/, int32_t /*row*/, QWidget** /*editCtrl*/) { return 1; }
    virtual int OnEditKey(int32_t /*col*/, int32_t /*row*/, QWidget* /*editCtrl*/, uint32_t* /*key*/) { return 1; }
    // Ends an edit of the user (return 0 to refuse the text and keep editing).
    // Paste and cut ask the same question without an open edit: for every data
    // cell they would change that is not read-only, the data source's and then
    // the owner's OnBeginCellEdit and OnEndCellEdit are called once, in that
    // order, with the cell's new text (empty for cut) and cancelled 0; `editCtrl`
    // is the grid's edit control, hidden and not holding the text. A 0 from any
    // of them leaves that cell alone; the grid writes the text itself after a
    // yes. There an owner may check the text and refuse it, and keep its own
    // data in step; it must not open or end an edit, show a modal window, move
    // the current cell, change the selection or the row and column counts, or
    // write the cell being asked about.
    virtual int OnEndCellEdit(int32_t /*col*/, int32_t /*row*/, QWidget* /*editCtrl*/, const QString& /*text*/,
                              int /*cancelled*/)
    {
        return 1;
    }
    virtual int OnEditMoveNext(int32_t /*col*/, int32_t /*row*/, int32_t* /*nextCol*/, int32_t* /*nextRow*/)
    {
        return 1;
    }
    virtual int OnReservedC(intptr_t, intptr_t, intptr_t, intptr_t) { return 1; }
    virtual int OnReservedD(intptr_t, intptr_t, intptr_t, intptr_t) { return 1; }
    virtual void OnPopupMenuCommand(int32_t /*col*/, int32_t /*row*/, int /*section*/, uint32_t /*itemId*/) {}
    virtual int OnPopupMenuOpen(int32_t /*col*/, int32_t /*row*/, int /*section*/) { return 1; }
    // Context-help id of a cell of a part (section as for the hint text); 0: none.
    virtual uint32_t OnQueryHelpContext(int32_t /*col*/, int32_t /*row*/, int /*section*/) { return 0; }
    // Default: "Col:<col> Row:<row>", 1.
    virtual int OnQueryHintText(int32_t col, int32_t row, int section, QString* text);
    virtual int OnQueryVScrollHint(int32_t /*row*/, QString* /*text*/) { return 1; }
    virtual int OnQueryHScrollHint(int32_t /*col*/, QString* /*text*/) { return 1; }
    // Negative: a before b; positive: a after b; flag 2 descending.
    virtual int OnCompareCells(const CGridCell* a, const CGridCell* b, int flags);
    virtual void OnPrepareDC(QPainter* /*dc*/, QPainter* /*bufferDc*/, int /*section*/) {}
    virtual void OnLayoutParts(GridRect* /*cellArea*/, GridRect* /*columnHeading*/, GridRect* /*rowHeading*/,
                               GridRect* /*corner*/, GridRect* /*vScroll*/, GridRect* /*hScroll*/,
                               GridRect* /*sheetTabs*/)
    {
    }
    virtual void OnSheetTabSelected(int /*tabId*/) {}
    // Default: the window colour for the cell area, the button face elsewhere.
    virtual GridColor OnQueryDefaultBackColor(int section);
    virtual int OnDrawFocusFrame(QPainter* dc, GridRect* rect);
    // The name of a cell (or heading cell) that a press held during work is
    // checked against before it is delivered: the same name for the same
    // item after the grid changed. Default: column and row.
    virtual QString OnQueryHeldItem(int32_t col, int32_t row);
    virtual void OnGridFocusLost(int /*section*/) {}
    virtual int OnColumnMoveStart(int32_t /*col*/) { return 1; }
    virtual int OnQueryColumnMove(int32_t /*fromCol*/, int32_t /*toCol*/) { return 1; }
    virtual void OnColumnMoved(int32_t /*fromCol*/, int32_t /*toCol*/) {}
    // Before the owner's tracking window is moved next to the current cell.
    virtual void OnTrackingWindowMove(GridRect* /*windowRect*/, GridRect* /*newRect*/) {}

protected:
    // Runs the popup menu at a screen point and returns the chosen action (null:
    // nothing chosen). Tests override it, since QMenu::exec blocks.
    virtual QAction* ExecPopupMenu(QMenu* menu, const QPoint& screenPos);

    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class CGridCellArea;
    friend class CGridColumnHeading;
    friend class CGridRowHeading;
    friend class CGridCornerButton;
    friend class CGridVScrollBar;
    friend class CGridHScrollBar;
    friend class CGridSheetTabs;
    friend class CGridEditBase;

    int WriteOneProperty(int32_t col, int32_t row, const std::function<void(CGridCell&)>& set);
    CGridDataSource* ColumnSource(int32_t col) const;
    void RecomputeLockedExtents();
    int32_t RowHeightOrDefault(int32_t row) const;
    int32_t ColWidthOrDefault(int32_t col) const;
    int ApplyHeadingTotal(std::vector<int32_t>& sizes, int32_t total);
    void SetupSheet(CGridSheetInfo* sheet);
    void PlaceEdit(QWidget* edit, QWidget* host, const GridRect& rect);

    int m_constructionFailed = 0;
    std::vector<CGridDataSource*> m_dataSources; // entry 0 unused; not owned
    CGridObjectList m_cellTypes;
    CGridCellType m_normalType;
    CGridDropListType m_dropListType;
    CGridCheckBoxType m_checkBoxType;
    CGridSideArrowType m_sideArrowType;
    CGridPrintInfo m_printInfo;
    std::unique_ptr<QMenu> m_popupMenu;
    int32_t m_popupCol = -1, m_popupRow = -1;
    int m_popupSection = 0;
    CGridCell m_scratch;
    std::vector<std::unique_ptr<CGridSheetInfo>> m_sheets;
    int m_sheetIndex = 0;
    int m_paintingEnabled = 1;
    CGridSheetInfo* m_sheet = nullptr;
    CGridCellArea* m_cellArea = nullptr;
    CGridColumnHeading* m_columnHeading = nullptr;
    CGridRowHeading* m_rowHeading = nullptr;
    CGridCornerButton* m_corner = nullptr;
    CGridVScrollBar* m_vScroll = nullptr;
    CGridHScrollBar* m_hScroll = nullptr;
    CGridHintWnd* m_hint = nullptr;
    CGridSheetTabs* m_sheetTabs = nullptr;
    int m_tabBarSizing = 0;
    QWidget* m_trackingWindow = nullptr;
    CGridInCellEdit* m_inCellEdit = nullptr;
    CGridMaskedEdit* m_maskedEdit = nullptr;
    int m_editing = 0;
    // The text the owner refused last in this edit run (valid while set).
    QString m_refusedEditText;
    bool m_editRefused = false;
    int m_finishingEdit = 0;
    int32_t m_editRow = -1;
    int32_t m_editCol = -1;
    QPointer<QWidget> m_activeEdit;
    CGridCell m_editCell;
    QWidget* m_editHost = nullptr;
    QPen m_lightPen;
    QPen m_darkPen;
    QFont m_dialogFont;
    int m_partsCreated = 0;
    int m_inLayout = 0;
    bool m_fitEditableTexts = false;
    bool m_tightWidthRule = false;
    // Live columns and the width their texts needed when they were marked.
    std::map<int32_t, int32_t> m_liveColumnWidths;
    int m_attached = 0;
    uint32_t m_keyMods = 0; // MK_SHIFT / MK_CONTROL of the key being handled
    int m_destroying = 0;
    void ComputeBottomRightVisible();
    int32_t StepTarget(bool rows, int code, bool* ok);
    // The visible row (column) under a cell-area pixel and its edges; -1 when none.
    int32_t VisibleIndexAt(bool rows, int32_t pos, int32_t* start, int32_t* end);
    void AxisEdges(bool rows, int32_t first, int32_t last, int32_t* lo, int32_t* hi);
};
