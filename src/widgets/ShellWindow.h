#pragma once
// The dialogs' part of what the application shell offers the layers below
// it: the same interface as the shell services (platform/ShellServices.h:
// module list, selected module, modified flag), extended by its main window,
// its program folder, the about box, the append-to-DBC list and the view's
// "Schreiben". One object implements it, installed as the shell services
// (app/AppHooks.h); without one there is no main window, the program folder
// is the executable's, nothing is written and the shell's own dialogs do not open.
#include <QString>
#include <string>
#include <vector>

#include "platform/ShellServices.h"

class QWidget;

class IShellWindow : public IShellServices {
public:
    virtual QWidget* MainWindow() = 0;
    virtual QString ProgramDir() = 0;
    virtual void ShowAbout(QWidget* parent) = 0;
    // Edits the list of DBC file names (bytes as stored); true after OK.
    virtual bool EditAppendDbcList(QWidget* parent, std::vector<std::string>& files) = 0;
    // The view's "Schreiben": writes the selected module's configuration to it.
    virtual void WriteSelectedModule() = 0;
};

// The installed shell services when they are a shell window, else nullptr.
IShellWindow* ShellWindow();

// The shell's main window, the parent of the module dialogs (nullptr without a shell).
QWidget* ShellMainWindow();
// The folder the program runs from.
QString ShellProgramDir();
// Writes the selected module's configuration to it through the shell's view.
void WriteSelectedModule();
