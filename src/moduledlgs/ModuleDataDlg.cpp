/*
 * Two dialogs for raw module data. In the first, a press checks the typed texts, then looks up the
 * module and its bus, and then makes a single bus call, converting between hexadecimal text and
 * big-endian bytes on the way. Refused input gives a warning, a failed bus call an error, and a
 * missing module or bus ends the press silently. The second dialog makes no bus call itself: it
 * takes the bytes from the configuration's module object and writes them to a file the operator
 * picks.
 */
#include "moduledlgs/ModuleDataDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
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
#include "moduledlgs/ModuleServiceDlg.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppStrings.h"
#include "widgets/DialogControls.h"

namespace {

// Valid within this dialog only: 1106 is the read flag button here but the write flag button of
// the command dialog.
enum : int {
    IDC_READ_DATA = 1089,
    IDC_WRITE_DATA = 1090,
    IDC_READ_FLAG = 1106,
    IDC_VALUE = 1120,
    IDC_DATA_HEX = 1152,
    IDC_ADDRESS = 1154,
    IDC_WRITE_FLAG = 1351,
    IDC_TYPE = 1356,
    IDC_CHANNEL_FILE = 1345,
    IDC_MODULE_FILE = 1349,
};

// The command dialog uses the same two string ids, so a changed text shows in both dialogs.
enum : uint32_t {
    IDS_DATA_WRITE_FLAG_FAILED = 61394,
    IDS_DATA_READ_FLAG_FAILED = 61409,
};

// Returns null when no module is selected, there is no bus, or the configuration has no module at
// that index. The index is written in every case, so callers may use it only when the returned bus
// is not null.
CModuleBus* SelectedBus(int& index)
{
    index = ServiceSelectedModule();
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    return index >= 0 && bus && g_pConfiguration->GetModule(index) ? bus : nullptr;
}

// For input turned down before anything reaches the bus, hence a warning under the program's
// title; Failed is for the bus calls.
void Refuse(const std::string& text)
{
    platform::ShowMessage(text, AppString(IDS_APP_TITLE), platform::MB_OK | platform::MB_ICONWARNING);
}

// The bus calls of this dialog show no failure of their own.
void Failed(const std::string& text)
{
    platform::ShowMessage(text, AppString(IDS_FEHLER), platform::MB_OK | platform::MB_ICONERROR);
}

// The index must come from a successful SelectedBus, as the module is dereferenced untested.
// `what` is the German participle that completes the sentence, "gelesen" or "geschrieben". Size 2
// at address 0x1A0 gives "2 Byte an Adresse 1A0".
std::string TransferText(int index, const char* what, uint32_t size, uint32_t address)
{
    return platform::FormatC("Modul %s: %u Byte an Adresse %X konnten nicht %s werden.",
                             g_pConfiguration->GetModule(index)->GetSerialNumberText().c_str(),
                             static_cast<unsigned>(size), static_cast<unsigned>(address), what);
}

} // namespace

CModuleDataDlg::CModuleDataDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQString("Modul Daten bearbeiten"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(platform::ToQString("Adresse"), this), 0, 0);
    m_address = NewControl<QLineEdit>(this, IDC_ADDRESS);
    grid->addWidget(m_address, 0, 1);
    grid->addWidget(new QLabel(platform::ToQString("Wert"), this), 1, 0);
    m_value = NewControl<QLineEdit>(this, IDC_VALUE);
    grid->addWidget(m_value, 1, 1);
    grid->addWidget(new QLabel(platform::ToQString("Datentyp"), this), 2, 0);
    m_type = NewControl<QComboBox>(this, IDC_TYPE);
    // The position of an entry is what CheckDataInput and DataTypeSize receive as the type, so the
    // order of these ids must match the types in the service functions.
    for (uint32_t id : {61415u, 61416u, 61417u})
        m_type->addItem(StringText(id));
    m_type->setCurrentIndex(0);
    grid->addWidget(m_type, 2, 1);
    // Address and value are always hexadecimal.
    auto* hex =
        NewControl<QCheckBox>(this, IDC_DATA_HEX, platform::ToQString("Integerwerte als Hexadezimalwert eingeben"));
    // Display only: no handler reads this box, and the base 16 is fixed in OnReadData.
    hex->setChecked(true);
    hex->setEnabled(false);
    grid->addWidget(hex, 3, 0, 1, 2);
    layout->addLayout(grid);

    auto* data = new QHBoxLayout;
    auto* read = NewButton(this, IDC_READ_DATA, "Daten lesen");
    auto* write = NewButton(this, IDC_WRITE_DATA, "Daten schreiben");
    data->addWidget(read);
    data->addWidget(write);
    layout->addLayout(data);

    auto* special = new QGroupBox(platform::ToQString("Spezialoperationen"), this);
    auto* specialRow = new QHBoxLayout(special);
    auto* writeFlag = NewButton(special, IDC_WRITE_FLAG, "Write Flag setzen");
    auto* readFlag = NewButton(special, IDC_READ_FLAG, "Read Flag setzen");
    specialRow->addWidget(writeFlag);
    specialRow->addWidget(readFlag);
    layout->addWidget(special);

    AddCloseButton(*this, *layout, "Schliessen");

    connect(read, &QPushButton::clicked, this, &CModuleDataDlg::OnReadData);
    connect(write, &QPushButton::clicked, this, &CModuleDataDlg::OnWriteData);
    connect(writeFlag, &QPushButton::clicked, this, &CModuleDataDlg::OnSetWriteFlag);
    connect(readFlag, &QPushButton::clicked, this, &CModuleDataDlg::OnSetReadFlag);
}

