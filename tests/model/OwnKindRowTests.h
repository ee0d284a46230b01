#pragma once
// The table's own tests ask the own-row questions (model/OwnKindRows.h), as
// the friend the model names for them.
#include <string_view>

#include "model/OwnKindRows.h"

struct OwnKindRowTests {
    static bool IsKind(std::string_view designation, ModuleKind kind) { return OwnKindRow::IsKind(designation, kind); }
    static bool IsKindWord(std::string_view designation, ModuleKind kind)
    {
        return OwnKindRow::IsKindWord(designation, kind);
    }
    static ModuleKindSet Rows(std::string_view designation) { return OwnKindRow::Rows(designation); }
};

namespace ownrow {
inline bool IsKind(std::string_view designation, ModuleKind kind)
{
    return OwnKindRowTests::IsKind(designation, kind);
}
inline bool IsKindWord(std::string_view designation, ModuleKind kind)
{
    return OwnKindRowTests::IsKindWord(designation, kind);
}
inline ModuleKindSet Rows(std::string_view designation)
{
    return OwnKindRowTests::Rows(designation);
}
} // namespace ownrow
