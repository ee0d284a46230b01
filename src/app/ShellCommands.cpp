/*
 * Carries out the module menu commands: a handler finds the module or list it acts on, runs a
 * modal dialog, and applies the accepted answer to the global configuration. Cancelling or a
 * missing selection ends a command early, before the configuration is touched. After a change the
 * document is marked modified, and where module contents may differ from the hardware the bus is
 * checked again before the list is repainted. Identifier numbering is shared by several commands
 * and takes its choices from two globals, which must be set before it runs. The handlers become
 * reachable through one registration call at start-up.
 */
#include "app/ShellCommands.h"

#include <memory>
#include <vector>

#include "app/CanIdAutoDlg.h"
#include "app/ConfigurationAccess.h"
#include "app/CopyModuleDlg.h"
#include "app/GlobalSettingsDlg.h"
#include "app/IdCheckOptionsDlg.h"
#include "app/KonfigView.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/ModuleBaudRateDlg.h"
#include "app/ModuleParamDlg.h"
#include "app/MultiCopyDlg.h"
#include "app/NewModuleDlg.h"
#include "app/PlanImportCommand.h"
#include "app/TAV_KonfigApp.h"
#include "app/TAV_KonfigDoc.h"
#include "bus/ModuleBus.h"
#include "model/CanIdNumbering.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleCopy.h"
#include "model/ModuleKinds.h"
#include "model/TypedDesignation.h"
#include "moduledlgs/ModuleServiceDlg.h"
#include "moduledlgs/ThermoServiceDlg.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppStrings.h"
#include "widgets/LanguageLibrary.h"

