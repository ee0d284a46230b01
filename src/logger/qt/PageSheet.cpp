/*
 * Keeps a tab bar and a page stack on the same index, m_active, and lets the page being left veto
 * the change. A click or key ends in SetActivePage, which calls OnKillActive on the old page, then
 * ShowPage, then OnSetActive on the new one. Pages are appended to bar and stack together, so one
 * index serves both.
 */
#include "logger/qt/PageSheet.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

CPageSheet::CPageSheet(QWidget* parent) : QWidget(parent), m_tabs(new QTabBar(this)), m_stack(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(true);
    layout->addWidget(m_tabs);
    m_stack->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_stack, 1);
    connect(m_tabs, &QTabBar::currentChanged, this, &CPageSheet::OnTabChanged);
}

int CPageSheet::AddPage(CLoggerPage* page, const QString& title)
{
    // The first tab added becomes current and would signal a change before m_active is set. The
    // first page is therefore shown without OnSetActive; loading it is left to the caller.
    const QSignalBlocker block(m_tabs);
    m_stack->addWidget(page);
    const int index = m_tabs->addTab(title);
    // A tab bar filled before it is first shown would be laid out without height.
    m_tabs->setMinimumHeight(m_tabs->sizeHint().height());
    if (m_active < 0) {
        m_active = 0;
        m_tabs->setCurrentIndex(0);
        m_stack->setCurrentIndex(0);
    }
    return index;
}

int CPageSheet::Count() const
{
    return m_stack->count();
}

CLoggerPage* CPageSheet::Page(int index) const
{
    return qobject_cast<CLoggerPage*>(m_stack->widget(index));
}

bool CPageSheet::SetActivePage(int index)
{
    if (index < 0 || index >= Count())
        return false;
    if (index == m_active)
        return true;
    if (CLoggerPage* old = ActivePage(); old != nullptr && !old->OnKillActive())
        return false;
    ShowPage(index);
    // ShowPage has moved m_active, so this is the new page. Receivers of PageShown have run before
    // it loads.
    ActivePage()->OnSetActive();
    return true;
}

void CPageSheet::ShowPage(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_active = index;
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(index);
        m_stack->setCurrentIndex(index);
    }
    emit PageShown(index);
}

void CPageSheet::OnTabChanged(int index)
{
    // The tab bar has switched already: switch back when the page refuses.
    const int wanted = index;
    {
        // With page 0 active and tab 2 clicked, the bar goes back to 0 first. If page 0 refuses,
        // nothing is left to undo; otherwise ShowPage moves the bar to 2.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_active);
    }
    SetActivePage(wanted);
}

void CPageSheet::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Tab and Ctrl+Shift+Tab page through the tabs, asking the page too.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier) && Count() > 0) {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        // Going back adds Count() - 1, which keeps the sum from turning negative: of four pages, 0
        // goes to (0 + 3) % 4 = 3.
        SetActivePage((m_active + (back ? Count() - 1 : 1)) % Count());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
