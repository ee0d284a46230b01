/*
 * Builds the tabbed settings dialog for a logger module and carries its result back into the
 * module. EditVanDrelModule makes a working copy and lends it to the dialog, whose constructor
 * hands references to parts of that copy to the pages, so the pages share one set of lists. The
 * outer sheet drives the pages: OnSetActive when a page comes up, OnKillActive when it is left,
 * which is where a page stores its controls. Applying walks through the tabs to trigger that
 * storing, and only a completed walk ends in accept(). Any other ending drops the working copy.
 */
#include "logger/qt/VanDrelModuleDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "logger/qt/PageSheet.h"
#include "logger/qt/ParentPage.h"
#include "logger/qt/TAV_VanDrel_Can.h"
#include "logger/qt/VanDrelCalcSignals.h"
#include "logger/qt/VanDrelCalcTable.h"
#include "logger/qt/VanDrelChannel.h"
#include "logger/qt/VanDrelClassing.h"
#include "logger/qt/VanDrelDataTransfer.h"
#include "logger/qt/VanDrelOption.h"
#include "logger/qt/VanDrelTimeGroup.h"
#include "logger/qt/VanDrelTrigger.h"
#include "logger/qt/VanDrelTriggerPages.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/ShellServices.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogFit.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

// Pages created without a parent are placed in a sheet below. The four trigger pages given `this`
// go into no sheet, so the dialog as parent is what deletes them.
CVanDrelModuleDlg::CVanDrelModuleDlg(LoggerSettings& working, const std::string& baseFolder, QWidget* parent)
    : QDialog(parent), m_working(working), m_sheet(new CPageSheet), m_buses(new CVanDrelParentChannels),
      m_signalsPage(new CVanDrelParentCan), m_trigger(new CVanDrelTrigger), m_timeGroups(new CVanDrelProppageTimeGroup),
      m_calc(new CVanDrelCalcChannels), m_calcSignals(new CVanDrelProppageCalcSignals),
      m_calcTable(new CVanDrelProppageCalcTable), m_classing(new CVanDrelClassing), m_options(new VandrelOption),
      m_transfer(new CVanDrelDataTransfer), m_triggerEvents(new CVandrelTriggerEvent(this)),
      m_triggerTerms(new CVandrelTriggerTerms(this)), m_triggerChannels(new CVandrelTriggerChannel(this)),
      m_triggerMeas(new CVandrelTriggerMeas(this)),
      m_apply(new QPushButton(QStringLiteral("Einstellungen \u00fcbernehmen"))),
      m_cancel(new QPushButton(QStringLiteral("Abbrechen")))
{
    setWindowTitle(QStringLiteral("VanDrel_Modul_648207"));
    // No page or record exists beyond the twelve buses.
    m_busCount = std::clamp<int32_t>(working.can[0].canCount, 0, kLoggerBusCount);
    m_sheet->AddPage(m_buses, QStringLiteral("Busse"));
    m_sheet->AddPage(m_signalsPage, QStringLiteral("Signale"));
    m_sheet->AddPage(m_calc, QStringLiteral("Berechnung"));
    m_sheet->AddPage(m_trigger, QStringLiteral("Trigger Bedingungen"));
    m_sheet->AddPage(m_timeGroups, QStringLiteral("Zeitschrieb"));
    m_sheet->AddPage(m_classing, QStringLiteral("Klassierung"));
    m_calc->AddChildPage(m_calcSignals, QStringLiteral("Berechnete Kan\u00e4le"));
    m_calc->AddChildPage(m_calcTable, QStringLiteral("Kennlinien"));
    // The pages take references into `working`, and several lists go to more than one page: the
    // calculated channels to m_calcSignals and m_trigger, the time groups to m_calcSignals,
    // m_timeGroups and the signal pages. `working` must therefore outlive the dialog.
    m_calcSignals->SetData(working.calcChannels, working.calcTables, working.timeGroups, working.busSignals);
    m_calcTable->SetData(working.calcTables);
    m_classing->SetData(working.classings, working.busSignals);
    m_trigger->SetData(working.calcChannels, working.triggerFormulas, working.busSignals);
    m_timeGroups->SetData(working.triggerFormulas, working.timeGroups);
    m_sheet->AddPage(m_options, QStringLiteral("Optionen"));
    m_sheet->AddPage(m_transfer, QStringLiteral("Datentransfer"));
    m_options->SetData(working.can, working.busSignals);
    m_transfer->SetTransferSettings(&working);
    // A child widget in no layout would otherwise appear at the dialog's top left corner when the
    // dialog is shown.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{m_triggerEvents, m_triggerTerms, m_triggerChannels, m_triggerMeas})
        hidden->hide();
    // Pages are created for every bus, so BusPage(n) and SignalPage(n) return a widget even past
    // m_busCount. With a canCount of 2, n = 0 and 1 become the tabs CAN1 and CAN2, while the
    // remaining pages are hidden and get no bus data.
    for (int n = 0; n < kLoggerBusCount; ++n) {
        const std::size_t b = static_cast<std::size_t>(n);
        m_busPages[b] = new CVanDrelChannel(this);
        m_signalPages[b] = new CTAV_Vandrel_Can(this);
        m_busPages[b]->SetBaseFolder(baseFolder);
        if (n >= m_busCount) {
            m_busPages[b]->hide();
            m_signalPages[b]->hide();
            continue;
        }
        const QString tab = QStringLiteral("CAN%1").arg(n + 1);
        m_buses->AddChildPage(m_busPages[b], tab);
        m_signalsPage->AddChildPage(m_signalPages[b], tab);
        m_signalPages[b]->SetBusData(working.busFiles[b], working.busSignals[b], working.can[b],
                                     working.channelTriggers, working.timeGroups);
        m_busPages[b]->SetBusData(working.busFiles[b], working.busSignals[b], working.can[b]);
    }
    auto* help = new QPushButton(QStringLiteral("Hilfe"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_sheet, 1);
    layout->addLayout(buttons);
    // Qt makes push buttons in a dialog auto-default, so Enter in an edit field could press one of
    // them. Turned off, Enter neither applies nor cancels.
    m_apply->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    help->setAutoDefault(false);
    connect(m_apply, &QPushButton::clicked, this, &CVanDrelModuleDlg::OnApplySettings);
    connect(m_cancel, &QPushButton::clicked, this, &CVanDrelModuleDlg::reject);
    // F1 and "Hilfe" open the manual at the page shown, not at the chapter's top.
    const std::pair<QWidget*, const char*> chapters[] = {
        {m_buses, HelpChapter::kLoggerBuses},           {m_signalsPage, HelpChapter::kLoggerSignals},
        {m_calc, HelpChapter::kLoggerCalculation},      {m_trigger, HelpChapter::kLoggerTriggers},
        {m_timeGroups, HelpChapter::kLoggerTimeGroups}, {m_classing, HelpChapter::kLoggerClassing},
        {m_options, HelpChapter::kLoggerOptions},       {m_transfer, HelpChapter::kLoggerTransfer}};
    // Keyed by the outer page: a nested page, such as "Kennlinien", uses the chapter of the tab
    // that holds it.
    for (const auto& [page, chapter] : chapters)
        m_pageChapters[page] = QString::fromLatin1(chapter);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(HelpChapterOf(this), this); });
    connect(m_sheet, &CPageSheet::PageShown, this, [this] { SetHelpChapter(this, PageChapter()); });
    // The first page gets its OnSetActive explicitly after ShowPage, the same pair that
    // OnApplySettings uses to return to a tab.
    m_sheet->ShowPage(0);
    m_sheet->ActivePage()->OnSetActive();
    SetHelpChapter(this, PageChapter());
    // Its pages hold grids: the size they are laid out for where the screen
    // has it, and larger at the user's wish.
    OpenWithinScreen(*this, QSize(980, 640));
}

