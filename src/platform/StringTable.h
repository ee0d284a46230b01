#pragma once
// The program's German string table: numeric id -> text as Windows-1252
// bytes. Texts with umlauts are stored as CP1252 bytes so that comparisons
// with model texts (EqualsStringResource) match byte for byte.
#include <cstdint>
#include <span>
#include <string>

namespace platform {

struct StringEntry {
    uint32_t id;
    const char* text; // Windows-1252, zero-terminated
};

// The text of `id` in the current language (a loaded language library's text,
// else the built-in German one), or an empty string when there is none.
std::string LoadStringResource(uint32_t id);

// Lookup of the loaded language library: null for ids it does not translate.
// Installed by the application at start-up (null: German only).
using StringOverride = const std::string* (*)(uint32_t id);
void SetStringOverride(StringOverride lookup);

// True when the table holds `id` (an entry may be the empty text).
bool HasStringResource(uint32_t id);

// Every entry, in table order (for checks and the language library).
std::span<const StringEntry> StringTableEntries();

} // namespace platform
