#pragma once
// Small builders for hand-made module snapshots of the DBC tests.
#include <clocale>
#include <fstream>
#include <iterator>
#include <string>

#include "common/TestPaths.h"
#include "dbc/DbcModuleExport.h"

namespace dbctest {

// Fixtures of further DBC files, and the six header lines of every DBC file.
inline const std::string kAppendData = TestData() + "/dbc_append/";
inline const std::string kDbcHeader =
    "VERSION \"HIPBNYYYYYYYYYYYYYYYYYYYYYYYYYYY\"\r\n\r\nBS_:\r\n\r\nBU_: VELDRA VECTOR\r\n\r\n";

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline dbc::DbcModuleView Module(const std::string& designation, const std::string& serial, uint8_t byteOrder = 1)
{
    dbc::DbcModuleView m;
    m.designation = designation;
    m.serialText = serial;
    m.fullDesignation = "ZEB_" + designation;
    m.byteOrder = byteOrder;
    return m;
}

// An active channel with scale 1 and offset 0.
inline dbc::DbcChannelView& Active(dbc::DbcModuleView& m, int index, const std::string& name, uint32_t identifier,
                                   uint16_t bitOffset)
{
    dbc::DbcChannelView& ch = m.channels[static_cast<size_t>(index)];
    ch.name = name;
    ch.identifier = identifier;
    ch.bitOffset = bitOffset;
    ch.flags = 1;
    return ch;
}

// Runs a scope under a German numeric locale (decimal comma), as Qt leaves
// the process after start-up.
class GermanLocale {
public:
    GermanLocale() : m_old(std::setlocale(LC_ALL, nullptr))
    {
        available = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~GermanLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    bool available = false;

private:
    std::string m_old;
};

} // namespace dbctest
