#pragma once
// User prompts of the Qt-free layers. The GUI installs Qt implementations;
// tests install a recording fake that answers from a script and never blocks.
#include <string>

#include "platform/ScopedInstall.h"

namespace platform {

// Button sets, icons and answers keep the numeric values of the Windows
// message box, since callers pass and compare them as plain integers.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    // The second or third button is the default one (Enter, a batch run's answer).
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Texts are Windows-1252 bytes, as everywhere in the Qt-free layers.
class IPromptHooks {
public:
    virtual ~IPromptHooks() = default;
    // Shows a message box; returns the IDxxx of the button pressed.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type) = 0;
    // A note that reports no failure (the work asked for is done all the
    // same): a box like any other, which a batch run writes out without
    // counting it against the run.
    virtual int Notice(const std::string& text, const std::string& caption, unsigned type)
    {
        return MessageBox(text, caption, type);
    }
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
};

// The hooks in use. Without an installed implementation, message boxes
// answer with the default button of their set and nothing is shown.
IPromptHooks& Prompts();
// Installs hooks (nullptr: the silent default). The caller keeps ownership.
void SetPromptHooks(IPromptHooks* hooks);
// The hooks installed, nullptr while the silent default answers.
IPromptHooks* InstalledPrompts();
// Installs hooks for the lifetime of the scope (the program's windows, a batch run, a test's fake).
using ScopedPrompts = ScopedInstall<IPromptHooks, InstalledPrompts, SetPromptHooks>;

// Default answer of a button set: OK, or Yes for the Yes/No sets; the second
// or third button where MB_DEFBUTTON2 or MB_DEFBUTTON3 says so.
int DefaultAnswer(unsigned type);

// Convenience wrapper used throughout the Qt-free code.
inline int ShowMessage(const std::string& text, const std::string& caption, unsigned type = MB_OK)
{
    return Prompts().MessageBox(text, caption, type);
}

inline int ShowNotice(const std::string& text, const std::string& caption, unsigned type = MB_OK)
{
    return Prompts().Notice(text, caption, type);
}

// Shows the wait cursor for the lifetime of the scope.
class WaitCursor {
public:
    WaitCursor() { Prompts().BeginWaitCursor(); }
    ~WaitCursor() { Prompts().EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace platform
