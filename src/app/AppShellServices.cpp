/*
 * Forwards each request to whatever application, document and view exist at the moment of the
 * call. View() walks from theApp through its document to the view, and a missing link turns a
 * command into a no-op and a query into a default. The only state held here is the selected index,
 * which PublishSelectedModule writes and GetSelectedModule reads when it cannot ask the view.
 * GetSelectedModule and RepaintModuleList compare threads first; the other view and document calls
 * run directly on the caller's thread.
 */
#include "app/AppShellServices.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QThread>

#include "app/AboutDlg.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigApp.h"
#include "app/TAV_KonfigDoc.h"
#include "dbc/qt/AppendDbcDlg.h"
#include "widgets/AppDialogs.h"

namespace {
IKonfigView* View()
{
    return theApp && theApp->GetDocument() ? theApp->GetDocument()->GetView() : nullptr;
}
} // namespace

void CAppShellServices::PublishSelectedModule(int index)
{
    // The cast gives null when other shell services are installed; the index is then dropped.
    if (auto* shell = dynamic_cast<CAppShellServices*>(&ShellServices()))
        shell->m_selected.store(index);
}

int CAppShellServices::GetSelectedModule()
{
    // On the GUI thread the view answers itself; elsewhere the copy the list keeps.
    if (QThread::currentThread() == thread())
        if (IKonfigView* view = View())
            return view->GetSelectedModule();
    // Also reached on the GUI thread while there is no view; -1 until a first index is published.
    return m_selected.load();
}

int CAppShellServices::RowToModule(int row)
{
    IKonfigView* view = View();
    // Without a view rows and modules coincide: row 3 is module 3.
    return view ? view->RowToModule(row) : row;
}

bool CAppShellServices::IsRowSelected(int row)
{
    IKonfigView* view = View();
    return view && view->IsRowMarked(row);
}

void CAppShellServices::ClearRowOrder()
{
    if (IKonfigView* view = View())
        view->ClearRowOrder();
}

void CAppShellServices::SyncRowCount()
{
    if (IKonfigView* view = View())
        view->SyncRowCount();
}

void CAppShellServices::SetRowCount(int rows)
{
    if (IKonfigView* view = View()) {
        view->SetRowCount(rows);
        view->Repaint();
    }
}

void CAppShellServices::RepaintModuleList()
{
    if (QThread::currentThread() != thread()) {
        // The queued call runs on this object's thread, where the comparison above no longer
        // diverts it, so it repaints instead of queueing again.
        QMetaObject::invokeMethod(
            this, [this] { RepaintModuleList(); }, Qt::QueuedConnection);
        return;
    }
    if (IKonfigView* view = View())
        view->Repaint();
}

void CAppShellServices::MarkDocumentModified()
{
    if (CTAV_KonfigDoc* doc = theApp ? theApp->GetDocument() : nullptr)
        doc->MarkDocumentModified();
}

void CAppShellServices::MarkLoggerModified()
{
    if (CTAV_KonfigDoc* doc = theApp ? theApp->GetDocument() : nullptr)
        doc->MarkLoggerModified();
}

QWidget* CAppShellServices::MainWindow()
{
    return theApp ? theApp->GetMainFrame() : nullptr;
}

QString CAppShellServices::ProgramDir()
{
    return theApp ? theApp->Options().programDir : QCoreApplication::applicationDirPath();
}

void CAppShellServices::ShowAbout(QWidget* parent)
{
    CAboutDlg dialog(parent);
    dialog.exec();
}

bool CAppShellServices::EditAppendDbcList(QWidget* parent, std::vector<std::string>& files)
{
    CAppendDbcDlg dialog(files, parent);
    // "Einfügen" starts beside the open set-up, not in the working folder.
    const CTAV_KonfigDoc* doc = theApp ? theApp->GetDocument() : nullptr;
    if (doc && !doc->GetPathName().isEmpty())
        dialog.SetStartFolder(QFileInfo(doc->GetPathName()).absolutePath());
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return false;
    // Assigned only after OK, so a cancelled dialog does not reach this assignment.
    files = dialog.GetFileList();
    return true;
}

void CAppShellServices::WriteSelectedModule()
{
    CTAV_KonfigView::WriteSelectedModule();
}
