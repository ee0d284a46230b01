#pragma once
// Dialog 181: the service dialog of every module that is not a thermocouple
// module (start mode 1): relays of the test hardware, serial number, EEPROM
// erase, XCP identifiers, and the command, data and binary-write dialogs.
// Every press works on the module selected in the module list at that time.
#include <QDialog>
#include <cstdint>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The module selected in the module list (the frame's view when there is
// one), -1 for none.
int ServiceSelectedModule();
// The closing button (id 1) at the right of a new row below `layout`.
QPushButton* AddCloseButton(QDialog& dialog, QBoxLayout& layout, const char* text);

class CModuleServiceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CModuleServiceDlg(QWidget* parent = nullptr);
    ~CModuleServiceDlg() override;

    // Runs the dialog modally (through the application's dialog hook); the
    // module index is the frame's, the dialog reads the selection itself.
    virtual int DoModal(int moduleIndex);

    // The frame's "Service" command for a module that is not a "Dobrix".
    static void RunFor(int moduleIndex, QWidget* parent);

    void OnSetRelay();
    void OnChangeSerial();
    void OnEraseEeprom();
    void OnTakeXcpIdentifiers();
    void OnCommand();
    void OnEditData();
    void OnWriteBinary();

private:
    QLineEdit* m_serialEdit;
    QLineEdit* m_masterEdit;
    QLineEdit* m_slaveEdit;
    QLineEdit* m_channelEdit;
    QCheckBox* m_stateBox;
    QPushButton* m_takeIdsButton;
    // What the module answered to the last relay or identifier press.
    QLabel* m_answer;
};
