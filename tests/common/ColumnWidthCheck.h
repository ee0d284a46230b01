#pragma once
// The grids' width rule as a user sees it: the columns of a grid whose heading
// lines or drop-down entries do not fit, measured with the fonts they are
// drawn in.
#include <QFontMetrics>
#include <QStringList>
#include <string>
#include <vector>

#include "grid/CellGrid.h"
#include "grid/GridCell.h"
#include "grid/GridSheet.h"

namespace gridtest {

// The columns of `grid` whose heading, list entries or cell texts do not fit, as text.
inline std::vector<std::string> CutColumns(CCellGrid& grid, const std::string& where)
{
    std::vector<std::string> cut;
    const QFont sheetFont = grid.GetSheet()->defaultFont ? *grid.GetSheet()->defaultFont : grid.font();
    const int margin = grid.GetSheet()->textMargin;
    const auto width = [&](const CGridCell& cell, const QString& text) {
        return QFontMetrics(cell.GetFont() ? *cell.GetFont() : sheetFont).horizontalAdvance(text);
    };
    for (int32_t col = 0; col < grid.GetColumnCount(); ++col) {
        const int32_t w = grid.GetColumnWidth(col);
        if (w <= 0)
            continue;
        CGridCell heading;
        grid.ReadCellForDisplay(col, -1, &heading);
        const QString text = heading.GetTextPtr() ? *heading.GetTextPtr() : QString();
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (width(heading, line) + 2 * margin > w)
                cut.push_back(where + " heading \"" + line.toStdString() + "\"");
        for (int32_t row = -1; row < grid.GetRowCount(); ++row) {
            CGridCell cell;
            if (row < 0)
                grid.GetColumnDefaults(col, &cell);
            else
                grid.ReadCellForDisplay(col, row, &cell);
            // The texts a plain cell shows: read-only ones (live values too)
            // and, where the grid's rule covers them, typed-in ones.
            const bool plain = !cell.IsPropertySet(GCP_CELLTYPE) || cell.GetCellType() == 0;
            const bool covered = cell.GetReadOnly() || grid.WidthRuleCoversEditableTexts();
            if (row >= 0 && plain && covered && !cell.IsPropertySet(GCP_JOIN) && cell.GetTextPtr() &&
                width(cell, *cell.GetTextPtr()) + 2 * margin > w)
                cut.push_back(where + " text \"" + cell.GetTextPtr()->toStdString() + "\" in row " +
                              std::to_string(row) + " column " + std::to_string(col));
            if (!cell.IsPropertySet(GCP_CELLTYPE) || cell.GetCellType() != 1 || !cell.GetLabelPtr())
                continue;
            for (const QString& entry : cell.GetLabelPtr()->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (width(cell, entry) + 2 * margin + 16 > w)
                    cut.push_back(where + " list entry \"" + entry.toStdString() + "\" in row " + std::to_string(row));
        }
    }
    return cut;
}

// The column headed "Anzeige" (in either heading row), -1 when the grid has none.
inline int32_t LiveColumn(CCellGrid& grid)
{
    for (int32_t col = 0; col < grid.GetColumnCount(); ++col) {
        for (int32_t headingRow : {-1, -2}) {
            QString text;
            grid.GetCellText(col, headingRow, &text);
            if (text == QStringLiteral("Anzeige"))
                return col;
        }
    }
    return -1;
}

// Per row, the widest of textsByRow[row] where it does not fit column `col`,
// measured in the font the row's cell is drawn in, as text.
inline std::vector<std::string> CutTexts(CCellGrid& grid, int32_t col, const std::vector<QStringList>& textsByRow,
                                         const std::string& where)
{
    std::vector<std::string> cut;
    const QFont sheetFont = grid.GetSheet()->defaultFont ? *grid.GetSheet()->defaultFont : grid.font();
    const int margin = grid.GetSheet()->textMargin;
    const int32_t w = grid.GetColumnWidth(col);
    for (int32_t row = 0; row < grid.GetRowCount() && row < static_cast<int32_t>(textsByRow.size()); ++row) {
        CGridCell cell;
        grid.ReadCellForDisplay(col, row, &cell);
        const QFontMetrics metrics(cell.GetFont() ? *cell.GetFont() : sheetFont);
        QString widest;
        int needed = 0;
        for (const QString& text : textsByRow[static_cast<size_t>(row)])
            if (const int n = metrics.horizontalAdvance(text) + 2 * margin; n > needed)
                needed = n, widest = text;
        if (needed > w)
            cut.push_back(where + " \"" + widest.toStdString() + "\" in row " + std::to_string(row) + " (" +
                          std::to_string(needed) + " of " + std::to_string(w) + " px)");
    }
    return cut;
}

} // namespace gridtest
