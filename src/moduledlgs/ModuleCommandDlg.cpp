/*
 * Moves four text fields to the selected module and back: Texts collects them,
 * service::ParseCommandRecord turns them into a CCommandRecord, the bus sends it, and Show writes
 * a record back into the fields. Each handler asks for the selected module and its bus again, so a
 * changed selection counts from the next press. OnSendAndSetWriteFlag chains the single steps: the
 * record must be in the module before the write flag is raised, and the answer is awaited after
 * that. The answer goes to a label below, so the sent command stays in the fields.
 */
#include "moduledlgs/ModuleCommandDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "bus/ModuleBus.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleName.h"
#include "moduledlgs/ModuleServiceDlg.h"
#include "platform/BusWork.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "widgets/AppStrings.h"
#include "widgets/DialogControls.h"

namespace {

// These ids are unique only within this dialog: 1090 is the read flag button here but the write
// button of the data dialog.
enum : int {
    IDC_SET_READ_FLAG = 1090,
    IDC_READ_COMMAND = 1089,
    IDC_SET_WRITE_FLAG = 1106,
    IDC_DATA_LONG = 1120,
    IDC_COMMAND_WORD = 1122,
    IDC_CHECK_WORD = 1123,
    IDC_HEX = 1152,
    IDC_DATA_WORD = 1154,
    IDC_OWN_CHECK = 1230,
    IDC_SEND_AND_FLAG = 1334,
    IDC_UNSIGNED = 1343,
    IDC_WRITE_COMMAND = 1348,
    IDC_ANSWER = 1500,
};

enum : uint32_t {
    IDS_DOWNLOAD_FAILED = 61391,
    IDS_BAD_VALUES = 61392,
    IDS_READ_FAILED = 61393,
    IDS_WRITE_FLAG_FAILED = 61394,
    IDS_READ_FLAG_FAILED = 61409,
};

void Error(uint32_t id)
{
    platform::ShowMessage(AppString(id), AppString(IDS_FEHLER), platform::MB_OK | platform::MB_ICONERROR);
}

} // namespace

CModuleCommandDlg::CModuleCommandDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQString("Kommando ausführen"_cp));
    auto* layout = new QVBoxLayout(this);
    auto* outer = new QGroupBox(platform::ToQString("Modul Kommando"), this);
    auto* grid = new QGridLayout(outer);
    // Adds one row, label in column 0 and edit in column 1, and starts the edit at "0" instead of
    // empty.
    auto field = [&](int row, int id, const char* label) {
        grid->addWidget(new QLabel(platform::ToQString(label), outer), row, 0);
        auto* edit = NewControl<QLineEdit>(outer, id);
        edit->setText(QStringLiteral("0"));
        grid->addWidget(edit, row, 1);
        return edit;
    };
    m_command = field(0, IDC_COMMAND_WORD, "usCommand");
    m_dataWord = field(1, IDC_DATA_WORD, "usCommandDataIO");
    m_dataLong = field(2, IDC_DATA_LONG, "lCommandDataIO");
    m_check = field(3, IDC_CHECK_WORD, "lCommandCheck");
    m_hexBox = NewControl<QCheckBox>(outer, IDC_HEX, platform::ToQString("Hexadezimale Werte verwenden"));
    m_ownCheckBox = NewControl<QCheckBox>(outer, IDC_OWN_CHECK, platform::ToQString("Checksumme selbst eingeben"));
    m_unsignedBox = NewControl<QCheckBox>(outer, IDC_UNSIGNED,
                                          platform::ToQString("Statt 'long' Werte 'unsigned long' Werte eingeben "));
    grid->addWidget(m_hexBox, 4, 0, 1, 2);
    grid->addWidget(m_ownCheckBox, 5, 0, 1, 2);
    grid->addWidget(m_unsignedBox, 6, 0, 1, 2);
    auto* send = NewButton(outer, IDC_SEND_AND_FLAG, "Kommando senden und write flag setzen");
    grid->addWidget(send, 7, 0, 1, 2);

    auto* manual = new QGroupBox(platform::ToQString("Handsteuerung"), outer);
    auto* manualGrid = new QGridLayout(manual);
    auto* read = NewButton(manual, IDC_READ_COMMAND, "Kommando auslesen");
    auto* write = NewButton(manual, IDC_WRITE_COMMAND, "Kommmando schreiben");
    auto* writeFlag = NewButton(manual, IDC_SET_WRITE_FLAG, "write flag setzen");
    auto* readFlag = NewButton(manual, IDC_SET_READ_FLAG, "read flag setzen");
    manualGrid->addWidget(read, 0, 0);
    manualGrid->addWidget(write, 0, 1);
    manualGrid->addWidget(writeFlag, 1, 0);
    manualGrid->addWidget(readFlag, 1, 1);
    grid->addWidget(manual, 8, 0, 1, 2);
    layout->addWidget(outer);
    m_answer = NewControl<QLabel>(this, IDC_ANSWER);
    m_answer->setWordWrap(true);
    layout->addWidget(m_answer);

    AddCloseButton(*this, *layout, "Schliessen");

    connect(send, &QPushButton::clicked, this, &CModuleCommandDlg::OnSendAndSetWriteFlag);
    connect(read, &QPushButton::clicked, this, &CModuleCommandDlg::OnReadCommand);
    // The returned code is dropped here; only OnSendAndSetWriteFlag acts on it.
    connect(write, &QPushButton::clicked, this, [this] { OnWriteCommand(); });
    connect(writeFlag, &QPushButton::clicked, this, &CModuleCommandDlg::OnSetWriteFlag);
    connect(readFlag, &QPushButton::clicked, this, &CModuleCommandDlg::OnSetReadFlag);
    // The checksum can be typed only while the box is ticked.
    connect(m_ownCheckBox, &QCheckBox::toggled, m_check, &QLineEdit::setEnabled);

    // Hexadecimal set, own checksum cleared; signed data long unless chosen.
    m_hexBox->setChecked(true);
    m_ownCheckBox->setChecked(false);
    m_unsignedBox->setChecked(false);
    // Needed besides the line for the box: a new check box is already unchecked, so
    // setChecked(false) emits no toggled signal and the edit would stay enabled.
    m_check->setEnabled(false);
}

