#pragma once
// The application shell's side of the services the model and the bus use:
// module-list operations go to the plugged-in view, the modified flag to the
// document. The selected module is kept in an atomic that the view updates,
// because the receive thread asks for it on every frame.
#include <QObject>
#include <atomic>

#include "platform/ShellServices.h"

class CTAV_KonfigApp;

class CAppShellServices : public QObject, public IShellServices {
    Q_OBJECT
public:
    // Installs itself; the destructor restores the default.
    explicit CAppShellServices(CTAV_KonfigApp& app);
    ~CAppShellServices() override;

    // Called by the module list whenever its current row changes.
    void SetSelectedModule(int index) { m_selected.store(index); }

    int GetSelectedModule() override { return m_selected.load(); }
    int RowToModule(int row) override;
    bool IsRowSelected(int row) override;
    void ClearRowOrder() override;
    void SyncRowCount() override;
    void SetRowCount(int rows) override;
    // May be called from any thread; the repaint runs on the GUI thread.
    void RepaintModuleList() override;
    void MarkDocumentModified() override;
    void MarkLoggerModified() override;

private:
    CTAV_KonfigApp& m_app;
    std::atomic<int> m_selected{-1};
    IShellServices* m_previous;
};
