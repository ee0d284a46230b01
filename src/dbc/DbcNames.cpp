#include "dbc/DbcNames.h"

#include "platform/Numbers.h"

namespace dbc {
namespace {

bool IdentifierStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IdentifierChar(char c)
{
    return IdentifierStart(c) || (c >= '0' && c <= '9');
}

} // namespace

bool IsDbcIdentifier(std::string_view name)
{
    if (name.empty() || !IdentifierStart(name.front()))
        return false;
    for (const char c : name)
        if (!IdentifierChar(c))
            return false;
    return true;
}

std::string DbcIdentifier(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 1);
    if (name.empty() || (name.front() >= '0' && name.front() <= '9'))
        out += '_';
    for (const char c : name)
        out += IdentifierChar(c) ? c : '_';
    return out;
}

void DbcNameScope::Reserve(const std::string& raw)
{
    if (IsDbcIdentifier(raw))
        m_reserved.insert(raw);
}

std::string DbcNameScope::Take(const std::string& raw)
{
    if (IsDbcIdentifier(raw) && m_taken.insert(raw).second)
        return raw;
    const std::string base = DbcIdentifier(raw);
    std::string name = base;
    for (int32_t n = 2; m_taken.count(name) != 0 || m_reserved.count(name) != 0; ++n)
        name = base + "_" + platform::FormatInt32(n);
    m_taken.insert(name);
    return name;
}

void DbcNameScope::Clear()
{
    m_reserved.clear();
    m_taken.clear();
}

} // namespace dbc
