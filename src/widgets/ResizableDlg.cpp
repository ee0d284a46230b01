/*
 * Anchored controls are placed afresh on a resize, from their stored rectangle plus a share of the
 * growth since the first show. That show runs OnInitDialog, which records the reference size;
 * earlier resize events go no further than QDialog. The size grip is itself an anchored control
 * and follows the corner by the same path. Separately, ScreenRoomFor works out a window's room
 * from a replaceable source or the screen.
 */
#include "widgets/ResizableDlg.h"

#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QSizeGrip>

#include "grid/CellGrid.h"
#include "widgets/DialogFit.h"

namespace {
std::function<QSize()> g_screenRoom;
} // namespace

void SetScreenRoomSource(std::function<QSize()> source)
{
    g_screenRoom = std::move(source);
}

QSize ScreenRoomFor(const QWidget* widget)
{
    const QWidget* top = widget ? widget->window() : nullptr;
    const QWidget* owner = top && top->parentWidget() ? top->parentWidget()->window() : nullptr;
    QSize room;
    if (g_screenRoom) {
        room = g_screenRoom();
    } else {
        // The owner's screen goes first, then the window's own; a null widget ends at the primary
        // screen.
        const QScreen* screen = owner ? owner->screen() : top ? top->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        room = screen ? screen->availableGeometry().size() : QSize();
    }
    // A dialog not framed yet (also in its show event) has no frame: the
    // window manager frames it as its owner.
    QMargins frame = top && top->isVisible() ? WindowFrameMargins(*top) : QMargins();
    if (frame.isNull() && owner && owner->isVisible())
        frame = WindowFrameMargins(*owner);
    return room.shrunkBy(frame);
}

CResizableDlg::CResizableDlg(QWidget* parent) : QDialog(parent) {}

CResizableDlg::~CResizableDlg() = default;

void CResizableDlg::SetSizingFrame(bool on)
{
    m_sizingFrame = on;
    // Qt hides a visible window when its flags change.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, !on);
}

void CResizableDlg::AddAnchor(int controlId, double moveX, double moveY, double growX, double growY)
{
    AddAnchor(FindDialogItem(this, controlId), moveX, moveY, growX, growY);
}

void CResizableDlg::AddAnchor(QWidget* control, double moveX, double moveY, double growX, double growY)
{
    // percent * 0.01, not / 100.0: 57 % of 100 pixels must give 57, not 56.
    AnchorRecord record;
    // The pointer turns null when the control is deleted, and resizeEvent then skips the record.
    record.control = control;
    record.moveX = moveX * 0.01;
    record.moveY = moveY * 0.01;
    record.growX = growX * 0.01;
    record.growY = growY * 0.01;
    if (control)
        record.rect = control->geometry();
    m_anchors.push_back(record);
}

void CResizableDlg::OnInitDialog()
{
    // Qt's window size is the client size; it is the minimum from now on.
    if (m_initialClientWidth == 0 && m_initialClientHeight == 0)
        setMinimumSize(size());
    m_initialClientWidth = width();
    m_initialClientHeight = height();

    if (!m_showSizeGrip || !m_sizingFrame || m_grip)
        return;
    m_grip = new QSizeGrip(this);
    const QSize hint = m_grip->sizeHint();
    m_grip->setGeometry(width() - hint.width(), height() - hint.height(), hint.width(), hint.height());
    // Moves by the full growth, size unchanged: from 400x300 to 500x350 the grip shifts by 100 and
    // 50.
    AddAnchor(m_grip, 100, 100, 0, 0);
    m_grip->raise();
    // A child added to an already visible window stays hidden until shown explicitly.
    m_grip->show();
}

void CResizableDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        // Hiding and showing again must not take a new reference size or register anchors twice.
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CResizableDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Without a reference size the whole width and height would count as growth.
    if (!m_initialised)
        return;
    const int dx = event->size().width() - m_initialClientWidth;
    const int dy = event->size().height() - m_initialClientHeight;
    for (const AnchorRecord& a : m_anchors) {
        if (!a.control)
            continue;
        // Truncation toward zero, each product from the registered rectangle.
        QRect r = a.rect.translated(static_cast<int>(dx * a.moveX), static_cast<int>(dy * a.moveY));
        // The move has already shifted this edge, so both shares add up: with dx 101 and 50 %
        // each, it travels 50 + 50 = 100.
        r.setRight(r.right() + static_cast<int>(dx * a.growX));
        r.setBottom(r.bottom() + static_cast<int>(dy * a.growY));
        a.control->setGeometry(r);
    }
    UpdateGripVisibility();
}

void CResizableDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Maximizing can be reported apart from the resize, so the grip is updated on both events.
    if (event->type() == QEvent::WindowStateChange)
        UpdateGripVisibility();
}

void CResizableDlg::UpdateGripVisibility()
{
    if (m_grip)
        m_grip->setVisible(!isMaximized());
}
