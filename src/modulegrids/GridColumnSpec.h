#pragma once
// Column set-up shared by the channel grids: one table row per column gives
// heading, cell type, alignment, mask, list entries, read-only flag and width.
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class CCellGrid;

struct GridColumnSpec {
    enum Type : int32_t { kNormal = 0, kDropList = 1, kCheckBox = 2 };
    QString heading;
    int32_t type = kNormal;
    bool left = false;   // left-aligned instead of centred
    bool masked = false; // carries a mask (also an empty one)
    QString mask;
    QString label; // drop-list entries, each ended by a line feed
    bool readOnly = false;
    int32_t width = 95;
    bool number = false; // sorts as a number

    static GridColumnSpec Make(const QString& heading, int32_t type = kNormal, bool left = false, bool masked = false,
                               const QString& mask = QString())
    {
        GridColumnSpec s;
        s.heading = heading;
        s.type = type;
        s.left = left;
        s.masked = masked;
        s.mask = mask;
        return s;
    }
};

// Heading text of a string-table id.
QString GridString(uint32_t id);
// Column defaults, headings (a two-line heading wraps) and widths, widened
// by the grids' width rule (CCellGrid::WidenColumnsToHeadings).
void ApplyColumnSpecs(CCellGrid& grid, const std::vector<GridColumnSpec>& specs);
// A list label from entries ("a", "b" -> "a\nb\n").
QString ListLabel(std::initializer_list<const char*> entries);
// Windows-1252 text of a cell ("" without text).
std::string CellBytes(CCellGrid& grid, int32_t col, int32_t row);
// The text cut to at most `max` bytes (names 31, comments 127).
std::string CutText(const std::string& text, size_t max);

// Gives the cells first..last of a row one back colour.
void SetRowBackColor(CCellGrid& grid, int32_t row, int32_t first, int32_t last, uint32_t color);
// Shades the cells of an odd row (grey unless disabled), as the fills do.
void ShadeOddRow(CCellGrid& grid, int32_t row, int32_t cols);
// Number of items in the grid's popup menu.
int PopupItemCount(const CCellGrid& grid);

// Checks a switching threshold entry (0.2-60 V, point as separator); the
// refusal message (61321 for a comma, 61276 otherwise), or empty when it passes.
std::string SwitchingThresholdError(const QString& text);
// The threshold a text stands for, quantised to the module's steps of 1/4.25 V ("%.1f").
QString QuantisedThreshold(const QString& text);
// The live-value text of a channel when the row's on/off cell reads 1, else "0".
QString LiveDisplayText(CCellGrid& grid, int32_t onCol, int32_t row, const class CModule* module, int channel);

// Columns of the common kinds in a grid (-1: the grid has none of that kind).
struct ColumnKindMap {
    int32_t onOff = -1, name = -1, comment = -1, identifier = -1, bitOffset = -1;
    // The kind of a column (CModuleGrid::ColumnKind), -1 for the others.
    int KindOf(int32_t col) const;
};
// Shows a refusal in a message box; 1 when there is none (the entry passes), else 0.
int AcceptUnlessRefused(const std::string& error);
// Popup items: the three clipboard entries are added (when the menu holds fewer
// than two entries) or removed, and the menu is switched on.
void ShowMenuWithClipboard(CCellGrid& grid);
void ShowMenuWithoutClipboard(CCellGrid& grid);
