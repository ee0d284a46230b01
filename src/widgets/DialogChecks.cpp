/*
 * Checks what the user types into dialogs: module names, whole numbers and serial numbers. The
 * Check functions show the refusal themselves and return false, so a caller only has to stop. The
 * name rule itself shows nothing and can be tested without a message.
 */
#include "widgets/DialogChecks.h"

#include "model/ModuleCopy.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"
#include "widgets/AppStrings.h"
#include "widgets/LanguageLibrary.h"

namespace {
enum : uint32_t { IDS_INVALID_CHAR = 61236, IDS_FIRST_NOT_DIGIT = 61334 };

void Refuse(const std::string& text)
{
    platform::ShowMessage(text, AppString(IDS_APP_TITLE), platform::MB_OK | platform::MB_ICONWARNING);
}
} // namespace

// ASCII only: umlauts and blanks are refused.
bool IsNameChar(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsValidUserNameText(const QString& text)
{
    for (const QChar c : text)
        if (!IsNameChar(c.unicode()))
            return false;
    return true;
}

// The leading digit is tested first, so "1 a" reports the digit and not the blank. An empty name
// gives 0, meaning accepted.
uint32_t ModuleNameRefusal(const QString& name)
{
    if (!name.isEmpty() && name[0] >= QLatin1Char('0') && name[0] <= QLatin1Char('9'))
        return static_cast<uint32_t>(IDS_FIRST_NOT_DIGIT);
    return IsValidUserNameText(name) ? 0u : static_cast<uint32_t>(IDS_INVALID_CHAR);
}

QString ModuleNameFollowingRule(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        // Digits are dropped only until the first character is kept: "12-a b" becomes "_a_b", and
        // "12" becomes empty.
        if (out.isEmpty() && c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            continue;
        out += IsNameChar(c.unicode()) ? c : QLatin1Char('_');
    }
    return out.left(kModuleNameMaxLength);
}

bool CheckModuleNameEntry(const QString& name)
{
    const uint32_t refusal = ModuleNameRefusal(name);
    if (refusal != 0)
        Refuse(AppString(refusal));
    return refusal == 0;
}

// The text is joined as Windows-1252 bytes (\xFC is ü), so the field name must come in the same
// encoding.
std::string IntegerRangeText(const std::string& field, int64_t min, int64_t max)
{
    return "Geben Sie f\xFCr \"" + field + "\" eine ganze Zahl zwischen " + std::to_string(min) + " und " +
           std::to_string(max) + " ein.";
}

bool CheckIntegerEntry(const QString& text, const std::string& field, int32_t min, int32_t max, int32_t& value)
{
    int32_t v = 0;
    // Both bounds are allowed values. The caller's value is written only after all tests pass, so
    // a refused entry leaves it unchanged.
    if (!platform::ParseInt32Strict(platform::FromQString(text), v) || v < min || v > max) {
        Refuse(IntegerRangeText(field, min, max));
        return false;
    }
    value = v;
    return true;
}

bool CheckSerialNotInUse(int32_t serial, int except)
{
    if (!SerialNumberInUse(serial, except))
        return true;
    Refuse("Die Seriennummer " + std::to_string(serial) + " hat bereits ein anderes Modul der Konfiguration.");
    return false;
}
