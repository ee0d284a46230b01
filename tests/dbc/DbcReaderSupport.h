#pragma once
// Fixtures of the DBC reader tests: DBC files written by hand.
#include <string>

#include "DbcTestSupport.h"
#include "common/TestPaths.h"

namespace dbctest {

inline const std::string kReadData = TestData() + "/dbc_read/";
inline const char* const kReadFixtures[] = {"sample.dbc", "engine.dbc", "mixed_eol.dbc", "late.dbc"};

} // namespace dbctest
