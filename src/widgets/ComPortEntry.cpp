/*
 * Reads the number behind the first upper-case "COM" and shows any refusal itself, so a caller
 * that gets a negative result needs no message of its own.
 */
#include "widgets/ComPortEntry.h"

#include <climits>
#include <cstdint>

#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "widgets/AppStrings.h"
#include "widgets/LanguageLibrary.h"

namespace {
enum : uint32_t {
    IDS_COM_NAME = 61395,
    IDS_COM_HIGH = 61396,
};
} // namespace

int ParseComPortNumber(const std::string& text)
{
    const size_t at = text.find("COM");
    size_t consumed = 0;
    const int64_t value = at == std::string::npos ? 0 : platform::ParseLeadingInt64(text.substr(at + 3), &consumed);
    // Compared in 64 bits before any cast to int: COM3000000000 gives -2 instead of a wrapped port
    // number.
    const bool outsideInt = value < INT_MIN || value > INT_MAX;
    // No number, a negative one or one beyond int names no port.
    if (at == std::string::npos || consumed == 0 || value < 0 || outsideInt) {
        platform::ShowMessage(AppString(IDS_COM_NAME), AppString(IDS_FEHLER), platform::MB_OK | platform::MB_ICONERROR);
        return outsideInt ? -2 : -1;
    }
    // COM0 passes here without a question and returns 0, the same value as Cancel below.
    if (value <= 255)
        return static_cast<int>(value);
    const int answer = platform::ShowMessage(AppString(IDS_COM_HIGH), AppString(IDS_HINWEIS),
                                             platform::MB_OKCANCEL | platform::MB_ICONQUESTION);
    return answer == platform::IDOK ? static_cast<int>(value) : 0;
}
