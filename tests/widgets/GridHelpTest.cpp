// F1 over a grid: the part under the mouse names its help context, and a
// context that names a chapter opens it; 0 keeps the window's chapter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "grid/CellGrid.h"
#include "grid/GridParts.h"
#include "widgets/HelpWindow.h"

namespace {

// Answers a context per section and records every question.
class HelpGrid : public CCellGrid {
public:
    std::vector<std::string> asked;
    uint32_t contexts[8] = {};

    uint32_t OnQueryHelpContext(int32_t col, int32_t row, int section) override
    {
        asked.push_back(std::to_string(col) + "," + std::to_string(row) + "," + std::to_string(section));
        return contexts[section];
    }
};

// Two chapters of the manual the help window knows (its anchors, start excluded).
QStringList TwoChapters()
{
    CHelpWindow probe;
    QStringList names;
    for (QTextBlock b = probe.Browser()->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            for (const QString& a : it.fragment().charFormat().anchorNames())
                if (a != QStringLiteral("Start") && !names.contains(a))
                    names << a;
    return names.mid(0, 2);
}

class GridHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chapters = TwoChapters();
        ASSERT_EQ(chapters.size(), 2);
        dialog.resize(500, 400);
        auto* layout = new QVBoxLayout(&dialog);
        grid = new HelpGrid;
        layout->addWidget(grid, 1);
        button = new QPushButton(QStringLiteral("OK"));
        layout->addWidget(button);
        grid->CreateParts();
        grid->SetColumnCount(30); // wider and taller than the grid: both scroll bars
        grid->SetRowCount(60);
        grid->MoveToCell(1, 2);
        SetHelpChapter(&dialog, chapters[0]);
        dialog.show();
        QApplication::processEvents();
        grid->GetCellArea()->setFocus();
    }
    void TearDown() override
    {
        SetHelpContextChapter(4711, QString());
        if (CHelpWindow* help = OpenHelpWindow())
            help->close();
    }
    // F1 with the mouse over `where` (a point of `part`); the chapter the help window then shows.
    QString F1At(QWidget* part, QPoint where)
    {
        if (CHelpWindow* help = OpenHelpWindow())
            help->close();
        QCursor::setPos(part->mapToGlobal(where));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(grid->GetCellArea(), &press);
        CHelpWindow* help = OpenHelpWindow();
        return help != nullptr ? help->Chapter() : QStringLiteral("(no help window)");
    }

    QStringList chapters;
    QDialog dialog;
    HelpGrid* grid = nullptr;
    QPushButton* button = nullptr;
};

QPoint Centre(const QWidget* w)
{
    return w->rect().center();
}

TEST_F(GridHelpTest, EachPartAsksForItsPlaceAndItsContextOpensThatChapter)
{
    SetHelpContextChapter(4711, chapters[1]);
    GridRect cell;
    grid->GetCellRect(4, 7, &cell); // not the current cell: F1 asks for the current one
    GridRect head;
    grid->GetColumnHeadingWnd()->GetHeadingCellRect(3, -1, &head);
    GridRect side;
    grid->GetRowHeadingWnd()->GetHeadingCellRect(-1, 5, &side);
    struct Case {
        QWidget* part;
        QPoint where;
        int section;
        std::string asked;
    };
    const Case cases[] = {
        {grid->GetCellArea(), QPoint(cell.left + 3, cell.top + 3), CCellGrid::CellArea, "1,2,1"},
        {grid->GetColumnHeadingWnd(), QPoint(head.left + 3, head.top + 3), CCellGrid::ColumnHeading, "3,-1,2"},
        {grid->GetRowHeadingWnd(), QPoint(side.left + 3, side.top + 3), CCellGrid::RowHeading, "-1,5,3"},
        {grid->GetCornerButton(), Centre(grid->GetCornerButton()), CCellGrid::Corner, "-1,-1,4"},
        {grid->GetHScrollBar(), Centre(grid->GetHScrollBar()), CCellGrid::HScroll, "1,2,5"},
        {grid->GetVScrollBar(), Centre(grid->GetVScrollBar()), CCellGrid::VScroll, "1,2,6"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.part->isVisible()) << c.asked;
        for (const uint32_t context : {4711u, 0u, 815u}) {
            grid->asked.clear();
            std::fill(std::begin(grid->contexts), std::end(grid->contexts), 0u);
            grid->contexts[c.section] = context;
            const QString shown = F1At(c.part, c.where);
            EXPECT_EQ(grid->asked, std::vector<std::string>{c.asked}) << c.section;
            // 0, and a context that names no chapter, keep the dialog's chapter.
            EXPECT_EQ(shown, context == 4711 ? chapters[1] : chapters[0]) << c.section << " context " << context;
        }
    }
}

TEST_F(GridHelpTest, HeadingOutsideItsCellsAndPlacesBesideTheGrid)
{
    SetHelpContextChapter(4711, chapters[1]);
    grid->contexts[CCellGrid::ColumnHeading] = 4711;
    grid->SetColumnCount(2); // the heading ends before its right edge
    const QWidget* heading = grid->GetColumnHeadingWnd();
    EXPECT_EQ(F1At(grid->GetColumnHeadingWnd(), QPoint(heading->width() - 3, 3)), chapters[1]);
    EXPECT_EQ(grid->asked, std::vector<std::string>{"-1,-1,2"});

    // Beside the grid the grid is not asked: the dialog's chapter.
    grid->asked.clear();
    EXPECT_EQ(F1At(button, Centre(button)), chapters[0]);
    EXPECT_TRUE(grid->asked.empty());
}

} // namespace
