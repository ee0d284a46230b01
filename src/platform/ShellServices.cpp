#include "platform/ShellServices.h"

#include <atomic>

namespace {

// Without a shell: no module list, hence no row order (row = module index) and
// no selected module.
class NoShell : public IShellServices {
public:
    int GetSelectedModule() override { return -1; }
    int RowToModule(int row) override { return row; }
    void ClearRowOrder() override {}
    void SyncRowCount() override {}
    void SetRowCount(int) override {}
    void RepaintModuleList() override {}
    void MarkDocumentModified() override {}
};

NoShell g_noShell;
std::atomic<IShellServices*> g_shell{&g_noShell};

} // namespace

IShellServices& ShellServices()
{
    return *g_shell.load();
}

void SetShellServices(IShellServices* services)
{
    g_shell.store(services ? services : &g_noShell);
}

IShellServices* InstalledShellServices()
{
    IShellServices* services = g_shell.load();
    return services == &g_noShell ? nullptr : services;
}
