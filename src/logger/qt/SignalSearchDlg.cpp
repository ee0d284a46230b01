/*
 * Searches the signal tree for a part of a name and passes the selected signal to the page's
 * recording callback. FindNext walks the messages of one file and the signals in each, selects the
 * hit and leaves the place after it in m_message and m_signal, where the next OnSearch goes on.
 * The tree and its items belong to the page; the dialog only points at them.
 */
#include "logger/qt/SignalSearchDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dbc/qt/CheckTreeCtrl.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"

namespace {

// The tree's "dbc-Files" item: the files, their messages, their signals.
QTreeWidgetItem* FilesRoot(CCheckTreeCtrl* tree)
{
    // Relies on the page inserting the files item before any other top-level item.
    return tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
}

// A message item: a child of a file item under the files root.
bool IsMessage(CCheckTreeCtrl* tree, QTreeWidgetItem* item)
{
    QTreeWidgetItem* file = item ? item->parent() : nullptr;
    return file != nullptr && file->parent() != nullptr && file->parent() == FilesRoot(tree);
}

QTreeWidgetItem* NextSibling(QTreeWidgetItem* item)
{
    QTreeWidgetItem* parent = item ? item->parent() : nullptr;
    // child() returns null for an index past the end, so the last sibling ends the walk. Since it
    // stays under one parent, a search does not cross into the next file.
    return parent ? parent->child(parent->indexOfChild(item) + 1) : nullptr;
}

} // namespace

void ReportNoSignalFound()
{
    platform::ShowMessage("Kein Signal(e) gefunden", "", platform::MB_OK);
}

// `rememberedText` is kept as a reference and written in accept(), so the string must outlive the
// dialog. It is not copied into the text field here.
CSignalSearchDlg::CSignalSearchDlg(CCheckTreeCtrl* tree, std::string& rememberedText,
                                   std::function<bool(const std::string&)> addRecording, QWidget* parent)
    : QDialog(parent), m_tree(tree), m_remembered(rememberedText), m_addRecording(std::move(addRecording)),
      m_text(new QLineEdit), m_searchButton(new QPushButton(QStringLiteral("Suche"))),
      m_insertButton(new QPushButton(QStringLiteral("Einf\u00fcgen")))
{
    setWindowTitle(QStringLiteral("Suche Signal"));
    setMinimumWidth(360);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Suchtext:")));
    row->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_searchButton);
    buttons->addWidget(m_insertButton);
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // Otherwise QDialog would make one of these the default button, and Enter in the text field
    // would click it.
    m_searchButton->setAutoDefault(false);
    m_insertButton->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(m_searchButton, &QPushButton::clicked, this, &CSignalSearchDlg::OnSearch);
    connect(m_insertButton, &QPushButton::clicked, this, &CSignalSearchDlg::OnInsert);
    connect(cancel, &QPushButton::clicked, this, &CSignalSearchDlg::reject);
    // A changed text starts the next search at the beginning.
    connect(m_text, &QLineEdit::textEdited, this, [this] { m_message = m_signal = nullptr; });
}

bool CSignalSearchDlg::FindNext(const std::string& text, QTreeWidgetItem* message, QTreeWidgetItem* signal)
{
    // A position outside the messages of a file (the top-level items, a
    // file) starts at the beginning.
    if (!IsMessage(m_tree, message) || (signal != nullptr && signal->parent() != message)) {
        QTreeWidgetItem* root = FilesRoot(m_tree);
        QTreeWidgetItem* file = root ? root->child(0) : nullptr;
        message = file ? file->child(0) : nullptr;
        signal = message ? message->child(0) : nullptr;
    }
    const QString needle = platform::ToQString(text);
    // `signal` may be null with a valid message: after a hit on a message's last signal the inner
    // loop is skipped and the walk goes on with the next message.
    for (; message != nullptr; message = NextSibling(message), signal = message ? message->child(0) : nullptr) {
        for (; signal != nullptr; signal = NextSibling(signal)) {
            if (signal->text(0).contains(needle, Qt::CaseSensitive)) {
                m_tree->setFocus();
                m_tree->setCurrentItem(signal);
                m_tree->scrollToItem(signal);
                // The position is the one after the hit, or the same signal would be found again
                // and again.
                m_message = message;
                m_signal = NextSibling(signal);
                return true;
            }
        }
    }
    // Forgetting the position makes the search after a failed one start again at the first
    // message.
    m_message = m_signal = nullptr;
    return false;
}

void CSignalSearchDlg::OnSearch()
{
    if (!FindNext(platform::FromQString(m_text->text()), m_message, m_signal)) {
        ReportNoSignalFound();
        m_message = m_signal = nullptr;
    }
}

void CSignalSearchDlg::OnInsert()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // Only a leaf below another item can be a signal; its parent's text supplies the part before
    // the dot.
    if (item == nullptr || item->childCount() > 0 || item->parent() == nullptr)
        return;
    m_addRecording(platform::FromQString(item->parent()->text(0) + QLatin1Char('.') + item->text(0)));
}

void CSignalSearchDlg::accept()
{
    // The search runs before the text is remembered, and the dialog closes even without a hit.
    OnSearch();
    m_remembered = platform::FromQString(m_text->text());
    QDialog::accept();
}
