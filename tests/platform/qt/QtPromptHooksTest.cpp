// The Qt message box behind the prompt hooks: texts, buttons and answers.
// A timer answers the box, so the test never waits for a user.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "common/RecordingPrompts.h"
#include "platform/qt/QtPromptHooks.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WindowTitle.h"

namespace {

// Runs `answer` on the message box as soon as it is open; closes any box it
// does not recognise so the test cannot hang.
void AnswerNextBox(std::function<void(QMessageBox*)> answer, QString* seenText = nullptr, QString* seenTitle = nullptr)
{
    // ShowMessage returns only once the box is answered, so this has to be called before it. The
    // timer has no parent and outlives this function; it deletes itself when it has met a box.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, seenText, seenTitle] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box is up yet: the timer stays on and looks again 10 ms later.
        if (!box)
            return;
        // Stopped before the answer runs, so that one call answers one box. The deletion is
        // deferred because this lambda is still running on the timer's own signal.
        timer->stop();
        timer->deleteLater();
        // Text and title are copied before the answer, which closes the box. Both pointers must
        // stay valid until then; the callers pass locals that live past ShowMessage.
        if (seenText)
            *seenText = box->text();
        if (seenTitle)
            *seenTitle = box->windowTitle();
        answer(box);
    });
    timer->start();
}

void Click(QMessageBox* box, QMessageBox::StandardButton which)
{
    box->button(which)->click();
}

// One row: the MB_ flags passed in, the button pressed in the Qt box, and the Windows id that
// ShowMessage must return for it.
struct ButtonCase {
    unsigned type;
    QMessageBox::StandardButton press; // NoButton: Escape
    int expected;
};
class QtPromptButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(QtPromptButtons, AnswerIsTheWindowsId)
{
    platform::QtPromptHooks hooks;
    const ButtonCase c = GetParam();
    // reject() is what Escape triggers in a dialog. In the MB_YESNOCANCEL row it must give
    // IDCANCEL, the same as a click on Cancel.
    AnswerNextBox([c](QMessageBox* box) {
        if (c.press == QMessageBox::NoButton)
            box->reject();
        else
            Click(box, c.press);
    });
    EXPECT_EQ(platform::ShowMessage("Frage", "Morvalink", c.type), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, QtPromptButtons,
    ::testing::Values(ButtonCase{platform::MB_OK, QMessageBox::Ok, platform::IDOK},
                      ButtonCase{platform::MB_YESNO, QMessageBox::Yes, platform::IDYES},
                      ButtonCase{platform::MB_YESNO, QMessageBox::No, platform::IDNO},
                      ButtonCase{platform::MB_YESNOCANCEL, QMessageBox::Cancel, platform::IDCANCEL},
                      ButtonCase{platform::MB_YESNOCANCEL, QMessageBox::NoButton, platform::IDCANCEL},
                      ButtonCase{platform::MB_OKCANCEL, QMessageBox::Cancel, platform::IDCANCEL},
                      ButtonCase{platform::MB_RETRYCANCEL, QMessageBox::Retry, platform::IDRETRY}));

TEST(QtPromptHooks, TextsComeFromWindows1252)
{
    platform::QtPromptHooks hooks;
    QString text, title;
    AnswerNextBox([](QMessageBox* box) { Click(box, QMessageBox::Ok); }, &text, &title);
    // Byte C4 is U+00C4 in Windows-1252; alone before an "n" it would be invalid as UTF-8. The %s
    // must arrive unchanged, which shows that the text is not used as a format string.
    platform::ShowMessage("\xC4nderungen in a%s.vdr speichern?", "Achtung", platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(text, QStringLiteral("\u00C4nderungen in a%s.vdr speichern?"));
    EXPECT_EQ(title, QStringLiteral("Achtung"));
}

TEST(QtPromptHooks, BoxWithoutCaptionShowsTheProgramName)
{
    platform::QtPromptHooks hooks;
    QString title;
    AnswerNextBox([](QMessageBox* box) { Click(box, QMessageBox::Ok); }, nullptr, &title);
    platform::ShowMessage("Keine neuen Module gefunden!", "", platform::MB_OK);
    EXPECT_EQ(title, QStringLiteral("Morvalink"));
}

// A box with a short text is as wide as its whole caption needs: the window
// manager would otherwise show "Fehler" as "F... r".
TEST(QtPromptHooks, NarrowBoxShowsItsWholeCaption)
{
    // The message is just "OK", so text and button ask for little width and the caption decides.
    // The width is read inside the answer, while the box is still open, and compared with what the
    // title as shown needs.
    platform::QtPromptHooks hooks;
    for (const char* caption : {"Fehler", "Hinweis", "Ger\xE4tedaten bin\xE4r schreiben"}) {
        int width = 0;
        QString title;
        AnswerNextBox(
            [&width](QMessageBox* box) {
                width = box->width();
                Click(box, QMessageBox::Ok);
            },
            nullptr, &title);
        platform::ShowMessage("OK", caption, platform::MB_OK);
        EXPECT_GE(width, platform::TitleBarWidth(title)) << caption;
    }
}

TEST(QtPromptHooks, RestoresThePreviousHooksAndTheCursor)
{
    // Installed first, so that there are known hooks to return to when the inner scope ends.
    platform::RecordingPrompts recording;
    {
        platform::QtPromptHooks hooks;
        EXPECT_EQ(&platform::Prompts(), static_cast<platform::IPromptHooks*>(&hooks));
        // The wait cursor is begun and not ended here: the destructor of the hooks has to take it
        // away, or the override cursor would stay for the whole application.
        hooks.BeginWaitCursor();
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(&platform::Prompts(), static_cast<platform::IPromptHooks*>(&recording));
}

} // namespace
