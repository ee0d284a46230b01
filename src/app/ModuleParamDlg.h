#pragma once
// Dialog 266 "Modulparameter": device parameters of the selected module read
// over the bus and written back with module commands (sample-rate switch
// identifier, LED intensity with live preview, activation conditions,
// Ethernet sending), and dialog 267, the warning that unlocks the activation
// conditions for the program run.
#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

// Set once the user confirmed the warning; kept for the program run.
extern bool g_bActivationControlsUnlocked;

class CWarningDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        IDC_WARNING_TEXT = 1385,
        IDC_WARNING_READ = 1152,
    };

    CWarningDlg(const std::string& text, const std::string& caption, QWidget* parent = nullptr);
    ~CWarningDlg() override;
};

class CModuleParamDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        IDC_PARAM_SAMPLE_GROUP = 1368,
        IDC_PARAM_SAMPLE_SWITCH = 1230,
        IDC_PARAM_SAMPLE_ID = 1154,
        IDC_PARAM_SAMPLE_EXTENDED = 1152,
        IDC_PARAM_SAMPLE_ID_LABEL = 1371,
        IDC_PARAM_LED_GROUP = 1370,
        IDC_PARAM_LED = 1373,
        IDC_PARAM_LED_PREVIEW = 1382,
        IDC_PARAM_ACTIVATION_GROUP = 1369,
        IDC_PARAM_KL30 = 1082,
        IDC_PARAM_KL15 = 1083,
        IDC_PARAM_KL15_INVERTED = 1372,
        IDC_PARAM_ACTIVATION_ON = 1377,
        IDC_PARAM_ACTIVATION_DELAY = 1120,
        IDC_PARAM_ACTIVATION_LABEL = 1375,
        IDC_PARAM_DEACTIVATION_ON = 1378,
        IDC_PARAM_DEACTIVATION_DELAY = 1122,
        IDC_PARAM_DEACTIVATION_LABEL = 1376,
        IDC_PARAM_UNLOCK = 1386,
        IDC_PARAM_ETHERNET_GROUP = 1406,
        IDC_PARAM_ETHERNET = 1407,
        IDC_PARAM_APPLY = 1383,
    };

    // The note shown for a module that has none of the parameter groups.
    static constexpr int kIdNoParameters = 1409;
    explicit CModuleParamDlg(int module, QWidget* parent = nullptr);
    ~CModuleParamDlg() override;

    // The main view's button "Moduleinstellungen".
    static void OnModuleParameters();

    // Writes the groups the module has: 1 done; 0 an entry was refused; -1
    // sample-rate identifier, -2 LED, -3 activation, -4 Ethernet, -5 store failed.
    int Apply();
    // The time the module takes to store what an apply sent.
    static constexpr uint32_t kSettleMs = 3000;

    void accept() override;
    void reject() override;

private:
    // The entries as the module takes them.
    struct Entries {
        uint32_t switchId = 0;
        int32_t activationTenths = 0;
        int32_t deactivationTenths = 0;
    };
    // Checks the entries; a refused one is named in a message: false.
    bool TakeEntries(Entries& entries);
    // The commands of Apply with checked entries.
    int Transfer(const Entries& entries);
    // Apply and the module's settle time (after a failed transfer too when
    // `settleAfterFailure`) under one progress window, opened once the
    // entries are taken; the button `title` started it.
    int ApplyAndSettle(const char* title, bool settleAfterFailure);
    void ReadParameters();
    void UpdateLockedControls(bool showUnlock);
    void OnUnlock();
    void OnSlider();
    bool Send(uint16_t command, uint16_t word, uint32_t parameter, uint32_t sendFlags);
    bool Query(uint16_t command, bool viaReadFlag, uint32_t sendFlags, uint16_t& word, uint32_t& parameter);

    int m_module;
    // Which groups the module has, and which could be read (only those are written back).
    bool m_hasSampleSwitch = false, m_hasLed = false, m_hasActivation = false, m_isStandardLine = false,
         m_hasEthernet = false;
    bool m_readSampleSwitch = false, m_readLed = false, m_readMode = false, m_readDelays = false,
         m_readEthernet = false;
    bool m_previewSent = false;
    int m_ledOnDevice = 0;
    bool m_ethernetOnDevice = false;

    QCheckBox* m_switchOn;
    QLineEdit* m_switchId;
    QCheckBox* m_extended;
    QSlider* m_led;
    QCheckBox* m_preview;
    QRadioButton* m_kl30;
    QRadioButton* m_kl15;
    QRadioButton* m_kl15Inverted;
    QCheckBox* m_activationOn;
    QLineEdit* m_activationDelay;
    QCheckBox* m_deactivationOn;
    QLineEdit* m_deactivationDelay;
    QPushButton* m_unlock;
    QCheckBox* m_ethernet;
};
