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

namespace {
enum : int { IDC_LOAD_INFO = 3 };
} // namespace

CModuleInfoDlg::CModuleInfoDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQString("Modulinfo"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    auto field = [&](int id, const char* label) {
        grid->addWidget(new QLabel(platform::ToQString(label), this), row, 0);
        auto* edit = NewControl<QLineEdit>(this, id);
        edit->setEnabled(false);
        grid->addWidget(edit, row++, 1);
        return edit;
    };
    m_serial = field(1024, "Seriennr.");
    m_version = field(1013, "Version");
    m_revision = field(1023, "Revision");
    m_year = field(1025, "Revision Jahr");
    m_month = field(1026, "Revision Monat");
    m_day = field(1022, "Revision Tag");
    m_error = field(1015, "Fehler (hex)");
    m_temperature = field(1021, "Temperatur Aktuell");
    m_maxTemperature = field(1016, "Temperatur Max");
    m_minTemperature = field(1014, "Temperatur Min");
    m_resets = field(1032, "Reset Summe");
    m_canOff = field(1031, "CAN Off Summe");
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    auto* load = NewButton(this, IDC_LOAD_INFO, "Info laden");
    auto* ok = NewButton(this, kIdOk, "OK");
    auto* cancel = NewButton(this, kIdCancel, "Cancel");
    cancel->hide();
    buttons->addWidget(load);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(load, &QPushButton::clicked, this, &CModuleInfoDlg::OnLoadInfo);
}

CModuleInfoDlg::~CModuleInfoDlg() = default;

int CModuleInfoDlg::DoModal(const QString& serialText, int moduleIndex)
{
    m_moduleIndex = moduleIndex;
    m_serial->setText(serialText);
    return AppDialogs().Exec(*this);
}

void CModuleInfoDlg::OnLoadInfo()
{
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    service::InfoTexts t;
    // A failed read shows empty fields, never another module's earlier block.
    if (bus)
        service::LoadModuleInfo(*bus, m_moduleIndex, t);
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
