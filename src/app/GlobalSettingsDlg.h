#pragma once
// Dialog 130 "Globale Einstellungen": the program-wide settings of the loaded
// configuration. Interface, identifier base and DBC options take effect at
// once; OK applies the search range, a changed data format or send mode (to
// every module) and a changed bus bit rate (after the service password, sent
// to every module on the bus). Also dialog 151 (channel of the Softing or
// Kvaser interface) and the parser of "COMn" port names.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "widgets/ComPortEntry.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CGlobalSettingsDlg : public QDialog {
    Q_OBJECT
public:
    CGlobalSettingsDlg(const std::string& designation, const std::string& userName, const std::string& serial,
                       QWidget* parent = nullptr);
    ~CGlobalSettingsDlg() override;

    // The main view's button "Globale Einstellungen".
    static void OnGlobalSettings();

    // Sends the rate to every module on the bus (command 160). 1 all done;
    // -1 refused before anything was sent; -n for n modules that failed.
    // `switched` receives the modules that took the new rate.
    static int SetBaudRateInAllModules(int32_t bitsPerSecond, std::vector<int>* switched = nullptr);

    void accept() override;

private:
    void OnBaudRateChosen();
    void OnInterface(QRadioButton* chosen);
    void OnHardwareConfig();
    void ApplyBitRate(int32_t bitsPerSecond);

    QLineEdit* m_croEdit;
    QLineEdit* m_dtoEdit;
    QComboBox* m_rateCombo;
    QComboBox* m_formatCombo;
    QComboBox* m_sendCombo;
    QRadioButton* m_decimal;
    QRadioButton* m_hex;
    QCheckBox* m_siOnly;
    QRadioButton* m_noHardware;
    QRadioButton* m_kvaser;
    QRadioButton* m_vector;
    QRadioButton* m_softing;
    QRadioButton* m_peak;
    QPushButton* m_hardwareConfig;
    QCheckBox* m_speed;
    QCheckBox* m_gpsDms;
    QCheckBox* m_gpsOne;
    QRadioButton* m_dbc0;
    QRadioButton* m_dbc1;
    QRadioButton* m_dbc2;
    QLineEdit* m_searchStart;
    QLineEdit* m_searchEnd;
    QCheckBox* m_ccpSearch;
    int m_rememberedRate = -1;
    int m_rateAtOpening = -1;
    // The lists show the selected module only; the other modules keep their
    // own format and send mode unless the user picks another entry here.
    int m_formatAtOpening = -1;
    int m_sendAtOpening = -1;
};

// Dialog 151 "Einstellungen": which channel of the Softing (mode 1) or Kvaser
// (mode 0) interface is used after the next start.
class CCanChannelDlg : public QDialog {
    Q_OBJECT
public:
    CCanChannelDlg(int mode, QWidget* parent = nullptr);
    ~CCanChannelDlg() override;
    void accept() override;

private:
    int m_mode;
    int m_choice = 0;
    bool m_changed = false;
};
