#include "app/AppHooks.h"

#include "app/AppShellServices.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigApp.h"
#include "bus/ModuleBus.h"
#include "logger/qt/VanDrelModuleDlg.h"
#include "model/Configuration.h"
#include "model/ModuleAt.h"
#include "moduledlgs/CharacteristicDlg.h"
#include "moduledlgs/ModuleDlgDispatch.h"
#include "platform/ShellServices.h"
#include "platform/StringTable.h"
#include "platform/qt/QtProgressHooks.h"
#include "platform/qt/QtPromptHooks.h"
#include "widgets/LanguageLibrary.h"

namespace {
// Boxes and progress windows belong to the main window once start-up has made it.
QWidget* MainFrameOrNone()
{
    return theApp ? theApp->GetMainFrame() : nullptr;
}

// While an application runs, the string table of every layer answers from the
// language library it loaded; else German.
const std::string* RunningAppText(uint32_t id)
{
    return theApp ? LanguageResources().Text(id) : nullptr;
}
} // namespace

CAppHooks::CAppHooks(AppFront front)
{
    if (front == AppFront::Windows) {
        m_prompts = std::make_unique<platform::QtPromptHooks>();
        m_prompts->SetParentProvider(&MainFrameOrNone);
        m_progress = std::make_unique<platform::QtProgressHooks>();
        m_progress->SetParentProvider(&MainFrameOrNone);
    }

    m_shell = std::make_unique<CAppShellServices>();
    m_shellInstalled.emplace(*m_shell);

    // Every configuration object gets its bus facade.
    InstallModuleBusFactory();
    platform::SetStringOverride(&RunningAppText);

    // The data-logger dialog edits a copy of the logger settings and copies it back after OK.
    SetModuleDialogOpener(ModuleDialog::Logger, [](const ModuleDlgArgs& a) {
        if (CModule* module = ModuleAt(a.moduleIndex))
            EditVanDrelModule(*module, a.parent);
    });
    RegisterCharacteristicEditors();
}

CAppHooks::~CAppHooks()
{
    platform::SetStringOverride(nullptr);
    // The shell services, progress and prompts put their predecessors back as they go.
}

std::unique_ptr<CAppHooks> InstallAppHooks(AppFront front)
{
    return std::make_unique<CAppHooks>(front);
}
