#pragma once
// Shell services of the tests: counts the calls and answers the selected
// module, the row order and the selection from fields. Installed for its
// lifetime; what was installed before comes back after it.
#include <atomic>
#include <vector>

#include "platform/ShellServices.h"

class RecordingShellServices : public IShellServices {
public:
    RecordingShellServices() = default;
    RecordingShellServices(const RecordingShellServices&) = delete;
    RecordingShellServices& operator=(const RecordingShellServices&) = delete;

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
    ScopedShellServices m_installed{*this};
};
