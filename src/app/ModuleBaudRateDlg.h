#pragma once
// Dialog 237: the CAN bit rate of the selected module, sent as module command
// 160 after the service password; it takes effect after the module's restart.
#include <QDialog>
#include <cstdint>
#include <string>

class QComboBox;
class QPushButton;

// One row of the bit-rate tables of the shell (list text, code word sent to
// the modules, rate in bit/s).
struct CanBitRate {
    const char* text;
    uint16_t code;
    int32_t bitsPerSecond;
};
inline constexpr CanBitRate kCanBitRates[] = {{"62.5 Kb/s", 62, 62500},  {"83.3 Kb/s", 83, 83300},
                                              {"125 Kb/s", 125, 125000}, {"250 Kb/s", 250, 250000},
                                              {"500 Kb/s", 500, 500000}, {"1000 Kb/s", 1000, 1000000}};
// The 32-bit parameter of command 160: the code word and its ones' complement above it.
inline constexpr uint32_t BitRateParameter(uint16_t code)
{
    return (static_cast<uint32_t>(static_cast<uint16_t>(~code)) << 16) | code;
}
inline constexpr uint16_t kCmdSetCanBitRate = 160;

// A string-table text with "%d" and "%s" filled in (never used as a printf format).
std::string ModuleMessage(uint32_t id, int32_t serial, const std::string& what);

class CModuleBaudRateDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        IDC_BAUD_GROUP = 1326,
        IDC_BAUD_RATE = 1104,
        IDC_BAUD_APPLY = 1327,
    };

    CModuleBaudRateDlg(int module, QWidget* parent = nullptr);
    ~CModuleBaudRateDlg() override;

    // The frame's command: checks the selected module and the password, then runs the dialog.
    static void Open(QWidget* parent);
    // The same for a module index.
    static void RunFor(int module, QWidget* parent);

    QComboBox* RateCombo() const { return m_combo; }
    // "Baudrate übernehmen": exactly one message box ends every press.
    void OnApply();

private:
    int m_module;
    bool m_without83k;
    QComboBox* m_combo;
    QPushButton* m_ok;
};
