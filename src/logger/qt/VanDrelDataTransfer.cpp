/*
 * Edits the transfer settings held behind m_settings. OnSetActive copies them into the check
 * boxes, edits and tree; the add and delete buttons then change only the tree, and OnKillActive
 * writes the widgets back and rebuilds the access point list from the nodes. Each node carries its
 * full record text and its kind in item data, apart from the text on display, so masking a secret
 * loses nothing. The access points survive a deactivation only if OnSetActive has filled the tree
 * from the same settings before.
 */
#include "logger/qt/VanDrelDataTransfer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "logger/qt/NetworkServerDlgs.h"
#include "model/PasswordCrypto.h"
#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"

namespace {

// The column's visible text may be masked, so it can't be read back. The record's bytes go under
// kTextRole and the NodeKind under kKindRole, and saving uses these two alone.
constexpr int kTextRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
// Kept with an access point's node so that an unchanged key is not encrypted again on save.
constexpr int kStoredKeyRole = Qt::UserRole + 2;
constexpr int kStoredKeyTextRole = Qt::UserRole + 3;

// The random pool's seed text of the encryption routine (it feeds no randomness).
constexpr const char* kSeedText = "morvalink";

const char* const kNoAccessPointForFileServer =
    "Bitte wählen sie einen Accesspoint aus zu dem der Dateiserver hinzugefügt werden kann."_cp;
const char* const kNoAccessPointForTimeServer =
    "Bitte wählen sie einen Accesspoint aus zu dem der Zeitserver hinzugefügt werden kann."_cp;
const char* const kCannotDelete = "Bitte selektieren sie einen Knoten.\n Es dürfen nur Knoten mit Inhalt Access "
                                  "point:,File server:,Time server: gelöscht werden"_cp;

void Say(const std::string& text)
{
    platform::ShowMessage(text, "", platform::MB_OK);
}

// A role that was never set yields an invalid QVariant, which converts to an empty byte array. An
// access point added through the dialog has no stored key roles and so reads back as empty strings
// here.
std::string Bytes(const QVariant& v)
{
    return v.toByteArray().toStdString();
}

// The secret fields show their label only.
QString ShownText(int kind, const std::string& text)
{
    // Only these two kinds have a label to mask behind; for the others the pointer stays null and
    // the text is shown as it is.
    const char* label = kind == CVanDrelDataTransfer::kKey        ? "Key: "
                        : kind == CVanDrelDataTransfer::kPassword ? "Pass: "
                                                                  : nullptr;
    if (label == nullptr)
        return platform::ToQString(text);
    // The text may lack its label, so the length test allows for both forms. "Key: abc" (8 bytes,
    // label 5) and a bare "abc" both show as "Key: ********". "Key: " alone, or an empty text, has
    // nothing to hide and is shown unchanged, which lets the user see that no value is set. The
    // number of asterisks is fixed and doesn't follow the length of the value.
    const std::size_t n = std::char_traits<char>::length(label);
    const bool labelled = text.compare(0, n, label) == 0;
    if (text.size() <= (labelled ? n : 0))
        return platform::ToQString(text);
    return QString::fromLatin1(label) + QStringLiteral("********");
}

// The Windows-1252 bytes of a typed text; false with the first character the code page lacks.
bool StrictCp1252(const QString& text, std::string* out, char32_t* lacking)
{
    out->clear();
    // QString holds UTF-16, so a character above U+FFFF takes two units. The pair is joined and
    // the iterator moved on by one more, so that U+1F600 is reported as one character and not as
    // two surrogates. The test against cend() keeps a lone high surrogate at the end from reading
    // past the text.
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t cp = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        const char c = platform::UnicodeToCp1252(cp);
        // A '?' from the conversion counts as its substitute for an unknown character, unless the
        // user typed a question mark. The euro sign has byte 0x80 in the code page and passes,
        // while a Greek alpha (U+03B1) ends the loop. On failure the output keeps the bytes
        // converted so far, so callers must not use it.
        if (c == '?' && cp != U'?') {
            *lacking = cp;
            return false;
        }
        out->push_back(c);
    }
    return true;
}

} // namespace

