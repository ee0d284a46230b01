#include "app/DialogChecks.h"

#include "app/LanguageLibrary.h"
#include "app/ModuleListGrid.h"
#include "model/ModuleCopy.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"

namespace {
enum : uint32_t { IDS_INVALID_CHAR = 61236, IDS_FIRST_NOT_DIGIT = 61334, IDS_APP_TITLE = 57344 };

void Refuse(const std::string& text)
{
    platform::ShowMessage(text, AppString(IDS_APP_TITLE), platform::MB_OK | platform::MB_ICONWARNING);
}
} // namespace

bool CheckModuleNameEntry(const QString& name)
{
    if (!name.isEmpty() && name[0] >= QLatin1Char('0') && name[0] <= QLatin1Char('9')) {
        Refuse(AppString(IDS_FIRST_NOT_DIGIT));
        return false;
    }
    if (!IsValidUserNameText(name)) {
        Refuse(AppString(IDS_INVALID_CHAR));
        return false;
    }
    return true;
}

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
