// Input kept while work holds the thread reaches its window after the
// message the work ends with has been answered.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/qt/HeldInput.h"

namespace {

// Presses OK on the first message box that is open, from its own loop; the
// kept input's delivery was asked for before, so it has met the box by then.
void PressOkOnNextBox()
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        box->button(QMessageBox::Ok)->click();
    });
    timer->start();
}

// Lets the event loop run until the kept input is delivered, a bounded number of passes.
void DeliverHeld()
{
    for (int pass = 0; pass < 100 && platform::HeldInputCount() > 0; ++pass)
        QCoreApplication::processEvents();
}

// A message box has children of its own (label, buttons): its end must still
// deliver what was typed during the work, and the window must take input again.
TEST(HeldInput, KeysTypedDuringWorkArriveAfterTheWorksMessage)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(edit);
    window.show();
    window.activateWindow();
    edit->setFocus();

    platform::BeginHeldWork(&window);
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b"));
    platform::ProcessEventsHoldingInput(nullptr, &window, false);
    EXPECT_EQ(platform::HeldInputCount(), 2);
    EXPECT_EQ(edit->text(), "");
    platform::EndHeldWork();

    PressOkOnNextBox();
    QMessageBox box(QMessageBox::Information, "Speichern", "Die Arbeit ist beendet.", QMessageBox::Ok, &window);
    box.exec();
    DeliverHeld();

    EXPECT_EQ(platform::HeldInputCount(), 0);
    EXPECT_EQ(edit->text(), "ab");
    // Typed now, after everything kept was delivered: taken at once.
    QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    QCoreApplication::sendEvent(edit, &c);
    EXPECT_EQ(edit->text(), "abc");
}

} // namespace
