#pragma once
// Dialog 242 reads or writes one unsigned value of 1, 2 or 4 bytes at a
// module memory address (big-endian) and sets the write or read flag;
// dialog 241 saves the module record's header image or channel table as a
// binary file. Both work on the module selected at each press.
#include <QDialog>

class QComboBox;
class QLineEdit;

class CModuleDataDlg : public QDialog {
    Q_OBJECT
public:
    explicit CModuleDataDlg(QWidget* parent = nullptr);
    ~CModuleDataDlg() override;

    void OnReadData();
    void OnWriteData();
    void OnSetWriteFlag();
    void OnSetReadFlag();

private:
    QLineEdit* m_address;
    QLineEdit* m_value;
    QComboBox* m_type;
};

class CWriteBinaryDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWriteBinaryDlg(QWidget* parent = nullptr);
    ~CWriteBinaryDlg() override;

    void OnWriteModuleParameters();
    void OnWriteChannelParameters();

private:
    void Save(bool channels);
};
