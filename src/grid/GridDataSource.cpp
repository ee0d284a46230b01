/*
 * Stores cells in a vector of rows, each with its own vector of owned cell pointers; a first index
 * per vector maps grid numbers, negative ones included, to offsets. Reads go through FindRow and
 * FindNode, which give null outside the stored range, while SetCell goes through MakeRow and
 * MakeNode, which widen it. Pointers and references from these helpers last only until the vector
 * concerned is resized. Inserting or deleting a column also renumbers the grid columns that show
 * this source, and sorting leaves the comparison of cells to the grid.
 */
#include "grid/GridDataSource.h"

#include <algorithm>

#include "grid/CellGrid.h"

CGridMemoryDataSource::Row* CGridMemoryDataSource::FindRow(int32_t row)
{
    // Subtracting in 64 bits keeps extreme row numbers from overflowing. With m_firstRow -2 and 5
    // rows, row 0 is offset 2 and row 3 is offset 5, which is out of range.
    const int64_t i = static_cast<int64_t>(row) - m_firstRow;
    if (i < 0 || i >= static_cast<int64_t>(m_rows.size()))
        return nullptr;
    return &m_rows[static_cast<size_t>(i)];
}

CGridMemoryDataSource::Row& CGridMemoryDataSource::MakeRow(int32_t row)
{
    if (m_rows.empty()) {
        // The first node ever made is row 0; the list then grows towards `row`.
        m_firstRow = 0;
        m_rows.resize(1);
    }
    if (row < m_firstRow) {
        // The front gap is sized from the old m_firstRow, so that field changes last. Going from
        // first row 0 to row -2 puts two empty rows in front, and old row 0 lands at offset 2.
        // Rows are moved because their cells are unique_ptrs and cannot be copied.
        std::vector<Row> grown(static_cast<size_t>(m_firstRow - row));
        grown.insert(grown.end(), std::make_move_iterator(m_rows.begin()), std::make_move_iterator(m_rows.end()));
        m_rows = std::move(grown);
        m_firstRow = row;
    } else if (static_cast<int64_t>(row) - m_firstRow >= static_cast<int64_t>(m_rows.size())) {
        m_rows.resize(static_cast<size_t>(static_cast<int64_t>(row) - m_firstRow + 1));
    }
    return m_rows[static_cast<size_t>(static_cast<int64_t>(row) - m_firstRow)];
}

// There are two levels of absence: a null result means the row does not reach the column, while a
// non-null result may still point to an empty unique_ptr. Callers that need a cell must test both.
std::unique_ptr<CGridCell>* CGridMemoryDataSource::FindNode(Row& r, int32_t col)
{
    const int64_t i = static_cast<int64_t>(col) - r.firstCol;
    if (i < 0 || i >= static_cast<int64_t>(r.cells.size()))
        return nullptr;
    return &r.cells[static_cast<size_t>(i)];
}

std::unique_ptr<CGridCell>& CGridMemoryDataSource::MakeNode(Row& r, int32_t col)
{
    if (r.cells.empty()) {
        r.firstCol = 0;
        r.cells.resize(1);
    }
    if (col < r.firstCol) {
        const size_t n = static_cast<size_t>(r.firstCol - col);
        // The new slots start as null pointers; the old cells move up by n so that they keep their
        // column numbers once firstCol drops to col.
        std::vector<std::unique_ptr<CGridCell>> grown(n + r.cells.size());
        std::move(r.cells.begin(), r.cells.end(), grown.begin() + static_cast<std::ptrdiff_t>(n));
        r.cells = std::move(grown);
        r.firstCol = col;
    } else if (static_cast<int64_t>(col) - r.firstCol >= static_cast<int64_t>(r.cells.size())) {
        r.cells.resize(static_cast<size_t>(static_cast<int64_t>(col) - r.firstCol + 1));
    }
    return r.cells[static_cast<size_t>(static_cast<int64_t>(col) - r.firstCol)];
}

int CGridMemoryDataSource::GetRowCount()
{
    if (m_rows.empty())
        return 0;
    // With m_firstRow -2 and 5 rows this gives 2. A store holding just row 0 also gives 0, so the
    // result cannot tell that case from an empty store.
    return m_firstRow + static_cast<int32_t>(m_rows.size()) - 1;
}