CModuleCommandDlg::~CModuleCommandDlg() = default;

// The values are matched by position, so their order must stay that of the CommandTexts members.
service::CommandTexts CModuleCommandDlg::Texts() const
{
    return {platform::FromQString(m_command->text()), platform::FromQString(m_dataWord->text()),
            platform::FromQString(m_dataLong->text()), platform::FromQString(m_check->text())};
}

// Uses the base the hex box has at this moment. Nothing is connected to its toggling, so texts
// already shown keep their digits until the next call. The unsigned box affects parsing only.
void CModuleCommandDlg::Show(const CCommandRecord& record)
{
    const service::CommandTexts t = service::FormatCommandRecord(record, m_hexBox->isChecked());
    m_command->setText(platform::ToQString(t.command));
    m_dataWord->setText(platform::ToQString(t.dataWord));
    m_dataLong->setText(platform::ToQString(t.dataLong));
    m_check->setText(platform::ToQString(t.check));
}

// Entries are parsed before the module is looked up, so bad values are reported even when no
// module is selected.
int CModuleCommandDlg::OnWriteCommand()
{
    CCommandRecord record;
    if (service::ParseCommandRecord(Texts(), m_hexBox->isChecked(), m_unsignedBox->isChecked(), record) != 0) {
        Error(IDS_BAD_VALUES);
        return 0;
    }
    const int index = ServiceSelectedModule();
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    // A missing module or bus returns 0 without a message, the same result as a refused entry: in
    // both cases nothing was sent.
    if (index < 0 || !bus || !g_pConfiguration->GetModule(index))
        return 0;
    int result;
    // With an own checksum the record goes out byte for byte as entered, check value included.
    // Otherwise only the three other fields are passed, the typed check is ignored, and the value
    // returned through crc is put into the record for Show to display.
    if (m_ownCheckBox->isChecked()) {
        uint8_t bytes[kCommandRecordSize];
        record.ToBytes(bytes);
        result = bus->SendCommandWithData(index, bytes, 0);
    } else {
        uint32_t crc = 0;
        result = bus->SendCommandRecord(index, record.command, record.parameterWord, record.parameter, &crc, 0);
        record.crc = crc;
    }
    if (result < 0) {
        // Which module failed.
        platform::ShowMessage(ModuleNameAt(index) + ":\n" + AppString(IDS_DOWNLOAD_FAILED), AppString(IDS_FEHLER),
                              platform::MB_OK | platform::MB_ICONERROR);
        // Returns before Show, so after a failed download the fields keep what the operator typed.
        return -1;
    }
    Show(record);
    return 1;
}

