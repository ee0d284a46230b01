#pragma once
// "Minimale und maximale Alarmgrenzen": a minimum and a maximum alarm limit,
// each with its own switch, beside the signal's physical range.
#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CAlarmLimitsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAlarmLimitsDlg(QWidget* parent = nullptr);

    // Set before the dialog is shown; read after OK.
    double maximum = 0.0;
    double minimum = 0.0;
    QString physicalMaximum;
    QString physicalMinimum;
    bool maximumOn = false;
    bool minimumOn = false;

    QLineEdit* MinimumEdit() const { return m_min; }
    QLineEdit* MaximumEdit() const { return m_max; }
    QCheckBox* MinimumCheck() const { return m_minOn; }
    QCheckBox* MaximumCheck() const { return m_maxOn; }
    QLineEdit* PhysicalMinimumEdit() const { return m_physMin; }
    QLineEdit* PhysicalMaximumEdit() const { return m_physMax; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadControls();

    QCheckBox* m_minOn;
    QCheckBox* m_maxOn;
    QLineEdit* m_min;
    QLineEdit* m_max;
    QLineEdit* m_physMin;
    QLineEdit* m_physMax;
    bool m_loaded = false;
};

// A number field of the logger dialogs: one finite decimal number, else the
// message "Geben Sie bitte eine Zahl ein." is shown, the field gets the focus
// and false comes back.
bool ReadNumberField(QLineEdit* field, double& out);
// A German input-check text of the string table with "%1" filled in.
std::string FieldMessage(uint32_t id, const std::string& arg = std::string());
// The text of a number field ("%g"-like, locale-free).
QString NumberFieldText(double value);