int CGridMemoryDataSource::InsertRow(int32_t row)
{
    // A row just past the last stored one is refused too; such rows come into being when SetCell
    // writes them.
    if (FindRow(row) == nullptr)
        return 1;
    m_rows.insert(m_rows.begin() + (static_cast<int64_t>(row) - m_firstRow), Row{});
    return 0;
}

int CGridMemoryDataSource::DeleteRow(int32_t row)
{
    // A row that was never stored counts as already deleted, so this is success, unlike in
    // InsertRow.
    if (FindRow(row) == nullptr)
        return 0;
    m_rows.erase(m_rows.begin() + (static_cast<int64_t>(row) - m_firstRow));
    if (m_rows.empty())
        m_firstRow = 0;
    return 0;
}

void CGridMemoryDataSource::ShiftGridColumns(int32_t col, int32_t delta)
{
    if (m_grid == nullptr)
        return;
    CGridSheetInfo* sheet = m_grid->GetSheet();
    for (CGridColumnInfo& c : sheet->columns) {
        // A column without a source of its own shows the sheet's source, so that fallback must be
        // resolved before comparing with this one.
        const CGridDataSource* source = c.dataSource != nullptr ? c.dataSource : sheet->dataSource;
        if (source == this && c.dataColumn >= col)
            c.dataColumn += delta;
    }
}

int CGridMemoryDataSource::InsertColumn(int32_t col)
{
    if (m_rows.empty())
        return 1;
    // A column number is first looked up among the grid's columns: the grid
    // column that shows data-source column `col` names the place.
    int32_t at = col;
    if (m_grid != nullptr) {
        const std::vector<CGridColumnInfo>& columns = m_grid->GetSheet()->columns;
        for (size_t g = 0; g < columns.size(); ++g) {
            if (columns[g].dataColumn == col) {
                at = static_cast<int32_t>(g);
                break;
            }
        }
    }
    for (Row& r : m_rows) {
        // A row that ends before this column has nothing to move, and its missing cells already
        // read as empty.
        if (FindNode(r, at) == nullptr)
            continue;
        r.cells.insert(r.cells.begin() + (static_cast<int64_t>(at) - r.firstCol), std::unique_ptr<CGridCell>());
    }
    ShiftGridColumns(at, 1);
    return 0;
}

int CGridMemoryDataSource::DeleteColumn(int32_t col)
{
    if (m_rows.empty())
        return 1;
    for (Row& r : m_rows) {
        std::unique_ptr<CGridCell>* node = FindNode(r, col);
        if (node == nullptr)
            continue;
        node->reset();
        const int64_t i = static_cast<int64_t>(col) - r.firstCol;
        // With columns 0 to 3 stored, deleting 1 closes the gap and leaves 0 to 2; deleting 3 just
        // frees the cell and keeps the position. A row therefore never loses its last node here.
        if (i + 1 < static_cast<int64_t>(r.cells.size()))
            r.cells.erase(r.cells.begin() + i);
    }
    ShiftGridColumns(col, -1);
    return 0;
}

int CGridMemoryDataSource::ClearCell(int32_t col, int32_t row)
{
    Row* r = FindRow(row);
    if (r == nullptr)
        return 1;
    std::unique_ptr<CGridCell>* node = FindNode(*r, col);
    if (node == nullptr)
        return 1;
    // The position stays, so the stored range does not shrink, and clearing an already empty node
    // still returns 0.
    node->reset();
    return 0;
}

int CGridMemoryDataSource::ClearAll()
{
    m_rows.clear();
    m_firstRow = 0;
    // The search position goes back to the origin along with the contents.
    m_findCol = m_findRow = 0;
    return 0;
}

int CGridMemoryDataSource::GetCell(int32_t col, int32_t row, CGridCell* cell)
{
    Row* r = FindRow(row);
    if (r == nullptr)
        return 1;
    std::unique_ptr<CGridCell>* node = FindNode(*r, col);
    // An empty node is reported like a position never stored, and the caller's cell is left
    // untouched in both cases.
    if (node == nullptr || !*node)
        return 1;
    cell->AddInfoFrom(node->get());
    return 0;
}

