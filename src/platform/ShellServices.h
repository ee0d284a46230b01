#pragma once
// What the application shell offers the layers below it, and the only road
// to it: the module list's row order and row count, its repaint, the selected
// module and the document's modified flag. The dialogs' part of the same
// interface (main window, program folder ...) extends it in
// widgets/ShellWindow.h. The application installs its implementation with
// every other hook (app/AppHooks.h); the default has no row order (row =
// module index), no selected module and drops the rest. Tests install a
// recording fake.
#include "platform/ScopedInstall.h"

class IShellServices {
public:
    virtual ~IShellServices() = default;
    // Module index of the list's current row (through the row order); negative
    // when no row is current. May be called from any thread: off the GUI
    // thread implementations answer from a value the list keeps up to date
    // and never touch widgets.
    virtual int GetSelectedModule() = 0;
    // Module index shown in a row (the row itself without a row order).
    virtual int RowToModule(int row) = 0;
    // True when the row's first column lies in the list's selection (the
    // "selected modules" choices of the numbering and the identifier check).
    virtual bool IsRowSelected(int) { return false; }
    // Drops the row order: every row shows the module of the same index.
    virtual void ClearRowOrder() = 0;
    // Builds a fresh row order when its size differs from the module count.
    virtual void SyncRowCount() = 0;
    // Sets the list's row count (with redraw) and repaints it.
    virtual void SetRowCount(int rows) = 0;
    virtual void RepaintModuleList() = 0;
    // Sets the document's modified flag.
    virtual void MarkDocumentModified() = 0;
    // The same from the data-logger dialog (the document also notes that logger data changed).
    virtual void MarkLoggerModified() { MarkDocumentModified(); }
};

IShellServices& ShellServices();
// Installs an implementation (null: back to the default that does nothing).
void SetShellServices(IShellServices* services);
// The implementation installed, nullptr while the default is in use.
IShellServices* InstalledShellServices();
// Installs an implementation for the lifetime of the scope (the application's, a test's).
using ScopedShellServices = platform::ScopedInstall<IShellServices, InstalledShellServices, SetShellServices>;

// Free-function forms the callers use.
inline void MarkDocumentModified()
{
    ShellServices().MarkDocumentModified();
}
inline void MarkLoggerModified()
{
    ShellServices().MarkLoggerModified();
}
