/*
 * Builds the items of a one-column tree and handles its mouse buttons. A left release compares the
 * check state of the item under the mouse before and after the base class has handled the event,
 * and a difference starts a walk over everything below that item. Boxes are given to items at
 * insertion, so SetCheckBoxes has to be called before the tree is filled.
 */
#include "dbc/qt/CheckTreeCtrl.h"

#include <QMouseEvent>
#include <QSignalBlocker>

CCheckTreeCtrl::CCheckTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

CCheckTreeCtrl::~CCheckTreeCtrl() = default;

QTreeWidgetItem* CCheckTreeCtrl::InsertItem(const QString& text, QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    // The flag alone shows no box: Qt draws one only once the item has a check state, hence the
    // explicit Unchecked.
    if (m_checkBoxes) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    return item;
}

void CCheckTreeCtrl::SetCheckRecursive(QTreeWidgetItem* item, bool checked)
{
    // Our own changes are no user toggles: listeners of itemChanged hear nothing.
    const QSignalBlocker block(this);
    // The loop runs along the siblings and the recursion goes down, so one call with a first child
    // covers a whole child list. Past the last row child() and topLevelItem() return null, which
    // ends the loop.
    for (QTreeWidgetItem* it = item; it != nullptr;) {
        if (it->childCount() > 0)
            SetCheckRecursive(it->child(0), checked);
        it->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        QTreeWidgetItem* parent = it->parent();
        const int row = parent ? parent->indexOfChild(it) : indexOfTopLevelItem(it);
        it = parent ? parent->child(row + 1) : topLevelItem(row + 1);
    }
}

void CCheckTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
            setCurrentItem(item);
    }
    QTreeWidget::mousePressEvent(event);
}

void CCheckTreeCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    // A change of the item's own state during the base handling is a toggle
    // of its check box: everything below takes the state it now has.
    QTreeWidgetItem* hit = m_checkBoxes ? itemAt(event->position().toPoint()) : nullptr;
    // Has to be read before the base call, which is where Qt toggles the box.
    const Qt::CheckState before = hit ? hit->checkState(0) : Qt::Unchecked;
    QTreeWidget::mouseReleaseEvent(event);
    if (hit && (hit->flags() & Qt::ItemIsUserCheckable) && hit->checkState(0) != before)
        SetCheckRecursive(hit->child(0), before != Qt::Checked);
    // Null when the tree is empty; the current item is then left alone.
    if (QTreeWidgetItem* first = itemAt(0, 0))
        setCurrentItem(first);
    emit leftClicked();
}
