#include "moduledlgs/ThermoModuleDlg.h"

#include <QComboBox>
#include <QPushButton>
#include <QResizeEvent>

#include "bus/ReceiveThread.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleKinds.h"
#include "moduledlgs/ModuleTemplate.h"
#include "moduledlgs/ThermoServiceDlg.h"
#include "modulegrids/ThermoGrid.h"
#include "platform/Cp1252Literal.h"
#include "platform/qt/QtText.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"

namespace {

std::function<int()> g_workAreaHeight;
// The least grid height, a work area however small: the headings and two rows.
constexpr int kMinGridRows = 80;

} // namespace

int CThermoModuleDlg::WorkAreaHeight() const
{
    if (g_workAreaHeight)
        return g_workAreaHeight();
    return ScreenRoomFor(this).height();
}

void CThermoModuleDlg::SetWorkAreaHeightSource(std::function<int()> source)
{
    g_workAreaHeight = std::move(source);
}

CThermoModuleDlg::CThermoModuleDlg(int moduleIndex, const QString& designation, const QString& userName,
                                   const QString& serialText, QWidget* parent)
    : CModuleDlg(parent), m_designation(designation), m_moduleIndex(moduleIndex)
{
    SetSizingFrame(true);
    BuildModuleTemplate(this, 507, 255,
                        {{TemplateControl::Button, kIdCancel, "Abbrechen", 113, 236, 74, 14},
                         {TemplateControl::Button, IDC_THERMO_APPLY, "Einstellungen übernehmen"_cp, 7, 235, 96, 15},
                         {TemplateControl::GroupBox, IDC_THERMO_GRID, "grid_thermo", 7, 7, 493, 225},
                         {TemplateControl::Combo, IDC_THERMO_ID_MODE, "", 252, 238, 68, 54},
                         {TemplateControl::HiddenLabel, 0, "Identifier", 212, 246, 37, 8},
                         {TemplateControl::Button, IDC_THERMO_HELP, "Hilfe", 450, 236, 50, 14},
                         {TemplateControl::Button, IDC_THERMO_WRITE, "Einstellungen schreiben", 341, 236, 97, 14}});
    m_grid = new CThermoGrid(moduleIndex);
    g_pThermoGrid = m_grid;
    m_grid->AttachToDialogItem(this, IDC_THERMO_GRID);
    m_gridMap = {{IDC_THERMO_GRID, m_grid}};

    auto* combo = qobject_cast<QComboBox*>(Control(IDC_THERMO_ID_MODE));
    combo->addItem(QStringLiteral("benutzerdefiniert"));
    combo->addItem(QStringLiteral("automatisch"));
    combo->setCurrentIndex(0);
    SetModuleCaption(designation, serialText, userName);

    // Production test and adjustment of the module.
    if (g_nStartMode == 1) {
        QPushButton* service = PlaceCalibrationButton(IDC_THERMO_SERVICE, IDC_THERMO_WRITE);
        connect(service, &QPushButton::clicked, this, [this] { OnService(); });
    }

    connect(qobject_cast<QPushButton*>(Control(kIdCancel)), &QPushButton::clicked, this, &QDialog::reject);
    connect(qobject_cast<QPushButton*>(Control(IDC_THERMO_APPLY)), &QPushButton::clicked, this, [this] { OnApply(); });
    connect(qobject_cast<QPushButton*>(Control(IDC_THERMO_WRITE)), &QPushButton::clicked, this, [this] {
        // A write resets as many live texts as the module has channels.
        const CModule* module = ModuleAt(m_grid->GetModuleIndex());
        m_resetChannels = module ? module->GetChannelCount() : 16;
        m_moduleKind = 1;
        OnWrite();
    });
    ConnectHelp(Control(IDC_THERMO_HELP), HelpChapter::kThermoModule);

    m_moduleKind = 1;
    StartLiveDisplay(2000);
}

CThermoModuleDlg::~CThermoModuleDlg()
{
    EndLiveDisplay();
    DeleteOwnedGrid(m_grid, g_pThermoGrid);
}

void CThermoModuleDlg::OnInitDialog()
{
    CModuleDlg::OnInitDialog();
    m_initialised = true;
    // The buttons follow the bottom edge, the grid grows with the window.
    AddAnchor(m_grid, 0, 0, 90, 90);
    for (int id :
         std::initializer_list<int>{IDC_THERMO_WRITE, IDC_THERMO_HELP, kIdCancel, IDC_THERMO_APPLY, IDC_THERMO_SERVICE})
        if (QWidget* w = Control(id))
            AddAnchor(w, 0, 100, 0, 0);
    if (DesignationCount(platform::FromQString(m_designation)) == 32) {
        // 32 channels: a larger window and grid. The anchors are already in
        // place, so the buttons move down with the window's bottom.
        const QRect g = m_grid->geometry().adjusted(0, 0, 30, 400);
        resize(g.size());
        m_grid->setGeometry(g.adjusted(0, 0, 0, -90));
    }
    // As high as the rows need (the grid is the client height less 80), within
    // the work area; the window opens no larger and can be made larger.
    const int rows = m_grid->GetNeededRect().height() +
                     (m_grid->GetNeededRect().width() > width() - 20 ? m_grid->GetHScrollHeight() : 0);
    const int height = std::max(std::min(rows + 80, WorkAreaHeight()), 80 + kMinGridRows);
    setMinimumHeight(std::min(minimumHeight(), height));
    resize(width(), height);
}

void CThermoModuleDlg::resizeEvent(QResizeEvent* event)
{
    CModuleDlg::resizeEvent(event);
    // The size the window is created with leaves the grid where the template put it.
    if (!m_grid || !m_initialised)
        return;
    m_grid->resize(event->size().width() - 20, event->size().height() - 80);
    m_grid->FitColumnsByStoredWidths(0, m_grid->GetColumnCount() - 1);
}

void CThermoModuleDlg::OnService()
{
    // The service dialog talks to the module itself: no online reading meanwhile.
    StopOnline();
    {
        CThermoServiceDlg dlg(g_GlobalSettings.keithleyComPort, g_GlobalSettings.digistantComPort, this);
        dlg.DoModal(m_moduleIndex);
    }
    m_moduleKind = 1;
    StartOnline();
}

bool CThermoModuleDlg::TransferGrids(bool checkNames)
{
    return TransferOneGrid(*m_grid, checkNames);
}
