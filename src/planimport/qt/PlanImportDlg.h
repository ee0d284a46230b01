#pragma once
// "Import von Messstellenplan": the user picks a measurement-point plan and
// its import-filter file, previews the plan in the plan import grid, assigns
// modules and channel numbers (by hand, by popup commands or by the
// automatic numbering) and applies the rows to the configuration. The two
// paths are remembered in the settings group "MeasurePlan".
#include <QDialog>
#include <string>

#include "planimport/PlanRows.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CPlanImportGrid;

class CPlanImportDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD_PLAN_IMPORT = 187,
        IDC_PLAN_PATH = 1094,
        IDC_BROWSE_PLAN = 1095,
        IDC_CONFIG_PATH = 1096,
        IDC_BROWSE_CONFIG = 1097,
        IDC_PREVIEW = 1098,
        IDC_GRID = 1099,
        IDC_APPLY = 1100,
        IDC_AUTO_NUMBER = 1108,
        IDC_K_OPTION = 1152,
        IDC_CANCEL = 1156,
        IDC_HELP = 3,
    };

    explicit CPlanImportDlg(QWidget* parent = nullptr);
    ~CPlanImportDlg() override;

    // 1 when the last preview read the plan unchanged, 0 after a converted (ZUL1) plan.
    bool IsPlanReadDirectly() const { return m_readDirectly; }
    CPlanImportGrid* Grid() const { return m_grid; }
    // What the apply will do that the rows do not show (PlanApplyNotes), as
    // the dialog shows it under the grid; empty when nothing.
    QString ApplyNotes() const;
    const PlanBoxNumbers& GetBoxNumbers() const { return m_boxNumbers; }
    bool IsFirstUserVariant() const { return m_firstUserVariant; }

    void OnBrowsePlan();
    void OnBrowseConfig();
    void OnPreview();
    // 0 after a complete apply (the dialog has ended with OK); -1 when there
    // was nothing to apply or a row was refused (the dialog stays open).
    int OnApply();
    void OnAutoNumbering();

    // Index of the configured module a column-13 text names, or -1.
    static int FindModuleIndexByText(const std::string& text) { return ::FindModuleIndexByText(text); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void StorePath(const char* key, const QString& path);
    void UpdateNotes();
    void WidenToColumns();

    QLineEdit* m_planPath = nullptr;
    QLineEdit* m_configPath = nullptr;
    QCheckBox* m_kOption = nullptr;
    CPlanImportGrid* m_grid = nullptr;
    QLabel* m_notes = nullptr;
    bool m_notesDue = false;
    PlanBoxNumbers m_boxNumbers;
    bool m_readDirectly = true;
    bool m_firstUserVariant = false;
    // The plan and filter file the grid's rows came from (the last preview that read).
    QString m_rowsPlan;
    QString m_rowsConfig;
};
