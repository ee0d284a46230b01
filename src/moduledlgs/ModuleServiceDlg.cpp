/*
 * Builds the service window of a module and turns each press into a command on the module bus. The
 * constructor creates and wires the controls, then fills the entry fields once from the module
 * selected at that moment. The bus handlers keep no module of their own: they read the selection
 * and the bus anew, return silently when either is missing, and run the service call while a
 * window names the wait. Relay and identifier presses report in the answer label, while the serial
 * number and erase presses speak up only through SayFailure. The remaining tools open dialogs of
 * their own on top of this one.
 */
#include "moduledlgs/ModuleServiceDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "bus/ModuleBus.h"
#include "calibration/ModuleService.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleName.h"
#include "moduledlgs/ModuleCommandDlg.h"
#include "moduledlgs/ModuleDataDlg.h"
#include "platform/BusWork.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppStrings.h"
#include "widgets/DialogChecks.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

namespace {

// Ids given to NewControl and NewButton when the controls are made. The handlers reach their
// controls through the member pointers, not through these numbers.
enum : int {
    IDC_RELAY_CHANNEL = 1076,
    IDC_RELAY_STATE = 1077,
    IDC_RELAY_SET = 1078,
    IDC_CHANGE_SERIAL = 1092,
    IDC_NEW_SERIAL = 1093,
    IDC_XCP_MASTER = 1094,
    IDC_XCP_SLAVE = 1095,
    IDC_ERASE = 1217,
    IDC_TAKE_IDS = 1269,
    IDC_COMMAND = 1331,
    IDC_WRITE_BINARY = 1346,
    IDC_EDIT_DATA = 1357,
    IDC_SERVICE_ANSWER = 1500,
};

// Upper-case digits without prefix or leading zeros: 0x7E1 gives "7E1" and 0 gives "0". The
// identifier fields are filled in this notation, and OnTakeXcpIdentifiers reads them back as
// hexadecimal.
QString Hex(uint32_t value)
{
    return QString::number(value, 16).toUpper();
}

// A module command of the service: its window stands before the first
// exchange, names the module and the wait under way, and "Abbrechen" ends
// the wait (a module that keeps its write flag would hold the press for its
// time-out).
class ServiceWork {
public:
    // `what` is appended directly to the module name, so callers start it with ": ".
    ServiceWork(const char* title, int index, const std::string& what)
        : m_work(title, ModuleNameAt(index) + what, platform::BusWorkPress::EndsWaits)
    {
    }

private:
    // Lives exactly as long as the ServiceWork object. The handlers therefore put that object in
    // an inner block: the wait is over before they write an answer or open a failure box.
    platform::ScopedBusWork m_work;
};

// A command that failed unsaid, in one box naming the module and why.
void SayFailure(service::Outcome outcome, int index, const char* what)
{
    // Just two outcomes have a text here. Any other one leaves `why` null and shows no box, so an
    // outcome added to the service stays silent until it gets a branch of its own.
    const char* why = outcome == service::Outcome::NoAnswer ? "das Modul antwortet nicht."
                      : outcome == service::Outcome::Failed ? "ein Zugriff auf das Modul schlug fehl."
                                                            : nullptr;
    if (why)
        platform::ShowMessage(ModuleNameAt(index) + ":\n" + what + ": " + why, AppString(IDS_FEHLER),
                              platform::MB_OK | platform::MB_ICONERROR);
}

} // namespace

// Asks the shell at each call and stores nothing, so two calls can give different modules when the
// selection changes in between. A handler that needs one module throughout keeps the result in a
// local.
int ServiceSelectedModule()
{
    return ShellServices().GetSelectedModule();
}

// The stretch added before the button takes up the spare width and so pushes it to the right. The
// new row belongs to `layout` once addLayout has run, and a click closes the dialog as accepted.
QPushButton* AddCloseButton(QDialog& dialog, QBoxLayout& layout, const char* text)
{
    auto* row = new QHBoxLayout;
    auto* close = NewButton(&dialog, kIdOk, text);
    row->addStretch();
    row->addWidget(close);
    layout.addLayout(row);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    return close;
}