// The widgets start without a parent. They get one when the layouts that hold them are installed
// on a group box or on the page, and from then on Qt's parent ownership deletes them. The button
// group is no widget and sits in no layout, so it takes the page as its parent directly.
CVanDrelDataTransfer::CVanDrelDataTransfer(QWidget* parent)
    : CLoggerPage(parent), m_tree(new QTreeWidget), m_wlan(new QCheckBox(QStringLiteral("WLAN Datentransfer "))),
      m_usb(new QCheckBox(QStringLiteral("USB Datentransfer"))),
      m_display(new QCheckBox(QStringLiteral("Auswahl des Datatentranfer \u00fcber Display"))),
      m_way(new QButtonGroup(this)), m_usbData(new QLineEdit), m_usbConfig(new QLineEdit),
      m_addAp(new QPushButton(QStringLiteral("Accesspoint hinzuf\u00fcgen"))),
      m_addFs(new QPushButton(QStringLiteral("Dateiserver hinzuf\u00fcgen"))),
      m_addTs(new QPushButton(QStringLiteral("Zeitserver hinzuf\u00fcgen"))),
      m_delete(new QPushButton(QStringLiteral("Knoten l\u00f6schen")))
{
    m_tree->setColumnCount(1);
    m_tree->header()->hide();
    m_tree->setRootIsDecorated(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* wayBox = new QGroupBox(QStringLiteral("Standard Datentransfer"));
    auto* wayRow = new QHBoxLayout(wayBox);
    // The position in this array becomes the button's id, and OnKillActive stores that id as
    // defaultTransfer: 0 for "Kein", 1 for "WLAN", 2 for "USB". Changing the order would change
    // the meaning of settings already stored.
    const char* const ways[] = {"Kein", "WLAN", "USB"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(ways[i]));
        m_way->addButton(radio, i);
        wayRow->addWidget(radio);
    }
    wayRow->addStretch();

    auto* usbBox = new QGroupBox(QStringLiteral("USB"));
    auto* usbGrid = new QGridLayout(usbBox);
    usbGrid->addWidget(m_usb, 0, 0, 1, 2);
    usbGrid->addWidget(new QLabel(QStringLiteral("Daten-\nverzeichnis:")), 1, 0);
    usbGrid->addWidget(m_usbData, 1, 1);
    usbGrid->addWidget(new QLabel(QStringLiteral("Konfigurations-\nverzeichnis:")), 2, 0);
    usbGrid->addWidget(m_usbConfig, 2, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(wayBox);
    right->addWidget(m_display);
    right->addWidget(usbBox);
    right->addStretch();

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_addAp, m_addFs, m_addTs, m_delete}) {
        // Inside a dialog, a push button with autoDefault can be pressed by the Enter key. Turning
        // it off keeps Enter in one of the directory fields from adding or deleting a node.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* wlanBox = new QGroupBox(QStringLiteral("WLAN"));
    auto* left = new QVBoxLayout(wlanBox);
    left->addWidget(m_wlan);
    left->addWidget(m_tree, 1);
    left->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(wlanBox, 3);
    layout->addLayout(right, 2);

    connect(m_addAp, &QPushButton::clicked, this, &CVanDrelDataTransfer::OnAddAccessPoint);
    connect(m_addFs, &QPushButton::clicked, this, &CVanDrelDataTransfer::OnAddFileServer);
    connect(m_addTs, &QPushButton::clicked, this, &CVanDrelDataTransfer::OnAddTimeServer);
    connect(m_delete, &QPushButton::clicked, this, &CVanDrelDataTransfer::OnDeleteNode);
}

std::string CVanDrelDataTransfer::NodeText(const QTreeWidgetItem* item)
{
    return Bytes(item->data(0, kTextRole));
}

int CVanDrelDataTransfer::NodeKindOf(const QTreeWidgetItem* item)
{
    return item->data(0, kKindRole).toInt();
}

// Builds every node of the tree, so that shown text, record text and kind are set together. A null
// parent makes a top-level item, which OnKillActive reads as an access point. The tree or the
// parent item owns the result.
QTreeWidgetItem* CVanDrelDataTransfer::AddNode(QTreeWidgetItem* parent, int kind, const std::string& text)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, ShownText(kind, text));
    item->setData(0, kTextRole, QByteArray::fromStdString(text));
    item->setData(0, kKindRole, kind);
    if (parent != nullptr)
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    return item;
}

