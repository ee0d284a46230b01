#pragma once
// A tab of the data-logger dialog that holds a nested sheet of pages (one
// per bus, or the calculation pages). Leaving it leaves its active child
// (which stores its data and may refuse); the nested sheet then returns to
// its first page, which is loaded again whenever the tab is shown.
#include "logger/qt/LoggerPage.h"
#include "logger/qt/PageSheet.h"

class CVanDrelParentPage : public CLoggerPage {
    Q_OBJECT
public:
    explicit CVanDrelParentPage(QWidget* parent = nullptr);

    void AddChildPage(CLoggerPage* page, const QString& title);
    // Switches the nested sheet to child `index` (the active child is left first).
    bool SetActiveChildPage(int index);
    CLoggerPage* GetActiveChildPage() const { return m_sheet->ActivePage(); }
    QTabBar* GetChildTabCtrl() const { return m_sheet->TabBar(); }
    CPageSheet* ChildSheet() const { return m_sheet; }

    void OnSetActive() override;
    bool OnKillActive() override;

private:
    CPageSheet* m_sheet;
};

// "Busse": one bus page per CAN bus.
class CVanDrelParentChannels : public CVanDrelParentPage {
    Q_OBJECT
public:
    using CVanDrelParentPage::CVanDrelParentPage;
};

// "Signale": one signal page per CAN bus.
class CVanDrelParentCan : public CVanDrelParentPage {
    Q_OBJECT
public:
    using CVanDrelParentPage::CVanDrelParentPage;
};

// "Berechnung": the calculated-signals and calculation-table pages.
class CVanDrelCalcChannels : public CVanDrelParentPage {
    Q_OBJECT
public:
    using CVanDrelParentPage::CVanDrelParentPage;
};