// Widgets and layouts hang below the dialog in Qt's parent tree, which deletes them, so the raw
// member pointers need no cleanup. The module is looked up last, after the fields it fills exist.
CModuleServiceDlg::CModuleServiceDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQString("Modul Service Dialog (ohne Thermo)"));
    SetHelpChapter(this, HelpChapter::kModuleService);
    auto* layout = new QVBoxLayout(this);

    auto* relays = new QGroupBox(platform::ToQString("Relais schalten"), this);
    auto* relayRow = new QHBoxLayout(relays);
    relayRow->addWidget(new QLabel(platform::ToQString("Kanal"), relays));
    m_channelEdit = NewControl<QLineEdit>(relays, IDC_RELAY_CHANNEL);
    relayRow->addWidget(m_channelEdit);
    relayRow->addWidget(new QLabel(platform::ToQString("dec"), relays));
    m_stateBox = NewControl<QCheckBox>(relays, IDC_RELAY_STATE, platform::ToQString("Zustand "));
    relayRow->addWidget(m_stateBox);
    auto* set = NewButton(relays, IDC_RELAY_SET, "Setze");
    relayRow->addWidget(set);
    layout->addWidget(relays);

    auto* serialRow = new QHBoxLayout;
    m_serialEdit = NewControl<QLineEdit>(this, IDC_NEW_SERIAL);
    auto* changeSerial = NewButton(this, IDC_CHANGE_SERIAL, "SerienNr. ändern"_cp);
    auto* erase = NewButton(this, IDC_ERASE, "E2PROM löschen"_cp);
    serialRow->addWidget(m_serialEdit);
    serialRow->addWidget(changeSerial);
    serialRow->addWidget(erase);
    layout->addLayout(serialRow);

    auto* xcp = new QGroupBox(platform::ToQString("XCP Kommunikations Konfiguration"), this);
    auto* xcpGrid = new QGridLayout(xcp);
    xcpGrid->addWidget(new QLabel(platform::ToQString("CAN Empfangsadresse des Xcp Slaves"), xcp), 0, 0);
    m_masterEdit = NewControl<QLineEdit>(xcp, IDC_XCP_MASTER);
    xcpGrid->addWidget(m_masterEdit, 0, 1);
    xcpGrid->addWidget(new QLabel(platform::ToQString("CAN Sendeadresse des XCP Slaves"), xcp), 1, 0);
    m_slaveEdit = NewControl<QLineEdit>(xcp, IDC_XCP_SLAVE);
    xcpGrid->addWidget(m_slaveEdit, 1, 1);
    m_takeIdsButton = NewButton(xcp, IDC_TAKE_IDS, "Xcp Identifier übernehmen"_cp);
    xcpGrid->addWidget(m_takeIdsButton, 2, 0, 1, 2);
    layout->addWidget(xcp);

    auto* tools = new QHBoxLayout;
    auto* command = NewButton(this, IDC_COMMAND, "Kommando ausführen"_cp);
    auto* binary = NewButton(this, IDC_WRITE_BINARY, "Daten in Datei schreiben");
    auto* data = NewButton(this, IDC_EDIT_DATA, "Daten auf Modul bearbeiten...");
    tools->addWidget(command);
    tools->addWidget(binary);
    tools->addWidget(data);
    layout->addLayout(tools);

    m_answer = NewControl<QLabel>(this, IDC_SERVICE_ANSWER);
    // The answers are whole sentences with a serial number in them; wrapping lets them run over
    // several lines instead of demanding one very wide line.
    m_answer->setWordWrap(true);
    layout->addWidget(m_answer);

    auto* buttons = new QHBoxLayout;
    auto* ok = NewButton(this, kIdOk, "OK");
    auto* cancel = NewButton(this, kIdCancel, "Abbrechen");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // OK and Abbrechen only close the dialog with a different result. Neither reads the fields: an
    // edited serial number or identifier goes out only through its own button.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(set, &QPushButton::clicked, this, &CModuleServiceDlg::OnSetRelay);
    connect(changeSerial, &QPushButton::clicked, this, &CModuleServiceDlg::OnChangeSerial);
    connect(erase, &QPushButton::clicked, this, &CModuleServiceDlg::OnEraseEeprom);
    connect(m_takeIdsButton, &QPushButton::clicked, this, &CModuleServiceDlg::OnTakeXcpIdentifiers);
    connect(command, &QPushButton::clicked, this, &CModuleServiceDlg::OnCommand);
    connect(data, &QPushButton::clicked, this, &CModuleServiceDlg::OnEditData);
    connect(binary, &QPushButton::clicked, this, &CModuleServiceDlg::OnWriteBinary);

    // The members come from the module selected when the dialog is made.
    const CModule* module = ModuleAt(ServiceSelectedModule());
    // Both stay 0, shown as "0", when no module is selected, when it does not speak XCP or when it
    // has no XCP address. The address is tested before it is dereferenced.
    uint32_t master = 0, slave = 0;
    if (module && module->GetProtocolType() == kProtocolXcp && module->GetXcpAddress()) {
        master = module->GetXcpAddress()->masterToSlaveId;
        slave = module->GetXcpAddress()->slaveToMasterId;
    }
    // Without a selected module the field shows 0. It is filled only here, so it keeps what the
    // operator typed after a press.
    m_serialEdit->setText(QString::number(module ? module->Header().GetSerialWord() : 0));
    m_masterEdit->setText(Hex(master));
    m_slaveEdit->setText(Hex(slave));
    // Only a CCP module locks the identifier fields and their button. With no module, or with
    // another protocol, they stay enabled, and OnTakeXcpIdentifiers has to cope with those cases
    // itself.
    const bool ccp = module && module->GetProtocolType() == kProtocolCcp;
    m_masterEdit->setEnabled(!ccp);
    m_slaveEdit->setEnabled(!ccp);
    m_takeIdsButton->setEnabled(!ccp);
}

