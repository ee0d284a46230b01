#include "platform/ShellServices.h"

#include "platform/PromptHooks.h"

namespace {

// Without a shell: no row order (row = module index); the selected module and
// the repaint go to the platform's module-list hooks, so both roads agree.
class NoShell : public IShellServices {
public:
    int GetSelectedModule() override { return platform::ModuleList().GetSelectedModule(); }
    int RowToModule(int row) override { return row; }
    void ClearRowOrder() override {}
    void SyncRowCount() override {}
    void SetRowCount(int) override {}
    void RepaintModuleList() override { platform::ModuleList().RepaintModuleList(); }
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

RecordingShellServices::RecordingShellServices() : m_previous(&ShellServices())
{
    SetShellServices(this);
}

RecordingShellServices::~RecordingShellServices()
{
    SetShellServices(m_previous);
}
