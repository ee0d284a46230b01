#include "grid/GridDataSource.h"

#include <algorithm>

#include "grid/CellGrid.h"

CGridMemoryDataSource::Row* CGridMemoryDataSource::FindRow(int32_t row)
{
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
        std::vector<Row> grown(static_cast<size_t>(m_firstRow - row));
        grown.insert(grown.end(), std::make_move_iterator(m_rows.begin()), std::make_move_iterator(m_rows.end()));
        m_rows = std::move(grown);
        m_firstRow = row;
    } else if (static_cast<int64_t>(row) - m_firstRow >= static_cast<int64_t>(m_rows.size())) {
        m_rows.resize(static_cast<size_t>(static_cast<int64_t>(row) - m_firstRow + 1));
    }
    return m_rows[static_cast<size_t>(static_cast<int64_t>(row) - m_firstRow)];
}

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
        std::vector<std::unique_ptr<CGridCell>> grown(n + r.cells.size());
        std::move(r.cells.begin(), r.cells.end(), grown.begin() + static_cast<std::ptrdiff_t>(n));
        r.cells = std::move(grown);
        r.firstCol = col;
    } else if (static_cast<int64_t>(col) - r.firstCol >= static_cast<int64_t>(r.cells.size())) {
        r.cells.resize(static_cast<size_t>(static_cast<int64_t>(col) - r.firstCol + 1));
    }
    return r.cells[static_cast<size_t>(static_cast<int64_t>(col) - r.firstCol)];
}

int CGridMemoryDataSource::InsertRow(int32_t row)
{
    if (FindRow(row) == nullptr)
        return 1;
    m_rows.insert(m_rows.begin() + (static_cast<int64_t>(row) - m_firstRow), Row{});
    return 0;
}

int CGridMemoryDataSource::DeleteRow(int32_t row)
{
    if (FindRow(row) == nullptr)
        return 0;
    m_rows.erase(m_rows.begin() + (static_cast<int64_t>(row) - m_firstRow));
    if (m_rows.empty())
        m_firstRow = 0;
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
    node->reset();
    return 0;
}

int CGridMemoryDataSource::GetCell(int32_t col, int32_t row, CGridCell* cell)
{
    Row* r = FindRow(row);
    if (r == nullptr)
        return 1;
    std::unique_ptr<CGridCell>* node = FindNode(*r, col);
    if (node == nullptr || !*node)
        return 1;
    cell->AddInfoFrom(node->get());
    return 0;
}

int CGridMemoryDataSource::SetCell(int32_t col, int32_t row, const CGridCell* cell)
{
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
    return SortRange(0, INT32_MAX, cols, count, flags);
}

int CGridMemoryDataSource::SortRange(int32_t startRow, int32_t limitRow, const int32_t* cols, int count, int flags)
{
    if (m_rows.empty() || startRow >= limitRow || FindRow(startRow) == nullptr)
        return 1;
    const int64_t first = static_cast<int64_t>(startRow) - m_firstRow;
    const int64_t end =
        std::min<int64_t>(static_cast<int64_t>(m_rows.size()), static_cast<int64_t>(limitRow) - m_firstRow);
    const size_t n = static_cast<size_t>(end - first);
    if (n < 2)
        return 0;

    // A missing key cell compares as an empty cell.
    const CGridCell empty;
    auto key = [&](const Row& r, int k) -> const CGridCell* {
        Row& rr = const_cast<Row&>(r);
        std::unique_ptr<CGridCell>* node = FindNode(rr, cols[k]);
        return (node != nullptr && *node) ? node->get() : &empty;
    };
    // Positive: a belongs after b. All keys equal keeps the input order.
    auto compare = [&](const Row& a, const Row& b) -> int {
        for (int k = 0; k < count; ++k) {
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
    std::vector<Row> b(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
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
        a.swap(b);
    }
    std::move(a.begin(), a.end(), m_rows.begin() + first);
    return 0;
}

void CGridMemoryDataSource::DropRowsFrom(int32_t row)
{
    if (m_rows.empty())
        return;
    const int64_t i = std::max<int64_t>(0, static_cast<int64_t>(row) - m_firstRow);
    if (i < static_cast<int64_t>(m_rows.size()))
        m_rows.resize(static_cast<size_t>(i));
    if (m_rows.empty())
        m_firstRow = 0;
}

void CGridMemoryDataSource::ClearColumnCells(int32_t col)
{
    for (Row& r : m_rows) {
        if (std::unique_ptr<CGridCell>* node = FindNode(r, col))
            node->reset();
    }
}
