/*
 * Builds two small dialogs for copying and duplicating a module and keeps the user's decision
 * until the caller reads it back. The constructors look up modules and fill the controls with
 * entries that can be accepted as they stand; the accept() overrides turn the controls' text into
 * the stored result. Both dialogs end in the same button row, whose OK reaches those overrides.
 * The configuration is read here but not changed: the copying itself is left to the caller.
 */
#include "app/CopyModuleDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ModuleListGrid.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleCopy.h"
#include "platform/Numbers.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogChecks.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

// Connecting to QDialog::accept is enough for dialogs with checks of their own: the slot is
// virtual, so OK runs the override of the derived dialog. A `helpId` of 0 leaves out the help
// button, and `chapter` is then not read.
QDialogButtonBox* NewOkCancelHelp(QDialog* dialog, int helpId, const char* chapter, const char* ok, const char* cancel)
{
    auto* buttons = new QDialogButtonBox(dialog);
    auto* okButton = NewButton(dialog, kIdOk, ok);
    okButton->setDefault(true);
    buttons->addButton(okButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(NewButton(dialog, kIdCancel, cancel), QDialogButtonBox::RejectRole);
    if (helpId != 0) {
        QPushButton* help = NewButton(dialog, helpId, "Hilfe");
        buttons->addButton(help, QDialogButtonBox::HelpRole);
        ConnectHelpButton(help, dialog, QString::fromLatin1(chapter));
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Without a module at `sourceModule` the constructor stops after building the controls: the target
// list stays empty, and OK then yields an empty TargetSerial().
CCopyModuleDlg::CCopyModuleDlg(int sourceModule, QWidget* parent) : QDialog(parent), m_source(sourceModule)
{
    setWindowTitle(platform::ToQString("Kopiere Modul nach"));
    const CModule* source = ModuleAt(sourceModule);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(platform::ToQString("Seriennummer:"), this), 0, 1);
    grid->addWidget(new QLabel(platform::ToQString("Quelle:"), this), 1, 0);
    auto* sourceEdit = NewControl<QLineEdit>(this, IDC_COPY_SOURCE);
    sourceEdit->setEnabled(false);
    grid->addWidget(sourceEdit, 1, 1);
    grid->addWidget(new QLabel(platform::ToQString("Ziel:"), this), 2, 0);
    m_targetCombo = NewControl<QComboBox>(this, IDC_COPY_TARGET);
    m_targetCombo->setMinimumWidth(140);
    grid->addWidget(m_targetCombo, 2, 1);
    layout->addLayout(grid);
    layout->addWidget(NewOkCancelHelp(this, kIdHelp3, HelpChapter::kCopyModule));
    if (!source)
        return;
    sourceEdit->setText(platform::ToQString(source->GetSerialNumberText()));

    // Same kind and on the bus; never the source itself. The list shows sorted
    // (byte order) with the last qualifying module of the array preselected.
    std::vector<std::string> targets;
    // Remembered as text because sorting moves the entries. With the serial texts "9", "100", "12"
    // in array order the list shows "100", "12", "9" and "12" is preselected.
    std::string last;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        const CModule* m = g_pConfiguration->GetModule(i);
        if (i == sourceModule || m->IsFoundOnBus() != 1 || (m->CompareKind(*source) & kKindSame) != kKindSame)
            continue;
        targets.push_back(m->GetSerialNumberText());
        last = targets.back();
    }
    std::sort(targets.begin(), targets.end());
    for (const std::string& t : targets)
        m_targetCombo->addItem(platform::ToQString(t));
    // Index -1 means no selection, which accept() turns into an empty target.
    m_targetCombo->setCurrentIndex(
        targets.empty() ? -1 : m_targetCombo->findText(platform::ToQString(last), Qt::MatchExactly));
}

CCopyModuleDlg::~CCopyModuleDlg() = default;

// The text is stored here, so TargetSerial() stays empty after Cancel.
void CCopyModuleDlg::accept()
{
    m_target = m_targetCombo->currentIndex() >= 0 ? platform::FromQString(m_targetCombo->currentText()) : std::string();
    QDialog::accept();
}

CDuplicateModuleDlg::CDuplicateModuleDlg(const std::string& moduleName, const std::string& serialText, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(platform::ToQString("Modul duplizieren"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(platform::ToQString("Modulname"), this), 0, 0);
    // The stored name may hold what the name rule refuses: offer it so that OK takes it.
    m_nameEdit =
        NewControl<QLineEdit>(this, IDC_DUPLICATE_NAME, ModuleNameFollowingRule(platform::ToQString(moduleName)));
    // Qt also cuts a text already in the field to this length. It has to happen before the
    // comparison with the stored name further down, so that a shortened name gets its note as
    // well.
    m_nameEdit->setMaxLength(kModuleNameMaxLength);
    // Room for a whole name of the longest kind.
    m_nameEdit->setMinimumWidth(std::max(
        160, m_nameEdit->fontMetrics().horizontalAdvance(QString(kModuleNameMaxLength, QLatin1Char('X'))) + 12));
    grid->addWidget(m_nameEdit, 0, 1);
    grid->addWidget(new QLabel(platform::ToQString("Seriennummer"), this), 1, 0);
    // The source's own serial would be refused at OK: the next one free is offered.
    m_serialEdit = NewControl<QLineEdit>(
        this, IDC_DUPLICATE_SERIAL, QString::number(FreeSerialNumberAfter(platform::ParseLeadingInt32(serialText))));
    grid->addWidget(m_serialEdit, 1, 1);
    layout->addLayout(grid);
    // Changed without a word, the offered name would look like a slip.
    if (const QString stored = platform::ToQString(moduleName); m_nameEdit->text() != stored) {
        // The two-argument arg() fills both places in one pass, so a stored name that itself
        // contains "%2" is shown unchanged.
        auto* note = NewControl<QLabel>(this, IDC_DUPLICATE_NAME_NOTE,
                                        QStringLiteral("\u201E%1\u201C wird zu \u201E%2\u201C: Ein Modulname "
                                                       "enth\u00e4lt nur A-Z, a-z, 0-9 und _ (keine Umlaute, keine "
                                                       "Leerzeichen) und beginnt nicht mit einer Ziffer.")
                                            .arg(stored, m_nameEdit->text()));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addWidget(NewOkCancelHelp(this, kIdHelp3, HelpChapter::kDuplicateModule));
}

CDuplicateModuleDlg::~CDuplicateModuleDlg() = default;

// The checks run from left to right and stop at the first refusal, so the user sees one message at
// a time and the dialog stays open. The integer check must come first, because it fills `serial`
// for the check against the configuration. Name and serial are stored after the last check has
// passed, so a refused OK leaves the results as they were.
void CDuplicateModuleDlg::accept()
{
    int32_t serial = 0;
    if (!CheckIntegerEntry(m_serialEdit->text(), "Seriennummer", 1, 65535, serial) ||
        !CheckModuleNameEntry(m_nameEdit->text()) || !CheckSerialNotInUse(serial))
        return;
    m_name = platform::FromQString(m_nameEdit->text());
    m_serial = serial;
    QDialog::accept();
}