// Without a module or bus it also returns false, but silently. For the caller both cases mean that
// no answer can be expected.
bool CModuleCommandDlg::OnSetWriteFlag()
{
    const int index = ServiceSelectedModule();
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (index < 0 || !bus || !g_pConfiguration->GetModule(index))
        return false;
    if (bus->SetWriteFlag(index, 1, 0) < 0) {
        Error(IDS_WRITE_FLAG_FAILED);
        return false;
    }
    return true;
}

// Reports nothing to its caller, since no later step depends on the read flag.
void CModuleCommandDlg::OnSetReadFlag()
{
    const int index = ServiceSelectedModule();
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (index < 0 || !bus || !g_pConfiguration->GetModule(index))
        return;
    if (bus->SetReadFlag(index, 1, 0) < 0)
        Error(IDS_READ_FLAG_FAILED);
}

// Runs the whole exchange: write the record, raise the write flag, wait, show the answer. Each
// step is reached only if the one before succeeded, apart from the flag after a failed download.
void CModuleCommandDlg::OnSendAndSetWriteFlag()
{
    // Cleared first, so that an earlier answer is not taken for this command's when one of the
    // steps below returns early.
    m_answer->clear();
    // A refused entry sends nothing; a failed download still raises the
    // flag, without a second box for the one failure.
    const int written = OnWriteCommand();
    if (written < 0) {
        if (CModuleBus* bus = ModuleBusOf(g_pConfiguration))
            bus->SetWriteFlag(ServiceSelectedModule(), 1, 0);
        return;
    }
    if (written == 0 || !OnSetWriteFlag())
        return;
    // The module answers in the record it leaves once it cleared the flag.
    const int index = ServiceSelectedModule();
    // The module and bus are used without a test from here on, because OnSetWriteFlag returned
    // true only after finding both. Any new path to this point needs that test of its own.
    const std::string serial = g_pConfiguration->GetModule(index)->GetSerialNumberText();
    CCommandRecord answer;
    service::Outcome outcome;
    {
        // A module that keeps the flag set holds the answer for its time-out:
        // the window names the wait, and "Abbrechen" ends it.
        const platform::ScopedBusWork work("Kommando ausf\xFChren",
                                           ModuleNameAt(index) + ": Kommando wird ausgef\xFChrt",
                                           platform::BusWorkPress::EndsWaits);
        // The inner block ends right after this call, so the wait window's object does not outlive
        // the wait; outcome and answer are declared outside to survive it.
        outcome = service::AwaitCommandAnswer(*ModuleBusOf(g_pConfiguration), index, answer);
    }
    std::string text;
    if (outcome == service::Outcome::Done) {
        // The hex box is read again after the wait, so the answer appears in the base chosen by
        // then.
        const service::CommandTexts t = service::FormatCommandRecord(answer, m_hexBox->isChecked());
        text = "Antwort von Modul " + serial + ": usCommand " + t.command + ", usCommandDataIO " + t.dataWord +
               ", lCommandDataIO " + t.dataLong + ", lCommandCheck " + t.check;
    } else if (outcome == service::Outcome::TimedOut) {
        text = "Modul " + serial + " hat das Write-Flag nicht zurückgesetzt: das Kommando wurde nicht ausgeführt."_cp;
    } else if (outcome == service::Outcome::GivenUp) {
        text = "Das Warten auf die Antwort von Modul " + serial + " wurde abgebrochen.";
    } else {
        // Catches every outcome not named above, so a new Outcome value would show this text until
        // it gets a branch.
        text = "Die Antwort von Modul " + serial + " konnte nicht gelesen werden.";
    }
    m_answer->setText(platform::ToQString(text));
}

// Replaces all four fields with the module's record, the check field too even while it is disabled
// for typing. A failed read leaves the fields as they were.
void CModuleCommandDlg::OnReadCommand()
{
    const int index = ServiceSelectedModule();
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (index < 0 || !bus || !g_pConfiguration->GetModule(index))
        return;
    uint8_t bytes[kCommandRecordSize] = {};
    if (bus->ReadCommandRecord(index, bytes, 0) < 0) {
        Error(IDS_READ_FAILED);
        return;
    }
    Show(CCommandRecord::FromBytes(bytes));
}
