#pragma once
// "Zeitschrieb": the logger's time-record groups (store rate, start and stop
// trigger, pre- and post-trigger time), listed in grid D and made, changed
// and deleted through the dialog "Zeitschrieb Gruppe".
#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "grid/CellGrid.h"
#include "logger/qt/LoggerPage.h"
#include "model/LoggerRecords.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class CVanDrelGridTimeGroup : public CCellGrid {
    Q_OBJECT
public:
    using CCellGrid::CCellGrid;
    void OnInitGrid() override;
    void OnCellDblClk(int32_t col, int32_t row, GridRect* rect, GridPoint* point, int handled) override;

private:
    QFont m_font;
};

class CTimeGroupDlg : public QDialog {
    Q_OBJECT
public:
    // `group`: the list position of the group to change, or none for a new one.
    CTimeGroupDlg(const std::vector<LogTriggerFormula>& formulas, std::vector<LogTimeGroup>& groups,
                  std::optional<std::size_t> group, QWidget* parent = nullptr);

    // Shown when the dialog opens (Windows-1252 texts).
    std::string name;
    std::string startTrigger;
    std::string stopTrigger;
    uint32_t preTime = 0;
    uint32_t postTime = 0;
    std::string rateText;

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* StartBox() const { return m_start; }
    QComboBox* StopBox() const { return m_stop; }
    QLineEdit* PreEdit() const { return m_pre; }
    QLineEdit* PostEdit() const { return m_post; }
    QLineEdit* RateEdit() const { return m_rate; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitDialog();

    const std::vector<LogTriggerFormula>& m_formulas;
    std::vector<LogTimeGroup>& m_groups;
    std::optional<std::size_t> m_group;
    bool m_initialised = false;
    QLineEdit* m_name;
    QComboBox* m_start;
    QComboBox* m_stop;
    QLineEdit* m_pre;
    QLineEdit* m_post;
    QLineEdit* m_rate;
};

class CVanDrelProppageTimeGroup : public CLoggerPage {
    Q_OBJECT
public:
    explicit CVanDrelProppageTimeGroup(QWidget* parent = nullptr);

    void SetData(std::vector<LogTriggerFormula>& formulas, std::vector<LogTimeGroup>& groups);

    void FillGrid();
    void OnNew();
    void OnEdit();
    void OnDelete();

    CVanDrelGridTimeGroup* Grid() const { return m_grid; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }

private:
    void RunDialog(std::optional<std::size_t> group);

    std::vector<LogTriggerFormula>* m_formulas = nullptr;
    std::vector<LogTimeGroup>* m_groups = nullptr;
    CVanDrelGridTimeGroup* m_grid;
    QPushButton* m_new;
    QPushButton* m_edit;
    QPushButton* m_delete;
};
