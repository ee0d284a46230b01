#pragma once
// A grid cell's value as what it is, not as how its text happens to be
// spelled. A check box stores its value as a number through the cell's number
// format: "1" where the column sets no decimals is "1.000000" after a click
// (and a file or a paste may spell it "1.0"). Whoever asks whether a box is
// ticked reads it here, never by comparing the text with "1". Qt-free.
#include <cstdint>
#include <string_view>

// The value a check box shows for a cell text: the number the text begins
// with, truncated (0 off, 1 on, 2 the third state), as the box itself reads
// it; 0 for an empty text or one that begins with no number.
int32_t CheckBoxValue(std::string_view text);
// Whether the box shows a tick of the on state (value 1).
bool IsCheckBoxOn(std::string_view text);