CModuleServiceDlg::~CModuleServiceDlg() = default;

// The index is accepted but not used: fields and handlers follow the selection in the module list,
// so passing another index does not redirect the dialog.
int CModuleServiceDlg::DoModal(int moduleIndex)
{
    (void)moduleIndex;
    return AppDialogs().Exec(*this);
}

// The dialog lives on the stack and is destroyed when DoModal returns, so its entries and its last
// answer do not survive to the next call.
void CModuleServiceDlg::RunFor(int moduleIndex, QWidget* parent)
{
    CModuleServiceDlg dialog(parent);
    dialog.DoModal(moduleIndex);
}

void CModuleServiceDlg::OnSetRelay()
{
    // Read once and kept, so that the wait window, the command and the index used for the answer
    // line all refer to the same module.
    const int index = ServiceSelectedModule();
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (!ModuleAt(index) || !bus)
        return;
    int channel = 0;
    // The channel is checked before the wait window opens, so a wrong entry costs no bus traffic.
    // `channel` is used only after the parser has accepted the text; otherwise the focus goes back
    // to the field.
    if (!service::ParseRelayChannel(platform::FromQString(m_channelEdit->text()), channel)) {
        platform::ShowMessage("Bitte eine Kanalnummer zwischen 0 und 255 eingeben.", AppString(57344),
                              platform::MB_OK | platform::MB_ICONWARNING);
        m_channelEdit->setFocus();
        return;
    }
    const bool state = m_stateBox->isChecked();
    // Declared outside the block because the answer line needs the counts after the wait window
    // has gone.
    service::RelayResult result;
    {
        const ServiceWork work("Relais schalten", index,
                               platform::FormatC(": Relais Kanal %d wird geschaltet", channel));
        // The result carries how many commands were sent and how many the module confirmed, and
        // both are shown. For channel 3 switched on with 1 of 2 confirmed, the line reads "Relais
        // Kanal 3 ein: ... hat 1 von 2 Kommandos bestätigt."
        result = service::SwitchRelays(*bus, index, channel, state);
    }
    // Without this line a press looks the same whether the module took it or not.
    m_answer->setText(platform::ToQString(platform::FormatC(
        "Relais Kanal %d %s: Modul %s hat %d von %d Kommandos best\xE4tigt.", channel, state ? "ein" : "aus",
        ModuleAt(index)->GetSerialNumberText().c_str(), result.confirmed, result.sent)));
}

