#pragma once
// Fixtures of the DBC reader tests: DBC files written by hand.
#include <string>

#include "DbcTestSupport.h"

namespace dbctest {

inline const std::string kReadData = std::string(MORVALINK_TEST_DATA) + "/dbc_read/";
inline const char* const kReadFixtures[] = {"sample.dbc", "engine.dbc", "mixed_eol.dbc", "late.dbc"};

} // namespace dbctest
