/*
 * Checks the grid window as a whole: attaching to a dialog, sheets, cell type registry, popup
 * menu, scroll bars and automatic column widths. Tests that depend on layout use a GridDialog of
 * 300 x 200, where the headings take 40 pixels at the left and 20 at the top and leave 260 x 180
 * for cells. The others work on a grid that is never shown. Return codes differ: attaching answers
 * 1 for success, while the other calls checked here mostly answer 0.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

#include "GridTestSupport.h"

TEST(GridWindow, AttachRunsInitOnceAndTakesThePlaceholdersPlace)
{
    GridDialog<> d(300, 200);
    EXPECT_EQ(d.grid->initGridCalls, 1);
    EXPECT_EQ(d.grid->initSheetCalls, 1);
    EXPECT_EQ(d.grid->geometry(), QRect(10, 10, 300, 200));
    // The id now leads to the grid, so code that looks up the dialog item gets the grid in the
    // placeholder's stead.
    EXPECT_EQ(FindDialogItem(d.dialog.get(), 1000), d.grid);
    EXPECT_EQ(d.grid->GetSheet()->defaultFont != nullptr, true);
    ProbeGrid other;
    // No item has the id 999, and attaching fails with 0.
    EXPECT_EQ(other.AttachToDialogItem(d.dialog.get(), 999), 0);
}

TEST(GridWindow, AttachInALayoutUsesTheLaidOutSize)
{
    QWidget dlg;
    dlg.resize(500, 400);
    auto* layout = new QVBoxLayout(&dlg);
    auto* placeholder = new QFrame(&dlg);
    // Here the id is the object name; GridDialog sets it as a property instead. Both ways have to
    // work.
    placeholder->setObjectName(QStringLiteral("1001"));
    layout->addWidget(placeholder);
    class SizingGrid : public CCellGrid {
    public:
        // Taken during OnInitGrid, because the size must be right by then and not only after the
        // dialog is shown.
        int widthAtInit = 0;
        void OnInitGrid() override { widthAtInit = GetSheet()->cellAreaWidth; }
    };
    auto* g = new SizingGrid;
    ASSERT_EQ(g->AttachToDialogItem(&dlg, 1001), 1);
    EXPECT_GT(g->widthAtInit, 300);
    // The grid takes over the placeholder's slot in the layout.
    EXPECT_EQ(layout->indexOf(g), 0);
}

TEST(GridWindow, SheetCountsAndSelection)
{
    ProbeGrid g;
    g.initSheetCalls = 0;
    EXPECT_EQ(g.SetSheetCount(0), 1);
    EXPECT_EQ(g.SetSheetCount(1025), 1);
    EXPECT_EQ(g.SetSheetCount(5), 0);
    // The grid starts with one sheet, so going to five initializes only the four new ones.
    EXPECT_EQ(g.initSheetCalls, 4);
    EXPECT_EQ(g.SelectSheet(4, 1), 0);
    EXPECT_EQ(g.SetSheetCount(2), 0);
    // Sheet 4 was current and is gone; the selection falls back to the last one left, index 1.
    EXPECT_EQ(g.GetCurrentSheetIndex(), 1);
    EXPECT_EQ(g.SelectSheet(-1, 1), 1);
    EXPECT_EQ(g.SelectSheet(2, 1), 1);
}

TEST(GridWindow, CellTypeRegistry)
{
    CCellGrid g;
    // Unknown ids, above or below the range, fall back to the default type 0, so the lookup result
    // can be used directly.
    EXPECT_EQ(g.GetCellTypeById(99)->GetName(), QStringLiteral("Normal Cell Type (default)"));
    EXPECT_EQ(g.GetCellTypeById(-3)->GetId(), 0);
    EXPECT_EQ(g.AddCellType(nullptr), -1);
    CGridSortArrowType arrow;
    // Ids 0 to 3 are already taken by built-in types.
    EXPECT_EQ(g.AddCellType(&arrow), 4);
    EXPECT_EQ(g.GetCellTypeById(1)->GetName(), QStringLiteral("DropList"));
    EXPECT_EQ(g.SendCellTypeMessage(77, 5), 0);
    g.SetColumnCount(1);
    g.SetRowCount(1);
    g.SetCellType(0, 0, 1);
    EXPECT_EQ(g.GetCellTypeAt(0, 0)->GetId(), 1);
}

// Replaces the menu's modal run: ExecPopupMenu picks the action whose data equals chooseId, or
// none, so the test needs no user.
class MenuGrid : public ProbeGrid {
public:
    int opened = 0;
    int refuseOpen = 0;
    uint32_t chooseId = 0;
    std::vector<uint32_t> commands;
    int OnPopupMenuOpen(int32_t, int32_t, int) override
    {
        ++opened;
        return refuseOpen ? 0 : 1;
    }
    void OnPopupMenuCommand(int32_t, int32_t, int, uint32_t id) override { commands.push_back(id); }

protected:
    QAction* ExecPopupMenu(QMenu* menu, const QPoint&) override
    {
        for (QAction* a : menu->actions()) {
            // A separator without data would read as id 0 and match the initial chooseId.
            if (!a->isSeparator() && a->data().toUInt() == chooseId)
                return a;
        }
        return nullptr;
    }
};

// ShowPopupMenu answers 1 while the menu is disabled, 2 when the owner refuses it, and 0 once it
// ran, even if nothing was chosen.
TEST(GridWindow, PopupMenu)
{
    MenuGrid g;
    GridPoint p{0, 0};
    EXPECT_EQ(g.ShowPopupMenu(0, 0, &p, 1), 1);
    EXPECT_EQ(g.opened, 0);
    g.EnablePopupMenu(1);
    g.AddPopupMenuItem(static_cast<uint32_t>(-1), QStringLiteral("x"));
    g.AddPopupMenuItem(1001, QString());
    g.AddPopupMenuItem(1000, QStringLiteral("Kopieren"));
    g.AddPopupMenuItem(999, QStringLiteral("Alt"));
    EXPECT_EQ(g.GetPopupMenu()->actions().size(), 4);
    g.chooseId = 1000;
    EXPECT_EQ(g.ShowPopupMenu(0, 0, &p, 1), 0);
    g.chooseId = 999;
    EXPECT_EQ(g.ShowPopupMenu(0, 0, &p, 1), 0);
    g.chooseId = 5; // nothing chosen
    EXPECT_EQ(g.ShowPopupMenu(0, 0, &p, 1), 0);
    // Id 999 was chosen as well but is not reported; 1000 is.
    EXPECT_EQ(g.commands, std::vector<uint32_t>{1000});
    g.refuseOpen = 1;
    EXPECT_EQ(g.ShowPopupMenu(0, 0, &p, 1), 2);
    EXPECT_EQ(g.RemovePopupMenuItem(1000), 0);
    EXPECT_EQ(g.RemovePopupMenuItem(1000), 1);
    g.EmptyPopupMenu();
    EXPECT_TRUE(g.GetPopupMenu()->actions().isEmpty());
}

TEST(GridWindow, ScrollBarsFollowTheNeed)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    g->SetColumnCount(2);
    g->SetRowCount(3);
    EXPECT_FALSE(g->GetVScrollBar()->isVisible());
    EXPECT_FALSE(g->GetHScrollBar()->isVisible());
    g->SetRowCount(50);
    EXPECT_TRUE(g->GetVScrollBar()->isVisible());
    EXPECT_EQ(g->GetVScrollBar()->width(), g->GetVScrollWidth());
    // Fifty rows need 1000 pixels where 180 are free. Only the vertical bar appears, so the cell
    // area loses width but keeps its full height.
    EXPECT_EQ(g->GetCellArea()->geometry(), QRect(40, 20, 300 - 40 - g->GetVScrollWidth(), 180));
}

TEST(GridWindow, LastRowNeverHidesUnderTheHorizontalBar)
{
    // Rows that just fit the height fit no more once a horizontal bar takes its share.
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    // 6 x 75 = 450 exceeds the 260 pixels free, which brings up the horizontal bar.
    g->SetColumnCount(6);
    g->SetRowCount(9); // 9 x 20 = 180 = 200 - heading
    EXPECT_TRUE(g->GetHScrollBar()->isVisible());
    EXPECT_TRUE(g->GetVScrollBar()->isVisible());
}

TEST(GridWindow, AutoSizeColumnsMeasuresAndLimits)
{
    GridDialog<> d(300, 200);
    ProbeGrid* g = d.grid;
    g->SetColumnCount(2);
    g->SetRowCount(2);
    g->SetCellText(0, 0, QStringLiteral("x"));
    g->SetCellText(1, 1, QString(200, QChar(u'W')));
    // Each bad range has its own code: 1 for the first column, 2 for a last column outside the
    // table, 3 for a first column after the last.
    EXPECT_EQ(g->AutoSizeColumns(-2, 1, 0, 0), 1);
    EXPECT_EQ(g->AutoSizeColumns(0, 2, 0, 0), 2);
    EXPECT_EQ(g->AutoSizeColumns(1, 0, 0, 0), 3);
    EXPECT_EQ(g->AutoSizeColumns(0, 1, 0, 0), 0);
    const QFontMetrics fm(*g->GetSheet()->defaultFont);
    EXPECT_EQ(g->GetColumnWidth(0), fm.horizontalAdvance(QStringLiteral("x")) + 6 + 2);
    // 200 wide letters would pass the window, so the width is capped at the cell area less a
    // vertical bar, although two rows need no bar.
    EXPECT_EQ(g->GetColumnWidth(1), g->GetSheet()->cellAreaWidth - g->GetVScrollWidth());
}

TEST(GridWindow, BestSizeOfAnEmptyCell)
{
    CCellGrid g;
    CGridCell c;
    GridSize s;
    g.GetCellTypeById(0)->GetBestSize(nullptr, &s, &c);
    // Without any text only the fixed margins remain.
    EXPECT_EQ(s.cx, 9);
    EXPECT_EQ(s.cy, 5);
}
