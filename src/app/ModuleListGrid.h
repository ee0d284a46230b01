#pragma once
// The module list of the main view: one row per module of the configuration,
// filled on demand from the module records, with its own display order over
// the module array. The rest of the program speaks of module indices only;
// GetSelectedModule names the module the user selected. That module is known
// by its record and serial number, not by its row: a search that adds
// modules, a sort or a reload moves rows and indices, and the list frames the
// same module again afterwards.
#include <QFont>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/CellGrid.h"
#include "grid/GridCellTypes.h"
#include "widgets/DialogChecks.h"

class CModule;
class CGridSortArrowType;

// Background of a module's row (0x00BBGGRR, the grid's colour form).
GridColor ModuleRowColor(const CModule& module);

class CModuleListGrid : public CCellGrid {
    Q_OBJECT
public:
    // The double press opens the selected module's settings through `openSettings`.
    explicit CModuleListGrid(std::function<void()> openSettings, QWidget* parent = nullptr);
    ~CModuleListGrid() override;

    // Negative: -1 when no module is selected, kSelectedModuleGone when the
    // selected one has left the list since.
    static constexpr int kSelectedModuleGone = -2;
    int GetSelectedModule() const;
    // What a command on the selected module says when that module has gone.
    std::string SelectedModuleGoneText() const;
    int RowToModule(int row) const;
    int ModuleToRow(int module) const;
    void ResetRowOrder(int n);
    void SyncRowCount();
    void ClearRowOrder() { ResetRowOrder(0); }
    // The row count follows the module count; the selected module stays framed.
    void SetModuleRowCount(int rows);
    // Frames the selected module's row again after the module array changed
    // (or notes that the module is gone: then no row is framed).
    void Reframe();
    // Makes `row` current and its module the selected one (a row chosen for the user).
    void SelectRow(int row);
    void Refresh();
    int SortRows(bool ascending);
    // Sets the sort settings as a press on heading `col` does.
    void PressSortHeading(int col);

    int SortColumn() const { return m_sortColumn; }
    int SortKey() const { return m_sortKey; }
    bool Ascending() const { return m_ascending; }
    const std::vector<int>& RowOrder() const { return m_rowOrder; }
    // Hands the current selection to the shell services (the receive thread reads it there).
    void PublishSelection();

protected:
    void OnInitGrid() override;
    void OnFetchCell(int32_t col, int32_t row, CGridCell* cell) override;
    void OnCellLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnCellDblClk(int32_t col, int32_t row, GridRect* rect, GridPoint* point, int handled) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;
    void OnColumnHeadingLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point,
                                int handled) override;
    void OnColumnHeadingDblClk(int32_t col, int32_t row, GridRect* rect, GridPoint* point, int handled) override;
    int OnBeginCellEdit(int32_t col, int32_t row, QWidget** edit) override;
    int OnEditKey(int32_t col, int32_t row, QWidget* edit, uint32_t* key) override;
    int OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled) override;
    int OnEditMoveNext(int32_t col, int32_t row, int32_t* nextCol, int32_t* nextRow) override;
    void OnCurrentRowChanged(int32_t oldRow, int32_t newRow) override;
    int OnDrawFocusFrame(QPainter* dc, GridRect* rect) override;
    QString OnQueryHeldItem(int32_t col, int32_t row) override;

private:
    bool IsOutOfOrder(int a, int b, bool ascending) const;
    // The module of `row` becomes the selected one (a row the user chose).
    void TakeSelection(int row);
    // The selected module's index now, -1 when it is in the list no more.
    int FindSelected() const;
    // The name edit goes with its module when the rows move (a sort, a
    // search, a reload, a delete, a plan): it is moved to the module's row,
    // or dropped with its text when the module has left the list.
    void FollowEdit();
    // A move of the current row made by the list itself, not by the user.
    void MoveToRowKeepingSelection(int row);

    struct Selected {
        enum class State { None, Held, Gone };
        State state = State::None;
        const CModule* record = nullptr; // compared only, never followed: it may be gone
        int32_t serial = 0;
        int ordinal = 0;  // among modules of the same serial number (a file may repeat one)
        std::string name; // for the message once it is gone
    };
    // Who is held (selected, or the module whose name is being edited): -1 once gone.
    int FindHeld(const Selected& held) const;
    // `held` becomes the module shown in `row` (nothing when none).
    bool Hold(Selected& held, int row) const;
    Selected m_selected;
    Selected m_edited; // Held while a name edit is open
    int m_listMoves = 0;

    std::function<void()> m_openSettings;
    std::unique_ptr<CGridSortArrowType> m_sortArrow;
    int m_sortArrowId = 0;
    int m_sortColumn = 4;
    int m_sortKey = 2;
    bool m_ascending = true;
    std::vector<int> m_rowOrder;
    QFont m_font;
};
