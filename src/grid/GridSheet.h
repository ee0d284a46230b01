/*
 * Holds the state that the grid's parts share, with the sheet at the centre. The sheet contains
 * its selection, which points back to it for the current cell and the column count, and to the
 * grid for the redraw list. Cell ranges here include both ends, and -1 as a current or pressed
 * cell means there is none. Pointers to grids, sheets and registered objects are borrowed, so
 * their targets must outlive the use.
 */
#pragma once
// One sheet of a grid (a complete table with its size, scroll position, data
// source, selection and look), its multiple selection, the redraw lists of the
// parts, the grid's small object registry and its print settings.
#include <QCursor>
#include <QPen>
#include <cstdint>
#include <memory>
#include <vector>

#include "grid/GridCell.h"
#include "grid/GridDataSource.h"

class CCellGrid;
class CGridSheetInfo;
class QFont;
class QWidget;

// Pairs the ranges to redraw with the cells already done. The two lists are independent: marking a
// cell done doesn't remove it from a range, so a user has to ask for both.
class CGridRedrawList {
public:
    void AddRange(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow);
    void AddCell(int32_t col, int32_t row) { AddRange(col, row, col, row); }
    void MergeRange(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow);
    int ContainsCell(int32_t col, int32_t row) const;
    void MarkCellDone(int32_t col, int32_t row);
    int IsCellDone(int32_t col, int32_t row) const;
    void Clear();
    bool IsEmpty() const { return m_ranges.empty(); }

    struct Range {
        int32_t firstCol, firstRow, lastCol, lastRow;
    };
    const std::vector<Range>& Ranges() const { return m_ranges; }

private:
    std::vector<Range> m_ranges;
    std::vector<std::pair<int32_t, int32_t>> m_done;
    // The box around all ranges, meaningful only while m_ranges has entries.
    int32_t m_minCol = 0, m_maxCol = -1, m_minRow = 0, m_maxRow = -1;
};

class CGridSelection {
public:
    // Flags to be combined: 0x12 selects whole rows and stops at the first block hit. The
    // selection's own methods test just ModeRows and ModeFirstHit.
    enum : int { ModeNone = 0, ModeBlocks = 1, ModeRows = 2, ModeFirstHit = 0x10 };

    void Attach(CCellGrid* grid, CGridSheetInfo* sheet)
    {
        m_grid = grid;
        m_sheet = sheet;
    }
    // The int results of the block methods are status codes, with 0 for success and 1 for nothing
    // to work on. HitTest differs and returns a block state.
    int Clear();
    int SetMode(int mode);
    int GetMode() const { return m_mode; }
    int StartBlock(int32_t col, int32_t row);
    int ExtendBlock(int32_t col, int32_t row);
    int GetAnchor(int32_t* col, int32_t* row) const;
    int HitTest(int32_t col, int32_t row, int* blockNo) const;
    int GetBounds(int32_t* minCol, int32_t* minRow, int32_t* maxCol, int32_t* maxRow) const;
    void AddBoundsToRedraw(CGridRedrawList* list) const;
    int EnumFirst(int32_t* col, int32_t* row);
    int EnumNext(int32_t* col, int32_t* row);
    int HasSelection() const { return m_hasSelection; }
    int BlockCount() const { return static_cast<int>(m_blocks.size()); }

    void SelectByKey(int32_t col, int32_t row, bool shift, bool ctrl);
    void SelectByPress(int32_t col, int32_t row, uint32_t keyFlags);
    void SelectByRightPress(int32_t col, int32_t row);
    void SelectByDrag(int32_t col, int32_t row);

private:
    // The start cell stays fixed while the end cell follows the user. The min and max fields are
    // derived, so Recompute must run after a change to either cell.
    struct Block {
        int32_t startCol, endCol, startRow, endRow;
        int32_t minCol, maxCol, minRow, maxRow;
        // Must not be 0 in a stored block, since HitTest uses 0 for a miss.
        int state;
    };
    void Recompute(Block& b) const;
    void RedrawOldAndClear();
    CGridRedrawList* CellAreaList() const;

    std::vector<Block> m_blocks;
    int32_t m_startCol = -1, m_startRow = -1;
    int m_hasSelection = 0;
    int m_mode = 0;
    int m_pending = 0;
    // The area to scan is fixed by EnumFirst, while the blocks are looked up live. Blocks added
    // outside it during an enumeration are not visited.
    int32_t m_enumMinCol = 0, m_enumMinRow = 0, m_enumMaxCol = -1, m_enumMaxRow = -1;
    int32_t m_enumCol = 0, m_enumRow = 0;
    int m_enumerating = 0;
    CCellGrid* m_grid = nullptr;
    CGridSheetInfo* m_sheet = nullptr;
    // Set by mouse presses alone; key, press and drag selection ignore this cell until Clear
    // resets it.
    int32_t m_lastPressCol = -1, m_lastPressRow = -1;
    int32_t m_anchorCol = -1, m_anchorRow = -1;
};

