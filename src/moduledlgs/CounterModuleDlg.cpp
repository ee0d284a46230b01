/*
 * Puts the counter module's settings into one dialog around a single grid and lets the base class
 * drive the live display, apply and write. The constructor places the controls in dialog units,
 * attaches the grid and starts the live display last; the destructor ends the display before it
 * deletes the grid. Calibration interrupts the display, asks for the start values, and either
 * restores the display on cancel or hands the bus and the CCP master to a calibration run.
 */
#include "moduledlgs/CounterModuleDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "bus/ModuleBus.h"
#include "bus/ReceiveThread.h"
#include "calibration/CounterCalibration.h"
#include "model/Configuration.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "moduledlgs/CalibrationDialogHost.h"
#include "moduledlgs/CalibrationStartDlg.h"
#include "modulegrids/CounterGrid.h"
#include "platform/Cp1252Literal.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/ShellWindow.h"

CCounterModuleDlg::CCounterModuleDlg(int moduleIndex, const QString& designation, const QString& userName,
                                     const QString& serialText, int meterPort, QWidget* parent)
    : CModuleDlg(parent), m_moduleIndex(moduleIndex), m_meterPort(meterPort)
{
    auto* apply = NewButton(this, IDC_COUNTERDLG_APPLY, "Einstellungen übernehmen"_cp);
    apply->setGeometry(DluRect(7, 328, 92, 15));
    NewButton(this, kIdCancel, "Abbrechen")->setGeometry(DluRect(112, 328, 74, 15));
    NewControl<QGroupBox>(this, IDC_COUNTERDLG_GRID, QStringLiteral("grid_counter"))
        ->setGeometry(DluRect(7, 7, 562, 141));
    // The mode selector and its label are created but hidden, so the user cannot change the mode
    // here.
    auto* combo = NewControl<QComboBox>(this, IDC_COUNTERDLG_ID_MODE);
    combo->setGeometry(DluRect(239, 331, 68, 12));
    combo->addItem(QStringLiteral("benutzerdefiniert"));
    combo->addItem(QStringLiteral("automatisch"));
    combo->hide();
    auto* label = new QLabel(QStringLiteral("Identifier"), this);
    label->setGeometry(DluRect(203, 335, 28, 8));
    label->hide();
    auto* help = NewButton(this, IDC_COUNTERDLG_HELP, "Hilfe");
    help->setGeometry(DluRect(456, 329, 50, 14));
    auto* write = NewButton(this, IDC_COUNTERDLG_WRITE, "Einstellungen schreiben");
    write->setGeometry(DluRect(327, 329, 117, 14));
    // The size leaves 7 units around the content: 7 + 562 + 7 = 576 wide, and the buttons end at
    // 343, 7 above 350.
    resize(DluRect(0, 0, 576, 350).size());

    m_grid = new CCounterGrid(moduleIndex);
    // The same grid is reachable program-wide; the destructor passes both pointers on so that
    // neither is left out when it is deleted.
    g_pCounterGrid = m_grid;
    m_grid->AttachToDialogItem(this, IDC_COUNTERDLG_GRID);
    SetModuleCaption(designation, serialText, userName);
    m_gridMap = {{IDC_COUNTERDLG_GRID, m_grid}};
    m_buttonRow = {IDC_COUNTERDLG_WRITE, IDC_COUNTERDLG_APPLY, kIdCancel, IDC_COUNTERDLG_HELP};
    ArrangeControls();
    // A null result means there is no calibration button, and then nothing is connected.
    if (QPushButton* calibrate = AddCalibrationButton(IDC_COUNTERDLG_WRITE))
        connect(calibrate, &QPushButton::clicked, this, [this] { OnCalibrate(); });

    connect(qobject_cast<QPushButton*>(Control(kIdCancel)), &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(write, &QPushButton::clicked, this, [this] { OnWrite(); });
    ConnectHelp(help, HelpChapter::kCounterModule);

    m_moduleKind = CCounterCalibration::kKind;
    // The receive thread writes the live values into the module's own record, which the grid shows.
    m_ccpMaster.m_measuredModule = m_grid->GetLiveModule();
    StartLiveDisplay();
}

CCounterModuleDlg::~CCounterModuleDlg()
{
    // The display must end while the grid still exists, because it shows its values there.
    EndLiveDisplay();
    DeleteOwnedGrid(m_grid, g_pCounterGrid);
}

bool CCounterModuleDlg::TransferGrids(bool checkNames)
{
    // A bad name returns before anything is transferred, so the module record keeps its old
    // settings.
    if (checkNames && !m_grid->CheckChannelNames(CCounterGrid::kColName))
        return false;
    return m_grid->TransferToModule(m_grid->GetModuleIndex(), nullptr);
}

void CCounterModuleDlg::OnCalibrate()
{
    // Leaving here is harmless to the display, which is stopped only further down.
    CModule* module = ModuleAt(m_moduleIndex);
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (!module || !bus)
        return;
    // Text without leading digits gives 0, "1234" gives 1234.
    const int oldSerial = std::atoi(module->GetSerialNumberText().c_str());
    StopOnline();
    const std::optional<CalibrationStartValues> start =
        AskCalibrationStart(this, m_moduleIndex, false, m_meterPort, -1, oldSerial);
    if (!start) {
        // On cancel the display stopped above is started again, with the counter kind set first.
        m_moduleKind = CCounterCalibration::kKind;
        StartOnline();
        return;
    }
    // Keeping the port makes it the proposal for the next calibration and the value MeterPort()
    // reports.
    m_meterPort = start->meterPort;
    // The module is looked up by index at each call instead of being held as a pointer across the
    // run.
    CDialogCalibrationHost host({this, m_grid, false, [this] { m_grid->LoadFromModule(); },
                                 [this] { return g_pConfiguration->GetModule(m_moduleIndex); }});
    CCounterCalibration run(*bus, m_ccpMaster, host, m_moduleIndex, m_meterPort);
    run.Run(start->serial, [this](const std::string& name) { return AskReportPath(this, name); });
}
