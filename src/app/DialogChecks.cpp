/*
 * Backs the entry checks of the dialogs: each check tests a single rule, reports a refusal through
 * the shared Refuse() warning and hands the verdict back as a bool.
 */
#include "app/DialogChecks.h"

#include "app/LanguageLibrary.h"
#include "app/ModuleListGrid.h"
#include "model/ModuleCopy.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"

namespace {
enum : uint32_t { IDS_APP_TITLE = 57344 };

void Refuse(const std::string& text)
{
    platform::ShowMessage(text, AppString(IDS_APP_TITLE), platform::MB_OK | platform::MB_ICONWARNING);
}
} // namespace

bool CheckModuleNameEntry(const QString& name)
{
    const uint32_t refusal = ModuleNameRefusal(name);
    if (refusal != 0)
        Refuse(AppString(refusal));
    return refusal == 0;
}

// `value` is written on success and keeps its old content otherwise. Both limits belong to the
// range: 1 to 65535 takes 1 and 65535 and refuses 0 and 65536.
bool CheckIntegerEntry(const QString& text, int32_t min, int32_t max, int32_t& value)
{
    int32_t v = 0;
    if (!platform::ParseInt32Strict(platform::FromQString(text), v) || v < min || v > max) {
        Refuse("Geben Sie eine ganze Zahl zwischen " + std::to_string(min) + " und " + std::to_string(max) + " ein.");
        return false;
    }
    value = v;
    return true;
}

bool CheckSerialNotInUse(int32_t serial)
{
    if (!SerialNumberInUse(serial))
        return true;
    Refuse("Die Seriennummer " + std::to_string(serial) + " hat bereits ein anderes Modul der Konfiguration.");
    return false;
}
