/*
 * Asks the operator for the values a calibration starts with and hands them back as one plain
 * struct. AskCalibrationStart builds the dialog, sets the serial and module index as members, and
 * runs it. showEvent copies the members into the fields, and OK sends them back through
 * TakeValues, which closes the dialog only when every check has passed. The members are therefore
 * both input and result, and they must be set before the dialog is shown. A separate helper asks
 * where the report is to be saved.
 */
#include "moduledlgs/CalibrationStartDlg.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "calibration/CalibrationCommon.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppStrings.h"
#include "widgets/ComPortEntry.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

// A source port of 0 or less is stored as 0 and switches the source field off. With meter 1 and
// source 1 the source field starts empty although m_sourcePort holds 1; with meter 1 and source 2
// it starts as "COM2".
CCalibrationStartDlg::CCalibrationStartDlg(bool valuesOnlyAllowed, int meterPort, int sourcePort, QWidget* parent)
    : QDialog(parent), m_meterPort(meterPort), m_sourcePort(sourcePort > 0 ? sourcePort : 0),
      m_meterPortText(QStringLiteral("COM%1").arg(static_cast<unsigned>(meterPort))),
      m_sourcePortEnabled(sourcePort > 0 ? 1 : 0), m_valuesOnlyAllowed(valuesOnlyAllowed ? 1 : 0)
{
    // Meter and source cannot share a port: the source's own setting often is
    // still the default that the meter's is too, and is then left to the operator.
    if (sourcePort > 0 && sourcePort != meterPort)
        m_sourcePortText = QStringLiteral("COM%1").arg(static_cast<unsigned>(sourcePort));
    setWindowTitle(QStringLiteral("Kalibrierung starten"));
    SetHelpChapter(this, HelpChapter::kCalibration);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(platform::ToQString("Modul-Seriennummer:"), this), 0, 0);
    m_serialEdit = NewControl<QLineEdit>(this, IDC_CALSTART_SERIAL);
    grid->addWidget(m_serialEdit, 0, 1);
    m_valuesOnlyBox = NewControl<QCheckBox>(this, IDC_CALSTART_VALUES_ONLY,
                                            platform::ToQString("Nur Werte aufnehmen/ Keine Justierung"));
    grid->addWidget(m_valuesOnlyBox, 1, 0, 1, 2);
    grid->addWidget(
        WithId(new QLabel(platform::ToQString("Nummer des seriellen Anschlusses (COM-Port) für Keithley"_cp), this),
               1339),
        2, 0);
    m_meterEdit = NewControl<QLineEdit>(this, IDC_CALSTART_METER_PORT);
    grid->addWidget(m_meterEdit, 2, 1);
    grid->addWidget(
        WithId(new QLabel(platform::ToQString("Nummer des seriellen Anschlusses (COM-Port) für Burster Digistant"_cp),
                          this),
               1340),
        3, 0);
    m_sourceEdit = NewControl<QLineEdit>(this, IDC_CALSTART_SOURCE_PORT);
    grid->addWidget(m_sourceEdit, 3, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = NewButton(this, kIdOk, "OK");
    ok->setDefault(true);
    auto* cancel = NewButton(this, kIdCancel, "Abbrechen");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    // accept is virtual, so the click lands in this class's accept and its checks, not directly in
    // QDialog's.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // TakeValues later asks the check box whether it is enabled, so this state also decides
    // whether a tick counts.
    m_sourceEdit->setEnabled(m_sourcePortEnabled != 0);
    m_valuesOnlyBox->setEnabled(m_valuesOnlyAllowed != 0);
}

CCalibrationStartDlg::~CCalibrationStartDlg() = default;