// A registry of borrowed objects (the grid's cell types live in one).
class CGridObjectList {
public:
    int Add(void* object, int32_t value = 0, const void* extra16 = nullptr);
    void* Get(int index) const;
    int GetCount() const { return m_used; }
    int GetCapacity() const { return static_cast<int>(m_slots.size()); }

private:
    struct Slot {
        bool used = false;
        // Never deleted here; the owner must keep it alive while it is registered.
        void* object = nullptr;
        int32_t value = 0;
        uint8_t extra[16] = {};
    };
    std::vector<Slot> m_slots;
    // Counts the used slots, whereas m_slots.size() is the capacity and includes free ones.
    int m_used = 0;
};

// Print settings; the program never prints, the object only travels with the sheet.
class CGridPrintInfo {
public:
    void Attach(CCellGrid* grid, CGridSheetInfo* sheet)
    {
        m_grid = grid;
        m_sheet = sheet;
    }
    int marginLeft = 25, marginTop = 25, marginRight = 25, marginBottom = 25;
    int scale = 100;

private:
    CCellGrid* m_grid = nullptr;
    CGridSheetInfo* m_sheet = nullptr;
};

// Settings of one column. The defaults pointer starts out null, so test it before use.
struct CGridColumnInfo {
    int32_t width = 75;
    CGridDataSource* dataSource = nullptr; // null: the sheet's
    std::unique_ptr<CGridCell> defaults;
    int32_t dataColumn = 0;
};

// Everything a sheet holds. The parts and the grid read and write its fields
// directly, as they all work on the current sheet.
class CGridSheetInfo {
public:
    CGridSheetInfo();
    ~CGridSheetInfo();
    // A copy's selection and dataSource would still point into the original sheet, so copying is
    // ruled out.
    CGridSheetInfo(const CGridSheetInfo&) = delete;
    CGridSheetInfo& operator=(const CGridSheetInfo&) = delete;

    int32_t colCount = 0;
    int32_t curCol = -1, prevCurCol = -1;
    int32_t leftCol = 0, prevLeftCol = 0, maxLeftCol = 0;
    int32_t defaultColWidth = 75;
    int32_t rightCol = 0;
    int32_t requestedCol = -1;
    std::vector<CGridColumnInfo> columns;

    int32_t rowCount = 0;
    int32_t curRow = -1, prevCurRow = -1;
    int32_t topRow = 0, prevTopRow = 0, maxTopRow = 0;
    std::vector<int32_t> rowHeights; // empty in common-height mode
    int32_t defaultRowHeight = 20;
    int uniformRowHeight = 0;
    int32_t bottomRow = 0;
    int32_t requestedRow = -1;

    // The braces make a list with one element of height 20, not 20 elements. The same holds for
    // the widths below.
    std::vector<int32_t> headingRowHeights{20}; // row -1 first
    std::vector<int32_t> headingColWidths{25};  // column -1 first

    CGridCell plainDefaults;
    CGridCell headingDefaults;

    int32_t topHeadingHeight = 20;
    int32_t sideHeadingWidth = 40;
    // A size above 0 asks for the bar, and 0 keeps ShowIfNeeded from bringing it up. Where the bar
    // really lies is in vScrollRect and hScrollRect.
    int32_t vScrollWidth = 16;
    int32_t hScrollHeight = 16;
    int32_t tabBarWidth = 0;

    int32_t cellAreaWidth = 0, cellAreaHeight = 0;
    GridRect cellAreaRect, columnHeadingRect, rowHeadingRect, cornerRect, sheetTabsRect, vScrollRect, hScrollRect;

    int wholeRowSelection = 0;
    int multiSelection = 0;
    int highlightFlags = 1;
    int frame3dWidth = 1;
    int popupMenuOn = 0;
    int toolTipsOn = 0;
    // Nonzero shows the hint window while the thumb is dragged.
    int vScrollHints = 0, hScrollHints = 0;
    int headingSizingMode = 1;
    int autoSizeOnDblClk = 1;
    int joinsOn = 1;
    int columnMoving = 0;
    int textOverflow = 1;
    int gridLines = 1;
    // With 1 the grid scrolls during a thumb drag, with other values on release. A vertical 2 also
    // holds the thumb in the middle of its bar.
    int vScrollMode = 0, hScrollMode = 0;
    int dragScrollExponent = 0;
    int dragScrollPauseMs = 200;
    int keyRepeatDivisor = 0;
    int keyRepeatPauseMs = 0;
    // The horizontal bar counts its positions from lockedCols and leaves lockedColsWidth out of
    // its page size.
    int32_t lockedCols = 0, lockedRows = 0, lockedColsWidth = 0, lockedRowsHeight = 0;

    const QFont* defaultFont = nullptr;
    // Not owned; it starts as memoryDataSource, which the sheet does own.
    CGridDataSource* dataSource = nullptr;
    std::unique_ptr<CGridMemoryDataSource> memoryDataSource;
    int moveCause = 0; // 0 key or program, 1 left, 2 right, 3 move or wheel, 4 scroll bar
    uint32_t mouseKeyFlags = 0;
    CGridSelection selection;
    QWidget* inCellEdit = nullptr;
    QWidget* maskedEdit = nullptr;
    int32_t textMargin = 4;
    QPen gridLinePen;
    int cancelEditOnLeave = 0;
    int wholeRowFrameStyle = 1;
};
