#pragma once
// What the document and the main frame need of the main view and its module
// list. The main view implements it and is plugged into the frame with
// CMainFrame::SetView; without a view the frame shows a placeholder and the
// document skips the list steps.
class QWidget;

class IKonfigView {
public:
    virtual ~IKonfigView() = default;

    // The widget that fills the frame's client area.
    virtual QWidget* Widget() = 0;

    // Called after every successful New and Open (the view's initial update),
    // and once after the automatic New of start-up, where the view opens the
    // start file through CTAV_KonfigApp::OpenDocumentFile.
    virtual void OnInitialUpdate() = 0;
    // Enables the view's buttons by the current configuration.
    virtual void UpdateCommandButtons() = 0;

    // Module list operations (row = displayed row, module = index in the module array).
    virtual void CancelCellEdit() = 0;
    // Ends an open cell edit as Enter does, the text taken (a save must store
    // what the user sees typed). False when the cell refused it: the refusal
    // has been shown and the edit stays open. True when no edit was open.
    virtual bool EndCellEdit() { return true; }
    virtual void ClearRowOrder() = 0;
    // Builds a fresh row order when its size differs from the module count.
    virtual void SyncRowCount() = 0;
    virtual void SetRowCount(int rows) = 0;
    virtual int GetRowCount() = 0;
    virtual void ClearSelection() = 0;
    virtual void Repaint() = 0;
    // Re-sorts by the current sort column and redraws.
    virtual void Refresh() = 0;
    virtual int RowToModule(int row) = 0;
    virtual void MoveToRow(int row) = 0;
    // True when the row's column 0 lies in a selected block (the delete command's marks).
    virtual bool IsRowMarked(int row) = 0;
    // Module index of the selected module, negative when there is none.
    virtual int GetSelectedModule() = 0;
    // The same for a command that acts on the selected module: a selected
    // module that has left the list since is named in a message, and the
    // answer is negative (the command does nothing).
    virtual int ModuleForCommand() { return GetSelectedModule(); }
};