void CVanDrelDataTransfer::OnSetActive()
{
    if (m_settings == nullptr)
        return;
    const LoggerSettings& s = *m_settings;
    m_display->setChecked(s.interactive);
    m_usb->setChecked(s.usbOn);
    m_wlan->setChecked(s.wlanOn);
    m_usbData->setText(platform::ToQString(s.usbDataDir));
    m_usbConfig->setText(platform::ToQString(s.usbConfigDir));
    // No radio button checked stands for "none chosen" (-1).
    m_way->setExclusive(false);
    // An exclusive group won't let its checked button be unchecked, so exclusivity is off during
    // this loop. With defaultTransfer at -1 no id matches and all three end up unchecked;
    // otherwise a choice left from an earlier activation would stay.
    for (QAbstractButton* b : m_way->buttons())
        b->setChecked(m_way->id(b) == s.defaultTransfer);
    m_way->setExclusive(true);

    m_tree->clear();
    for (const VanDrelAccessPoint& ap : s.accessPoints) {
        QTreeWidgetItem* root = AddNode(nullptr, kAccessPoint, "Access point:");
        // Both stored key values ride on the access point's node, since no child shows them.
        // OnKillActive takes them from there when it builds the record anew.
        root->setData(0, kStoredKeyRole, QByteArray::fromStdString(ap.storedKey));
        root->setData(0, kStoredKeyTextRole, QByteArray::fromStdString(ap.storedKeyText));
        AddNode(root, kSsid, ap.ssid);
        AddNode(root, kKey, ap.key);
        AddNode(root, kLoggerIp, ap.loggerIp);
        for (const VanDrelFileServer& f : ap.fileServers) {
            QTreeWidgetItem* fs = AddNode(root, kFileServer, "File server:");
            AddNode(fs, kUser, f.user);
            AddNode(fs, kPassword, f.password);
            AddNode(fs, kDataDir, f.dataDir);
            AddNode(fs, kConfigDir, f.configDir);
            AddNode(fs, kFileServerIp, f.ip);
        }
        for (const VanDrelTimeServer& t : ap.timeServers)
            AddNode(AddNode(root, kTimeServer, "Time server:"), kTimeServerIp, t.ip);
    }
    m_tree->expandAll();
}

bool CVanDrelDataTransfer::OnKillActive()
{
    if (m_settings == nullptr)
        return true;
    LoggerSettings& s = *m_settings;
    s.interactive = m_display->isChecked();
    s.defaultTransfer = m_way->checkedId(); // -1 when none is checked
    s.usbOn = m_usb->isChecked();
    s.usbDataDir = platform::FromQString(m_usbData->text());
    s.usbConfigDir = platform::FromQString(m_usbConfig->text());
    s.wlanOn = m_wlan->isChecked();

    // The list is emptied and read back from the tree, so a deleted node simply fails to return.
    // The order of nodes becomes the order of records.
    s.accessPoints.clear();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* root = m_tree->topLevelItem(i);
        VanDrelAccessPoint ap;
        ap.storedKey = Bytes(root->data(0, kStoredKeyRole));
        ap.storedKeyText = Bytes(root->data(0, kStoredKeyTextRole));
        for (int c = 0; c < root->childCount(); ++c) {
            const QTreeWidgetItem* child = root->child(c);
            switch (NodeKindOf(child)) {
            case kSsid:
                ap.ssid = NodeText(child);
                break;
            case kKey:
                ap.key = NodeText(child);
                break;
            case kLoggerIp:
                ap.loggerIp = NodeText(child);
                break;
            case kFileServer: {
                VanDrelFileServer f;
                for (int k = 0; k < child->childCount(); ++k) {
                    const QTreeWidgetItem* v = child->child(k);
                    const int kind = NodeKindOf(v);
                    // The kind picks the target member, never the label in the text. A child of
                    // another kind gives null and is passed over.
                    std::string* field = kind == kUser           ? &f.user
                                         : kind == kPassword     ? &f.password
                                         : kind == kDataDir      ? &f.dataDir
                                         : kind == kConfigDir    ? &f.configDir
                                         : kind == kFileServerIp ? &f.ip
                                                                 : nullptr;
                    if (field != nullptr)
                        *field = NodeText(v);
                }
                ap.fileServers.push_back(std::move(f));
                break;
            }
            case kTimeServer: {
                VanDrelTimeServer t;
                for (int k = 0; k < child->childCount(); ++k)
                    if (NodeKindOf(child->child(k)) == kTimeServerIp)
                        t.ip = NodeText(child->child(k));
                ap.timeServers.push_back(std::move(t));
                break;
            }
            default:
                break;
            }
        }
        s.accessPoints.push_back(std::move(ap));
    }
    return true;
}

void CVanDrelDataTransfer::OnAddAccessPoint()
{
    CAccessPointDlg dlg(this);
    dlg.SetEncryption(QStringLiteral("t.b.d"));
    if (AppDialogs().Exec(dlg) != QDialog::Accepted)
        return;
    // The children get the same labelled form that the records use, because OnKillActive stores
    // node texts without adding anything. Without the prefix here, the label would be missing from
    // the saved record.
    QTreeWidgetItem* root = AddNode(nullptr, kAccessPoint, "Access point:");
    AddNode(root, kSsid, "SSID: " + platform::FromQString(dlg.SsidEdit()->text()));
    AddNode(root, kKey, "Key: " + platform::FromQString(dlg.KeyEdit()->text()));
    AddNode(root, kLoggerIp, "Logger IP: " + platform::FromQString(dlg.AddressText()));
    root->setExpanded(true);
}