void CModuleServiceDlg::OnChangeSerial()
{
    int32_t serial = 0;
    // The limits are exactly the range of uint16_t, so the cast in the command below keeps the
    // number; 65536 would wrap to 0. Surrounding blanks are trimmed before the check.
    if (!CheckIntegerEntry(m_serialEdit->text().trimmed(), "SerienNr.", 0, 65535, serial)) {
        m_serialEdit->setFocus();
        return;
    }
    // The entry is checked before the selection, so a wrong number is dealt with even when no
    // module is selected. `index` also goes to the check for duplicates, together with the new
    // number.
    const int index = ServiceSelectedModule();
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (!ModuleAt(index) || !bus)
        return;
    // Two modules at one station address would answer each other's commands.
    if (!CheckSerialNotInUse(serial, index)) {
        m_serialEdit->setFocus();
        return;
    }
    // Set inside the block and judged after it, so that a failure box does not open while the wait
    // window still stands.
    service::Outcome outcome;
    {
        const ServiceWork work("SerienNr. \xE4ndern", index, ": Seriennummer wird ge\xE4ndert");
        outcome = service::ChangeSerialNumber(*bus, index, static_cast<uint16_t>(serial));
    }
    // A time-out was reported by its wait, a cancel needs no word; a silent
    // failure must not look like success.
    SayFailure(outcome, index, "Die Seriennummer wurde nicht ge\xE4ndert");
}

// There is no entry to check here, so only the module and the bus are tested. The answer label is
// left alone and keeps the text of the last relay or identifier press.
void CModuleServiceDlg::OnEraseEeprom()
{
    const int index = ServiceSelectedModule();
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (!ModuleAt(index) || !bus)
        return;
    service::Outcome outcome;
    {
        const ServiceWork work("E2PROM l\xF6schen", index, ": E2PROM wird gel\xF6scht");
        outcome = service::EraseEeprom(*bus, index);
    }
    SayFailure(outcome, index, "Das E2PROM wurde nicht gel\xF6scht");
}

void CModuleServiceDlg::OnTakeXcpIdentifiers()
{
    const int index = ServiceSelectedModule();
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (!ModuleAt(index) || !bus)
        return;
    uint32_t master = 0, slave = 0;
    // The fields are parsed only for an XCP module. For any other protocol both numbers stay 0 and
    // the call still goes ahead, because the service is what tells the operator that the module
    // does not fit. Eight hexadecimal digits are the most that 32 bits can hold, FFFFFFFF.
    if (ModuleAt(index)->GetProtocolType() == kProtocolXcp &&
        (!service::ParseHex32(platform::FromQString(m_masterEdit->text()), master) ||
         !service::ParseHex32(platform::FromQString(m_slaveEdit->text()), slave))) {
        platform::ShowMessage("Bitte die Identifier als Hexadezimalzahlen mit höchstens 8 Stellen eingeben."_cp,
                              AppString(57344), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    bool confirmed = false;
    {
        // The module takes seconds to switch: a window names the wait, and
        // "Abbrechen" ends it.
        const platform::ScopedBusWork work("Xcp Identifier \xFC"
                                           "bernehmen",
                                           ModuleNameAt(index) + ": Identifier werden geschrieben",
                                           platform::BusWorkPress::EndsWaits);
        confirmed = service::TakeXcpIdentifiers(*bus, index, master, slave);
    }
    // Asked after the call, since `confirmed` alone cannot tell a module of another protocol from
    // an XCP module that did not confirm.
    if (ModuleAt(index)->GetProtocolType() != kProtocolXcp)
        return; // nothing was sent: "Kein Xcp Modul!" said so
    const std::string serial = ModuleAt(index)->GetSerialNumberText();
    // The identifiers appear in the notation of the fields: 0x7E0 and 0x7E8 read "Master 7E0,
    // Slave 7E8". The literal is split after \xFC because the following "be" are hexadecimal
    // digits and would otherwise be read as part of the escape.
    m_answer->setText(platform::ToQString(
        confirmed ? platform::FormatC("Xcp Identifier \xFC"
                                      "bernommen (Master %X, Slave %X): Modul %s hat den Schreibvorgang best\xE4tigt.",
                                      master, slave, serial.c_str())
                  : platform::FormatC("Xcp Identifier: Modul %s hat den Schreibvorgang nicht best\xE4tigt.",
                                      serial.c_str())));
}

// The command dialog gets only its parent, no module index. Like the two dialogs below, it lives
// on the stack until Exec returns, and its result is not used.
void CModuleServiceDlg::OnCommand()
{
    CModuleCommandDlg dialog(this);
    AppDialogs().Exec(dialog);
}

void CModuleServiceDlg::OnEditData()
{
    CModuleDataDlg dialog(this);
    AppDialogs().Exec(dialog);
}

void CModuleServiceDlg::OnWriteBinary()
{
    CWriteBinaryDlg dialog(this);
    AppDialogs().Exec(dialog);
}
