#pragma once
// Small text and number helpers of the model, used by the designation code,
// the grids, the plan import and the dialogs. Locale-free throughout.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The number at the start of the text; commas count as decimal points, so
// "1,5" and "1.5" both give 1.5. No number gives 0; never a non-finite value.
double ParseLocaleDouble(std::string_view text);
// "%f" (six decimals, decimal point).
std::string FormatDouble(double value);
// "%d".
std::string FormatInt(int32_t value);
// Case-sensitive substring test; an empty text is always contained.
bool ContainsText(std::string_view text, std::string_view part);
// True when the text equals the string-table entry exactly (a missing entry is the empty text).
bool EqualsStringResource(std::string_view text, uint32_t id);
// Pieces between separators, empty ones included; an empty text gives one empty piece.
std::vector<std::string> SplitText(std::string_view text, char separator);
