#pragma once
// Dialog 150 "Mehrfachkopie in Modulliste": a table of all modules in which
// each module may be given one target module; "Kopieren" lets the caller copy
// every source onto its target. The choices stay in the module records.
#include <QDialog>
#include <QFont>
#include <string>

#include "grid/CellGrid.h"

class QPushButton;

class CMultiCopyGrid : public CCellGrid {
    Q_OBJECT
public:
    explicit CMultiCopyGrid(QWidget* parent = nullptr);

    // 1 + index of the first module whose serial text is exactly `serial`; 0 when none.
    static int FindModuleBySerial(const std::string& serial);
    // Every module's copy mark and copy-target serial := 0.
    static void ClearCopyMarks();
    // Every module's copy-target text := "---".
    static void ResetCopyTargets();
    // Validates the chosen targets in module order: a target taken by an
    // earlier module, or one that does not exist, falls back to "---".
    static void ApplyCopyTargets();
    // The choices of a row: " ---", then the serial texts of the other modules
    // on the bus that are no target yet; each ended by a line feed.
    static std::string BuildTargetList(int row);

    // The target column's choice of a row, as the drop list makes it.
    void ChooseTarget(int row, const QString& text);

    void OnInitGrid() override;
    int OnCellTypeEvent(int32_t cellTypeId, int32_t col, int32_t row, int32_t eventCode, intptr_t param) override;

    void Fill();
    void StretchColumns();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont m_font;
};

class CMultiCopyDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        IDC_MULTICOPY_HELP = 1047,
        IDC_MULTICOPY_GRID = 1037,
    };

    explicit CMultiCopyDlg(QWidget* parent = nullptr);
    ~CMultiCopyDlg() override;

    CMultiCopyGrid* Grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CMultiCopyGrid* m_grid;
    QPushButton* m_copy;
    QPushButton* m_cancel;
    QPushButton* m_help;
};

// Set until the dialog opened once in this program run (then the earlier choices stay).
extern bool g_bMultiCopyFirstOpening;
