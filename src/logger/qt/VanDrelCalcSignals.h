#pragma once
// "Berechnete Kanäle": the logger's calculated signals in grid A, made,
// changed and deleted through the dialog "Formel". The time group and the
// display switch are chosen in the grid itself and stored into the records
// when the page is left. Each row keeps its record's list position.
#include <array>
#include <optional>
#include <vector>

#include "grid/CellGrid.h"
#include "logger/qt/LoggerPage.h"
#include "model/LoggerRecords.h"

class QPushButton;

class CVanDrelGridCalcSignals : public CCellGrid {
    Q_OBJECT
public:
    enum Column : int32_t {
        ColName,
        ColFormula,
        ColUnit,
        ColUpdate,
        ColTimeGroup,
        ColStore,
        ColDisplay,
        ColAlarmMin,
        ColAlarmMax,
        ColumnCount
    };
    using CCellGrid::CCellGrid;
    void OnInitGrid() override;
    void OnCellDblClk(int32_t col, int32_t row, GridRect* rect, GridPoint* point, int handled) override;

private:
    QFont m_font;
};

class CVanDrelProppageCalcSignals : public CLoggerPage {
    Q_OBJECT
public:
    explicit CVanDrelProppageCalcSignals(QWidget* parent = nullptr);

    void SetData(std::vector<LogCalcChannel>& channels, std::vector<LogCalcTable>& tables,
                 std::vector<LogTimeGroup>& timeGroups, std::array<DbcSignalList, kLoggerBusCount>& busSignals);

    void OnSetActive() override;
    bool OnKillActive() override;

    void FillGrid();
    void OnNew();
    void OnEdit();
    void OnDelete();

    CVanDrelGridCalcSignals* Grid() const { return m_grid; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }

private:
    void AppendRow(std::size_t record);
    // Columns "Zeitschrieb" and "Display" into the record behind each row.
    void StoreGridChoices();
    void RunDialog(std::optional<std::size_t> record);

    std::vector<LogCalcChannel>* m_channels = nullptr;
    std::vector<LogCalcTable>* m_tables = nullptr;
    std::vector<LogTimeGroup>* m_timeGroups = nullptr;
    std::array<DbcSignalList, kLoggerBusCount>* m_busSignals = nullptr;
    CVanDrelGridCalcSignals* m_grid;
    QPushButton* m_new;
    QPushButton* m_edit;
    QPushButton* m_delete;
};