namespace {

// Text ids handed to AppString; a number here must agree with the entry holding that message.
enum : uint32_t {
    IDS_NONE_ONLINE = 61259,
    IDS_DELETE_SOURCE = 61260,
    IDS_KIND_DIFFERS = 61299,
    IDS_NO_CONFLICT = 61425,
    IDS_IDS_INCOMPLETE = 61426,
};
// Plain ASCII, so it needs no _cp suffix; the texts with umlauts do, because the message boxes
// take Windows-1252 text.
constexpr const char* kShellRenumberQuestion = "Sollen alle CAN-Identifier automatisch neu gesetzt werden?";
// Commands that would otherwise end without a visible result.
constexpr const char* kNothingNumbered =
    "Es wurde kein Modul numeriert: Die Auswahl enthält kein Modul mit Messkanälen."_cp;
constexpr const char* kNoCopyTarget = "Es wurde kein Zielmodul gewählt: Nichts wurde kopiert."_cp;
constexpr const char* kNoMultiCopyTargets = "In der Modulliste ist kein Ziel eingetragen: Nichts wurde kopiert.";

// Null before the application object exists and after it is gone, so callers test the result or
// pass it on as a dialog parent.
CMainFrame* Frame()
{
    return theApp ? theApp->GetMainFrame() : nullptr;
}
std::string ShellTitle()
{
    return AppString(IDS_APP_TITLE);
}

// The selected module, or null when the command has nothing to act on.
CModule* SelectedModule(int& index)
{
    // `index` stays untouched when this test fails. Otherwise it is written even if the result is
    // null, so callers go by the pointer and not by the index.
    CMainFrame* frame = Frame();
    if (!frame || !frame->HasModules(true))
        return nullptr;
    // The view decides which row a command means; without a view the shell's own selection is
    // used. Either may be negative for no selection.
    index = frame->GetView() ? frame->GetView()->ModuleForCommand() : ShellServices().GetSelectedModule();
    return index < 0 ? nullptr : g_pConfiguration->GetModule(index);
}

// The wait cursor lasts until the function returns. A configuration without a bus is passed over
// silently.
void CheckAllModulesOnBus()
{
    platform::WaitCursor wait;
    if (CModuleBus* bus = ModuleBusOf(g_pConfiguration))
        bus->CheckAllModules(0);
}

// Numbers the identifiers and tells the user when not every module got them.
void RunNumbering()
{
    // Declared outside the inner block so that the wait cursor ends with the block, before a
    // message box waits for the user.
    int result;
    {
        platform::WaitCursor wait;
        result = AssignCanIds();
    }
    // Tested before the sign of the result: this value ends the command with neither a message nor
    // a modified mark.
    if (result == kAssignNoModules)
        return;
    if (result == 0) {
        platform::ShowMessage(kNothingNumbered, ShellTitle(), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // A negative result means that numbering was incomplete, not that nothing happened, so the
    // document is marked modified before the warning appears.
    if (result != 0)
        MarkDocumentModified();
    if (result < 0)
        platform::ShowMessage(AppString(IDS_IDS_INCOMPLETE), ShellTitle(), platform::MB_OK | platform::MB_ICONWARNING);
}

} // namespace

void OnDuplicateModule()
{
    int index = -1;
    CModule* source = SelectedModule(index);
    if (!source)
        return;
    CDuplicateModuleDlg dialog(source->GetUserName(), source->GetSerialNumberText(), Frame());
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    // The new module's index, or negative when none was made; in that case the document stays
    // unmarked.
    const int copy = DuplicateModule(index, dialog.ModuleName(), dialog.SerialNumber());
    if (copy < 0)
        return;
    MarkDocumentModified();
    // The copy sends on the source's identifiers: the next save would write
    // each of its messages twice into the DBC file. Offer to number them anew.
    const IdOverlapResult conflict = g_pConfiguration->CheckIdOverlaps(copy, false, nullptr, -1);
    if (!conflict.HasConflict())
        return;
    const std::string text = g_pConfiguration->FormatIdOverlapReport(conflict, false) + "\n" + kShellRenumberQuestion;
    if (platform::ShowMessage(text, ShellTitle(), platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
        // RunNumbering has no parameters, so the choices go into these globals first. The
        // new-module and plan-import commands set the same pair.
        g_nIdSelectionMode = 3;
        g_nIdMode = 1;
        RunNumbering();
    }
}

void OnCopyModuleTo()
{
    int index = -1;
    CModule* source = SelectedModule(index);
    if (!source)
        return;
    // One module found on the bus is enough to go on; results other than 1 do not count.
    bool online = false;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
        online = online || g_pConfiguration->GetModule(i)->IsFoundOnBus() == 1;
    if (!online) {
        platform::ShowMessage(AppString(IDS_NONE_ONLINE), ShellTitle(), platform::MB_OK);
        return;
    }
    CCopyModuleDlg dialog(index, Frame());
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    // The dialog gives a serial number text, not an index. The source itself is excluded, and if
    // two modules carry the same text the later one is taken.
    CModule* target = nullptr;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
        if (i != index && g_pConfiguration->GetModule(i)->GetSerialNumberText() == dialog.TargetSerial())
            target = g_pConfiguration->GetModule(i);
    if (!target) {
        platform::ShowMessage(kNoCopyTarget, ShellTitle(), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // Every bit of kKindSame must be set; further bits in the result do not prevent the copy.
    if ((target->CompareKind(*source) & kKindSame) != kKindSame) {
        platform::ShowMessage(AppString(IDS_KIND_DIFFERS), ShellTitle(), platform::MB_OK);
        return;
    }
    // Saved before and put back after CopyParts, so the target remains the same device whatever
    // the copy carries over.
    const int32_t kept = target->GetSerialNumber();
    target->CopyParts(*source, CModule::kKeepProtocol);
    target->SetSerialNumber(kept);
    CheckAllModulesOnBus();
    ShellServices().RepaintModuleList();
    MarkDocumentModified();
    const int answer = platform::ShowMessage(AppString(IDS_DELETE_SOURCE), "Morvalink",
                                             platform::MB_YESNOCANCEL | platform::MB_ICONINFORMATION);
    // No and Cancel both keep the source. `index` is still valid here, since nothing was removed
    // or inserted since the selection.
    if (answer == platform::IDYES) {
        g_pConfiguration->RemoveModule(index);
        // The configuration is now one module shorter, so the list drops its old order and takes
        // the new count before it is repainted.
        ShellServices().ClearRowOrder();
        ShellServices().SetRowCount(g_pConfiguration->GetModuleCount());
        ShellServices().RepaintModuleList();
        ShellServices().SyncRowCount();
    }
}

// Works in two passes, first collecting the settings and then writing them. With A copied to B and
// B to C, C receives B's old settings, not those just copied from A.
void OnMultiCopy()
{
    CMainFrame* frame = Frame();
    if (!frame || !frame->HasModules(true))
        return;
    CMultiCopyDlg dialog(frame);
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    // Every source's settings first go into a record of its own, so that a
    // module that is both source and target gives its settings from before the copy.
    std::vector<std::unique_ptr<CModule>> copies;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        const CModule* source = g_pConfiguration->GetModule(i);
        // Zero or less means that no target was entered for this module.
        if (source->GetCopyTargetNumber() <= 0)
            continue;
        // Placeholder identification for a temporary record; the bytes after the three letters are
        // zero.
        uint8_t ident[CModule::kIdentificationMinSize] = {'n', 'e', 'w'};
        // The record is given the target's number as its serial number, and the second pass finds
        // the target by it. Kind and transport data come from the source.
        auto copy = std::make_unique<CModule>(
            ident, sizeof ident, source->GetCopyTargetNumber(), source->GetProductNumber(), source->GetProtocolType(),
            source->GetTransportType(), source->GetXcpAddress(), source->GetXcpSlaveInfo());
        CopyChannelSettings(*source, *copy);
        copies.push_back(std::move(copy));
    }
    for (const auto& copy : copies) {
        // The result is one-based with 0 for not found: 5 means the module at index 4.
        const int found = FindModuleBySerialText(copy->GetSerialNumberText());
        if (found == 0)
            continue;
        CModule* existing = g_pConfiguration->GetModule(found - 1);
        // A target of another kind is reported and skipped, while the remaining copies still go
        // ahead.
        if ((existing->CompareKind(*copy) & kKindSame) == kKindSame)
            CopyChannelSettings(*copy, *existing);
        else
            platform::ShowMessage(AppString(IDS_KIND_DIFFERS), ShellTitle(), platform::MB_OK);
    }
    // With no records the loop above did nothing, so the command can end here without a bus check
    // or a modified mark.
    if (copies.empty()) {
        platform::ShowMessage(kNoMultiCopyTargets, ShellTitle(), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    CheckAllModulesOnBus();
    ShellServices().RepaintModuleList();
    MarkDocumentModified();
}

// Sets no numbering globals itself: numbering runs with what they hold once the dialog has closed.
void OnNumberIds()
{
    CMainFrame* frame = Frame();
    if (!frame || !frame->HasModules(true))
        return;
    CCanIdAutoDlg dialog(frame);
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    RunNumbering();
}

void OnCheckIdLayout()
{
    CMainFrame* frame = Frame();
    if (!frame || !frame->HasModules(true))
        return;
    CIdCheckOptionsDlg dialog(frame);
    dialog.m_scope = g_pConfiguration->GetCheckScope();
    dialog.m_checkForInput = g_pConfiguration->GetCheckForInput();
    dialog.m_onlyId = g_pConfiguration->GetCheckRawIdentifiers();
    // Two results store the options: Accepted only stores them, kCheckNow also runs the check.
    // Anything else discards them.
    const int result = AppDialogs().Exec(dialog);
    if (result != QDialog::Accepted && result != CIdCheckOptionsDlg::kCheckNow)
        return;
    g_pConfiguration->SetCheckScope(dialog.m_scope);
    g_pConfiguration->SetCheckForInput(dialog.m_checkForInput);
    g_pConfiguration->SetCheckRawIdentifiers(dialog.m_onlyId);
    MarkDocumentModified();
    if (result != CIdCheckOptionsDlg::kCheckNow)
        return;
    // Runs after the options are stored. The -1 stands where OnDuplicateModule passes the index of
    // a single module.
    const IdOverlapResult conflict = g_pConfiguration->CheckIdOverlaps(-1, true, nullptr, -1);
    if (conflict.HasConflict())
        g_pConfiguration->ShowIdOverlap(conflict);
    else
        platform::ShowMessage(AppString(IDS_NO_CONFLICT), ShellTitle(), platform::MB_OK);
}

void OnNewModule()
{
    CMainFrame* frame = Frame();
    // Asks only for a configuration, not for modules in it, so that the first module can be added
    // to an empty one.
    if (!frame || !g_pConfiguration)
        return;
    CNewModuleDlg dialog(frame);
    if (AppDialogs().Exec(dialog) == QDialog::Accepted) {
        // The version text is read in the light of the chosen module type, so both come from the
        // same dialog answer.
        const uint16_t version = ParseFirmwareVersionText(dialog.FirmwareVersion(), dialog.ModuleType());
        CreateModulesFromDesignation(dialog.ModuleType(), dialog.ModuleName(), dialog.SerialNumber(), version);
        MarkDocumentModified();
        if (platform::ShowMessage(kShellRenumberQuestion, ShellTitle(),
                                  platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
            g_nIdSelectionMode = 3;
            g_nIdMode = 1;
            RunNumbering();
        }
    }
    // From here on the steps also run after a cancelled dialog. The view is optional, and `theApp`
    // is set because Frame() returned a frame.
    IKonfigView* view = theApp->GetDocument() ? theApp->GetDocument()->GetView() : nullptr;
    if (view)
        view->UpdateCommandButtons();
    CheckAllModulesOnBus();
    if (view)
        view->Repaint();
}

void OnService()
{
    int index = -1;
    // Outside start mode 1 the selection is not even looked up, and the command ends without a
    // message.
    CModule* module = appconfig::StartMode() == 1 ? SelectedModule(index) : nullptr;
    if (!module)
        return;
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    // Noted before the dialog to tell later whether it wrote: 12 before and 12 after means no
    // check, 15 after means the row is checked.
    const uint64_t writes = bus ? bus->WriteCount() : 0;
    if (BehavesLike(module->GetDesignation(), ModuleKind::Thermo, KindAspect::Capabilities)) {
        CThermoServiceDlg dialog(g_GlobalSettings.keithleyComPort, g_GlobalSettings.digistantComPort, Frame());
        dialog.DoModal(index);
    } else {
        CModuleServiceDlg::RunFor(index, Frame());
    }
    // What the service wrote past "Schreiben" (data, commands, serial
    // number, identifiers): the row says what the module holds now. A
    // service that only read leaves the bus alone.
    if (bus && bus == ModuleBusOf(g_pConfiguration) && bus->WriteCount() != writes)
        bus->CheckAfterWrite(index);
    if (Frame())
        Frame()->RedrawActiveView();
}

// Called once the frame exists and before the view is plugged in. Handlers look up the frame when
// they run, so none is captured here.
void RegisterShellCommands()
{
    CMainFrame::RegisterCommandHandler(ID_MODULE_DUPLICATE, OnDuplicateModule);
    CMainFrame::RegisterCommandHandler(ID_MODULE_COPY_TO, OnCopyModuleTo);
    CMainFrame::RegisterCommandHandler(ID_TOOLS_MULTICOPY, OnMultiCopy);
    CMainFrame::RegisterCommandHandler(ID_TOOLS_ID_NUMBERING, OnNumberIds);
    CMainFrame::RegisterCommandHandler(ID_TOOLS_ID_OVERLAP, OnCheckIdLayout);
    CMainFrame::RegisterCommandHandler(ID_MODULE_NEW, OnNewModule);
    CMainFrame::RegisterCommandHandler(ID_TOOLS_SERVICE, OnService);
    CMainFrame::RegisterCommandHandler(ID_TOOLS_MODULE_BAUDRATE, [] { CModuleBaudRateDlg::Open(Frame()); });
    CTAV_KonfigView::SetButtonHandler(IDC_GLOBAL_SETTINGS, CGlobalSettingsDlg::OnGlobalSettings);
    CTAV_KonfigView::SetButtonHandler(IDC_MODULE_SETTINGS, CModuleParamDlg::OnModuleParameters);
    // The import receives the numbering as a callback, because RunNumbering is local to this
    // source file; the callback sets the globals just before the run.
    CMainFrame::RegisterCommandHandler(ID_IMPORT_PLAN, [] {
        OnImportMeasurementPlan(Frame(), [] {
            g_nIdSelectionMode = 3;
            g_nIdMode = 1;
            RunNumbering();
        });
    });
}
