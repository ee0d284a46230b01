/*
 * Shows the modules in a grid where each row is a copy source and its last column picks the
 * target. A choice is stored in the source module as the target's serial text; ApplyCopyTargets
 * then checks the choices of all rows together and derives the marks and numbers from them. The
 * marks in turn keep targets already taken out of the drop list. The dialog copies nothing itself:
 * "Kopieren" just accepts it, with the result left in the modules.
 */
#include "app/MultiCopyDlg.h"

#include <QApplication>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>

#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleCopy.h"
#include "platform/Numbers.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

// Targets live in the modules and outlast the dialog. The first opening of a program run resets
// them, later ones find the earlier choices again.
bool g_bMultiCopyFirstOpening = true;

namespace {

enum : uint32_t {
    IDS_MULTICOPY_CAPTION = 61245,
    IDS_SOURCE = 61246,
    IDS_TARGET = 61247,
    IDS_COPY_COL_STATUS = 61221,
    IDS_COPY_COL_NAME = 61223,
    IDS_COPY_COL_ID_DEC = 61224,
    IDS_COPY_COL_SERIAL = 61226,
};
constexpr int kTargetColumn = 4;
constexpr int kDropListType = 1;
constexpr int kCheckBoxType = 2;
constexpr const char* kNone = "---";

} // namespace

CMultiCopyGrid::CMultiCopyGrid(QWidget* parent) : CCellGrid(parent) {}

// The result counts from 1, with 0 for no match, so callers subtract 1 to get the module index.
int CMultiCopyGrid::FindModuleBySerial(const std::string& serial)
{
    return FindModuleBySerialText(serial);
}

// The two values sit on different sides of a copy: the mark on the module that is a target, the
// number on the source that points to it.
void CMultiCopyGrid::ClearCopyMarks()
{
    for (int i = 0; i < ModuleCount(); ++i) {
        g_pConfiguration->GetModule(i)->SetCopyTargetMark(0);
        g_pConfiguration->GetModule(i)->SetCopyTargetNumber(0);
    }
}

void CMultiCopyGrid::ResetCopyTargets()
{
    for (int i = 0; i < ModuleCount(); ++i)
        g_pConfiguration->GetModule(i)->SetCopyTargetSerial(kNone);
}

// Rebuilds marks and numbers from the stored serials, so it can be run again after each change.
// Modules are taken in order and the first claim wins: if rows 0 and 2 name the same target, row 0
// keeps it and row 2 falls back to "---". A serial that matches no module falls back as well.
void CMultiCopyGrid::ApplyCopyTargets()
{
    ClearCopyMarks();
    for (int i = 0; i < ModuleCount(); ++i) {
        CModule* m = g_pConfiguration->GetModule(i);
        const std::string target = m->GetCopyTargetSerial();
        if (target == kNone)
            continue;
        const int found = FindModuleBySerial(target);
        if (found == 0) {
            m->SetCopyTargetSerial(kNone);
            continue;
        }
        CModule* t = g_pConfiguration->GetModule(found - 1);
        if (t->GetCopyTargetMark() == 1) {
            m->SetCopyTargetSerial(kNone);
            m->SetCopyTargetNumber(0);
            continue;
        }
        t->SetCopyTargetMark(1);
        // The source keeps the target's serial as a number beside the text.
        m->SetCopyTargetNumber(platform::ParseLeadingInt32(t->GetSerialNumberText()));
    }
}

// Offers the "---" entry followed by the modules found on the bus, without the row's own module
// and those already marked as a target. Entries are separated by line breaks.
std::string CMultiCopyGrid::BuildTargetList(int row)
{
    std::string list = " ---\n";
    for (int i = 0; i < ModuleCount(); ++i) {
        const CModule* m = g_pConfiguration->GetModule(i);
        if (i != row && m->IsFoundOnBus() == 1 && m->GetCopyTargetMark() == 0)
            list += m->GetSerialNumberText() + "\n";
    }
    return list;
}

// The text is stored unchecked and then validated with the other rows, which may reset it to
// "---"; the refill shows what remained.
void CMultiCopyGrid::ChooseTarget(int row, const QString& text)
{
    if (CModule* m = ModuleAt(row)) {
        m->SetCopyTargetSerial(platform::FromQString(text));
        ApplyCopyTargets();
        Fill();
    }
}

void CMultiCopyGrid::OnInitGrid()
{
    ClearCopyMarks();
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(14);
    m_font.setWeight(QFont::Medium);
    SetDefaultFont(&m_font);
    SetColumnCount(5, 0);
    SetRowCount(ModuleCount(), 0);
    SetRowHeadingWidth(30);
    SetColumnHeadingRows(2);
    SetColumnHeadingRowHeight(-1, 30);
    SetColumnHeadingRowHeight(-2, 30);
    SetColumnHeadingHeight(60);
    SetWholeRowSelection(1, 0);
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    SetVScrollWidth(extent);
    SetHScrollHeight(extent);

    struct Column {
        uint32_t heading;
        int width;
        int16_t align;
    };
    // Both serial columns have the same heading; the joined row above them tells source from
    // target.
    static constexpr Column kColumns[] = {{IDS_COPY_COL_STATUS, 60, 0x24},
                                          {IDS_COPY_COL_NAME, 120, 0x21},
                                          {IDS_COPY_COL_ID_DEC, 90, 0x24},
                                          {IDS_COPY_COL_SERIAL, 90, 0x24},
                                          {IDS_COPY_COL_SERIAL, 90, 0x24}};
    for (int col = 0; col < 5; ++col) {
        CGridCell cell;
        cell.SetAlignment(kColumns[col].align);
        if (col == 0) {
            cell.SetCellType(kCheckBoxType);
            cell.SetCellTypeStyle(0x1200);
            cell.SetReadOnly(1);
        } else if (col == kTargetColumn) {
            cell.SetCellType(kDropListType);
            cell.SetReadOnly(1);
        } else if (col != 1) {
            cell.SetReadOnly(1);
        }
        SetColumnDefaults(col, &cell);
        SetCellText(col, -1, StringText(kColumns[col].heading));
        SetColumnWidth(col, kColumns[col].width);
    }
    EnableJoins(1);
    SetCellText(0, -2, StringText(IDS_SOURCE));
    JoinCells(0, -2, 3, -2);
    SetCellText(kTargetColumn, -2, StringText(IDS_TARGET));

    // The reset has to come before the targets are applied. Applying also runs on later openings,
    // because a stored serial may no longer match a module.
    if (g_bMultiCopyFirstOpening)
        ResetCopyTargets();
    ApplyCopyTargets();
    g_bMultiCopyFirstOpening = false;
    Fill();
    StretchColumns();
}

