#pragma once
// "Formel": creates or edits one calculated signal of the logger (name,
// unit, time group, update rate, display, alarm limits and the formula,
// typed or assembled from signal names).
#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "model/LoggerRecords.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CCalcFormulaDlg : public QDialog {
    Q_OBJECT
public:
    // `record`: the list position of the record to edit, or none for a new one.
    // `signalNames`: the names of the bus signals chosen for recording.
    CCalcFormulaDlg(std::vector<LogCalcChannel>& calcChannels, std::vector<LogCalcTable>& calcTables,
                    std::optional<std::size_t> record, std::vector<LogTimeGroup>& timeGroups,
                    std::vector<std::string> signalNames, QWidget* parent = nullptr);

    // Shown in the controls when the dialog opens (Windows-1252 texts).
    std::string name;
    std::string unit;
    std::string formula;
    std::string timeGroup;
    std::string operand1;
    std::string op;
    std::string operand2;
    bool display = false;
    double updateRate = 10.0;
    double alarmMinimum = 0.0;
    double alarmMaximum = 0.0;
    bool minimumOn = false;
    bool maximumOn = false;

    void OnInsert();

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* UnitEdit() const { return m_unit; }
    QComboBox* TimeGroupBox() const { return m_timeGroup; }
    QLineEdit* RateEdit() const { return m_rate; }
    QCheckBox* DisplayCheck() const { return m_display; }
    QCheckBox* MinimumCheck() const { return m_minOn; }
    QCheckBox* MaximumCheck() const { return m_maxOn; }
    QLineEdit* MinimumEdit() const { return m_min; }
    QLineEdit* MaximumEdit() const { return m_max; }
    QPlainTextEdit* FormulaEdit() const { return m_formula; }
    QComboBox* SignalBox() const { return m_signal; }
    QPushButton* InsertButton() const { return m_insert; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitDialog();

    std::vector<LogCalcChannel>& m_calcChannels;
    std::vector<LogCalcTable>& m_calcTables;
    std::optional<std::size_t> m_record;
    std::vector<LogTimeGroup>& m_timeGroups;
    std::vector<std::string> m_signalNames;
    bool m_initialised = false;
    bool m_inserting = false;

    QLineEdit* m_name;
    QLineEdit* m_unit;
    QComboBox* m_timeGroup;
    QLineEdit* m_rate;
    QCheckBox* m_display;
    QCheckBox* m_minOn;
    QLineEdit* m_min;
    QCheckBox* m_maxOn;
    QLineEdit* m_max;
    QPlainTextEdit* m_formula;
    QComboBox* m_signal;
    QPushButton* m_insert;
};
