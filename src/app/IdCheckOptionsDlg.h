#pragma once
// Dialog 244 "Überprüfung für ID Signalaufteilung auswählen": the options of
// the identifier overlap check. Ends with OK, kCheckNow ("OK und Überprüfung
// ausführen") or Cancel.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QRadioButton;

class CIdCheckOptionsDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kCheckNow = 100 };
    // Control ids.
    enum : int {
        IDC_CHECK_ALL = 1082,
        IDC_CHECK_ON_BUS = 1083,
        IDC_CHECK_SELECTED = 1360,
        IDC_CHECK_ON_INPUT = 1152,
        IDC_CHECK_EXCLUDE_LOGGERS = 1361,
        IDC_CHECK_ONLY_IDS = 1230,
        IDC_CHECK_NOW = 1359,
    };

    explicit CIdCheckOptionsDlg(QWidget* parent = nullptr);
    ~CIdCheckOptionsDlg() override;

    // The caller sets the options before running the dialog and reads them after OK or kCheckNow.
    int32_t m_scope = 0;
    uint8_t m_checkForInput = 0;
    uint8_t m_onlyId = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TakeValues();

    QRadioButton* m_all;
    QRadioButton* m_onBus;
    QRadioButton* m_selected;
    QCheckBox* m_forInput;
    QCheckBox* m_onlyIdBox;
};
