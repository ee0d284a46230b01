/*
 * Two stateless lookups keyed by the same code: a switch gives the span, a short list the
 * signedness, so a new unsigned code needs an entry in both.
 */
#include "model/RangeCodeSpan.h"

double RangeCodeSpan(uint8_t code)
{
    switch (code) {
    case 1:
        return 250;
    case 2:
        return 1250;
    case 3:
        return 500;
    case 10:
    case 19:
        return 40;
    case 17:
        return 10;
    case 18:
        return 20;
    case 20:
    case 43:
        return 120;
    case 30:
        return 4878;
    // Over a 16-bit word this span makes one count worth exactly 1.
    case 31:
        return 65536;
    case 33:
        return 6;
    case 34:
        return 12;
    case 35:
        return 24;
    case 36:
        return 50;
    case 37:
        return 100;
    case 38:
        return 200;
    case 39:
        return 400;
    case 40:
        return 800;
    case 41:
        return 30;
    case 42:
        return 60;
    case 44:
        return 250;
    case 45:
        return 500;
    case 46:
        return 1000;
    case 47:
        return 2000;
    case 48:
        return 4000;
    // Gaps in the numbering, such as 0 or 32, land here too.
    default:
        return 2;
    }
}

bool RangeCodeUnsigned(uint8_t code)
{
    // Codes 3 and 45 both span 500, yet only 3 is unsigned, so the span alone cannot tell how to
    // read a word.
    return code == 2 || code == 3 || code == 30 || code == 31;
}
