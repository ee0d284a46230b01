#pragma once
// Measuring ranges of the plan import: range texts to the channel's range
// code, the range a measured span needs, and the range choices per module
// kind. The kind is read from the designation by substring tests.
#include <cstdint>
#include <string>

// True and the code when the text names a range the module kind knows. On
// modules whose designation contains "Uni" the millivolt texts of the
// universal input ("+-25mV" ...) give the universal codes.
bool LookupRangeCode(const std::string& text, const std::string& designation, uint8_t& code);
// The code of the text, or `current` when the text names no range.
uint8_t RangeCodeFromText(const std::string& text, uint8_t current, const std::string& designation = std::string());
// The smallest range of the module kind that holds the upper value of a
// value text "type(lower/upper)" (comma or point; no "/" gives 0).
std::string RangeForValue(const std::string& designation, const std::string& valueText);
// Choice list of the kind, each entry ended by a line feed.
std::string RangeListForKind(const std::string& designation, bool withMillivolts);
