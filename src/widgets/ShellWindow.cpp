#include "widgets/ShellWindow.h"

#include <QCoreApplication>

#include "platform/ShellServices.h"

namespace {
IShellWindow* g_shell = nullptr;
void (*g_writer)() = nullptr;
} // namespace

void SetShellWindow(IShellWindow* shell)
{
    g_shell = shell;
}
IShellWindow* ShellWindow()
{
    return g_shell;
}

QWidget* ShellMainWindow()
{
    return g_shell ? g_shell->MainWindow() : nullptr;
}

QString ShellProgramDir()
{
    return g_shell ? g_shell->ProgramDir() : QCoreApplication::applicationDirPath();
}

int ShellSelectedModule()
{
    return g_shell ? g_shell->SelectedModule() : ShellServices().GetSelectedModule();
}

void SetModuleWriter(void (*writer)())
{
    g_writer = writer;
}

void WriteSelectedModule()
{
    if (g_writer)
        g_writer();
}
