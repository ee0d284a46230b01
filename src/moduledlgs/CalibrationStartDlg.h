#pragma once
// Dialog 184: the operator confirms the serial number the module is to carry,
// chooses whether only values are recorded, and gives the COM ports of the
// multimeter and (where the sequence uses one) of the calibration source.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;

enum : int {
    IDC_CALSTART_SERIAL = 1084,
    IDC_CALSTART_VALUES_ONLY = 1152,
    IDC_CALSTART_METER_PORT = 1154,
    IDC_CALSTART_SOURCE_PORT = 1155,
};

class CCalibrationStartDlg : public QDialog {
    Q_OBJECT
public:
    // A source port of 0 or less: the sequence uses no calibration source.
    CCalibrationStartDlg(bool valuesOnlyAllowed, int meterPort, int sourcePort, QWidget* parent = nullptr);
    ~CCalibrationStartDlg() override;

    // Set before running the dialog; read after OK.
    int m_meterPort = 0;
    int m_sourcePort = 0;
    int m_serialNumber = 100;
    // The module to be calibrated: it may keep its own number, but not take
    // another module's (-1: every module of the set-up counts).
    int m_moduleIndex = -1;
    int m_valuesOnly = 0;
    QString m_meterPortText;
    QString m_sourcePortText;
    uint8_t m_sourcePortEnabled = 0;
    uint8_t m_valuesOnlyAllowed = 0;

    // What OK does: read and check the fields; false keeps the dialog open.
    bool TakeValues();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_serialEdit = nullptr;
    QCheckBox* m_valuesOnlyBox = nullptr;
    QLineEdit* m_meterEdit = nullptr;
    QLineEdit* m_sourceEdit = nullptr;
};

// What the operator confirmed in the start dialog.
struct CalibrationStartValues {
    uint16_t serial = 0;
    bool valuesOnly = false;
    int meterPort = 0;
    int sourcePort = 0;
};
// Runs the start dialog (modal, through the application's dialogs) for the
// module at `moduleIndex` with the serial field preset; nothing when it was
// cancelled.
std::optional<CalibrationStartValues> AskCalibrationStart(QWidget* parent, int moduleIndex, bool valuesOnlyAllowed,
                                                          int meterPort, int sourcePort, int serial);
// The save dialog of a calibration report ("html"); empty when cancelled.
std::string AskReportPath(QWidget* parent, const std::string& suggestedName);
