// The signal tree's mouse behaviour: a check-box toggle reaches everything
// below, a click elsewhere changes no check state, and the current item
// follows the first visible item after a left click and the item under a
// right-button press.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include "dbc/qt/CheckTreeCtrl.h"

namespace {

// Delivers the event straight to the widget and returns once it is handled. `at` is in the
// widget's own coordinates. The button state passed along is the one after the event, hence no
// button for a release.
void Send(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, Qt::MouseButton button, QPoint at)
{
    Send(w, QEvent::MouseButtonPress, button, at);
    Send(w, QEvent::MouseButtonRelease, button, at);
}

// Finds the points to click, in viewport coordinates, so the events must go to viewport() and not
// to the tree itself. It is a subclass because initViewItemOption() is protected.
class Tree : public CCheckTreeCtrl {
public:
    QPoint CheckBoxCentre(QTreeWidgetItem* item)
    {
        QStyleOptionViewItem opt;
        initViewItemOption(&opt);
        opt.rect = visualItemRect(item);
        // The style reserves room for a check box only when this feature is set; without it the
        // rectangle would not be that of the box.
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this).center();
    }
    QPoint LabelPoint(QTreeWidgetItem* item)
    {
        const QRect r = visualItemRect(item);
        // Close to the right edge of the row, well away from the check box at its left end.
        return QPoint(r.right() - 4, r.center().y());
    }
};

// Builds one root with two files: a.dbc holds two messages of three signals each, b.dbc the single
// item N, 12 items in all. Everything is expanded and shown, and pending events are processed, so
// that each item has a valid rectangle before a test clicks on it.
struct Fixture {
    Fixture()
    {
        tree.SetCheckBoxes(true);
        tree.resize(300, 400);
        root = tree.InsertItem("dbc-Files");
        file = tree.InsertItem("a.dbc", root);
        for (int m = 0; m < 2; ++m) {
            QTreeWidgetItem* msg = tree.InsertItem(QString("M%1").arg(m), file);
            for (int s = 0; s < 3; ++s)
                tree.InsertItem(QString("S%1%2").arg(m).arg(s), msg);
        }
        other = tree.InsertItem("b.dbc", root);
        tree.InsertItem("N", other);
        tree.expandAll();
        tree.show();
        QApplication::processEvents();
    }
    // Counts the item itself along with everything below it; a partially checked item would count
    // as 0.
    int Checked(QTreeWidgetItem* item)
    {
        int n = item->checkState(0) == Qt::Checked;
        for (int i = 0; i < item->childCount(); ++i)
            n += Checked(item->child(i));
        return n;
    }
    Tree tree;
    QTreeWidgetItem* root;
    QTreeWidgetItem* file;
    QTreeWidgetItem* other;
};

TEST(CheckTree, ToggleOfAFileBoxSetsAndClearsEverythingBelowIt)
{
    Fixture f;
    int changes = 0;
    // Setting a check state in code normally emits itemChanged too, so without suppression the
    // nine items that change here would give nine notes instead of one.
    QObject::connect(&f.tree, &QTreeWidget::itemChanged, [&] { ++changes; });
    Click(f.tree.viewport(), Qt::LeftButton, f.tree.CheckBoxCentre(f.file));
    EXPECT_EQ(f.file->checkState(0), Qt::Checked);
    EXPECT_EQ(f.Checked(f.file), 1 + 2 + 6);
    EXPECT_EQ(f.Checked(f.other), 0); // a sibling of the file stays
    EXPECT_EQ(f.root->checkState(0), Qt::Unchecked);
    EXPECT_EQ(changes, 1); // only the user's own toggle is announced

    Click(f.tree.viewport(), Qt::LeftButton, f.tree.CheckBoxCentre(f.file));
    EXPECT_EQ(f.Checked(f.root), 0);
}

TEST(CheckTree, LeafToggleChangesOnlyTheLeafAndALabelClickChangesNoState)
{
    Fixture f;
    // Signal S12, the last one of message M1. The total of 1 below shows that neither its message
    // nor the file or root above gets checked with it.
    QTreeWidgetItem* leaf = f.file->child(1)->child(2);
    Click(f.tree.viewport(), Qt::LeftButton, f.tree.CheckBoxCentre(leaf));
    EXPECT_EQ(f.Checked(f.root), 1);
    EXPECT_EQ(leaf->checkState(0), Qt::Checked);

    Click(f.tree.viewport(), Qt::LeftButton, f.tree.LabelPoint(f.file));
    EXPECT_EQ(f.Checked(f.root), 1);
}

TEST(CheckTree, LeftClickMakesTheFirstVisibleItemCurrentRightPressTheItemUnderTheMouse)
{
    Fixture f;
    f.tree.resize(300, 80); // a few rows visible
    QTreeWidgetItem* last = f.other->child(0);
    // Scrolls the root out of view, so that "first visible item" and "first item" differ; the
    // assertion on `root` below makes sure of it.
    f.tree.scrollToItem(last, QAbstractItemView::PositionAtBottom);
    QApplication::processEvents();
    QTreeWidgetItem* top = f.tree.itemAt(0, 0);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top, f.root);
    int notes = 0;
    QObject::connect(&f.tree, &CCheckTreeCtrl::leftClicked, [&] { ++notes; });
    Click(f.tree.viewport(), Qt::LeftButton, f.tree.LabelPoint(last));
    EXPECT_EQ(f.tree.currentItem(), top);
    EXPECT_EQ(notes, 1);

    // The point is worked out anew, since the change of the current item may have scrolled the
    // tree. The unchanged `notes` shows that leftClicked stays silent for the right button.
    Click(f.tree.viewport(), Qt::RightButton, f.tree.LabelPoint(last));
    EXPECT_EQ(f.tree.currentItem(), last);
    EXPECT_EQ(notes, 1);
}

TEST(CheckTree, SetCheckRecursiveOnNullDoesNothing)
{
    Fixture f;
    f.tree.SetCheckRecursive(nullptr, true);
    EXPECT_EQ(f.Checked(f.root), 0);
    f.tree.SetCheckRecursive(f.root, true); // the top-level item and all below
    // Root, two files, two messages, six signals and N: all 12 items.
    EXPECT_EQ(f.Checked(f.root), 1 + 2 + 2 + 6 + 1);
}

} // namespace
