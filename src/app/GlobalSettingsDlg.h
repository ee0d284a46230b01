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
    // Control ids.
    enum : int {
        IDC_GLOBAL_CRO = 1019,
        IDC_GLOBAL_DTO = 1018,
        IDC_GLOBAL_BAUD_RATE = 1104,
        IDC_GLOBAL_DATA_FORMAT = 1002,
        IDC_GLOBAL_SEND_MODE = 1003,
        IDC_GLOBAL_ID_DECIMAL = 1080,
        IDC_GLOBAL_ID_HEX = 1081,
        IDC_GLOBAL_SI_ONLY = 1230,
        IDC_GLOBAL_SEARCH_START = 1007,
        IDC_GLOBAL_SEARCH_END = 1006,
        IDC_GLOBAL_CCP_SEARCH = 1152,
        IDC_GLOBAL_NO_HARDWARE = 1232,
        IDC_GLOBAL_KVASER = 1039,
        IDC_GLOBAL_VECTOR = 1036,
        IDC_GLOBAL_SOFTING = 1037,
        IDC_GLOBAL_PEAK = 1038,
        // A back-end of another ACTIVE_CAN_HARDWARE value: its radio follows
        // the four above, with this id and the next ones in table order.
        IDC_GLOBAL_FURTHER_INTERFACE = 1240,
        IDC_GLOBAL_HARDWARE_CONFIG = 1022,
        IDC_GLOBAL_DBC_SPEED = 1052,
        IDC_GLOBAL_DBC_GPS_DMS = 1053,
        IDC_GLOBAL_DBC_GPS_ONE = 1054,
        IDC_GLOBAL_DBC_1 = 1082,
        IDC_GLOBAL_DBC_0 = 1083,
        IDC_GLOBAL_DBC_2 = 1384,
    };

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
    // The ACTIVE_CAN_HARDWARE value of an interface radio (6: no hardware).
    int32_t HardwareValueOf(const QRadioButton* radio) const;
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
    // The interface radios with the ACTIVE_CAN_HARDWARE value each chooses,
    // from the table of CAN back-ends and the Softing choice.
    struct InterfaceRadio {
        QRadioButton* radio;
        int32_t value;
    };
    std::vector<InterfaceRadio> m_interfaces;
    // Every interface radio, the no-hardware one first.
    std::vector<QRadioButton*> InterfaceRadios() const;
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
    // Control ids.
    enum : int {
        IDC_CHANNEL_CAN1 = 1038,
        IDC_CHANNEL_CAN2 = 1039,
        IDC_CHANNEL_1M = 1042,
        IDC_CHANNEL_500K = 1043,
        IDC_CHANNEL_250K = 1044,
        IDC_CHANNEL_125K = 1045,
    };

    CCanChannelDlg(int mode, QWidget* parent = nullptr);
    ~CCanChannelDlg() override;
    void accept() override;

private:
    int m_mode;
    int m_choice = 0;
    bool m_changed = false;
};
