// Keys of the channel dialogs as a user expects them: each opens with the
// keys in its first grid and "Einstellungen übernehmen" as the default
// button, Tab leaves the grid for the buttons, and Escape with no edit open
// closes the dialog.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "app/DialogTour.h"
#include "grid/CellGrid.h"
#include "grid/GridParts.h"
#include "moduledlgs/ModuleDlg.h"

namespace {

void Press(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

struct Seen {
    QString dialog;
    QString defaultButton;
    bool focusInGrid = false;
    bool tabReachedAButton = false;
    bool escapeClosed = false;
};

class ModuleDlgKeys : public dialogtour::DialogTourTest {
protected:
    void QueueNext(int count, const QString& module) override
    {
        for (int i = 0; i < count; ++i)
            dialogs.execScripts.push_back([this, module](QDialog& d) {
                if (qobject_cast<CModuleDlg*>(&d) == nullptr || module.isEmpty())
                    return;
                Seen s;
                s.dialog = module;
                d.activateWindow();
                for (QPushButton* b : d.findChildren<QPushButton*>())
                    if (b->isDefault())
                        s.defaultButton = b->text();
                QWidget* focus = d.focusWidget();
                CCellGrid* grid = nullptr;
                for (QWidget* w = focus; w != nullptr && grid == nullptr; w = w->parentWidget())
                    grid = qobject_cast<CCellGrid*>(w);
                s.focusInGrid = grid != nullptr;
                if (grid != nullptr) {
                    // Enough presses for every cell of the grid, then one more.
                    const int cells = grid->GetColumnCount() * grid->GetRowCount() + 1;
                    for (int n = 0; n < cells && !s.tabReachedAButton; ++n) {
                        Press(grid->GetCellArea(), Qt::Key_Tab);
                        s.tabReachedAButton = qobject_cast<QPushButton*>(d.focusWidget()) != nullptr ||
                                              !grid->isAncestorOf(d.focusWidget());
                    }
                    grid->GetCellArea()->setFocus();
                    Press(grid->GetCellArea(), Qt::Key_Escape);
                    s.escapeClosed = !d.isVisible() && d.result() == QDialog::Rejected;
                }
                seen.push_back(s);
            });
    }

    std::vector<Seen> seen;
};

TEST_F(ModuleDlgKeys, EveryChannelDialogOpensInItsGridAndEscapeClosesIt)
{
    RunTour();
    ASSERT_GE(seen.size(), 8u);
    const QString apply = QString::fromUtf8("Einstellungen \xC3\xBC"
                                            "bernehmen");
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.dialog.toStdString());
        EXPECT_EQ(s.defaultButton, apply);
        EXPECT_TRUE(s.focusInGrid);
        EXPECT_TRUE(s.tabReachedAButton);
        EXPECT_TRUE(s.escapeClosed);
    }
}

} // namespace
