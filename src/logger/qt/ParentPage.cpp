/*
 * Passes the activation and leaving of a tab on to the child page active in its nested sheet.
 */
#include "logger/qt/ParentPage.h"

#include <QVBoxLayout>

CVanDrelParentPage::CVanDrelParentPage(QWidget* parent) : CLoggerPage(parent), m_sheet(new CPageSheet(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_sheet);
}

void CVanDrelParentPage::AddChildPage(CLoggerPage* page, const QString& title)
{
    m_sheet->AddPage(page, title);
}

bool CVanDrelParentPage::SetActiveChildPage(int index)
{
    return m_sheet->SetActivePage(index);
}

void CVanDrelParentPage::OnSetActive()
{
    if (m_sheet->Count() == 0)
        return;
    // ShowPage and not SetActivePage: the sheet's current child must not be asked to store
    // controls that may not be loaded yet.
    m_sheet->ShowPage(0);
    m_sheet->ActivePage()->OnSetActive();
}

bool CVanDrelParentPage::OnKillActive()
{
    CLoggerPage* child = m_sheet->ActivePage();
    if (child == nullptr)
        return true;
    if (!child->OnKillActive())
        return false;
    m_sheet->ShowPage(0);
    return true;
}
