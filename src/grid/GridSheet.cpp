/*
 * Keeps track of which cells are selected and which must be redrawn, and sets a new sheet's
 * starting state. The SelectBy methods turn keys, presses and drags into StartBlock and
 * ExtendBlock calls on a list of blocks, the last of which is the one being extended. Changes to
 * existing blocks are queued in the cell area's redraw list, if the selection has a grid with a
 * cell area. EnumFirst and EnumNext later walk the selected cells through HitTest, so overlapping
 * blocks don't yield a cell twice.
 */
#include "grid/GridSheet.h"

#include <algorithm>
#include <cstring>

#include "grid/CellGrid.h"
#include "grid/GridParts.h"

// ---- CGridRedrawList ------------------------------------------------------------------

void CGridRedrawList::AddRange(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow)
{
    // The first range overwrites the bounds instead of widening them, because Clear leaves the old
    // values in place.
    if (m_ranges.empty()) {
        m_minCol = firstCol;
        m_maxCol = lastCol;
        m_minRow = firstRow;
        m_maxRow = lastRow;
    } else {
        m_minCol = std::min(m_minCol, firstCol);
        m_maxCol = std::max(m_maxCol, lastCol);
        m_minRow = std::min(m_minRow, firstRow);
        m_maxRow = std::max(m_maxRow, lastRow);
    }
    m_ranges.push_back({firstCol, firstRow, lastCol, lastRow});
}

// Grows the first range to enclose the new one instead of adding an entry. Cells in between are
// included: (1,1)-(2,2) merged with the cell (5,5) becomes (1,1)-(5,5).
void CGridRedrawList::MergeRange(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow)
{
    if (m_ranges.empty()) {
        AddRange(firstCol, firstRow, lastCol, lastRow);
        return;
    }
    Range& r = m_ranges.front();
    r.firstCol = std::min(r.firstCol, firstCol);
    r.firstRow = std::min(r.firstRow, firstRow);
    r.lastCol = std::max(r.lastCol, lastCol);
    r.lastRow = std::max(r.lastRow, lastRow);
    m_minCol = std::min(m_minCol, r.firstCol);
    m_maxCol = std::max(m_maxCol, r.lastCol);
    m_minRow = std::min(m_minRow, r.firstRow);
    m_maxRow = std::max(m_maxRow, r.lastRow);
}

int CGridRedrawList::ContainsCell(int32_t col, int32_t row) const
{
    // The bounds reject most distant cells quickly. They can also span gaps between ranges, so a
    // cell inside them still has to be looked up in the list.
    if (m_ranges.empty() || col < m_minCol || col > m_maxCol || row < m_minRow || row > m_maxRow)
        return 0;
    for (const Range& r : m_ranges) {
        if (col >= r.firstCol && col <= r.lastCol && row >= r.firstRow && row <= r.lastRow)
            return 1;
    }
    return 0;
}

void CGridRedrawList::MarkCellDone(int32_t col, int32_t row)
{
    m_done.emplace_back(col, row);
}

int CGridRedrawList::IsCellDone(int32_t col, int32_t row) const
{
    // A linear search, so each call costs more as more cells are marked done.
    return std::find(m_done.begin(), m_done.end(), std::make_pair(col, row)) != m_done.end() ? 1 : 0;
}

void CGridRedrawList::Clear()
{
    m_ranges.clear();
    m_done.clear();
}

// ---- CGridSelection -------------------------------------------------------------------

CGridRedrawList* CGridSelection::CellAreaList() const
{
    if (m_grid == nullptr || m_grid->GetCellArea() == nullptr)
        return nullptr;
    return &m_grid->GetCellArea()->RedrawList();
}

// Keeps the mode and the anchor cell, but GetAnchor refuses to report the anchor until a new block
// starts. Forgetting the last pressed cell lets the same cell be selected again.
int CGridSelection::Clear()
{
    m_blocks.clear();
    m_hasSelection = 0;
    m_enumerating = 0;
    m_lastPressCol = -1;
    m_lastPressRow = -1;
    return 0;
}

// Existing blocks were computed for the old mode, so they are dropped first.
int CGridSelection::SetMode(int mode)
{
    Clear();
    m_mode = mode;
    return 0;
}

// Derives the ordered limits from the start and end cells, which keep their direction: a block
// dragged from row 5 up to row 2 gets minRow 2 and maxRow 5. In row mode the columns hit don't
// matter.
void CGridSelection::Recompute(Block& b) const
{
    if ((m_mode & ModeRows) && m_sheet != nullptr) {
        b.minCol = 0;
        b.maxCol = m_sheet->colCount;
    } else {
        b.minCol = std::min(b.startCol, b.endCol);
        b.maxCol = std::max(b.startCol, b.endCol);
    }
    b.minRow = std::min(b.startRow, b.endRow);
    b.maxRow = std::max(b.startRow, b.endRow);
}