int CGridMemoryDataSource::SetCell(int32_t col, int32_t row, const CGridCell* cell)
{
    // The row must be made before the node, since the node reference points into that row. An
    // existing cell object is kept and receives the new information.
    Row& r = MakeRow(row);
    std::unique_ptr<CGridCell>& node = MakeNode(r, col);
    if (!node)
        node = std::make_unique<CGridCell>();
    cell->CopyInfoTo(node.get());
    return 0;
}

int CGridMemoryDataSource::GetPrevNonBlankColumn(int32_t* col, int32_t row)
{
    Row* r = FindRow(row);
    if (r == nullptr || r->cells.empty())
        return 1;
    const int32_t last = r->firstCol + static_cast<int32_t>(r->cells.size()) - 1;
    // Starts at the row's last column when *col lies beyond it. The test against *col below makes
    // the search strict: with texts in 2 and 5, starting from 5 gives 2, and starting from 9 gives
    // 5. Columns below 0 are not considered, and *col is unchanged on failure.
    int32_t c = std::min(*col, last);
    for (; c >= 0 && c >= r->firstCol; --c) {
        const std::unique_ptr<CGridCell>& node = r->cells[static_cast<size_t>(c - r->firstCol)];
        if (c != *col && node && node->GetTextLength() > 0) {
            *col = c;
            return 0;
        }
    }
    return 1;
}

int CGridMemoryDataSource::SortByColumns(const int32_t* cols, int count, int flags)
{
    // Starting at 0 leaves the heading rows in place; the limit is cut to the stored rows in
    // SortRange.
    return SortRange(0, INT32_MAX, cols, count, flags);
}

int CGridMemoryDataSource::SortRange(int32_t startRow, int32_t limitRow, const int32_t* cols, int count, int flags)
{
    if (m_rows.empty() || startRow >= limitRow || FindRow(startRow) == nullptr)
        return 1;
    const int64_t first = static_cast<int64_t>(startRow) - m_firstRow;
    const int64_t end =
        std::min<int64_t>(static_cast<int64_t>(m_rows.size()), static_cast<int64_t>(limitRow) - m_firstRow);
    // Cannot wrap: the checks above ensure that startRow is stored and lies below limitRow, so end
    // is greater than first. Rows -1 to 4 sorted from 0 give first 1, end 6 and n 5.
    const size_t n = static_cast<size_t>(end - first);
    if (n < 2)
        return 0;

    // A missing key cell compares as an empty cell.
    const CGridCell empty;
    auto key = [&](const Row& r, int k) -> const CGridCell* {
        // The cast is needed because FindNode takes a mutable Row; nothing is changed through it.
        Row& rr = const_cast<Row&>(r);
        std::unique_ptr<CGridCell>* node = FindNode(rr, cols[k]);
        return (node != nullptr && *node) ? node->get() : &empty;
    };
    // Positive: a belongs after b. All keys equal keeps the input order.
    auto compare = [&](const Row& a, const Row& b) -> int {
        for (int k = 0; k < count; ++k) {
            // The first key that differs decides. Without a grid all rows compare equal and the
            // order stays as it was.
            const int c = m_grid != nullptr ? m_grid->OnCompareCells(key(a, k), key(b, k), flags) : 0;
            if (c != 0)
                return c;
        }
        return 0;
    };

    // Stable bottom-up merge sort. It takes a row from the right run only when
    // the comparison says the left one belongs after it, so it never reads past
    // a run even when an owner's comparison is not a strict weak order.
    std::vector<Row> a(std::make_move_iterator(m_rows.begin() + first), std::make_move_iterator(m_rows.begin() + end));
    // From here until the final move back, the sorted range of m_rows holds emptied rows. A
    // comparison must work from the two cells it is given and must not read or change this source.
    std::vector<Row> b(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            // Both bounds are clamped for a short tail. With n 5 and width 2, the run at 4 gets
            // mid 5 and hi 5, so its row is carried over alone; width 4 then merges 0 to 3 with 4.
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, o = lo;
            while (i < mid && j < hi) {
                if (compare(a[i], a[j]) > 0) {
                    b[o++] = std::move(a[j++]);
                } else {
                    b[o++] = std::move(a[i++]);
                }
            }
            while (i < mid)
                b[o++] = std::move(a[i++]);
            while (j < hi)
                b[o++] = std::move(a[j++]);
        }
        // After the swap a holds the latest pass, so the result is in a however many passes ran.
        a.swap(b);
    }
    std::move(a.begin(), a.end(), m_rows.begin() + first);
    return 0;
}

