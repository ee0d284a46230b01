#pragma once
// Column set-up of the module grids: one table row per column, written with
// named fields ({.heading = ..., .type = GridColumnSpec::kDropList, .width = 60}),
// gives heading, cell type, alignment, mask, list entries, read-only flag and width.
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class CCellGrid;

// Every field has a default ({} too), so that a table names only what it sets.
struct GridColumnSpec {
    enum Type : int32_t { kNormal = 0, kDropList = 1, kCheckBox = 2 };
    QString heading{}; // a heading with two lines wraps
    int32_t type = kNormal;
    bool left = false;   // left-aligned instead of centred
    bool masked = false; // carries a mask (also an empty one)
    QString mask{};
    QString label{}; // drop-list entries, each ended by a line feed
    bool readOnly = false;
    int32_t width = 95;    // 0 hides the column
    bool number = false;   // sorts as a number
    int32_t decimals = -1; // decimals a number (a check box's value) is written with; -1: none set
};

// Heading text of a string-table id.
QString GridString(uint32_t id);
// Column defaults, headings and widths of every grid. The width rule: a
// column gets the width of its table row, widened where its heading, a list
// entry or a text (read-only, typed in or live) would be cut (CCellGrid::WidenColumnsToHeadings,
// which the grid applies again when it is attached and when widths are shared out).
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
