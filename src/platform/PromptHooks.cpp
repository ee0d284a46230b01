/*
 * Keeps the installed prompt hooks in an atomic pointer; without any, Prompts() gives a silent
 * object that answers a message box at once with DefaultAnswer.
 */
#include "platform/PromptHooks.h"

#include <atomic>

namespace platform {
namespace {

class SilentPrompts : public IPromptHooks {
public:
    int MessageBox(const std::string&, const std::string&, unsigned type) override { return DefaultAnswer(type); }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
};

SilentPrompts g_silent;
std::atomic<IPromptHooks*> g_prompts{nullptr};

} // namespace

IPromptHooks& Prompts()
{
    IPromptHooks* p = g_prompts.load();
    return p ? *p : g_silent;
}
void SetPromptHooks(IPromptHooks* hooks)
{
    g_prompts.store(hooks);
}
IPromptHooks* InstalledPrompts()
{
    return g_prompts.load();
}

int DefaultAnswer(unsigned type)
{
    // MB_YESNOCANCEL with MB_DEFBUTTON2 gives button 1 and so IDNO; with MB_DEFBUTTON3 it gives 2
    // and IDCANCEL.
    const unsigned button = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    if (button > 0) {
        // The low four bits hold the button set; the mask drops icon and default-button flags.
        switch (type & 0xF) {
        case MB_OKCANCEL:
        case MB_RETRYCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        case MB_YESNOCANCEL:
            return button == 1 ? IDNO : IDCANCEL;
        default:
            break;
        }
    }
    switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

} // namespace platform
