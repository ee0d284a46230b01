#pragma once
// "Trigger Bedingungen": the logger's trigger formulas (a name and a free-text
// condition each), listed in a grid and made, changed and deleted through the
// dialog "Trigger Formel". Each row keeps the list position of its formula,
// so "Bearbeiten" and "Löschen" act on exactly that one, whatever its name.
#include <QDialog>
#include <array>
#include <optional>
#include <vector>

#include "grid/CellGrid.h"
#include "logger/qt/LoggerPage.h"
#include "model/LoggerRecords.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Grid E: name and formula of each trigger (read-only); a hidden column
// holds the formula's list position.
class CVanDrelGridTrigger : public CCellGrid {
    Q_OBJECT
public:
    using CCellGrid::CCellGrid;
    void OnInitGrid() override;
    int OnBeginCellEdit(int32_t col, int32_t row, QWidget** editCtrl) override;

private:
    QFont m_font;
};

class CTriggerFormulaDlg : public QDialog {
    Q_OBJECT
public:
    // `element`: the position of the formula to change, or none for a new one.
    CTriggerFormulaDlg(std::vector<LogCalcChannel>& calcChannels, std::optional<std::size_t> element,
                       const DbcSignalList& recordedSignals, std::vector<LogTriggerFormula>& formulas,
                       QWidget* parent = nullptr);

    void OnInsert();

    QLineEdit* NameEdit() const { return m_name; }
    QPlainTextEdit* FormulaEdit() const { return m_formula; }
    QComboBox* SignalBox() const { return m_signal; }

public slots:
    void accept() override;

private:
    std::vector<LogTriggerFormula>& m_formulas;
    std::optional<std::size_t> m_element;
    QLineEdit* m_name;
    QPlainTextEdit* m_formula;
    QComboBox* m_signal;
};

class CVanDrelTrigger : public CLoggerPage {
    Q_OBJECT
public:
    explicit CVanDrelTrigger(QWidget* parent = nullptr);

    void SetData(std::vector<LogCalcChannel>& calcChannels, std::vector<LogTriggerFormula>& formulas,
                 std::array<DbcSignalList, kLoggerBusCount>& busSignals);

    void RefreshGrid();
    void OnNew();
    void OnEdit();
    void OnDelete();

    CVanDrelGridTrigger* Grid() const { return m_grid; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }

private:
    // The formula of the current row; none without one.
    std::optional<std::size_t> CurrentElement() const;
    void CollectSelectedSignals();
    void RunDialog(std::optional<std::size_t> element);

    std::vector<LogCalcChannel>* m_calcChannels = nullptr;
    std::vector<LogTriggerFormula>* m_formulas = nullptr;
    std::array<DbcSignalList, kLoggerBusCount>* m_busSignals = nullptr;
    DbcSignalList m_selected;
    CVanDrelGridTrigger* m_grid;
    QPushButton* m_new;
    QPushButton* m_edit;
    QPushButton* m_delete;
};
