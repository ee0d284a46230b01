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
    // Control ids.
    enum : int {
        IDC_AUTO_SELECTED = 1040,
        IDC_AUTO_ON_BUS = 1041,
        IDC_AUTO_ALL = 1039,
        IDC_AUTO_FROM_START = 1042,
        IDC_AUTO_START = 1044,
        IDC_AUTO_FROM_SERIAL = 1043,
        IDC_AUTO_HELP = 1045,
    };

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
