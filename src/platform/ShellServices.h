#pragma once
// What the application shell offers the layers below it, and the only road
// to it: the module list's row order and row count, its repaint, the selected
// module and the document's modified flag. The dialogs' part of the same
// interface (main window, program folder ...) extends it in
// widgets/ShellWindow.h. The application installs its implementation with
// every other hook (app/AppHooks.h); the default has no row order (row =
// module index), no selected module and drops the rest. Tests install
// RecordingShellServices.
#include <atomic>
#include <cstdint>
#include <vector>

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

// Free-function forms the callers use.
inline void MarkDocumentModified()
{
    ShellServices().MarkDocumentModified();
}
inline void MarkLoggerModified()
{
    ShellServices().MarkLoggerModified();
}

// Test fake: counts the calls and answers the selected module from a field.
class RecordingShellServices : public IShellServices {
public:
    RecordingShellServices();
    ~RecordingShellServices() override;
    int GetSelectedModule() override { return selectedModule.load(); }
    int RowToModule(int row) override
    {
        return row >= 0 && row < static_cast<int>(rowOrder.size()) ? rowOrder[static_cast<size_t>(row)] : row;
    }
    bool IsRowSelected(int row) override
    {
        for (int r : selectedRows)
            if (r == row)
                return true;
        return false;
    }
    void ClearRowOrder() override { ++clearRowOrderCalls; }
    void SyncRowCount() override { ++syncRowCountCalls; }
    void SetRowCount(int rows) override { rowCount = rows; }
    void RepaintModuleList() override { ++repaints; }
    void MarkDocumentModified() override { ++modifiedMarks; }
    void MarkLoggerModified() override
    {
        ++modifiedMarks;
        ++loggerMarks;
    }

    std::atomic<int> selectedModule{-1};
    std::vector<int> rowOrder; // row -> module; rows beyond it show their own index
    std::vector<int> selectedRows;
    int clearRowOrderCalls = 0;
    int syncRowCountCalls = 0;
    int rowCount = 0;
    int repaints = 0;
    int modifiedMarks = 0;
    int loggerMarks = 0;

private:
    IShellServices* m_previous;
};