// Filling the fields here instead of in the constructor lets AskCalibrationStart set the serial
// after construction. Each show event writes the members again, over whatever the fields held.
void CCalibrationStartDlg::showEvent(QShowEvent* event)
{
    // The members reach the controls when the dialog opens, as the caller set them.
    m_serialEdit->setText(QString::number(m_serialNumber));
    m_valuesOnlyBox->setChecked(m_valuesOnlyAllowed && m_valuesOnly != 0);
    m_meterEdit->setText(m_meterPortText);
    m_sourceEdit->setText(m_sourcePortEnabled ? m_sourcePortText : QString());
    QDialog::showEvent(event);
}

// Works in two stages: the check box and the port texts go into members as soon as the serial is
// accepted, while the three numbers wait in locals until both ports have passed. A refused port
// thus leaves m_serialNumber, m_meterPort and m_sourcePort as they were.
bool CCalibrationStartDlg::TakeValues()
{
    int32_t serial = 0;
    // Refused before anything is sent.
    const std::string refusal =
        SerialNumberRefusal(platform::FromQString(m_serialEdit->text().trimmed()), m_moduleIndex, serial);
    if (!refusal.empty()) {
        platform::ShowMessage(refusal, AppString(IDS_FEHLER), platform::MB_OK | platform::MB_ICONERROR);
        m_serialEdit->setFocus();
        return false;
    }
    m_valuesOnly = m_valuesOnlyBox->isEnabled() && m_valuesOnlyBox->isChecked() ? 1 : 0;
    m_meterPortText = m_meterEdit->text();
    m_sourcePortText = m_sourceEdit->text();
    const int meter = ParseComPortNumber(platform::FromQString(m_meterPortText));
    // A result below 1 counts as no usable port and keeps the dialog open.
    if (meter < 1)
        return false;
    // With the source field off, the 0 stored by the constructor passes through unparsed.
    int source = m_sourcePort;
    if (m_sourcePortEnabled) {
        source = ParseComPortNumber(platform::FromQString(m_sourcePortText));
        if (source < 1)
            return false;
        // Compared as numbers after parsing, so two spellings that parse to the same port still
        // clash.
        if (source == meter) {
            platform::ShowMessage(
                "Multimeter und Kalibrierquelle brauchen je einen eigenen COM-Port.\nBitte den Anschluss der "
                "Kalibrierquelle eingeben.",
                AppString(IDS_FEHLER), platform::MB_OK | platform::MB_ICONERROR);
            m_sourceEdit->setFocus();
            return false;
        }
    }
    m_serialNumber = serial;
    m_meterPort = meter;
    m_sourcePort = source;
    return true;
}

void CCalibrationStartDlg::accept()
{
    if (TakeValues())
        QDialog::accept();
}

std::optional<CalibrationStartValues> AskCalibrationStart(QWidget* parent, int moduleIndex, bool valuesOnlyAllowed,
                                                          int meterPort, int sourcePort, int serial)
{
    // The dialog lives on this stack frame, so the confirmed values are copied into the struct
    // before it goes.
    CCalibrationStartDlg dialog(valuesOnlyAllowed, meterPort, sourcePort, parent);
    dialog.m_serialNumber = serial;
    dialog.m_moduleIndex = moduleIndex;
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return std::nullopt;
    CalibrationStartValues v;
    v.serial = static_cast<uint16_t>(dialog.m_serialNumber);
    v.valuesOnly = dialog.m_valuesOnly != 0;
    v.meterPort = dialog.m_meterPort;
    v.sourcePort = dialog.m_sourcePort;
    return v;
}

std::string AskReportPath(QWidget* parent, const std::string& suggestedName)
{
    const QString path = AppDialogs().GetSaveFileName(parent, QString::fromLocal8Bit(suggestedName.c_str()),
                                                      QStringLiteral("Calib Vorlage (*.html);;Alle Dateien (*.*)"),
                                                      QStringLiteral("html"));
    // encodeName turns the Qt string into the byte encoding that Qt uses for local file names, as
    // the caller takes a std::string.
    return path.isEmpty() ? std::string() : QFile::encodeName(path).toStdString();
}
