// Small dialogs are as wide as their whole title needs: window managers cut
// a title that is wider than its window ("Ger\xE4te... eiben").
#include <gtest/gtest.h>

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "platform/qt/WindowTitle.h"
#include "widgets/AppDialogs.h"

namespace {

// Shows narrow dialogs under a long title and checks that each comes out at least as wide as its
// title bar needs. Each case brings a function that fills a fresh dialog; the one parametrized
// test then sets the title and size grip, applies the size rule, shows the dialog and measures it.
// The cases differ in layout, and one has a size grip, so widening must work for fixed and
// growable dialogs alike.
struct TitleCase {
    const char* label;
    std::function<void(QDialog&)> build; // controls (and layout) of a narrow dialog
    bool sizeGrip;
};

class DialogTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(DialogTitleTest, ShowsItsWholeTitleAndKeepsItsSizeRule)
{
    const TitleCase& c = GetParam();
    QDialog dialog;
    dialog.setWindowTitle(QString::fromUtf8("Ger\u00e4tedaten bin\u00e4r schreiben"));
    c.build(dialog);
    // Has to come before FixSizeUnlessResizable, which leaves a dialog with a size grip resizable
    // and fixes the others.
    dialog.setSizeGripEnabled(c.sizeGrip);
    FixSizeUnlessResizable(dialog);
    dialog.show();
    const int needed = platform::TitleBarWidth(dialog.windowTitle());
    EXPECT_GE(dialog.width(), needed) << c.label;
    // Guards the check above: with a short title, a dialog could be wide enough by its buttons
    // alone and prove nothing.
    EXPECT_GT(needed, 250) << "the title is long";
    // A fixed-size dialog stays fixed; one with a size grip can still grow.
    EXPECT_EQ(dialog.minimumWidth() == dialog.maximumWidth(), !c.sizeGrip) << c.label;
    dialog.hide();
}

// Serves two cases that differ only in the size grip, so a different outcome between them comes
// from the grip.
void VerticalButtons(QDialog& d)
{
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(new QPushButton(QStringLiteral("Modul"), &d));
    layout->addWidget(new QPushButton(QStringLiteral("Schliessen"), &d));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DialogTitleTest,
    ::testing::Values(TitleCase{"vertical box", VerticalButtons, false},
                      TitleCase{"horizontal box",
                                [](QDialog& d) {
                                    auto* layout = new QHBoxLayout(&d);
                                    layout->addWidget(new QPushButton(QStringLiteral("OK"), &d));
                                },
                                false},
                      TitleCase{"grid",
                                [](QDialog& d) {
                                    auto* layout = new QGridLayout(&d);
                                    layout->addWidget(new QPushButton(QStringLiteral("OK"), &d), 0, 0);
                                    layout->addWidget(new QPushButton(QStringLiteral("Nein"), &d), 0, 1);
                                },
                                false},
                      TitleCase{"no layout",
                                [](QDialog& d) {
                                    (new QPushButton(QStringLiteral("OK"), &d))->setGeometry(10, 10, 60, 24);
                                    // Without a layout the size set here is all the dialog has to
                                    // go by: 90 pixels hold the button, which ends at 10 + 60 =
                                    // 70, but not a title needing over 250.
                                    d.resize(90, 50);
                                },
                                false},
                      TitleCase{"size grip", VerticalButtons, true}));

} // namespace
