/*
 * Supplies the set-up and small services that the module grids share: column tables, cell texts,
 * row colours, threshold entries and the popup menu. ApplyColumnSpecs turns each table row into
 * the defaults, heading and width of the column at the same position, then lets the grid widen
 * what would be cut. The functions keep no state of their own; what they change is in the grid
 * passed in, and the menu helpers even take the item count as the sign of which entries are
 * present.
 */
#include "modulegrids/GridColumnSpec.h"

#include <QFontMetrics>
#include <QMenu>
#include <algorithm>

#include "grid/CellGrid.h"
#include "model/CellValue.h"
#include "model/GridCodeTables.h"
#include "modulegrids/ModuleGrid.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

QString GridString(uint32_t id)
{
    return platform::ToQString(platform::LoadStringResource(id));
}

void ApplyColumnSpecs(CCellGrid& grid, const std::vector<GridColumnSpec>& specs)
{
    for (int32_t c = 0; c < static_cast<int32_t>(specs.size()); ++c) {
        const GridColumnSpec& s = specs[static_cast<size_t>(c)];
        CGridCell cell;
        cell.SetAlignment(s.left ? kAlignLeftCentred : kAlignCentred);
        if (s.type != GridColumnSpec::kNormal)
            cell.SetCellType(s.type);
        if (s.type == GridColumnSpec::kCheckBox)
            cell.SetCellTypeStyle(kCheckBoxStyle);
        // 0 decimals is a real setting, so "not set" has to be negative.
        if (s.decimals >= 0)
            cell.SetNumberDecimals(s.decimals);
        if (s.type == GridColumnSpec::kDropList || !s.label.isEmpty())
            cell.SetLabel(s.label);
        // Depends on the flag, not on the text: CModuleGrid::OnBeginCellEdit picks the masked edit
        // by the presence of the property, so an empty mask counts too.
        if (s.masked)
            cell.SetMask(s.mask);
        if (s.readOnly)
            cell.SetReadOnly(1);
        if (s.number)
            cell.SetDataType(2);
        grid.SetColumnDefaults(c, &cell);
        grid.SetCellText(c, -1, s.heading);
        if (s.heading.contains(QLatin1Char('\n')))
            grid.SetCellTypeStyle(c, -1, 2);
        grid.SetColumnWidth(c, s.width);
    }
    // The widths are those of the original layout; the grids' width rule
    // widens a shown column where its heading, a list entry or a text (a
    // channel name as typed in too) would not fit.
    grid.SetWidthRuleCoversEditableTexts(true);
    grid.WidenColumnsToHeadings();
}

QString ListLabel(std::initializer_list<const char*> entries)
{
    std::string label;
    for (const char* e : entries) {
        label += e;
        label += '\n';
    }
    return platform::ToQString(label);
}

std::string CellBytes(CCellGrid& grid, int32_t col, int32_t row)
{
    QString text;
    grid.GetCellText(col, row, &text);
    return platform::FromQString(text);
}

std::string CutText(const std::string& text, size_t max)
{
    return text.size() > max ? text.substr(0, max) : text;
}

void SetRowBackColor(CCellGrid& grid, int32_t row, int32_t first, int32_t last, uint32_t color)
{
    for (int32_t c = first; c <= last; ++c)
        grid.SetCellBackColor(c, row, color);
}

void ShadeOddRow(CCellGrid& grid, int32_t row, int32_t cols)
{
    if ((row & 1) == 0)
        return;
    for (int32_t c = 0; c < cols; ++c) {
        CGridCell cell;
        grid.ReadCell(c, row, &cell);
        // The disabled colour must survive shading, because CModuleGrid::IsDisabledCell recognises
        // a disabled cell by it.
        if (cell.IsPropertySet(GCP_BACKCOLOR) && cell.GetBackColor() == kDisabledCellColor)
            continue;
        grid.SetCellBackColor(c, row, kShadedRowColor);
    }
}

int PopupItemCount(const CCellGrid& grid)
{
    return grid.GetPopupMenu() != nullptr ? static_cast<int>(grid.GetPopupMenu()->actions().size()) : 0;
}

std::string SwitchingThresholdError(const QString& text)
{
    const std::string t = platform::FromQString(text);
    // Tested first so that "2,5" gets the message about the comma and not the one about the range.
    if (t.find(',') != std::string::npos)
        return platform::LoadStringResource(61321);
    double volts = 0.0;
    if (!platform::ParseDoubleStrict(t, volts) || volts < 0.2 || volts > 60.0)
        return platform::LoadStringResource(61276);
    return {};
}

QString QuantisedThreshold(const QString& text)
{
    const uint8_t code = SwitchingThresholdCode(platform::ParseLeadingDouble(platform::FromQString(text)));
    // Code 51 reads 51 / 4.25 = "12.0" and code 52 reads "12.2". The largest byte, 255, gives
    // 60.0, the upper limit SwitchingThresholdError accepts.
    return platform::ToQString(platform::FormatC("%.1f", code / 4.25));
}

QString LiveDisplayText(CCellGrid& grid, int32_t onCol, int32_t row, const CModule* module, int channel)
{
    CGridCell on;
    grid.ReadCell(onCol, row, &on);
    const QString* t = on.GetTextPtr();
    if (module == nullptr || t == nullptr || !IsCheckBoxOn(platform::FromQString(*t)))
        return QStringLiteral("0");
    return CModuleGrid::LiveText(*module, channel);
}

int ColumnKindMap::KindOf(int32_t col) const
{
    // Absent kinds are stored as -1, so a column of -1 would match one of them; it is turned away
    // first.
    if (col < 0)
        return CModuleGrid::kOther;
    // The index in this array is returned as the kind, so the order must follow the values of
    // CModuleGrid::ColumnKind.
    const int32_t cols[] = {onOff, name, comment, identifier, bitOffset};
    for (int kind = 0; kind < 5; ++kind) {
        if (cols[kind] == col)
            return kind;
    }
    return CModuleGrid::kOther;
}

int AcceptUnlessRefused(const std::string& error)
{
    if (error.empty())
        return 1;
    platform::ShowMessage(error, platform::LoadStringResource(57344), platform::MB_OK);
    return 0;
}

void ShowMenuWithClipboard(CCellGrid& grid)
{
    // Keeps repeated right clicks from adding the entries again: a menu with one item grows to
    // four on the first click and stays so on the next. A menu that already has two items of its
    // own gets none.
    if (PopupItemCount(grid) < 2) {
        grid.AddPopupMenuItem(ID_GRID_COPY, GridString(61295));
        grid.AddPopupMenuItem(ID_GRID_CUT, GridString(61296));
        grid.AddPopupMenuItem(ID_GRID_PASTE, GridString(61297));
    }
    grid.EnablePopupMenu(1);
}

void ShowMenuWithoutClipboard(CCellGrid& grid)
{
    // Taking the entries out also lowers the item count, which lets ShowMenuWithClipboard add them
    // again later.
    for (uint32_t id : {ID_GRID_COPY, ID_GRID_CUT, ID_GRID_PASTE})
        grid.RemovePopupMenuItem(id);
    grid.EnablePopupMenu(1);
}
