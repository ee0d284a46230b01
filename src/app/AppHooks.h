#pragma once
// The hooks through which the layers below the application reach up into it
// are installed in one place, InstallAppHooks, which main() and the tests'
// application fixtures call before an application object starts:
// - the shell services: module list, selected module, modified flag, main
//   window, program folder, the shell's dialogs and "Schreiben"
//   (platform/ShellServices.h, widgets/ShellWindow.h; CAppShellServices);
// - the bus facade of every new configuration (InstallModuleBusFactory);
// - the loaded language library's texts for the string table;
// - the data-logger dialog for the module-dialog dispatch;
// - the single-sensor dialog's characteristic editors;
// - with AppFront::Windows, the message boxes and progress windows.
// The test seams (clock, UTC source, calibration time, meter set-up, serial
// devices, file-write faults, dialogs' file choosers) are not hooks of the
// application: tests install fakes, the program keeps the defaults.
#include <memory>
#include <optional>

#include "platform/ShellServices.h"

class CAppShellServices;
namespace platform {
class QtProgressHooks;
class QtPromptHooks;
} // namespace platform

enum class AppFront {
    // Message boxes and progress windows are Qt windows over the main frame (the program).
    Windows,
    // The caller installs its own prompt and progress hooks (tests record
    // them, the screenshot tool grabs them).
    Caller,
};

class CAppHooks {
public:
    explicit CAppHooks(AppFront front);
    // Puts back the shell services, texts, prompts and progress that were in
    // use before; the bus factory and the dialog openers stay.
    ~CAppHooks();
    CAppHooks(const CAppHooks&) = delete;
    CAppHooks& operator=(const CAppHooks&) = delete;

private:
    std::unique_ptr<platform::QtPromptHooks> m_prompts;
    std::unique_ptr<platform::QtProgressHooks> m_progress;
    std::unique_ptr<CAppShellServices> m_shell;
    std::optional<ScopedShellServices> m_shellInstalled;
};

std::unique_ptr<CAppHooks> InstallAppHooks(AppFront front);
