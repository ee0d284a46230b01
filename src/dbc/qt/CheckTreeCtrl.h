#pragma once
// The signal tree of a data-logger bus: files, messages, signals. With check
// boxes on, toggling an item's box with the mouse gives every item below it
// the same state; after every left-button click the first visible item
// becomes the current one; a right-button press makes the item under the
// mouse current before its menu opens.
#include <QTreeWidget>

class CCheckTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CCheckTreeCtrl(QWidget* parent = nullptr);
    ~CCheckTreeCtrl() override;

    // Whether items show check boxes (the signal page leaves them off).
    void SetCheckBoxes(bool on) { m_checkBoxes = on; }
    bool HasCheckBoxes() const { return m_checkBoxes; }

    // Gives `item`, its following siblings and everything below them the
    // check state `checked`. A null item does nothing.
    virtual void SetCheckRecursive(QTreeWidgetItem* item, bool checked);

    // Appends a child item with `text` (below `parent`, or at the top level),
    // with a check box when check boxes are on.
    QTreeWidgetItem* InsertItem(const QString& text, QTreeWidgetItem* parent = nullptr);

signals:
    // A left-button click was handled (the owning page's notification).
    void leftClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_checkBoxes = false;
};