QTreeWidgetItem* CVanDrelDataTransfer::SelectedAccessPoint(const char* message)
{
    // In Qt the current item can exist without being selected, for instance after the selection
    // was cleared. Both are required, so that a server is never added to an access point the user
    // doesn't see highlighted.
    QTreeWidgetItem* item = m_tree->currentItem();
    if (item == nullptr || !item->isSelected() || NodeKindOf(item) != kAccessPoint) {
        Say(message);
        return nullptr;
    }
    return item;
}

void CVanDrelDataTransfer::OnAddFileServer()
{
    QTreeWidgetItem* ap = SelectedAccessPoint(kNoAccessPointForFileServer);
    if (ap == nullptr)
        return;
    CFileServerDlg dlg(this);
    dlg.SetEncryption(QStringLiteral("t.b.d"));
    // Declared outside the loop because the node is built from it after the loop ends.
    std::string hex;
    // A refused password opens the dialog again with everything typed still
    // in it, until the user corrects it or cancels.
    for (;;) {
        // Cancelling leaves before any node exists, so a refused or abandoned entry never leaves
        // half a file server in the tree.
        if (AppDialogs().Exec(dlg) != QDialog::Accepted)
            return;
        // The password is encrypted as the logger reads it: its Windows-1252 bytes.
        std::string plain;
        char32_t lacking = 0;
        if (!StrictCp1252(dlg.PasswordEdit()->text(), &plain, &lacking)) {
            Say("Das Passwort enthält ein Zeichen ("_cp + platform::FormatC("U+%04X", static_cast<unsigned>(lacking)) +
                "), das der Zeichensatz Windows-1252 nicht kennt.\nDer Dateiserver wurde nicht hinzugefügt."_cp);
            continue;
        }
        const std::string keyFile = KeyFilePath(kPublicKeyFileName);
        std::string why;
        if (EncryptWithPublicKeyFile(keyFile, kSeedText, plain, &hex, &why))
            break;
        // The reason names the key file where the file is the cause.
        platform::ShowMessage("Das Passwort kann nicht verschlüsselt werden.\n"_cp + why +
                                  "\nDer Dateiserver wurde nicht hinzugefügt."_cp,
                              "", platform::MB_OK | platform::MB_ICONWARNING);
    }
    // Reached only once encryption has succeeded. The password node receives the encrypted text,
    // not the typed one, and OnKillActive passes it on unchanged.
    QTreeWidgetItem* fs = AddNode(ap, kFileServer, "File server:");
    AddNode(fs, kUser, "User: " + platform::FromQString(dlg.UserEdit()->text()));
    AddNode(fs, kPassword, "Pass: " + hex);
    AddNode(fs, kDataDir, "Data dir: " + platform::FromQString(dlg.DataDirEdit()->text()));
    AddNode(fs, kConfigDir, "Cfg dir: " + platform::FromQString(dlg.ConfigDirEdit()->text()));
    AddNode(fs, kFileServerIp, "File server IP: " + platform::FromQString(dlg.AddressText()));
    fs->setExpanded(true);
    ap->setExpanded(true);
}

void CVanDrelDataTransfer::OnAddTimeServer()
{
    QTreeWidgetItem* ap = SelectedAccessPoint(kNoAccessPointForTimeServer);
    if (ap == nullptr)
        return;
    CTimeServerDlg dlg(this);
    if (AppDialogs().Exec(dlg) != QDialog::Accepted)
        return;
    QTreeWidgetItem* ts = AddNode(ap, kTimeServer, "Time server:");
    AddNode(ts, kTimeServerIp, "Time server IP: " + platform::FromQString(dlg.AddressText()));
    ts->setExpanded(true);
    ap->setExpanded(true);
}

void CVanDrelDataTransfer::OnDeleteNode()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // NodeKind starts at 1, so 0 matches no kind and covers both a missing and an unselected item.
    // Value nodes such as the SSID are refused, since a record's fields belong together.
    const int kind = item != nullptr && item->isSelected() ? NodeKindOf(item) : 0;
    if (kind != kAccessPoint && kind != kFileServer && kind != kTimeServer) {
        Say(kCannotDelete);
        return;
    }
    // Deleting a QTreeWidgetItem also takes it out of its tree and deletes its children, so an
    // access point goes together with its servers. The settings change only at OnKillActive.
    delete item;
}
