/*
 * Runs the digital module's settings as a modal sheet with an input and an output tab, which share
 * one pair of settings buttons and one live measurement. The pages must be added before InitSheet,
 * which builds their grids, adds the buttons, starts the measurement and enables receive dispatch
 * last. Each page publishes its grid in a program-wide pointer, and the sheet reaches the grids
 * through these when it checks names and transfers. On closing, dispatch and measurement stop
 * before the grids are deleted.
 */
#include "moduledlgs/DigitalModuleProp.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "bus/ReceiveThread.h"
#include "model/GridTransfer.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/ModuleDlgDispatch.h"
#include "modulegrids/DigitalGrids.h"
#include "platform/ShellServices.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

namespace {

constexpr uint32_t IDS_SHEET_CAPTION = 156;
constexpr uint32_t IDS_OUTPUT_TAB = 61227;
constexpr uint32_t IDS_APPLY = 61232;
constexpr uint32_t IDS_WRITE = 61233;
constexpr uint32_t IDS_CANCEL = 61234;
constexpr int kDigitalMargin = 10;
// The sheet's own buttons (OK, Cancel and the unused apply slot) as the
// framework places them: 50 x 14 units, 4 units apart, flush right.
constexpr int kFrameButtonGap = 8;
// Pixels by which Cancel moves left from its usual place, to stand between the two settings
// buttons.
constexpr int kCancelShift = 310;
// Pixels a settings button is wider than a 50-unit frame button, unless its text needs more.
constexpr int kExtraWidth = 60;

} // namespace

// ---- pages ---------------------------------------------------------------------

CDigitalPage::CDigitalPage(int moduleIndex, const QString& designation, const QString& userName,
                           const QString& serialText, QWidget* parent)
    : QWidget(parent), m_moduleIndex(moduleIndex), m_designation(designation), m_userName(userName),
      m_serialText(serialText)
{
    NewControl<QGroupBox>(this, IDC_DIGITAL_GRID, QStringLiteral("grid_digital"))->setGeometry(DluRect(7, 7, 300, 150));
}

template <class Grid> Grid* CDigitalPage::CreateGrid(Grid*& programWide)
{
    // Marks the page as built, so that a further InitPage call returns without creating a second
    // grid.
    m_initialised = true;
    auto* grid = new Grid(m_moduleIndex);
    programWide = grid;
    grid->AttachToDialogItem(this, IDC_DIGITAL_GRID);
    const QRect needed = grid->GetNeededRect();
    grid->setGeometry(kDigitalMargin, kDigitalMargin, needed.width(), needed.height());
    // Leaves the margin on both sides: a grid of 500 x 300 needs a page of 520 x 320.
    setMinimumSize(needed.width() + 2 * kDigitalMargin, needed.height() + 2 * kDigitalMargin);
    return grid;
}

template <class Grid> void CDigitalPage::DeleteGrid(Grid*& grid, Grid*& programWide)
{
    // Dispatch goes off before the grid does, so that received data is not passed to a grid being
    // deleted.
    g_RxDispatchEnabled = 0;
    DeleteOwnedGrid(grid, programWide);
}

CTAV_Digital_Konf_Ein::~CTAV_Digital_Konf_Ein()
{
    // The page repeats the stop the sheet has normally made already, so the order measurement,
    // then grid, holds for the page by itself.
    g_RxDispatchEnabled = 0;
    StopMeasurement();
    DeleteGrid(m_grid, g_pDigitalInGrid);
}

void CTAV_Digital_Konf_Ein::InitPage()
{
    if (m_initialised)
        return;
    m_grid = CreateGrid(g_pDigitalInGrid);
    m_grid->SetLiveColumn(CDigitalInGrid::kColDisplay);
    // Switch states change slowly: once a second, whatever CYCLE_TIME says.
    m_timer = new QTimer(this);
    // The timer is a child of the page and is destroyed with it.
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_timer->start(kLivePeriodMs);
}

void CTAV_Digital_Konf_Ein::OnTimer()
{
    // Repaints the live column only; the values themselves arrive by the measurement.
    if (m_grid)
        m_grid->RepaintColumn(CDigitalInGrid::kColDisplay);
}

CTAV_Digital_Konf_Aus::~CTAV_Digital_Konf_Aus()
{
    DeleteGrid(m_grid, g_pDigitalOutGrid);
}

