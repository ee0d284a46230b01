#pragma once
// Numbers and names put into a text of the string table or of a language
// library. Such a text is never used as a printf format: a translator's
// stray "%s" must not read arguments that are not there.
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// Replaces the placeholders of `text` ("%d", "%ld", "%u", "%s", "%x" ... with
// optional length modifiers) from left to right by `values`; "%%" becomes "%".
// Placeholders beyond the values, and anything else after a '%', stay as
// they are.
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values);

} // namespace platform
