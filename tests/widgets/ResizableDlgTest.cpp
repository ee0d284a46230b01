// The resizable dialog base: anchors, minimum size and size grip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSizeGrip>
#include <QVBoxLayout>

#include "widgets/AppDialogs.h"
#include "widgets/DialogFit.h"
#include "widgets/ResizableDlg.h"

namespace {

class Probe : public CResizableDlg {
public:
    explicit Probe(bool sizingFrame = true)
    {
        SetSizingFrame(sizingFrame);
        resize(300, 200);
        for (int id : {10, 11, 12, 13}) {
            auto* b = new QPushButton(QString::number(id), this);
            b->setProperty("controlId", id);
            b->setGeometry(20, 30, 60, 24);
        }
    }
    void OnInitDialog() override
    {
        CResizableDlg::OnInitDialog();
        AddAnchor(10, 0, 0, 0, 0);
        AddAnchor(11, 100, 100, 0, 0);
        AddAnchor(12, 50, 0, 50, 0);
        AddAnchor(13, 57, 50, 0, 100);
        AddAnchor(999, 100, 100, 100, 100); // no such control: skipped
    }
    QRect At(int id) const { return findChildren<QPushButton*>()[id - 10]->geometry(); }
};

void ResizeTo(QWidget& w, int cx, int cy)
{
    w.resize(cx, cy);
    QApplication::processEvents();
}

TEST(ResizableDlg, AnchorsFollowTheSizeChangeWithTruncation)
{
    Probe dlg;
    dlg.show();
    ASSERT_EQ(dlg.InitialClientSize(), QSize(300, 200));
    ResizeTo(dlg, 400, 203);
    EXPECT_EQ(dlg.At(10), QRect(20, 30, 60, 24));
    EXPECT_EQ(dlg.At(11), QRect(120, 33, 60, 24));
    // move and grow add up: left by half the change, right by the whole
    EXPECT_EQ(dlg.At(12), QRect(70, 30, 110, 24));
    // 57 % of 100 is 57 (not 56); 50 % of 3 is 1, grow 100 % of 3 is 3
    EXPECT_EQ(dlg.At(13), QRect(77, 31, 60, 27));
}

TEST(ResizableDlg, RepeatedResizingEndsOnTheRegisteredRectangles)
{
    Probe dlg;
    dlg.show();
    for (int i = 0; i < 10; ++i)
        ResizeTo(dlg, i % 2 ? 303 : 517, i % 2 ? 203 : 331);
    ResizeTo(dlg, 300, 200);
    for (int id : {10, 11, 12, 13})
        EXPECT_EQ(dlg.At(id), QRect(20, 30, 60, 24)) << id;
}

TEST(ResizableDlg, CannotShrinkBelowTheFirstSizeAndGripFollowsTheCorner)
{
    Probe dlg;
    EXPECT_EQ(dlg.minimumSize(), QSize(0, 0)) << "no minimum before the first show";
    dlg.show();
    EXPECT_EQ(dlg.minimumSize(), QSize(300, 200));
    ASSERT_NE(dlg.SizeGrip(), nullptr);
    EXPECT_EQ(dlg.SizeGrip()->geometry().bottomRight(), QPoint(299, 199));
    ResizeTo(dlg, 350, 260);
    EXPECT_EQ(dlg.SizeGrip()->geometry().bottomRight(), QPoint(349, 259));
    // Grip record comes first, then the five registered ones.
    EXPECT_EQ(dlg.Anchors().size(), 6u);
    EXPECT_TRUE(dlg.Anchors().back().control.isNull());

    dlg.showMaximized();
    QApplication::processEvents();
    EXPECT_FALSE(dlg.SizeGrip()->isVisible());
    dlg.showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(dlg.SizeGrip()->isVisible());
}

TEST(ResizableDlg, WithoutSizingFrameNoGripButControlsStillMove)
{
    Probe dlg(false);
    dlg.show();
    EXPECT_EQ(dlg.SizeGrip(), nullptr);
    EXPECT_EQ(dlg.Anchors().size(), 5u);
    ResizeTo(dlg, 310, 200);
    EXPECT_EQ(dlg.At(11), QRect(30, 30, 60, 24));
}

} // namespace

namespace {

// Only dialogs made to be resized may be resized: window managers draw a
// resize handle under every resizable window.
TEST(DialogSize, FixedUnlessMadeToBeResized)
{
    QDialog plain;
    auto* layout = new QVBoxLayout(&plain);
    layout->addWidget(new QLabel(QStringLiteral("Dieses Modul hat keine Modulparameter.")));
    FixSizeUnlessResizable(plain);
    plain.show();
    EXPECT_EQ(plain.minimumSize(), plain.maximumSize());

    QDialog noLayout;
    noLayout.resize(300, 200);
    FixSizeUnlessResizable(noLayout);
    EXPECT_EQ(noLayout.minimumSize(), QSize(300, 200));
    EXPECT_EQ(noLayout.maximumSize(), QSize(300, 200));

    QDialog gripped;
    gripped.setSizeGripEnabled(true);
    gripped.resize(300, 200);
    FixSizeUnlessResizable(gripped);
    EXPECT_NE(gripped.minimumSize(), gripped.maximumSize());

    CResizableDlg resizable;
    resizable.resize(300, 200);
    FixSizeUnlessResizable(resizable);
    EXPECT_NE(resizable.minimumSize(), resizable.maximumSize());
}

} // namespace

namespace {

// A laid-out dialog with content that can be cut opens at the size it asks
// for within the screen's room, never below its layout's minimum, and stays
// resizable when it runs.
TEST(DialogSize, OpenWithinScreenTakesItsWishWithinTheRoom)
{
    // Content that asks for 400 x 500 and gets by with 300 x 250 (margins included).
    struct Content : QWidget {
        QSize sizeHint() const override { return {400 - 18, 500 - 18}; }
    };
    struct Case {
        QSize wanted; // invalid: the layout's wish
        QSize room;
        QSize opened;
    };
    const Case cases[] = {
        {QSize(980, 640), QSize(1600, 1000), QSize(980, 640)}, {QSize(980, 640), QSize(900, 600), QSize(900, 600)},
        {QSize(980, 640), QSize(200, 100), QSize(300, 250)},   {QSize(), QSize(1600, 1000), QSize(400, 500)},
        {QSize(), QSize(1280, 450), QSize(400, 450)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.room.width()) + "x" + std::to_string(c.room.height()));
        SetScreenRoomSource([room = c.room] { return room; });
        QDialog dialog;
        auto* content = new Content;
        content->setMinimumSize(300 - 18, 250 - 18);
        auto* layout = new QVBoxLayout(&dialog);
        layout->setContentsMargins(9, 9, 9, 9);
        layout->addWidget(content);
        OpenWithinScreen(dialog, c.wanted);
        FixSizeUnlessResizable(dialog);
        dialog.show();
        // Where the room bounds the dialog, its frame comes off.
        const QSize frame = dialog.frameGeometry().size() - dialog.size();
        const QSize expected(c.opened.width() - (c.opened.width() == c.room.width() ? frame.width() : 0),
                             c.opened.height() - (c.opened.height() == c.room.height() ? frame.height() : 0));
        EXPECT_EQ(dialog.size(), expected);
        EXPECT_TRUE(dialog.isSizeGripEnabled());
        EXPECT_LT(dialog.minimumSize().height(), dialog.maximumSize().height());
    }
    SetScreenRoomSource(nullptr);
}

} // namespace
