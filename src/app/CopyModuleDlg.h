#pragma once
// Dialog 135 "Kopiere Modul nach" (the target of a copy: a module of the same
// kind found on the bus) and dialog 132 "Modul duplizieren" (name and serial
// number of the duplicate).
#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;

class CCopyModuleDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        IDC_COPY_SOURCE = 1022,
        IDC_COPY_TARGET = 1007,
    };

    CCopyModuleDlg(int sourceModule, QWidget* parent = nullptr);
    ~CCopyModuleDlg() override;

    // The chosen target's serial text (Windows-1252); empty when none was offered.
    std::string TargetSerial() const { return m_target; }
    QComboBox* TargetCombo() const { return m_targetCombo; }

    void accept() override;

private:
    int m_source;
    QComboBox* m_targetCombo;
    std::string m_target;
};

class CDuplicateModuleDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        IDC_DUPLICATE_NAME = 1000,
        IDC_DUPLICATE_SERIAL = 1001,
        IDC_DUPLICATE_NAME_NOTE = 1002, // why the offered name differs from the stored one
    };

    CDuplicateModuleDlg(const std::string& moduleName, const std::string& serialText, QWidget* parent = nullptr);
    ~CDuplicateModuleDlg() override;

    std::string ModuleName() const { return m_name; }
    int32_t SerialNumber() const { return m_serial; }

    void accept() override;

private:
    QLineEdit* m_nameEdit;
    QLineEdit* m_serialEdit;
    std::string m_name;
    int32_t m_serial = 0;
};

// OK, Cancel and (with a `helpId`) "Hilfe", which opens the manual at `chapter`.
class QDialogButtonBox;
QDialogButtonBox* NewOkCancelHelp(QDialog* dialog, int helpId, const char* chapter, const char* ok = "OK",
                                  const char* cancel = "Abbrechen");
