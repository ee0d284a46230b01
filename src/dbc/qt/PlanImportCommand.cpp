/*
 * Runs the import dialog and, only if it was accepted, checks the modules, marks the document
 * modified, offers the renumbering and refreshes the display.
 */
#include "dbc/qt/PlanImportCommand.h"

#include "app/AppDialogs.h"
#include "app/ConfigurationAccess.h"
#include "app/KonfigView.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigApp.h"
#include "dbc/qt/PlanImportDlg.h"
#include "model/ShellServices.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"

namespace {
constexpr const char* kRenumberQuestion = "Sollen alle CAN-Identifier automatisch neu gesetzt werden?";
}

void OnImportMeasurementPlan(QWidget* parent, const std::function<void()>& renumberAll)
{
    CPlanImportDlg dialog(parent);
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    {
        // The inner block ends the cursor's lifetime before the question below is shown.
        platform::WaitCursor wait;
        appconfig::CheckAllModules();
    }
    MarkDocumentModified();
    // Evaluated from left to right: a directly read plan suppresses the question, and with an
    // empty renumberAll a Yes changes nothing.
    if (!dialog.IsPlanReadDirectly() &&
        platform::ShowMessage(kRenumberQuestion, platform::LoadStringResource(57344), platform::MB_YESNO) ==
            platform::IDYES &&
        renumberAll)
        renumberAll();
    CMainFrame* frame = theApp != nullptr ? theApp->GetMainFrame() : nullptr;
    if (frame != nullptr && frame->GetView() != nullptr)
        frame->GetView()->UpdateCommandButtons();
    ShellServices().RepaintModuleList();
}
