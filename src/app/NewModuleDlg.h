#pragma once
// Dialog 204 "Neues Modul": module type, optional name, serial number and
// firmware version of a module created by hand. It only collects and checks.
#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;

class CNewModuleDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        IDC_NEW_TYPE = 1104,
        IDC_NEW_NAME = 1000,
        IDC_NEW_SERIAL = 1001,
        IDC_NEW_VERSION = 1002,
    };

    explicit CNewModuleDlg(QWidget* parent = nullptr);
    ~CNewModuleDlg() override;

    // The designations offered, in list order.
    static const std::vector<std::string>& ModuleTypes();

    // Valid after OK (Windows-1252 texts).
    std::string ModuleType() const { return m_type; }
    std::string ModuleName() const { return m_name; }
    int32_t SerialNumber() const { return m_serial; }
    std::string FirmwareVersion() const { return m_version; }

    // Digits, with points only between the first and the last character.
    static bool IsWellFormedVersion(const QString& text);

    void accept() override;

private:
    void OnTypeChanged();

    QComboBox* m_typeCombo;
    QLineEdit* m_nameEdit;
    QLineEdit* m_serialEdit;
    QComboBox* m_versionCombo;
    std::string m_type;
    std::string m_name;
    int32_t m_serial = 1;
    std::string m_version;
};
