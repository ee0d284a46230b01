#pragma once
// The one boundary between the Windows-1252 texts of the model and QString.
#include <QString>
#include <string>

#include "platform/Cp1252.h"

namespace platform {

inline QString ToQString(const std::string& cp1252)
{
    std::u16string u = Cp1252ToUtf16(cp1252);
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

inline std::string FromQString(const QString& text)
{
    return Utf16ToCp1252(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

} // namespace platform
