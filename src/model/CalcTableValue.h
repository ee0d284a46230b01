#pragma once
// The values of the logger's calculation tables: the configuration file and
// vandrel.cfg keep each one as "%f" text of a double, and a value typed or
// read for a table is taken only when that text is the very number given.
// Qt-free.
#include <string>
#include <string_view>

// Empty when the number `text` stands for (a decimal form, already read as
// `value`) is what the files would hold for `value`; otherwise why not, in
// German, ending with the text that would be stored: six decimals are all
// the files keep, and a double keeps about 16 significant digits.
std::string CalcTableValueChange(std::string_view text, double value);
