#include "app/AppShellServices.h"

#include <QThread>

#include "app/KonfigView.h"
#include "app/TAV_KonfigApp.h"
#include "app/TAV_KonfigDoc.h"

namespace {
IKonfigView* ViewOf(CTAV_KonfigApp& app)
{
    return app.GetDocument() ? app.GetDocument()->GetView() : nullptr;
}
} // namespace

CAppShellServices::CAppShellServices(CTAV_KonfigApp& app) : m_app(app), m_previous(&ShellServices())
{
    SetShellServices(this);
}

CAppShellServices::~CAppShellServices()
{
    if (&ShellServices() == this)
        SetShellServices(m_previous);
}

int CAppShellServices::RowToModule(int row)
{
    IKonfigView* view = ViewOf(m_app);
    return view ? view->RowToModule(row) : row;
}

bool CAppShellServices::IsRowSelected(int row)
{
    IKonfigView* view = ViewOf(m_app);
    return view && view->IsRowMarked(row);
}

void CAppShellServices::ClearRowOrder()
{
    if (IKonfigView* view = ViewOf(m_app))
        view->ClearRowOrder();
}

void CAppShellServices::SyncRowCount()
{
    if (IKonfigView* view = ViewOf(m_app))
        view->SyncRowCount();
}

void CAppShellServices::SetRowCount(int rows)
{
    if (IKonfigView* view = ViewOf(m_app)) {
        view->SetRowCount(rows);
        view->Repaint();
    }
}

void CAppShellServices::RepaintModuleList()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this] { RepaintModuleList(); }, Qt::QueuedConnection);
        return;
    }
    if (IKonfigView* view = ViewOf(m_app))
        view->Repaint();
}

void CAppShellServices::MarkDocumentModified()
{
    if (CTAV_KonfigDoc* doc = m_app.GetDocument())
        doc->MarkDocumentModified();
}

void CAppShellServices::MarkLoggerModified()
{
    if (CTAV_KonfigDoc* doc = m_app.GetDocument())
        doc->MarkLoggerModified();
}
