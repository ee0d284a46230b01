#include "moduledlgs/CalibrationDialogHost.h"

#include "model/Module.h"
#include "model/ModuleAt.h"
#include "moduledlgs/ModuleDlg.h"
#include "modulegrids/ModuleGrid.h"
#include "platform/qt/QtText.h"
#include "widgets/ShellWindow.h"

CDialogCalibrationHost::~CDialogCalibrationHost()
{
    const CModule* record = m_parts.grid != nullptr ? ModuleAt(m_parts.grid->GetModuleIndex()) : nullptr;
    if (m_parts.dialog != nullptr && record != nullptr)
        m_parts.dialog->ShowModuleCaption(*record);
}

void CDialogCalibrationHost::SetGridText(int column, int row, const std::string& text)
{
    m_parts.grid->SetCellText(column, row, platform::ToQString(text));
}

void CDialogCalibrationHost::TransferGrid()
{
    m_parts.grid->TransferToModule(m_parts.grid->GetModuleIndex(), nullptr);
    if (m_parts.storeWorkingCopy)
        m_parts.grid->StoreToWorkingCopy();
}

void CDialogCalibrationHost::WriteModule()
{
    WriteSelectedModule();
}

void CDialogCalibrationHost::ReloadGrids()
{
    if (m_parts.reload)
        m_parts.reload();
    // Online reading is stopped here: the run's last live values (a supply's
    // 48 V) would stand in the grid until it starts again, behind the run's
    // end message. "0" until the thread stores new values.
    if (CModule* live = m_parts.live ? m_parts.live() : nullptr)
        ResetLiveTexts(*live, CModuleChannelTable::kChannels);
    // The cell area paints the cells; an update of the grid widget alone
    // leaves the run's set-up on the screen.
    m_parts.grid->Repaint();
}

void CDialogCalibrationHost::StartOnline(uint16_t kind, int32_t averagingCount)
{
    m_parts.dialog->SetModuleKind(kind);
    m_parts.dialog->StartOnline(averagingCount);
}

void CDialogCalibrationHost::StopOnline()
{
    m_parts.dialog->StopOnline();
}

std::string CDialogCalibrationHost::LiveValueText(int channel)
{
    CModule* module = m_parts.live ? m_parts.live() : nullptr;
    return module ? module->ChannelTable().GetLiveValue(channel).GetText() : std::string();
}

double CDialogCalibrationHost::LiveValueNumber(int channel)
{
    CModule* module = m_parts.live ? m_parts.live() : nullptr;
    return module ? module->ChannelTable().GetLiveValue(channel).value : 0.0;
}

double CDialogCalibrationHost::LiveValueUnscaled(int channel)
{
    CModule* module = m_parts.live ? m_parts.live() : nullptr;
    return module ? module->ChannelTable().GetLiveValue(channel).value2 : 0.0;
}
