#pragma once
// Stand-in for the main view while none is plugged in: an empty client area
// whose first initial update opens the start file, as the main view does.
#include <QLabel>

#include "app/KonfigView.h"

class CTAV_KonfigApp;

class CPlaceholderView : public QLabel, public IKonfigView {
    Q_OBJECT
public:
    explicit CPlaceholderView(CTAV_KonfigApp& app);
    // Frees the configuration object, as the main view does.
    ~CPlaceholderView() override;

    QWidget* Widget() override { return this; }
    void OnInitialUpdate() override;
    void UpdateCommandButtons() override {}
    void CancelCellEdit() override {}
    void ClearRowOrder() override {}
    void SyncRowCount() override {}
    void SetRowCount(int rows) override { m_rows = rows; }
    int GetRowCount() override { return m_rows; }
    void ClearSelection() override {}
    void Repaint() override {}
    void Refresh() override {}
    int RowToModule(int row) override { return row; }
    void MoveToRow(int row) override { m_current = row; }
    bool IsRowMarked(int) override { return false; }
    int GetSelectedModule() override { return m_current < m_rows ? m_current : -1; }

private:
    CTAV_KonfigApp& m_app;
    bool m_initialised = false;
    int m_rows = 0;
    int m_current = -1;
};
