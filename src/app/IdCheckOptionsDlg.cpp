/*
 * Lets the user choose which modules an identifier check covers and how strict it is, and hands
 * the choice back through public fields. The constructor only builds and wires the controls;
 * showEvent copies the fields into them, and both confirming buttons call TakeValues to copy them
 * back before closing. Cancelling skips that copy, so the caller's values stay as they were.
 */
#include "app/IdCheckOptionsDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/Cp1252Literal.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

CIdCheckOptionsDlg::CIdCheckOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQString("Überprüfung für ID Signalaufteilung auswählen"_cp));
    SetHelpChapter(this, HelpChapter::kIdOverlap);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* group = new QGroupBox(platform::ToQString("Auswahl für Überprüfung"_cp), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_all = NewControl<QRadioButton>(group, IDC_CHECK_ALL, platform::ToQString("Alle Module"));
    m_onBus = NewControl<QRadioButton>(group, IDC_CHECK_ON_BUS, platform::ToQString("Module am Bus"));
    m_selected = NewControl<QRadioButton>(group, IDC_CHECK_SELECTED, platform::ToQString("Selektierte Module"));
    for (QRadioButton* r : {m_all, m_onBus, m_selected}) {
        // With Qt's own exclusivity off, a click on the ticked radio would untick it; the handler
        // below ticks it again, so one choice stays after every click.
        r->setAutoExclusive(false);
        groupLayout->addWidget(r);
        // Each radio ticks itself and clears the others (clicked: only the user's choice).
        connect(r, &QRadioButton::clicked, this, [this, r] {
            for (QRadioButton* other : {m_all, m_onBus, m_selected})
                other->setChecked(other == r);
        });
    }
    top->addWidget(group);
    auto* checks = new QVBoxLayout;
    m_forInput =
        NewControl<QCheckBox>(this, IDC_CHECK_ON_INPUT,
                              platform::ToQString("Überprüfung bei\nEingabe für Modul\n(Auswahl links wird nicht "
                                                  "angewendet)"_cp));
    checks->addWidget(m_forInput);
    auto* exclude = NewControl<QCheckBox>(this, IDC_CHECK_EXCLUDE_LOGGERS,
                                          platform::ToQString("Datenlogger und Gateways vom Test ausschliessen"));
    // Ticked and disabled, so the user cannot change it; TakeValues does not read it.
    exclude->setChecked(true);
    exclude->setEnabled(false);
    checks->addWidget(exclude);
    top->addLayout(checks);
    layout->addLayout(top);
    m_onlyIdBox = NewControl<QCheckBox>(
        this, IDC_CHECK_ONLY_IDS,
        platform::ToQString("Nur ID überprüfen (bit offset wird nicht ausgewertet, jede ID muss eindeutig sein)"_cp));
    layout->addWidget(m_onlyIdBox);

    auto* buttons = new QHBoxLayout;
    auto* ok = NewButton(this, kIdOk, "OK");
    ok->setDefault(true);
    auto* checkNow = NewButton(this, IDC_CHECK_NOW, "OK und Überprüfung ausführen"_cp);
    auto* cancel = NewButton(this, kIdCancel, "Abbrechen");
    buttons->addStretch();
    for (QPushButton* b : {ok, checkNow, cancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        TakeValues();
        done(QDialog::Accepted);
    });
    // The fields must be filled before done() ends the dialog. The result 100 differs from
    // Accepted (1) and Rejected (0), so the caller can tell this button from plain OK.
    connect(checkNow, &QPushButton::clicked, this, [this] {
        TakeValues();
        done(kCheckNow);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CIdCheckOptionsDlg::~CIdCheckOptionsDlg() = default;

// Filling happens here and not in the constructor because the caller sets the fields after
// construction. A scope outside 0 to 2 ticks no radio.
void CIdCheckOptionsDlg::showEvent(QShowEvent* event)
{
    m_all->setChecked(m_scope == 0);
    m_onBus->setChecked(m_scope == 1);
    m_selected->setChecked(m_scope == 2);
    m_forInput->setChecked(m_checkForInput != 0);
    m_onlyIdBox->setChecked(m_onlyId != 0);
    QDialog::showEvent(event);
}

void CIdCheckOptionsDlg::TakeValues()
{
    // Whatever is neither of the first two radios counts as 2, also when none is ticked: a scope
    // of 5 set by the caller comes back as 2 after OK without a click.
    m_scope = m_all->isChecked() ? 0 : (m_onBus->isChecked() ? 1 : 2);
    m_checkForInput = m_forInput->isChecked() ? 1 : 0;
    m_onlyId = m_onlyIdBox->isChecked() ? 1 : 0;
}
