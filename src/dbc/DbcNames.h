#pragma once
// Message and signal names as DBC readers take them: C identifiers, each
// message name once per file, each signal name once per message. The user's
// texts (module and channel names) stay as typed in the set-up; only the file
// carries them in this form. A name that already is a valid identifier and
// unique in its scope is written unchanged, so that peers and stored logger
// set-ups that refer to it keep finding it.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace dbc {

// True for a C identifier: a letter or "_", then letters, digits and "_" (ASCII only).
bool IsDbcIdentifier(std::string_view name);

// `name` as an identifier: every byte outside A-Z, a-z, 0-9 and "_" becomes
// "_" (a Windows-1252 umlaut is one byte, so one "_"), a leading digit gets
// "_" in front, and an empty name is "_".
std::string DbcIdentifier(std::string_view name);

// The names of one scope (a file's messages, one message's signals).
// Reserve every name the scope will be asked for first; then Take gives
// each its written form in order: a valid identifier met for the first time
// unchanged, any other the identifier of DbcIdentifier with "_2", "_3" ...
// behind it where that is taken or reserved by a valid name of the scope.
class DbcNameScope {
public:
    void Reserve(const std::string& raw);
    std::string Take(const std::string& raw);
    std::string Take(std::string&& raw); // hands `raw` back without a copy where it stays
    void Clear();
    // Whether Take gave a name other than the one asked for.
    bool Altered() const { return m_altered; }

private:
    // A message holds a few dozen names at most: searched side by side
    // until a scope grows beyond that (a file's messages), then hashed.
    struct Names {
        std::vector<std::string> few;
        std::unordered_set<std::string> many;
        bool Has(const std::string& name) const;
        bool Add(const std::string& name); // false when it was there
        void Clear();
    };
    Names m_reserved; // valid names the scope holds
    Names m_taken;    // names written
    bool m_altered = false;
};

} // namespace dbc
