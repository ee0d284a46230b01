/*
 * Builds and runs the form that collects type, name, serial number and firmware version for a new
 * module. Choosing a type refills the version box through OnTypeChanged, and OK runs accept(),
 * which checks the entries one after another. Only when all pass are they copied into the result
 * members and the dialog closed, so the getters are meant to be read after an accepted run.
 * Nothing here creates the module itself.
 */
#include "app/NewModuleDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ModuleListGrid.h"
#include "model/Module.h"
#include "model/TypedDesignation.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "widgets/DialogChecks.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

const std::vector<std::string>& CNewModuleDlg::ModuleTypes()
{
    return NewModuleTypes();
}

CNewModuleDlg::CNewModuleDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQString("Neues Modul"));
    SetHelpChapter(this, HelpChapter::kNewModule);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_typeCombo = NewControl<QComboBox>(this, IDC_NEW_TYPE);
    for (const std::string& type : ModuleTypes())
        m_typeCombo->addItem(platform::ToQString(type));
    // Adding the first item to an empty combo box selects it; going back to -1 makes the user
    // choose, and accept() refuses while nothing is chosen.
    m_typeCombo->setCurrentIndex(-1);
    m_typeCombo->setMaxVisibleItems(20);
    m_nameEdit = NewControl<QLineEdit>(this, IDC_NEW_NAME);
    m_nameEdit->setMaxLength(kModuleNameMaxLength);
    m_serialEdit = NewControl<QLineEdit>(this, IDC_NEW_SERIAL, QStringLiteral("1"));
    m_versionCombo = NewControl<QComboBox>(this, IDC_NEW_VERSION);
    m_versionCombo->setEditable(true);
    m_versionCombo->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(platform::ToQString("Modultyp*"), m_typeCombo);
    form->addRow(platform::ToQString("Modulname"), m_nameEdit);
    form->addRow(platform::ToQString("Seriennummer*"), m_serialEdit);
    form->addRow(platform::ToQString("Versionsnummer*"), m_versionCombo);
    layout->addLayout(form);
    layout->addWidget(new QLabel(platform::ToQString("*erforderlich"), this));
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = NewButton(this, kIdOk, "OK");
    ok->setDefault(true);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(NewButton(this, kIdCancel, "Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewModuleDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNewModuleDlg::reject);
    layout->addWidget(buttons);
    // Connected after the type box is filled: addItem and setCurrentIndex above emit this signal
    // too, and OnTypeChanged must not run before m_versionCombo exists.
    connect(m_typeCombo, &QComboBox::currentIndexChanged, this, &CNewModuleDlg::OnTypeChanged);
}

CNewModuleDlg::~CNewModuleDlg() = default;

void CNewModuleDlg::OnTypeChanged()
{
    std::vector<std::string> versions =
        FirmwareVersionTable().GetVersionsFor(platform::FromQString(m_typeCombo->currentText()));
    // The list is shown sorted as text, byte by byte.
    std::sort(versions.begin(), versions.end());
    m_versionCombo->clear();
    for (const std::string& v : versions)
        m_versionCombo->addItem(platform::ToQString(v));
    // Preselects the last entry in text order: of "3.10" and "3.9" that is "3.9", since '9' sorts
    // after '1'. An empty list gives -1, and the field is then blanked for typing.
    m_versionCombo->setCurrentIndex(m_versionCombo->count() - 1);
    if (m_versionCombo->count() == 0)
        m_versionCombo->setEditText(QString());
}

// An empty text passes because the loop never runs, so accept() tests for that case first.
// "3.4.16" passes; ".4" and "3." fail, since a point at the first or last index is not inner.
bool CNewModuleDlg::IsWellFormedVersion(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool inner = i > 0 && i + 1 < text.size();
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(inner && c == QLatin1Char('.')))
            return false;
    }
    return true;
}

void CNewModuleDlg::accept()
{
    auto refuse = [](const char* text) { platform::ShowMessage(text, "Morvalink", platform::MB_OK); };
    const QString type = m_typeCombo->currentIndex() >= 0 ? m_typeCombo->currentText() : QString();
    const QString version = m_versionCombo->currentText();
    if (type.isEmpty()) {
        refuse("Bitte wählen Sie den Modultyp."_cp);
        return;
    }
    if (version.isEmpty()) {
        refuse("Bitte geben Sie die Firmware-Versionsnummer des Moduls ein.");
        return;
    }
    if (!IsWellFormedVersion(version)) {
        refuse("Die Versionsnummer darf nur aus Zahlen  - mit Punkten als Trennzeichen - bestehen (z.B. '3.4.16').");
        return;
    }
    int32_t serial = 0;
    // The order matters: CheckIntegerEntry has to deliver serial before CheckSerialNotInUse takes
    // it, and || stops at the first failed check. The dialog then stays open and the result
    // members keep their old values.
    if (!CheckIntegerEntry(m_serialEdit->text(), "Seriennummer", 0, 65535, serial) ||
        !CheckModuleNameEntry(m_nameEdit->text()) || !CheckSerialNotInUse(serial))
        return;
    m_type = platform::FromQString(type);
    m_name = platform::FromQString(m_nameEdit->text());
    m_serial = serial;
    m_version = platform::FromQString(version);
    QDialog::accept();
}
