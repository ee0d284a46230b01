#pragma once
// "Datentransfer": how the logger hands over its data. USB with two folders,
// and WLAN with a tree of access points, each with its file and time
// servers. The tree holds the records' texts (label included) between
// activation and deactivation; every node also knows which field it is, so
// a value that happens to contain another field's label stays in its field.
// The WLAN key and the file-server passwords are masked in the tree.
#include <string>

#include "logger/qt/LoggerPage.h"
#include "model/LoggerRecords.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CVanDrelDataTransfer : public CLoggerPage {
    Q_OBJECT
public:
    // What a tree node holds.
    enum NodeKind {
        kAccessPoint = 1,
        kSsid,
        kKey,
        kLoggerIp,
        kFileServer,
        kUser,
        kPassword,
        kDataDir,
        kConfigDir,
        kFileServerIp,
        kTimeServer,
        kTimeServerIp,
    };

    explicit CVanDrelDataTransfer(QWidget* parent = nullptr);

    // The working copy whose transfer fields the page edits.
    void SetTransferSettings(LoggerSettings* settings) { m_settings = settings; }

    void OnSetActive() override;
    bool OnKillActive() override;

    void OnAddAccessPoint();
    void OnAddFileServer();
    void OnAddTimeServer();
    void OnDeleteNode();

    QTreeWidget* Tree() const { return m_tree; }
    QCheckBox* WlanCheck() const { return m_wlan; }
    QCheckBox* UsbCheck() const { return m_usb; }
    QCheckBox* DisplayChoiceCheck() const { return m_display; }
    QButtonGroup* DefaultWay() const { return m_way; }
    QLineEdit* UsbDataDirEdit() const { return m_usbData; }
    QLineEdit* UsbConfigDirEdit() const { return m_usbConfig; }
    QPushButton* AddAccessPointButton() const { return m_addAp; }
    QPushButton* AddFileServerButton() const { return m_addFs; }
    QPushButton* AddTimeServerButton() const { return m_addTs; }
    QPushButton* DeleteNodeButton() const { return m_delete; }

    // The record text a node stands for (Windows-1252, label included).
    static std::string NodeText(const QTreeWidgetItem* item);
    static int NodeKindOf(const QTreeWidgetItem* item);

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, int kind, const std::string& text);
    // The selected node when it is an access point; else the message, null.
    QTreeWidgetItem* SelectedAccessPoint(const char* message);

    LoggerSettings* m_settings = nullptr;
    QTreeWidget* m_tree;
    QCheckBox* m_wlan;
    QCheckBox* m_usb;
    QCheckBox* m_display;
    QButtonGroup* m_way;
    QLineEdit* m_usbData;
    QLineEdit* m_usbConfig;
    QPushButton* m_addAp;
    QPushButton* m_addFs;
    QPushButton* m_addTs;
    QPushButton* m_delete;
};
