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

bool DbcNameScope::Names::Has(const std::string& name) const
{
    if (!many.empty())
        return many.count(name) != 0;
    for (const std::string& n : few)
        if (n == name)
            return true;
    return false;
}

bool DbcNameScope::Names::Add(const std::string& name)
{
    constexpr std::size_t kFew = 48;
    if (Has(name))
        return false;
    if (many.empty() && few.size() < kFew) {
        few.push_back(name);
        return true;
    }
    if (many.empty())
        many.insert(few.begin(), few.end());
    many.insert(name);
    return true;
}

void DbcNameScope::Names::Clear()
{
    few.clear();
    many.clear();
}

void DbcNameScope::Reserve(const std::string& raw)
{
    if (IsDbcIdentifier(raw))
        m_reserved.Add(raw);
}

std::string DbcNameScope::Take(const std::string& raw)
{
    if (IsDbcIdentifier(raw) && m_taken.Add(raw))
        return raw;
    m_altered = true;
    const std::string base = DbcIdentifier(raw);
    std::string name = base;
    for (int32_t n = 2; m_taken.Has(name) || m_reserved.Has(name); ++n)
        name = base + "_" + platform::FormatInt32(n);
    m_taken.Add(name);
    return name;
}

void DbcNameScope::Clear()
{
    m_reserved.Clear();
    m_taken.Clear();
    m_altered = false;
}

} // namespace dbc
