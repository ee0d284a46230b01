#pragma once
// The three small dialogs of the data-transfer page: one WLAN access point,
// one file server, one time server. They only collect values; the page
// turns them into tree nodes.
#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>

class QComboBox;
class QGridLayout;
class QLineEdit;

// Four fields of 0-255, as an IPv4 address is typed. A blank field is 0.
class CIpAddressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CIpAddressCtrl(QWidget* parent = nullptr);

    QLineEdit* Field(int i) const { return m_fields[static_cast<std::size_t>(i)]; }
    // False (and the field at fault in `bad`) when a field holds more than 255.
    bool Address(std::array<uint8_t, 4>* out, int* bad = nullptr) const;

private:
    std::array<QLineEdit*, 4> m_fields{};
};

// Base of the three: OK reads the address control and refuses a field above
// 255 with the input-check message, keeping the dialog open.
class CServerDlgBase : public QDialog {
    Q_OBJECT
public:
    // "a.b.c.d" of the address read on OK.
    QString AddressText() const;
    CIpAddressCtrl* AddressCtrl() const { return m_address; }
    QComboBox* EncryptionBox() const { return m_encryption; }
    // The encryption method shown when the dialog opens.
    void SetEncryption(const QString& text);
    void accept() override;

protected:
    explicit CServerDlgBase(const QString& caption, QWidget* parent);
    // Adds a labelled edit row.
    QLineEdit* AddEdit(const QString& label, int maxLength);
    void AddEncryptionBox();
    void AddAddress(const QString& label);
    void FinishLayout();

    QGridLayout* m_grid;

private:
    CIpAddressCtrl* m_address = nullptr;
    QComboBox* m_encryption = nullptr;
    std::array<uint8_t, 4> m_bytes{};
};

class CAccessPointDlg : public CServerDlgBase {
    Q_OBJECT
public:
    explicit CAccessPointDlg(QWidget* parent = nullptr);
    QLineEdit* SsidEdit() const { return m_ssid; }
    QLineEdit* KeyEdit() const { return m_key; }

private:
    QLineEdit* m_ssid;
    QLineEdit* m_key;
};

class CFileServerDlg : public CServerDlgBase {
    Q_OBJECT
public:
    explicit CFileServerDlg(QWidget* parent = nullptr);
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* DataDirEdit() const { return m_dataDir; }
    QLineEdit* ConfigDirEdit() const { return m_configDir; }

private:
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_dataDir;
    QLineEdit* m_configDir;
};

class CTimeServerDlg : public CServerDlgBase {
    Q_OBJECT
public:
    explicit CTimeServerDlg(QWidget* parent = nullptr);
};
