/*
 * Hosts one analog grid on the standard module template and connects it to live reading, applying
 * and identifier numbering. The constructor hands the grid's measured record to the CCP master
 * before it starts the display, so received values land in the grid's own copy and each timer tick
 * carries the texts over. The destructor takes the same path backwards: reception and reading stop
 * before the grid is deleted. Automatic numbering writes only grid cells; they reach the module
 * through TransferGrids.
 */
#include "moduledlgs/qt/AnalogModuleDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/AppDialogs.h"
#include "app/DialogControls.h"
#include "bus/ReceiveThread.h"
#include "grid/GridCell.h"
#include "model/Configuration.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "moduledlgs/qt/AnalogCalibrationRun.h"
#include "moduledlgs/qt/IdStartValueDlg.h"
#include "modulegrids/AnalogGrid.h"

namespace {
constexpr uint32_t IDS_COUNTER_NOTE = 32818;
constexpr int kNumberedRows = 16;
constexpr int32_t kColIdentifier = 4;
constexpr int32_t kColBitOffset = 5;
} // namespace

CAnalogModuleDlg::CAnalogModuleDlg(int moduleIndex, const QString& designation, const QString& userName,
                                   const QString& serialText, int meterPort, QWidget* parent)
    : CModuleDlg(parent), m_designation(designation), m_moduleIndex(moduleIndex), m_meterPort(meterPort)
{
    BuildStandardTemplate();
    // The designation alone decides whether this is a sensor: a sensor gets no calibration button
    // and module kind 6 instead of 0.
    const bool sensor = designation.contains(QStringLiteral("Sensor"));
    m_grid = new CAnalogGrid(nullptr, 0, moduleIndex);
    g_pAnalogGrid = m_grid;
    m_grid->AttachToDialogItem(this, IDC_MODDLG_GRID);

    auto* combo = qobject_cast<QComboBox*>(Control(IDC_MODDLG_ID_MODE));
    combo->addItem(QStringLiteral("benutzerdefiniert"));
    combo->addItem(QStringLiteral("automatisch"));
    combo->setCurrentIndex(0);
    // QComboBox emits activated only for a choice by the user, so setting the index above does not
    // run the handler.
    connect(combo, &QComboBox::activated, this, [this](int pos) { OnIdentifierModeChanged(pos); });

    SetModuleCaption(designation, serialText, userName);
    // The extended counter grid of second-family modules is not hosted yet:
    // its placeholder stays empty and hidden.
    m_gridMap = {{IDC_MODDLG_GRID, m_grid}, {IDC_MODDLG_GRID2, nullptr}};
    m_buttonRow = {IDC_MODDLG_WRITE, IDC_MODDLG_APPLY, kIdCancel, IDC_MODDLG_HELP};
    // Without a configuration or module the note row is simply left out; it has to be added before
    // ArrangeControls lays out the rows.
    const CModule* module = g_pConfiguration ? g_pConfiguration->GetModule(moduleIndex) : nullptr;
    if (module && module->IsXcpAnalogProduct()) {
        AddControlRow({IDC_MODDLG_NOTE});
        qobject_cast<QLabel*>(Control(IDC_MODDLG_NOTE))->setText(StringText(IDS_COUNTER_NOTE));
    }
    ArrangeControls();
    if (QPushButton* calibrate = sensor ? nullptr : AddCalibrationButton())
        connect(calibrate, &QPushButton::clicked, this, [this] { RunAnalogCalibration(*this); });

    connect(qobject_cast<QPushButton*>(Control(IDC_MODDLG_HELP)), &QPushButton::clicked, this,
            [this] { OnHelp(QStringLiteral("Analogmodul")); });

    m_moduleKind = sensor ? 6 : 0;
    // The receive thread decodes into the grid's working copy; the timer copies the texts over.
    m_ccpMaster.m_measuredModule = m_grid->MeasuredRecord();
    if (CModule* work = m_grid->MeasuredRecord())
        ResetLiveTexts(*work);
    StartLiveDisplay();
}

CAnalogModuleDlg::~CAnalogModuleDlg()
{
    // Dispatch and online reading stop first because the receive thread decodes into a record that
    // belongs to the grid deleted below.
    g_RxDispatchEnabled = 0;
    StopOnline();
    // Another dialog may have registered its grid meanwhile, so the global is cleared only if it
    // still names this one.
    if (g_pAnalogGrid == m_grid)
        g_pAnalogGrid = nullptr;
    delete m_grid;
}

bool CAnalogModuleDlg::TransferGrids(bool checkNames)
{
    // The checks run only on request, and the first one that fails ends the transfer before
    // anything is written.
    if (checkNames && (!m_grid->CheckChannelNames(2) || !m_grid->CheckCellsBeforeApply()))
        return false;
    if (!g_pGridTransfer)
        return false;
    // Type code 6 would read the sensor grid, which this dialog never has:
    // the analog layout is transferred as analog.
    return g_pGridTransfer->GridToModule(0, m_grid->GetSelectedModuleIndex(), nullptr);
}

void CAnalogModuleDlg::OnLiveTick()
{
    m_grid->CopyChannelTextsToModule();
    CModuleDlg::OnLiveTick();
}

void CAnalogModuleDlg::OnIdentifierModeChanged(int position)
{
    // The present defaults are read, changed in one property each and written back, so the other
    // properties of both columns survive.
    CGridCell idDefaults;
    CGridCell bitDefaults;
    m_grid->GetColumnDefaults(kColIdentifier, &idDefaults);
    m_grid->GetColumnDefaults(kColBitOffset, &bitDefaults);
    if (position == 0) {
        idDefaults.SetReadOnly(0);
        bitDefaults.SetCellType(1);
    } else {
        const int index = m_grid->GetSelectedModuleIndex();
        int base = 0;
        CModule* previous = index > 0 && g_pConfiguration ? g_pConfiguration->GetModule(index - 1) : nullptr;
        CModule* module = g_pConfiguration ? g_pConfiguration->GetModule(index) : nullptr;
        // The numbering continues from the preceding module if there is one. Otherwise the user is
        // asked for the first identifier, and base is one less because the loop adds 1. A
        // cancelled question leaves base at 0, so numbering then starts at 1.
        if (previous) {
            base = previous->ChannelTable().Channel(kNumberedRows).GetCanId();
        } else if (module) {
            CIdStartValueDlg ask(module->ChannelTable().Channel(0).GetCanId(), this);
            if (AppDialogs().Exec(ask) == QDialog::Accepted)
                base = ask.Value() - 1;
        }
        // Four 16-bit values share one identifier. With a start value of 100, base is 99: rows 0
        // to 3 get identifier 100 with bit offsets 0, 16, 32 and 48, and row 5 gets 99 + 1 + 1 =
        // 101 with offset 16.
        for (int r = 0; r < kNumberedRows && r < m_grid->GetRowCount(); ++r) {
            m_grid->SetCellText(kColIdentifier, r, QString::number(base + 1 + r / 4));
            m_grid->SetCellText(kColBitOffset, r, QString::number((r % 4) * 16));
        }
        idDefaults.SetReadOnly(1);
        bitDefaults.SetCellType(0);
    }
    m_grid->SetColumnDefaults(kColIdentifier, &idDefaults);
    m_grid->SetColumnDefaults(kColBitOffset, &bitDefaults);
    m_grid->update();
}
