/*
 * Turns free texts into C identifiers and hands out names that are unique within one scope. The
 * caller first reserves the names of a scope, of which the valid ones are recorded, and then takes
 * them in order; a text that has to be changed steps around both the reserved and the taken names.
 * Both sets use the same container, which starts as a plain list and becomes a hash set as it
 * grows.
 */
#include "dbc/DbcNames.h"

#include <array>
#include <utility>

#include "platform/Numbers.h"

namespace dbc {
namespace {

constexpr bool IdentifierStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

constexpr bool IdentifierChar(char c)
{
    return IdentifierStart(c) || (c >= '0' && c <= '9');
}

// Every name of a file passes here: one look-up per byte.
constexpr std::array<bool, 256> kIdentifierChar = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] = IdentifierChar(static_cast<char>(c));
    return t;
}();

} // namespace

bool IsDbcIdentifier(std::string_view name)
{
    if (name.empty() || !IdentifierStart(name.front()))
        return false;
    for (const char c : name)
        if (!kIdentifierChar[static_cast<unsigned char>(c)])
            return false;
    return true;
}

// "1 V" becomes "_1_V": the leading digit stays and gets a prefix, for which the reserve holds one
// extra byte.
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
    if (!many.empty())
        return many.insert(name).second; // hashed once
    if (Has(name))
        return false;
    if (few.size() < kFew) {
        few.push_back(name);
        return true;
    }
    // The 49th different name moves the whole set into the hash set. `few` keeps its old entries,
    // but once `many` is non-empty only `many` is consulted.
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
    return Take(std::string(raw));
}

std::string DbcNameScope::Take(std::string&& raw)
{
    if (IsDbcIdentifier(raw) && m_taken.Add(raw))
        return std::move(raw);
    m_altered = true;
    const std::string base = DbcIdentifier(raw);
    std::string name = base;
    // With "A_B" reserved, "A B" has the base "A_B" and is written as "A_B_2", so a later "A_B"
    // still passes unchanged.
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
