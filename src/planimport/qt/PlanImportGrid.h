#pragma once
// Spreadsheet of the measurement-plan import: one row per plan row with the
// channel settings the plan gave, and per row the configured module and the
// channel number it goes to. Modules are chosen from a list that offers only
// modules with channels left; popup commands fill blocks of rows.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "modulegrids/ModuleGrid.h"
#include "planimport/PlanRows.h"

class CModule;

class CPlanImportGrid : public CModuleGrid {
public:
    enum : uint32_t {
        ID_COPY_8 = 1010,
        ID_COPY_16 = 1011,
        ID_COPY_8_N = 1012,
        ID_COPY_16_N = 1013,
        ID_REMOVE_MODULE = 1014,
        ID_COPY_32 = 1016,
        ID_COPY_32_N = 1017,
    };

    explicit CPlanImportGrid(QWidget* parent = nullptr);
    ~CPlanImportGrid() override;

    // ---- rows ----
    // Replaces every row by the importer's rows, with their cell formats.
    void SetRows(const std::vector<PlanRow>& rows);
    // The texts of every row and which of them hold a filter default
    // (formats are not read back).
    std::vector<PlanRow> ReadRows() const;
    // Columns 13 and 14 of every row from `rows`.
    void WriteModuleColumns(const std::vector<PlanRow>& rows);
    // Headings an import sets: identifier base and plan variant (column 15).
    // The on/off column shows every row the apply switches on, also for a
    // filter that cannot switch channels off.
    void SetImportHeadings(bool identifierHex, const std::string& userId);
    // Called after the user changed a cell, a popup command or the module
    // heading changed rows (not while rows are written in bulk).
    void SetRowsChangedListener(std::function<void()> listener) { m_rowsChanged = std::move(listener); }
    bool IsTq1Variant() const;
    bool IsIdentifierHex() const { return IdentifierColumnIsHex(kPlanIdentifier); }

    // Columns 2 to 14 as wide as their headings and texts need (at least the
    // set-up widths), stretched in those proportions to fill the grid.
    void FitColumns();

    // ---- modules ----
    // The module's text in the choice list, empty for a module not in it.
    std::string GetModuleText(const CModule* module) const;
    // Rows whose column-13 text equals `text` exactly.
    int32_t CountRowsWithModuleText(const std::string& text) const;
    std::string BuildModuleChoiceList(const std::string& current) const;
    // Sets the choice list (with that current text) as column 13's list.
    void RefreshModuleList(const std::string& current);
    // The module texts of the configuration and the first choice list.
    std::string BuildModuleList();

    int GetColumnKind(int32_t col) const override;
    bool IsNumericCell(int32_t col, int32_t row) const override;
    int32_t ChannelRows() const override { return GetRowCount(); }

    // Runs a popup command as the menu does.
    void RunPopupCommand(int32_t col, int32_t row, uint32_t itemId) { OnPopupMenuCommand(col, row, CellArea, itemId); }
    // Builds the popup menu of a cell as a right button press does (true: it has items).
    bool PreparePopupMenu(int32_t col, int32_t row);

    // The identifier heading switches the base; in TQ1 plans the module
    // heading numbers every module's block afresh.
    void OnColumnHeadingLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point,
                                int handled) override;

protected:
    void OnInitGrid() override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnStoreCell(int32_t col, int32_t row, CGridCell* cell) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;

private:
    void SetText(int32_t col, int32_t row, const std::string& text);
    std::string Text(int32_t col, int32_t row) const;
    void FormatRow(int32_t row, PlanRowKind kind);

    std::vector<int32_t> m_setupWidths;
    std::vector<std::string> m_moduleTexts;
    std::unordered_map<const CModule*, std::string> m_textOfModule;
    // Per row, the cells holding the filter file's default (PlanRow::filterDefaults);
    // a cell the user edits or picks loses its mark.
    std::vector<uint32_t> m_filterDefaults;
    // Set while rows are written in bulk: no choice-list rebuild per cell.
    bool m_bulk = false;
    std::function<void()> m_rowsChanged;
};

// The plan import grid while the import dialog is open.
extern CPlanImportGrid* g_pPlanImportGrid;
