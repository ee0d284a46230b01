// Must not compile: a lone Latin-1 byte is no UTF-8 (see extra.cmake).
#include "platform/Cp1252Literal.h"

const char* const kByte = "Schl\xFCssel"_cp;