void CMultiCopyGrid::Fill()
{
    const int n = ModuleCount();
    SetRowCount(n, 0);
    for (int row = 0; row < n; ++row) {
        const CModule* m = g_pConfiguration->GetModule(row);
        SetCellText(-1, row, QString::number(row + 1));
        // Column 0 is a check box cell, so its text is the state: "1" for a module found on the
        // bus.
        SetCellText(0, row, m->IsFoundOnBus() == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        SetCellText(1, row, platform::ToQString(m->GetUserName()));
        SetCellText(2, row, QString::number(m->ChannelTable().Channel(0).GetCanId()));
        SetCellText(3, row, platform::ToQString(m->GetSerialNumberText()));
        SetCellText(kTargetColumn, row, platform::ToQString(m->GetCopyTargetSerial()));
    }
    Repaint();
}

// Scales the columns in proportion to their present widths. The last one takes what integer
// division leaves over: widths 60, 120, 90, 90, 90 stretched to 500 become 66, 133, 100, 100 and
// 101.
void CMultiCopyGrid::StretchColumns()
{
    const int available = width() - GetRowHeadingWidth() - GetVScrollWidth() - 2;
    int total = 0;
    for (int col = 0; col < 5; ++col)
        total += GetColumnWidth(col);
    // Leaves the widths alone while the grid has no room, and avoids dividing by a zero total.
    if (available <= 0 || total <= 0)
        return;
    int used = 0;
    for (int col = 0; col < 4; ++col) {
        const int w = GetColumnWidth(col) * available / total;
        SetColumnWidth(col, w);
        used += w;
    }
    SetColumnWidth(4, available - used);
    Repaint();
}

void CMultiCopyGrid::resizeEvent(QResizeEvent* event)
{
    CCellGrid::resizeEvent(event);
    // Resizes that come before OnInitGrid has set up the five columns are not stretched.
    if (GetColumnCount() == 5)
        StretchColumns();
}

// Handles the target column's drop list and leaves other cells alone. The list is built each time
// it is about to fill, so it reflects the current marks. For a choice, param points to the chosen
// QString.
int CMultiCopyGrid::OnCellTypeEvent(int32_t, int32_t col, int32_t row, int32_t eventCode, intptr_t param)
{
    if (col != kTargetColumn || row < 0)
        return 1;
    if (eventCode == EvListFilling) {
        SetCellLabel(col, row, platform::ToQString(BuildTargetList(row)));
        return 1;
    }
    if (eventCode == EvListChosen) {
        ChooseTarget(row, *reinterpret_cast<const QString*>(param));
        return 0; // the cell shows the validated choice
    }
    return 1;
}

CMultiCopyDlg::CMultiCopyDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(StringText(IDS_MULTICOPY_CAPTION));
    setSizeGripEnabled(true);
    // The dialog is still hidden, so Qt holds back the resize event until it is shown; by then the
    // grid and buttons that resizeEvent uses exist.
    resize(620, 360);
    m_copy = NewButton(this, kIdOk, "Kopieren");
    m_copy->setDefault(true);
    m_cancel = NewButton(this, kIdCancel, "Abbruch");
    m_help = NewButton(this, IDC_MULTICOPY_HELP, "Hilfe");
    connect(m_copy, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelpButton(m_help, this, HelpChapter::kMultiCopy);
    // The group box "Modulliste" only marks the grid's place.
    auto* placeholder = NewControl<QWidget>(this, IDC_MULTICOPY_GRID);
    placeholder->setGeometry(10, 10, width() - 110, height() - 20);
    m_grid = new CMultiCopyGrid;
    m_grid->AttachToDialogItem(this, IDC_MULTICOPY_GRID);
}

CMultiCopyDlg::~CMultiCopyDlg() = default;

// Keeps a strip for the buttons at the right: at a width of 620 the grid ends at 520 and an 80
// wide button starts at 525. The lower bound of 0 stops a tiny window from giving the grid a
// negative size.
void CMultiCopyDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const QSize s = event->size();
    m_grid->setGeometry(10, 10, std::max(0, s.width() - 110), std::max(0, s.height() - 20));
    int y = 10;
    for (QPushButton* b : {m_copy, m_cancel, m_help}) {
        const QSize hint = b->sizeHint().expandedTo(QSize(80, 0));
        b->setGeometry(s.width() - 15 - hint.width(), y, hint.width(), hint.height());
        y += hint.height() + 8;
    }
}
