#pragma once
// The questions by a kind's own row: whether a designation matches the row of
// that very kind, not a row that behaves like it. A new kind that works like
// one of ours never answers them for ours, so a decision of the program that
// asked them would treat the newcomer unlike the kind it names. They are
// therefore closed twice: the header is internal to the model (layers.txt),
// and the questions are private, open only to the friends named below, each
// with its line in docs/adding-a-module-kind.md ("Where only our own row
// answers"). Everything else asks by behaviour: BehavesLike, IsKindWordLike,
// ModuleKindSet(designation, aspect), the table's columns and predicates.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/ModuleKinds.h"

class OwnKindRow {
    OwnKindRow() = delete;

    // Whether the designation matches the row of `kind` (one word test, not the whole table).
    static bool IsKind(std::string_view designation, ModuleKind kind);
    // Whether the designation is the word of the row of `kind` itself, nothing added.
    static bool IsKindWord(std::string_view designation, ModuleKind kind);
    // The rows the designation matches, one bit per ModuleKind.
    static ModuleKindSet Rows(std::string_view designation) { return ModuleKindSet(designation); }
    // The rows themselves in table order, the registered ones last: each
    // row's kind and word are what an own-row question reads.
    static const ModuleKindRow* AllRows(size_t& count);
    // The row that lists a product number; null when none does.
    static const ModuleKindRow* RowOfProduct(int32_t number);

    // The table's own tests (tests/model): that each row matches its words,
    // that a registered row gets a kind of its own and answers none of ours.
    friend struct OwnKindRowTests;
};
