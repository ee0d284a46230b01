#include "widgets/DialogFit.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QWindow>

#include "widgets/ResizableDlg.h"

namespace {

// Sizes its dialog on the first show event: before the dialog centres itself
// on its owner with that size, and before the window is mapped.
class CScreenFit : public QObject {
public:
    CScreenFit(QDialog& dialog, const QSize& wanted) : QObject(&dialog), m_dialog(dialog), m_wanted(wanted) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_dialog || event->type() != QEvent::Show || m_done)
            return false;
        m_done = true;
        if (QLayout* layout = m_dialog.layout())
            layout->activate();
        const QSize want = m_wanted.isValid() ? m_wanted : m_dialog.sizeHint();
        m_dialog.resize(want.boundedTo(ScreenRoomFor(&m_dialog)).expandedTo(m_dialog.minimumSizeHint()));
        return false;
    }

private:
    QDialog& m_dialog;
    QSize m_wanted;
    bool m_done = false;
};

} // namespace

void OpenWithinScreen(QDialog& dialog, const QSize& wanted)
{
    dialog.setSizeGripEnabled(true);
    dialog.installEventFilter(new CScreenFit(dialog, wanted));
}

QMargins WindowFrameMargins(const QWidget& widget)
{
    // QWidget::frameGeometry() reads a frame Qt keeps for the widget, which
    // it drops now and then when the window resizes itself; the window handle
    // asks the window system.
    const QWidget* top = widget.window();
    if (const QWindow* handle = top->windowHandle(); handle != nullptr && top->isVisible())
        return handle->frameMargins();
    const QRect f = top->frameGeometry();
    const QRect g = top->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}
