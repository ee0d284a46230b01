/*
 * Lets the user edit a list of file paths in a list widget. The first show fills the widget from
 * the given files or, if there are none, from the older stored list; inserting and deleting then
 * change only the widget. OK copies the rows back into the list the caller reads and drops the
 * older list if it was taken over. The widget is empty until that first show, so accepting earlier
 * yields an empty list.
 */
#include "dbc/qt/AppendDbcDlg.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "dbc/qt/LegacyAppendDbcList.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WindowHelp.h"

namespace {

QString DefaultPicker(QWidget* parent, const QString& folder)
{
    QFileDialog dlg(parent);
    CAppendDbcDlg::PrepareFileDialog(dlg, folder);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().front();
}

} // namespace

CAppendDbcDlg::CAppendDbcDlg(const std::vector<std::string>& files, QWidget* parent, dbc::ILegacyAppendDbcList* legacy)
    : QDialog(parent), m_files(files), m_legacy(legacy), m_picker(DefaultPicker)
{
    // `m_ownLegacy` only keeps the default object alive; a list passed in stays the caller's and
    // must live as long as the dialog may use it.
    if (!m_legacy) {
        m_ownLegacy = std::make_unique<CLegacyAppendDbcList>();
        m_legacy = m_ownLegacy.get();
    }
    setWindowTitle(QStringLiteral("Weitere .dbc Dateien anh\u00e4ngen"));
    setSizeGripEnabled(true);
    platform::SetWindowHelpContext(*this, kHelpContext);

    auto* label = new QLabel(QStringLiteral("Liste der .dbc Dateien die hinzugef\u00fcgt werden:"), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("fileList"));
    m_list->setSortingEnabled(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_insert = new QPushButton(QStringLiteral("Einf\u00fcgen"), this);
    m_delete = new QPushButton(QStringLiteral("L\u00f6schen"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    // Enter anywhere in the dialog takes the list over, like the OK button.
    m_ok->setDefault(true);
    // Push buttons in a QDialog are auto-default, so a focused one would otherwise take Enter away
    // from OK.
    for (QPushButton* b : {m_insert, m_delete, m_cancel})
        b->setAutoDefault(false);

    auto* side = new QVBoxLayout;
    side->addWidget(m_insert);
    side->addWidget(m_delete);
    side->addStretch(1);
    side->addWidget(m_ok);
    side->addWidget(m_cancel);
    auto* body = new QHBoxLayout;
    body->addWidget(m_list, 1);
    body->addLayout(side);
    auto* top = new QVBoxLayout(this);
    top->addWidget(label);
    top->addLayout(body, 1);
    resize(520, 260);

    connect(m_insert, &QPushButton::clicked, this, &CAppendDbcDlg::OnInsert);
    connect(m_delete, &QPushButton::clicked, this, &CAppendDbcDlg::OnDelete);
    connect(m_ok, &QPushButton::clicked, this, &CAppendDbcDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CAppendDbcDlg::reject);
}

CAppendDbcDlg::~CAppendDbcDlg() = default;

void CAppendDbcDlg::PrepareFileDialog(QFileDialog& dialog, const QString& folder)
{
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("DBC-Dateien (*.dbc)"), QStringLiteral("Alle Dateien (*)")});
    dialog.setDefaultSuffix(QStringLiteral("dbc"));
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
}

void CAppendDbcDlg::showEvent(QShowEvent* event)
{
    // A dialog gets a show event each time it is shown again; without the flag the rows would be
    // added twice.
    if (!m_initialised) {
        m_initialised = true;
        InitDialog();
    }
    QDialog::showEvent(event);
}

void CAppendDbcDlg::InitDialog()
{
    if (m_files.empty()) {
        std::vector<std::string> legacy;
        // The result is kept because accept() deletes the stored list only after a read that
        // returned true.
        m_legacyRead = m_legacy->ReadEntries(legacy);
        m_files = std::move(legacy);
    }
    for (const std::string& path : m_files)
        m_list->addItem(platform::ToQString(path));
}

void CAppendDbcDlg::OnInsert()
{
    QString path = m_picker ? m_picker(this, m_startFolder) : QString();
    if (path.isEmpty())
        return;
    m_list->addItem(path);
    m_list->scrollToBottom();
}

void CAppendDbcDlg::OnDelete()
{
    // An item can stay current after it is deselected, so both are checked and nothing unselected
    // is deleted.
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    // takeItem() hands ownership to the caller, so the item has to be deleted here.
    delete m_list->takeItem(m_list->row(item));
}

void CAppendDbcDlg::accept()
{
    // The rows replace the old list in the order shown; duplicates are kept.
    m_files.clear();
    for (int i = 0; i < m_list->count(); ++i)
        m_files.push_back(platform::FromQString(m_list->item(i)->text()));
    // The older list now lives in the caller's configuration.
    if (m_legacyRead) {
        m_legacy->DeleteKey();
        m_legacyRead = false;
    }
    QDialog::accept();
}
