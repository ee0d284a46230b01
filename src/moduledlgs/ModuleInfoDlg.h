#pragma once
// Dialog 148: the module information block of one module (firmware version
// and revision date, temperatures, error word, reset and CAN-off counters),
// read when the user presses "Info laden".
#include <QDialog>
#include <QString>

class QLineEdit;

class CModuleInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CModuleInfoDlg(QWidget* parent = nullptr);
    ~CModuleInfoDlg() override;

    // Stores the serial text shown and the module whose block is read, then
    // runs the dialog modally (through the application's dialog hook).
    virtual int DoModal(const QString& serialText, int moduleIndex);

    void OnLoadInfo();

private:
    int m_moduleIndex = -1;
    QLineEdit* m_serial;
    QLineEdit* m_error;
    QLineEdit* m_temperature;
    QLineEdit* m_maxTemperature;
    QLineEdit* m_minTemperature;
    QLineEdit* m_resets;
    QLineEdit* m_version;
    QLineEdit* m_revision;
    QLineEdit* m_year;
    QLineEdit* m_month;
    QLineEdit* m_day;
    QLineEdit* m_canOff;
};
