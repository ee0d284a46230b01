#pragma once
// What the dialogs reach of the application shell: its main window, its
// program folder, the view's selected module, the about box and the
// append-to-DBC list. The shell installs its implementation while it runs;
// without one there is no main window, the program folder is the
// executable's, the selection is the shell services' and the shell's own
// dialogs do not open.
#include <QString>
#include <string>
#include <vector>

class QWidget;

class IShellWindow {
public:
    virtual ~IShellWindow() = default;
    virtual QWidget* MainWindow() = 0;
    virtual QString ProgramDir() = 0;
    // Module index of the view's current row; negative when none.
    virtual int SelectedModule() = 0;
    virtual void ShowAbout(QWidget* parent) = 0;
    // Edits the list of DBC file names (bytes as stored); true after OK.
    virtual bool EditAppendDbcList(QWidget* parent, std::vector<std::string>& files) = 0;
};

// Installs the shell (nullptr: none). The caller keeps ownership.
void SetShellWindow(IShellWindow* shell);
IShellWindow* ShellWindow();

// The shell's main window, the parent of the module dialogs (nullptr without a shell).
QWidget* ShellMainWindow();
// The folder the program runs from.
QString ShellProgramDir();
// The module the view has selected (without a shell, the shell services' one).
int ShellSelectedModule();

// The view's "Schreiben": writes the selected module's configuration to it.
// The view registers it; nothing happens before.
void SetModuleWriter(void (*writer)());
void WriteSelectedModule();
