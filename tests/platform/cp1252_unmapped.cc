// Must not compile: the arrow has no Windows-1252 byte (see extra.cmake).
#include "platform/Cp1252Literal.h"

const char* const kArrow = "a → b"_cp;
