#pragma once
// Dialog 240: writes a raw command record into the command interface of the
// selected module's header, reads it back, and sets the module's write and
// read flags by hand.
#include <QDialog>

#include "calibration/ModuleService.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class CModuleCommandDlg : public QDialog {
    Q_OBJECT
public:
    explicit CModuleCommandDlg(QWidget* parent = nullptr);
    ~CModuleCommandDlg() override;

    // "Kommmando schreiben": 1 sent; 0 refused input (message) or no module;
    // -1 the download failed (message).
    int OnWriteCommand();
    // False when the flag could not be set (message).
    bool OnSetWriteFlag();
    void OnSetReadFlag();
    void OnSendAndSetWriteFlag();
    void OnReadCommand();

private:
    service::CommandTexts Texts() const;
    void Show(const CCommandRecord& record);

    QLineEdit* m_command;
    QLineEdit* m_dataWord;
    QLineEdit* m_dataLong;
    QLineEdit* m_check;
    QCheckBox* m_hexBox;
    QCheckBox* m_ownCheckBox;
    QCheckBox* m_unsignedBox;
    // The record the module left after "Kommando senden und write flag setzen".
    QLabel* m_answer;
};