CModuleDataDlg::~CModuleDataDlg() = default;

void CModuleDataDlg::OnReadData()
{
    uint32_t address = 0, value = 0;
    // The null pointer stands for "no value to check": a read needs only the address, and whatever
    // is in the value field does not matter.
    const std::string message = service::CheckDataInput(platform::FromQString(m_address->text()), nullptr,
                                                        m_type->currentIndex(), address, value);
    if (!message.empty()) {
        Refuse(message);
        return;
    }
    int index = -1;
    CModuleBus* bus = SelectedBus(index);
    if (!bus)
        return;
    const uint32_t size = service::DataTypeSize(m_type->currentIndex());
    // Four bytes hold the largest data type; a wider type would need a larger buffer here and in
    // OnWriteData.
    uint8_t bytes[4] = {};
    // A value left from an earlier read would pass for this one.
    if (bus->ReadMemory(index, address, 0, size, bytes, 0) != 1) {
        m_value->clear();
        Failed(TransferText(index, "gelesen", size, address));
        return;
    }
    // The first byte is the highest: 01 2C with size 2 becomes 0x012C and shows as "12C", without
    // prefix or leading zeros.
    m_value->setText(QString::number(service::UnpackBigEndian(bytes, size), 16).toUpper());
}

void CModuleDataDlg::OnWriteData()
{
    uint32_t address = 0, value = 0;
    const std::string valueText = platform::FromQString(m_value->text());
    // The view points into valueText, which therefore has to be a named string that lives until
    // the check is done; a view of the temporary from FromQString would dangle.
    const std::string_view valueView = valueText;
    const std::string message = service::CheckDataInput(platform::FromQString(m_address->text()), &valueView,
                                                        m_type->currentIndex(), address, value);
    if (!message.empty()) {
        Refuse(message);
        return;
    }
    int index = -1;
    CModuleBus* bus = SelectedBus(index);
    if (!bus)
        return;
    const uint32_t size = service::DataTypeSize(m_type->currentIndex());
    uint8_t bytes[4] = {};
    // Mirrors the unpacking in OnReadData: 0x12C with size 2 is sent as 01 2C. Only the first
    // `size` bytes of the buffer go to the module.
    service::PackBigEndian(value, size, bytes);
    // Memory transfers succeed only with a result of exactly 1, while the flag calls below fail
    // only on a negative one; the two tests are not interchangeable.
    if (bus->WriteMemory(index, address, 0, size, bytes, 0) != 1)
        Failed(TransferText(index, "geschrieben", size, address));
}

void CModuleDataDlg::OnSetWriteFlag()
{
    int index = -1;
    CModuleBus* bus = SelectedBus(index);
    // The null test comes first, so without a module or bus nothing is sent and no message
    // appears.
    if (bus && bus->SetWriteFlag(index, 1, 0) < 0)
        Failed(AppString(IDS_DATA_WRITE_FLAG_FAILED));
}

void CModuleDataDlg::OnSetReadFlag()
{
    int index = -1;
    CModuleBus* bus = SelectedBus(index);
    if (bus && bus->SetReadFlag(index, 1, 0) < 0)
        Failed(AppString(IDS_DATA_READ_FLAG_FAILED));
}

CWriteBinaryDlg::CWriteBinaryDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQString("Gerätedaten binär schreiben"_cp));
    // Wide enough for the whole title.
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    auto* module = NewButton(this, IDC_MODULE_FILE, "Moduleparameter schreiben");
    auto* channels = NewButton(this, IDC_CHANNEL_FILE, "Kanalparameter schreiben");
    layout->addWidget(module);
    layout->addWidget(channels);
    AddCloseButton(*this, *layout, "Schliessen");
    connect(module, &QPushButton::clicked, this, &CWriteBinaryDlg::OnWriteModuleParameters);
    connect(channels, &QPushButton::clicked, this, &CWriteBinaryDlg::OnWriteChannelParameters);
}

CWriteBinaryDlg::~CWriteBinaryDlg() = default;

void CWriteBinaryDlg::OnWriteModuleParameters()
{
    Save(false);
}

void CWriteBinaryDlg::OnWriteChannelParameters()
{
    Save(true);
}

// Shared by both buttons; `channels` picks the channel table instead of the header image. Without
// a selected module it returns before asking for a file name.
void CWriteBinaryDlg::Save(bool channels)
{
    const int index = ServiceSelectedModule();
    const CModule* module = ModuleAt(index);
    if (!module)
        return;
    const QString path = AppDialogs().GetSaveFileName(this, QString(), QString(), QString());
    // An empty path means the file dialog was cancelled; nothing has been built or written by
    // then.
    if (path.isEmpty())
        return;
    // The string serves as a byte container: its length counts, so zero bytes inside the data do
    // not end it.
    const std::string bytes = channels ? service::ChannelTableBytes(*module) : service::HeaderImageBytes(*module);
    // encodeName turns the Qt path into the byte encoding the file system functions expect, so
    // names with umlauts keep working.
    const std::string failure = service::WriteBinaryFile(QFile::encodeName(path).toStdString(), bytes);
    // The returned text is the failure message itself, and an empty one means success, which is
    // not announced.
    if (!failure.empty())
        platform::ShowMessage(failure, AppString(IDS_APP_TITLE), platform::MB_OK);
}
