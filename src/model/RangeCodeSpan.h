#pragma once
// How the universal module's range codes scale its 16-bit words: the span
// (S + B) a word covers and whether it is a count from zero (unsigned) or
// around zero (signed). The live display reads the words by it and the DBC
// file declares them by it, so that both say the same.
#include <cstdint>

// S + B of the range code; 2 for a code the table does not know.
double RangeCodeSpan(uint8_t code);
// The codes whose word is an unsigned count: the temperature spans from -50
// degrees up (2, 3) and the frequencies (30, 31).
bool RangeCodeUnsigned(uint8_t code);
