#pragma once
// Dialog 238 "Passwort eingeben": ends with OK only when the typed text is the
// expected one; a wrong text is reported and ends the dialog as cancelled.
#include <QDialog>
#include <functional>

class QLineEdit;

class CPasswordDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        IDC_PASSWORD = 1154,
    };

    explicit CPasswordDlg(QWidget* parent = nullptr);
    ~CPasswordDlg() override;

    // The test of the typed text (the service password's by default, which
    // compares with its stored hash: the password itself is never held).
    void SetExpected(std::function<bool(const QString&)> check) { m_check = std::move(check); }
    // Text and caption of the failure message (Windows-1252).
    void SetFailureMessage(const std::string& text, const std::string& caption);

    QLineEdit* Edit() const { return m_edit; }

    void accept() override;

private:
    QLineEdit* m_edit;
    std::function<bool(const QString&)> m_check;
    std::string m_failureCaption = "Error";
    std::string m_failureText = "Wrong Password";
};
