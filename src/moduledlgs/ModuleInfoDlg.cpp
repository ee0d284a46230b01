/*
 * Shows the information block of one module in a column of read-only fields and fills them on
 * request. The constructor builds the controls, DoModal sets the module index and the serial text
 * and then runs the dialog, and each press of the load button fetches the block over the
 * configuration's bus. The index has to be set before the dialog runs, because the load handler
 * takes it from the member.
 */
#include "moduledlgs/ModuleInfoDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "bus/ModuleBus.h"
#include "calibration/ModuleService.h"
#include "model/Configuration.h"
#include "platform/PromptHooks.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

namespace {
enum : int {
    IDC_LOAD_INFO = 3,
    IDC_INFO_SERIAL = 1024,
    IDC_INFO_VERSION = 1013,
    IDC_INFO_REVISION = 1023,
    IDC_INFO_YEAR = 1025,
    IDC_INFO_MONTH = 1026,
    IDC_INFO_DAY = 1022,
    IDC_INFO_ERROR = 1015,
    IDC_INFO_TEMPERATURE = 1021,
    IDC_INFO_MAX_TEMPERATURE = 1016,
    IDC_INFO_MIN_TEMPERATURE = 1014,
    IDC_INFO_RESETS = 1032,
    IDC_INFO_CAN_OFF = 1031,
};
} // namespace

CModuleInfoDlg::CModuleInfoDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQString("Modulinfo"));
    SetHelpChapter(this, HelpChapter::kModuleInfo);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    // Adds one line to the grid, label in column 0 and edit in column 1, and returns the edit for
    // its member. `row` is captured by reference and advances after the edit is placed, so the
    // order of the calls below is the order on screen: the serial number gets row 0, the CAN-off
    // sum row 11.
    auto field = [&](int id, const char* label) {
        grid->addWidget(new QLabel(platform::ToQString(label), this), row, 0);
        auto* edit = NewControl<QLineEdit>(this, id);
        // Disabled, because the values are only displayed.
        edit->setEnabled(false);
        grid->addWidget(edit, row++, 1);
        return edit;
    };
    m_serial = field(IDC_INFO_SERIAL, "Seriennr.");
    m_version = field(IDC_INFO_VERSION, "Version");
    m_revision = field(IDC_INFO_REVISION, "Revision");
    m_year = field(IDC_INFO_YEAR, "Revision Jahr");
    m_month = field(IDC_INFO_MONTH, "Revision Monat");
    m_day = field(IDC_INFO_DAY, "Revision Tag");
    m_error = field(IDC_INFO_ERROR, "Fehler (hex)");
    m_temperature = field(IDC_INFO_TEMPERATURE, "Temperatur Aktuell");
    m_maxTemperature = field(IDC_INFO_MAX_TEMPERATURE, "Temperatur Max");
    m_minTemperature = field(IDC_INFO_MIN_TEMPERATURE, "Temperatur Min");
    m_resets = field(IDC_INFO_RESETS, "Reset Summe");
    m_canOff = field(IDC_INFO_CAN_OFF, "CAN Off Summe");
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    auto* load = NewButton(this, IDC_LOAD_INFO, "Info laden");
    auto* ok = NewButton(this, kIdOk, "OK");
    auto* cancel = NewButton(this, kIdCancel, "Cancel");
    // Hidden explicitly, so it stays hidden when the dialog is shown, and the layout gives it no
    // room. The stretch below keeps the load button at the left and OK at the right.
    cancel->hide();
    buttons->addWidget(load);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Loading leaves the dialog open, so the block can be read again as often as wanted.
    connect(load, &QPushButton::clicked, this, &CModuleInfoDlg::OnLoadInfo);
}

CModuleInfoDlg::~CModuleInfoDlg() = default;

// Nothing is read from the bus here; the result is what Exec returns.
int CModuleInfoDlg::DoModal(const QString& serialText, int moduleIndex)
{
    m_moduleIndex = moduleIndex;
    m_serial->setText(serialText);
    return AppDialogs().Exec(*this);
}

void CModuleInfoDlg::OnLoadInfo()
{
    // Looked up on every press instead of being kept in a member, so the dialog holds no bus
    // pointer between reads.
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    service::InfoTexts t;
    // A failed read shows empty fields, never another module's earlier block.
    if (bus)
        service::LoadModuleInfo(*bus, m_moduleIndex, t);
    // Eleven fields are set from `t`, which is new for each press; the serial number is not among
    // them and keeps the text given to DoModal.
    m_error->setText(platform::ToQString(t.error));
    m_temperature->setText(platform::ToQString(t.temperature));
    m_maxTemperature->setText(platform::ToQString(t.maxTemperature));
    m_minTemperature->setText(platform::ToQString(t.minTemperature));
    m_resets->setText(platform::ToQString(t.resets));
    m_version->setText(platform::ToQString(t.version));
    m_revision->setText(platform::ToQString(t.revision));
    m_year->setText(platform::ToQString(t.year));
    m_month->setText(platform::ToQString(t.month));
    m_day->setText(platform::ToQString(t.day));
    m_canOff->setText(platform::ToQString(t.canOff));
}
