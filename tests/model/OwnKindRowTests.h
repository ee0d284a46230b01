#pragma once
// The table's own tests ask the own-row questions (model/OwnKindRows.h), as
// the friend the model names for them.
#include <span>
#include <string>
#include <string_view>

#include "common/KindRowCheck.h"
#include "model/OwnKindRows.h"

struct OwnKindRowTests {
    static bool IsKind(std::string_view designation, ModuleKind kind) { return OwnKindRow::IsKind(designation, kind); }
    static bool IsKindWord(std::string_view designation, ModuleKind kind)
    {
        return OwnKindRow::IsKindWord(designation, kind);
    }
    static ModuleKindSet Rows(std::string_view designation) { return OwnKindRow::Rows(designation); }
    static const ModuleKindRow* AllRows(size_t& count) { return OwnKindRow::AllRows(count); }
    static const ModuleKindRow* RowOfProduct(int32_t number) { return OwnKindRow::RowOfProduct(number); }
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
// The table's rows, ours and the registered ones.
inline std::span<const ModuleKindRow> AllRows()
{
    size_t count = 0;
    const ModuleKindRow* rows = OwnKindRowTests::AllRows(count);
    return {rows, count};
}
inline const ModuleKindRow* RowOfProduct(int32_t number)
{
    return OwnKindRowTests::RowOfProduct(number);
}
// Every row that leaves a behaviour out, each naming what: "Zaehlwerk: firmware list".
inline std::string RowsWithMissingBehaviours()
{
    std::string report;
    for (const ModuleKindRow& row : AllRows())
        if (std::string missing = testutil::MissingBehaviours(row); !missing.empty())
            report += std::string(row.word) + ": " + missing + "\n";
    return report;
}
} // namespace ownrow