int CGridMemoryDataSource::Find(const QString* text, int32_t* col, int32_t* row, int flags, bool first)
{
    if (text == nullptr || col == nullptr || row == nullptr || m_rows.empty())
        return 1;
    const Qt::CaseSensitivity cs = (flags & 2) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    auto matches = [&](int32_t c, int32_t r) {
        Row* rr = FindRow(r);
        if (rr == nullptr)
            return false;
        std::unique_ptr<CGridCell>* node = FindNode(*rr, c);
        if (node == nullptr || !*node || (*node)->GetTextPtr() == nullptr)
            return false;
        const QString& t = *(*node)->GetTextPtr();
        return (flags & 1) ? t.compare(*text, cs) == 0 : t.contains(*text, cs);
    };
    // The table searched: rows and columns from 0 to the last stored one.
    int32_t maxCol = -1;
    for (const Row& r : m_rows)
        maxCol = std::max<int32_t>(maxCol, r.firstCol + static_cast<int32_t>(r.cells.size()) - 1);
    const int32_t maxRow = m_firstRow + static_cast<int32_t>(m_rows.size()) - 1;
    if (maxCol < 0 || maxRow < 0)
        return 1;
    const int64_t cols = static_cast<int64_t>(maxCol) + 1, rows = static_cast<int64_t>(maxRow) + 1;
    const int64_t total = cols * rows;
    const bool byColumns = (flags & 4) != 0, backwards = (flags & 8) != 0;
    int64_t pos;
    if (first) {
        pos = backwards ? total - 1 : 0;
    } else {
        // Turns the last hit into a linear position in search order. In a table of 4 columns and 3
        // rows, column 1 of row 2 is 2 * 4 + 1 = 9 by rows and 1 * 3 + 2 = 5 by columns.
        const int64_t cur = byColumns ? static_cast<int64_t>(m_findCol) * rows + m_findRow
                                      : static_cast<int64_t>(m_findRow) * cols + m_findCol;
        pos = backwards ? cur - 1 : cur + 1;
    }
    // Tries each position once. After a previous hit still inside the table, that hit comes last,
    // so a sole match is found again.
    for (int64_t step = 0; step < total; ++step) {
        // The remainder of a negative number is negative in C++, hence the added total: position
        // -1 of 12 becomes 11.
        const int64_t p = ((pos % total) + total) % total;
        const int32_t c = static_cast<int32_t>(byColumns ? p / rows : p % cols);
        const int32_t r = static_cast<int32_t>(byColumns ? p % rows : p / cols);
        if (matches(c, r)) {
            // The hit is remembered for FindNext, whichever text or flags that call brings. A
            // failed search changes neither this position nor the caller's outputs.
            m_findCol = *col = c;
            m_findRow = *row = r;
            return 0;
        }
        pos += backwards ? -1 : 1;
    }
    return 1;
}

int CGridMemoryDataSource::FindFirst(const QString* text, int32_t* col, int32_t* row, int flags)
{
    return Find(text, col, row, flags, true);
}

int CGridMemoryDataSource::FindNext(const QString* text, int32_t* col, int32_t* row, int flags)
{
    // Without an earlier hit the search continues from column 0, row 0, so that cell is tried last
    // when going forwards.
    return Find(text, col, row, flags, false);
}

void CGridMemoryDataSource::DropRowsFrom(int32_t row)
{
    if (m_rows.empty())
        return;
    // A row before the first stored one gives 0 and drops everything. With rows -1 to 4, dropping
    // from 0 gives 1 and keeps the heading row.
    const int64_t i = std::max<int64_t>(0, static_cast<int64_t>(row) - m_firstRow);
    if (i < static_cast<int64_t>(m_rows.size()))
        m_rows.resize(static_cast<size_t>(i));
    if (m_rows.empty())
        m_firstRow = 0;
}

// Unlike DeleteColumn, this leaves the positions in place, so later columns keep their numbers and
// no grid column is shifted.
void CGridMemoryDataSource::ClearColumnCells(int32_t col)
{
    for (Row& r : m_rows) {
        if (std::unique_ptr<CGridCell>* node = FindNode(r, col))
            node->reset();
    }
}
