#pragma once
// The one rule for a number the user types into a grid cell: a whole decimal
// number with the point. A comma is the first thing a German hand types, so it
// gets a message of its own; anything else that is no number the general one.
#include <string>
#include <string_view>

namespace platform {

enum class NumberEntry { Number, Comma, NoNumber };

// Checks `text`; `value` receives the number when it is one.
NumberEntry CheckNumberEntry(std::string_view text, double& value);

// The refusal of a check (61321 for a comma, 61713 otherwise); empty for a number.
std::string NumberEntryRefusal(NumberEntry entry);

} // namespace platform