// Adds a block beside the existing ones. A caller that wants a single selection must clear first.
int CGridSelection::StartBlock(int32_t col, int32_t row)
{
    m_anchorCol = m_startCol = col;
    m_anchorRow = m_startRow = row;
    m_hasSelection = 1;
    Block b{col, col, row, row, col, col, row, row, 1};
    Recompute(b);
    m_blocks.push_back(b);
    m_pending = 1;
    return 0;
}

int CGridSelection::ExtendBlock(int32_t col, int32_t row)
{
    // The result 1 means there is nothing to extend, and callers then start a block instead.
    if (!m_hasSelection || m_blocks.empty())
        return 1;
    Block& b = m_blocks.back();
    const Block old = b;
    b.endCol = col;
    b.endRow = row;
    Recompute(b);
    b.state = 1;
    m_pending = 0;
    if (CGridRedrawList* list = CellAreaList()) {
        const int32_t c0 = std::min(old.minCol, b.minCol), c1 = std::max(old.maxCol, b.maxCol);
        const int32_t r0 = std::min(old.minRow, b.minRow), r1 = std::max(old.maxRow, b.maxRow);
        // Only the strips between the old and new end are queued. If a block from (1,1) moves its
        // end from (3,3) to (3,5), columns 1 to 3 of rows 3 to 5 are added, and no column strip.
        if (old.endRow != b.endRow)
            list->AddRange(c0, std::min(old.endRow, b.endRow), c1, std::max(old.endRow, b.endRow));
        if (old.endCol != b.endCol)
            list->AddRange(std::min(old.endCol, b.endCol), r0, std::max(old.endCol, b.endCol), r1);
    }
    return 0;
}

int CGridSelection::GetAnchor(int32_t* col, int32_t* row) const
{
    if (!m_hasSelection)
        return 1;
    *col = m_anchorCol;
    *row = m_anchorRow;
    return 0;
}

// Returns the state of the block hit, or 0 and an untouched blockNo on a miss. Where blocks
// overlap the last one wins, unless ModeFirstHit stops at the first.
int CGridSelection::HitTest(int32_t col, int32_t row, int* blockNo) const
{
    int state = 0;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        const Block& b = m_blocks[i];
        if (col >= b.minCol && col <= b.maxCol && row >= b.minRow && row <= b.maxRow) {
            state = b.state;
            if (blockNo != nullptr)
                *blockNo = static_cast<int>(i);
            if (m_mode & ModeFirstHit)
                break;
        }
    }
    return state;
}

// With no blocks it returns 1 and leaves the four outputs unset, so callers must test the result.
int CGridSelection::GetBounds(int32_t* minCol, int32_t* minRow, int32_t* maxCol, int32_t* maxRow) const
{
    if (m_blocks.empty())
        return 1;
    int32_t c0 = m_blocks[0].minCol, c1 = m_blocks[0].maxCol, r0 = m_blocks[0].minRow, r1 = m_blocks[0].maxRow;
    for (const Block& b : m_blocks) {
        c0 = std::min(c0, b.minCol);
        c1 = std::max(c1, b.maxCol);
        r0 = std::min(r0, b.minRow);
        r1 = std::max(r1, b.maxRow);
    }
    *minCol = c0;
    *minRow = r0;
    *maxCol = c1;
    *maxRow = r1;
    return 0;
}

void CGridSelection::AddBoundsToRedraw(CGridRedrawList* list) const
{
    int32_t c0, r0, c1, r1;
    if (list != nullptr && GetBounds(&c0, &r0, &c1, &r1) == 0)
        list->AddRange(c0, r0, c1, r1);
}

int CGridSelection::EnumFirst(int32_t* col, int32_t* row)
{
    // Without blocks the current cell is the whole result. The enumeration is left switched off,
    // so the next EnumNext ends it.
    if (m_blocks.empty()) {
        *col = m_sheet != nullptr ? m_sheet->curCol : -1;
        *row = m_sheet != nullptr ? m_sheet->curRow : -1;
        m_enumerating = 0;
        return 0;
    }
    GetBounds(&m_enumMinCol, &m_enumMinRow, &m_enumMaxCol, &m_enumMaxRow);
    if (m_sheet != nullptr) {
        m_enumMinCol = std::min(m_enumMinCol, m_sheet->curCol);
        m_enumMaxCol = std::max(m_enumMaxCol, m_sheet->curCol);
        m_enumMinRow = std::min(m_enumMinRow, m_sheet->curRow);
        m_enumMaxRow = std::max(m_enumMaxRow, m_sheet->curRow);
    }
    m_enumCol = m_enumMinCol;
    m_enumRow = m_enumMinRow;
    m_enumerating = 1;
    return EnumNext(col, row);
}