CVanDrelModuleDlg::~CVanDrelModuleDlg() = default;

// Searches by the outer sheet's active page; a page without an entry in m_pageChapters falls back
// to the data logger's general chapter.
QString CVanDrelModuleDlg::PageChapter() const
{
    const auto it = m_pageChapters.find(m_sheet->ActivePage());
    return it != m_pageChapters.end() ? it->second : QString::fromLatin1(HelpChapter::kDataLogger);
}

void CVanDrelModuleDlg::OnApplySettings()
{
    // A table still open on "Kennlinien" would lose its pairs: the apply stops there.
    if (m_calcTable->IsEditing()) {
        // The search needs no bound because the constructor has put m_calc into this sheet.
        int calc = 0;
        while (m_sheet->Page(calc) != m_calc)
            ++calc;
        // The page now shown may refuse to be left; it then stays in front and the open table has
        // to wait.
        if (!m_sheet->SetActivePage(calc))
            return;
        // Child 1 is "Kennlinien", the second page added to m_calc; changing the order of the
        // AddChildPage calls would break this index.
        m_calc->SetActiveChildPage(1);
        m_calcTable->CheckNoTableOpen();
        return;
    }
    const int start = m_sheet->ActiveIndex();
    // Leave every tab once: each page stores its controls; one that refuses
    // keeps the dialog open on it.
    for (int i = 0; i < m_sheet->Count(); ++i)
        if (!m_sheet->SetActivePage(i))
            return;
    // The loop ends with the last tab active and not yet left, so that page is asked directly.
    // Starting on tab 3, the walk goes to 0, 1 and so on up to 7, "Datentransfer", whose controls
    // are stored only by this call.
    if (!m_sheet->ActivePage()->OnKillActive())
        return;
    m_sheet->ShowPage(start);
    m_sheet->ActivePage()->OnSetActive();
    // Reached only when no page has refused; the Accepted result is what makes EditVanDrelModule
    // take over the working copy.
    accept();
}

bool EditVanDrelModule(CModule& module, QWidget* parent)
{
    // The module record's own copy drops the logger settings: edit a copy of them.
    LoggerSettings working = module.Logger();
    // Becomes the configuration's path up to its last slash: "/data/bus/test.cfg" gives
    // "/data/bus". It stays empty when there is no configuration or its path has no slash.
    std::string folder;
    if (g_pConfiguration != nullptr) {
        const std::string& path = g_pConfiguration->GetPath();
        const std::size_t slash = path.find_last_of('/');
        if (slash != std::string::npos)
            folder = path.substr(0, slash);
    }
    // Declared after `working`, so the dialog with its references into it is destroyed first.
    CVanDrelModuleDlg dialog(working, folder, parent);
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return false;
    // `working` is moved from here and must not be read afterwards.
    module.Logger() = std::move(working);
    MarkLoggerModified();
    return true;
}
