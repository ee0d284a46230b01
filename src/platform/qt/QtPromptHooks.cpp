/*
 * Shows modal message boxes from Win32-style flags, answers with the matching button id, and keeps
 * the application's wait cursor. The flags choose icon, buttons and default button, and one table
 * links each Qt button to its id in both directions. Both jobs share m_waitDepth, the count of
 * wait cursors this object has pushed on Qt's override stack; each needs its own pop.
 */
#include "platform/qt/QtPromptHooks.h"

#include <QApplication>
#include <QMessageBox>
#include <algorithm>

#include "platform/StringTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WindowTitle.h"

namespace platform {

namespace {
constexpr uint32_t kAppTitleId = 57344;
} // namespace

QtPromptHooks::QtPromptHooks() = default;

QtPromptHooks::~QtPromptHooks()
{
    // Before m_installed puts the previous hooks back.
    while (m_waitDepth > 0)
        EndWaitCursor();
}

int QtPromptHooks::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    QMessageBox box(m_parentProvider ? m_parentProvider() : m_parent);
    // Without a caption Qt would show the executable's name: every box says "Morvalink".
    box.setWindowTitle(ToQString(caption.empty() ? LoadStringResource(kAppTitleId) : caption));
    box.setText(ToQString(text));
    // The icon lies in bits 4 to 7 of the flags, the button set in bits 0 to 3.
    switch (type & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Button {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<Button> buttons;
    switch (type & 0xF) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox::StandardButtons set;
    for (const Button& b : buttons)
        set |= b.button;
    box.setStandardButtons(set);
    // A zero-based index into the list above, so its order matters. It is capped at the last
    // button: MB_YESNO with MB_DEFBUTTON3 gives 2, capped to 1, which is No.
    const std::size_t defaultButton = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    box.setDefaultButton(buttons[std::min(defaultButton, buttons.size() - 1)].button);
    KeepTitleWhole(box);
    // A message box must not keep the wait cursor of a running bus job.
    const bool hadWait = m_waitDepth > 0;
    // The state is remembered because exec runs an event loop in which m_waitDepth may change; the
    // arrow's push and pop must stay paired.
    if (hadWait)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int pressed = box.exec();
    if (hadWait)
        QApplication::restoreOverrideCursor();
    for (const Button& b : buttons)
        if (b.button == pressed)
            return b.id;
    // Closed with Escape or the title bar: Cancel where the set has it, else No / OK.
    switch (type & 0xF) {
    case MB_YESNO:
        return IDNO;
    case MB_OK:
        return IDOK;
    default:
        return IDCANCEL;
    }
}

void QtPromptHooks::BeginWaitCursor()
{
    ++m_waitDepth;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtPromptHooks::EndWaitCursor()
{
    // An end without a begin must not pop an override cursor pushed by other code.
    if (m_waitDepth <= 0)
        return;
    --m_waitDepth;
    QApplication::restoreOverrideCursor();
}

} // namespace platform