int CGridSelection::EnumNext(int32_t* col, int32_t* row)
{
    if (!m_enumerating)
        return 1;
    while (m_enumRow <= m_enumMaxRow) {
        // Row mode reports one cell for each row. Otherwise the scan goes through the enclosing
        // rectangle row by row and skips cells outside the blocks.
        const int32_t lastCol = (m_mode & ModeRows) ? m_enumMinCol : m_enumMaxCol;
        while (m_enumCol <= lastCol) {
            const int32_t c = m_enumCol++;
            if (HitTest(c, m_enumRow, nullptr) != 0) {
                *col = c;
                *row = m_enumRow;
                return 0;
            }
        }
        m_enumCol = m_enumMinCol;
        ++m_enumRow;
    }
    m_enumerating = 0;
    return 1;
}

void CGridSelection::RedrawOldAndClear()
{
    // The redraw must be queued first, as the bounds come from the blocks that Clear removes.
    AddBoundsToRedraw(CellAreaList());
    Clear();
}

// Shift extends the last block, Ctrl adds one and a plain key replaces the selection. The cell
// last pressed with the mouse is skipped, as the press has already handled it.
void CGridSelection::SelectByKey(int32_t col, int32_t row, bool shift, bool ctrl)
{
    if (col == m_lastPressCol && row == m_lastPressRow)
        return;
    if (shift) {
        if (ExtendBlock(col, row) != 0)
            StartBlock(col, row);
        return;
    }
    if (!ctrl)
        RedrawOldAndClear();
    StartBlock(col, row);
}

void CGridSelection::SelectByPress(int32_t col, int32_t row, uint32_t keyFlags)
{
    if (col == m_lastPressCol && row == m_lastPressRow)
        return;
    // Ctrl is tested before Shift, so both together start a new block.
    if (keyFlags & MK_CONTROL) {
        StartBlock(col, row);
    } else if ((keyFlags & MK_SHIFT) && m_hasSelection) {
        ExtendBlock(col, row);
    } else {
        RedrawOldAndClear();
        StartBlock(col, row);
    }
    // Stored last, because RedrawOldAndClear resets both to -1.
    m_lastPressCol = col;
    m_lastPressRow = row;
}

void CGridSelection::SelectByRightPress(int32_t col, int32_t row)
{
    // A right press inside the selection keeps it whole; outside, it selects just that cell.
    if (HitTest(col, row, nullptr) != 0)
        return;
    RedrawOldAndClear();
    StartBlock(col, row);
}

void CGridSelection::SelectByDrag(int32_t col, int32_t row)
{
    if (col == m_lastPressCol && row == m_lastPressRow)
        return;
    // A drag that began on the current cell (a press there moves nothing and so
    // starts no block) selects from that cell.
    if (!m_hasSelection && m_sheet != nullptr && m_sheet->curCol >= 0 && m_sheet->curRow >= 0)
        StartBlock(m_sheet->curCol, m_sheet->curRow);
    if (ExtendBlock(col, row) != 0)
        StartBlock(col, row);
}

// ---- CGridObjectList ------------------------------------------------------------------

int CGridObjectList::Add(void* object, int32_t value, const void* extra16)
{
    if (m_used == static_cast<int>(m_slots.size()))
        m_slots.resize(m_slots.size() + 10);
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot& s = m_slots[i];
        if (s.used)
            continue;
        s.used = true;
        s.object = object;
        s.value = value;
        if (extra16 != nullptr)
            std::memcpy(s.extra, extra16, sizeof(s.extra));
        ++m_used;
        return static_cast<int>(i);
    }
    return -1;
}

void* CGridObjectList::Get(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_slots.size()) || !m_slots[static_cast<size_t>(index)].used)
        return nullptr;
    return m_slots[static_cast<size_t>(index)].object;
}

// ---- CGridSheetInfo -------------------------------------------------------------------

CGridSheetInfo::CGridSheetInfo() : memoryDataSource(std::make_unique<CGridMemoryDataSource>())
{
    headingDefaults.SetBackColor(GridSysColor(COLOR_BTNFACE));
    headingDefaults.SetBorderStyle(0x2000);
    headingDefaults.SetAlignment(0x24);
    // The sheet starts on its own memory source; dataSource merely points to it and owns nothing.
    dataSource = memoryDataSource.get();
    gridLinePen = QPen(ToQColor(GridRgb(220, 220, 220)), 1, Qt::SolidLine);
    // There is no grid yet, so selection changes queue no redraws until Attach is called again
    // with one.
    selection.Attach(nullptr, this);
}

CGridSheetInfo::~CGridSheetInfo() = default;
