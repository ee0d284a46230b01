#pragma once
// Dialog 155 "CAN ID Automatik": which modules the identifier numbering takes
// and where it starts. A choice of the radio buttons is stored at once (it
// stays in force when the dialog is cancelled); OK checks the start value.
#include <QDialog>

class QLineEdit;
class QRadioButton;

class CCanIdAutoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCanIdAutoDlg(QWidget* parent = nullptr);
    ~CCanIdAutoDlg() override;

    void accept() override;

private:
    void Select(QRadioButton* chosen);

    QRadioButton* m_selected;
    QRadioButton* m_onBus;
    QRadioButton* m_all;
    QRadioButton* m_fromStart;
    QRadioButton* m_fromSerial;
    QLineEdit* m_startEdit;
};
