/*
 * The installed shell services are cast anew at each call, so a shell installed later takes effect
 * at once; without one, callers get a default or nothing happens.
 */
#include "widgets/ShellWindow.h"

#include <QCoreApplication>

IShellWindow* ShellWindow()
{
    return dynamic_cast<IShellWindow*>(&ShellServices());
}

QWidget* ShellMainWindow()
{
    IShellWindow* shell = ShellWindow();
    return shell ? shell->MainWindow() : nullptr;
}

QString ShellProgramDir()
{
    IShellWindow* shell = ShellWindow();
    return shell ? shell->ProgramDir() : QCoreApplication::applicationDirPath();
}

void WriteSelectedModule()
{
    if (IShellWindow* shell = ShellWindow())
        shell->WriteSelectedModule();
}