void CTAV_Digital_Konf_Aus::InitPage()
{
    if (m_initialised)
        return;
    m_grid = CreateGrid(g_pDigitalOutGrid);
    // Without such rows the page keeps the size CreateGrid gave it.
    if (!m_grid->HasFileOnlyRows())
        return;
    // One line under the grid says why its marked rows never reach the module.
    auto* note = new QLabel(platform::ToQString(kFileOnlyRowsNote), this);
    note->setObjectName(QStringLiteral("file_only_note"));
    // Wrapping is set before the height is measured, because the height depends on it.
    note->setWordWrap(true);
    const QRect grid = m_grid->geometry();
    const int height = note->heightForWidth(grid.width());
    // QRect's bottom is the last row inside: a grid at 10 with height 200 has bottom 209, so the
    // note starts at 219. With a note 30 high, the minimum height below becomes 220 + 30 + 10 =
    // 260.
    note->setGeometry(grid.left(), grid.bottom() + kDigitalMargin, grid.width(), height);
    setMinimumSize(minimumWidth(), minimumHeight() + height + kDigitalMargin);
}

// ---- sheet ---------------------------------------------------------------------

CTAV_Digital_Prop::CTAV_Digital_Prop(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(StringText(IDS_SHEET_CAPTION));
    SetHelpChapter(this, HelpChapter::kDigitalModule);
    m_tabs = new QTabWidget(this);
    m_tabs->move(kDigitalMargin, kDigitalMargin);
    m_okButton = NewButton(this, kIdOk, "OK");
    m_cancelButton = NewButton(this, kIdCancel, "Abbrechen");
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

CTAV_Digital_Prop::~CTAV_Digital_Prop()
{
    // This body runs before Qt deletes the child widgets, so the measurement is stopped while both
    // grids still exist.
    g_RxDispatchEnabled = 0;
    StopOnline();
}

void CTAV_Digital_Prop::AddPage(CDigitalPage* page, const QString& title)
{
    // The tab widget takes ownership of the page, which therefore dies with the sheet.
    m_tabs->addTab(page, title);
}

CDigitalPage* CTAV_Digital_Prop::Page(int index) const
{
    // Gives null for an index without a tab or a widget of another class; InitSheet tests for
    // that.
    return qobject_cast<CDigitalPage*>(m_tabs->widget(index));
}

void CTAV_Digital_Prop::InitSheet()
{
    // The OK button gives way to the two settings buttons.
    m_okButton->hide();
    m_okButton->setEnabled(false);
    // Both grids exist from the start, so that apply transfers both
    // whichever tab the user has seen.
    for (int i = m_tabs->count() - 1; i >= 0; --i)
        if (CDigitalPage* page = Page(i))
            page->InitPage();
    m_tabs->setCurrentIndex(0);
    // The output page was added with an empty title and gets its text here.
    if (m_tabs->count() > 1)
        m_tabs->setTabText(1, StringText(IDS_OUTPUT_TAB));

    // Both buttons exist only from here on, and LayoutButtons uses them without a null check, so
    // it has to follow.
    m_applyButton = WithId(new QPushButton(StringText(IDS_APPLY), this), IDC_DIGITAL_APPLY);
    m_writeButton = WithId(new QPushButton(StringText(IDS_WRITE), this), IDC_DIGITAL_WRITE);
    m_cancelButton->setText(StringText(IDS_CANCEL));
    connect(m_applyButton, &QPushButton::clicked, this, [this] { OnApplySettings(); });
    connect(m_writeButton, &QPushButton::clicked, this, [this] { OnWriteSettings(); });
    LayoutButtons();

    // StartOnline passes the address of this member, so it must hold the type code first.
    m_typeCode = kTypeCode;
    StartOnline();
    // Comes last, when the grids that receive the values are in place.
    g_RxDispatchEnabled = 1;
}

void CTAV_Digital_Prop::LayoutButtons()
{
    const QSize frameButton = DluRect(0, 0, 50, 14).size();
    // Both settings buttons share the widest of the three widths, so a long text is not cut off in
    // either.
    const int settingsWidth = std::max(
        {frameButton.width() + kExtraWidth, m_applyButton->sizeHint().width(), m_writeButton->sizeHint().width()});
    // The tabs are at least wide enough that the moved Cancel button fits
    // between the two settings buttons.
    const int cancelFromRight = 2 * frameButton.width() + kFrameButtonGap + kCancelShift;
    // Example with frame buttons 100 wide and settings buttons 160: Cancel starts 200 + 8 + 310 =
    // 518 from the right edge, so the tabs need 160 + 8 + 518 = 686.
    const int minTabsWidth = settingsWidth + kFrameButtonGap + cancelFromRight;
    QSize tabs = m_tabs->sizeHint();
    tabs.setWidth(std::max(tabs.width(), minTabsWidth));
    m_tabs->resize(tabs);
    const QRect t = m_tabs->geometry();

    // QRect's right and bottom lie one pixel inside the edge, hence the + 1 here and below.
    const int top = t.bottom() + 1 + kDigitalMargin;
    const int right = t.right() + 1;
    // Where the framework puts OK and Cancel, left of its apply slot.
    const QRect ok(right - 3 * frameButton.width() - 2 * kFrameButtonGap, top, frameButton.width(),
                   frameButton.height());
    m_okButton->setGeometry(ok);
    // With the widths above and the tabs at 10, the right edge is 696 and OK starts at 380; Cancel
    // then starts at 380 + 108 - 310 = 178, exactly 8 after the apply button's end at 170.
    m_cancelButton->setGeometry(ok.translated(frameButton.width() + kFrameButtonGap - kCancelShift, 0));
    m_applyButton->setGeometry(t.left(), top, settingsWidth, ok.height());
    m_writeButton->setGeometry(right - settingsWidth, top, settingsWidth, ok.height());
    setFixedSize(right + kDigitalMargin, top + ok.height() + kDigitalMargin);
}

void CTAV_Digital_Prop::StartOnline()
{
    StartMeasurement(m_ccpMaster, &m_typeCode, 1, true, nullptr);
    m_online = true;
}

void CTAV_Digital_Prop::StopOnline()
{
    // Makes a second stop harmless: the write sequence and the destructor may both call this.
    if (!m_online)
        return;
    m_online = false;
    StopMeasurement();
}

bool CTAV_Digital_Prop::TransferGrids(bool checkNames)
{
    // The input grid is required, while a missing output grid only skips its name check below.
    if (!g_pGridTransfer || !g_pDigitalInGrid)
        return false;
    // Names go into the DBC file: pasted ones passed no edit check.
    if (checkNames && (!g_pDigitalInGrid->CheckChannelNames(CDigitalInGrid::kColName) ||
                       (g_pDigitalOutGrid && !g_pDigitalOutGrid->CheckChannelNames(CDigitalOutGrid::kColName))))
        return false;
    return g_pDigitalInGrid->TransferToModule(g_pDigitalInGrid->GetModuleIndex(), nullptr);
}

void CTAV_Digital_Prop::OnApplySettings()
{
    // With a rejected name the sheet stays open and the document is not marked as modified.
    if (!TransferGrids(true))
        return;
    // Accepting only ends the modal loop; the sheet lives on in OpenDigitalModuleSheet, so the
    // next call is still valid.
    accept();
    MarkDocumentModified();
}

void CTAV_Digital_Prop::OnWriteSettings()
{
    // Writing gets its steps as callbacks: stop the measurement, transfer without the name check,
    // and start again with the type code set anew.
    WriteModuleSettings([this] { StopOnline(); }, [this] { return TransferGrids(false); },
                        [this] {
                            m_typeCode = kTypeCode;
                            StartOnline();
                        });
}

void OpenDigitalModuleSheet(const ModuleDlgArgs& a)
{
    CTAV_Digital_Prop sheet(a.parent);
    // The input page's title is its own caption.
    sheet.AddPage(new CTAV_Digital_Konf_Ein(a.moduleIndex, a.designation, a.userName, a.serialText),
                  QStringLiteral("Digital_Modul_Eingang"));
    sheet.AddPage(new CTAV_Digital_Konf_Aus(a.moduleIndex, a.designation, a.userName, a.serialText), QString());
    // Must follow both AddPage calls, since it builds grids only for the tabs present at that
    // moment.
    sheet.InitSheet();
    // The sheet's own caption is empty (Qt would show the program's name): it
    // carries the module's caption as every other module dialog.
    sheet.setWindowTitle(CModuleDlg::ModuleCaption(a.designation, a.serialText, a.userName));
    AppDialogs().Exec(sheet);
}
