#pragma once
// The application shell's side of what the layers below it use: module-list
// operations go to the plugged-in view, the modified flag to the document,
// the main window, program folder and the shell's own dialogs to the running
// application (theApp; without one each answers as if there were no shell).
// The selected module is also kept in an atomic that the module list updates,
// for callers off the GUI thread (the receive thread).
#include <QObject>
#include <atomic>

#include "widgets/ShellWindow.h"

class CAppShellServices : public QObject, public IShellWindow {
    Q_OBJECT
public:
    // Called by the module list whenever its current row changes: tells the
    // installed shell services, when they are the application's.
    static void PublishSelectedModule(int index);

    int GetSelectedModule() override;
    int RowToModule(int row) override;
    bool IsRowSelected(int row) override;
    void ClearRowOrder() override;
    void SyncRowCount() override;
    void SetRowCount(int rows) override;
    // May be called from any thread; the repaint runs on the GUI thread.
    void RepaintModuleList() override;
    void MarkDocumentModified() override;
    void MarkLoggerModified() override;

    QWidget* MainWindow() override;
    QString ProgramDir() override;
    void ShowAbout(QWidget* parent) override;
    bool EditAppendDbcList(QWidget* parent, std::vector<std::string>& files) override;
    void WriteSelectedModule() override;

private:
    std::atomic<int> m_selected{-1};
};
