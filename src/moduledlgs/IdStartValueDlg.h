#pragma once
// "Startwert des Identifier": asks for the first identifier of an automatic
// numbering (1..65534).
#include <QDialog>

class QLineEdit;

class CIdStartValueDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDC_START_VALUE = 1001 };
    explicit CIdStartValueDlg(int initial, QWidget* parent = nullptr);
    int Value() const { return m_value; }
    void accept() override;

private:
    QLineEdit* m_edit;
    int m_value;
};
