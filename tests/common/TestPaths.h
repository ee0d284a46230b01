// Where the test data and the built program lie, found at run time from the
// test program's own place in the build folder: no test file has a path of
// this clone compiled in, so each compiles the same in any clone and a
// second clone builds from the compiler cache.
#pragma once

#include <string>
#include <string_view>

const char* TestDataDir(); // tests/data of the source tree
const char* BinDir();      // bin/ of the build: the program and the driver stand-in

// rest is empty or starts with '/'.
inline std::string TestData(std::string_view rest = {})
{
    return std::string(TestDataDir()).append(rest);
}

inline std::string BinPath(std::string_view rest = {})
{
    return std::string(BinDir()).append(rest);
}

#ifdef QT_CORE_LIB
#include <QString>

inline QString TestDataQ(std::string_view rest = {})
{
    return QString::fromStdString(TestData(rest));
}

inline QString BinPathQ(std::string_view rest = {})
{
    return QString::fromStdString(BinPath(rest));
}
#endif
