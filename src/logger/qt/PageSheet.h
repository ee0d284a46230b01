#pragma once
// Tabs over a stack of logger pages. Unlike QTabWidget, a change of tab
// first asks the page being left: when it refuses, the tab stays where it
// was, whether the change came from the mouse, the keyboard or the program.
#include <QWidget>

#include "logger/qt/LoggerPage.h"

class QStackedWidget;
class QTabBar;

class CPageSheet : public QWidget {
    Q_OBJECT
public:
    explicit CPageSheet(QWidget* parent = nullptr);

    int AddPage(CLoggerPage* page, const QString& title);
    int Count() const;
    CLoggerPage* Page(int index) const;
    int ActiveIndex() const { return m_active; }
    CLoggerPage* ActivePage() const { return Page(m_active); }

    // Leaves the active page (false when it refuses) and shows page `index`.
    bool SetActivePage(int index);
    // Shows page `index` without leaving the active one (its data is stored
    // already) and without loading the new one.
    void ShowPage(int index);

    QTabBar* TabBar() const { return m_tabs; }

signals:
    // Page `index` is the one shown now (whatever made it so).
    void PageShown(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnTabChanged(int index);

    QTabBar* m_tabs;
    QStackedWidget* m_stack;
    int m_active = -1;
    bool m_switching = false;
};
