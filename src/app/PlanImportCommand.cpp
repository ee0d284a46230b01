/*
 * Runs the plan import dialog and, only if it was accepted, brings modules, document state and
 * view up to date with the result.
 */
#include "app/PlanImportCommand.h"

#include "app/ConfigurationAccess.h"
#include "app/KonfigView.h"
#include "app/TAV_KonfigApp.h"
#include "app/TAV_KonfigDoc.h"
#include "planimport/qt/PlanImportDlg.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/StringTable.h"
#include "widgets/AppDialogs.h"

namespace {
constexpr const char* kRenumberQuestion = "Sollen alle CAN-Identifier automatisch neu gesetzt werden?";
}

void OnImportMeasurementPlan(QWidget* parent, const std::function<void()>& renumberAll)
{
    CPlanImportDlg dialog(parent);
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    {
        // The inner block ends the wait cursor's lifetime before the question box can appear.
        platform::WaitCursor wait;
        appconfig::CheckAllModules();
    }
    MarkDocumentModified();
    // The conditions run left to right: a plan read directly skips the question, and an empty
    // renumberAll is never called.
    if (!dialog.IsPlanReadDirectly() &&
        platform::ShowMessage(kRenumberQuestion, platform::LoadStringResource(57344),
                              platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES &&
        renumberAll)
        renumberAll();
    IKonfigView* view =
        theApp != nullptr && theApp->GetDocument() != nullptr ? theApp->GetDocument()->GetView() : nullptr;
    if (view != nullptr) {
        view->UpdateCommandButtons();
        view->Repaint();
    }
}
