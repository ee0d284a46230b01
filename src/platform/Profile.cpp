/*
 * Splits INI text into sections of key and value views and answers reads by section index or name.
 * Load and Parse both place the bytes in m_text and run ParseOwnText, which hands each key line to
 * AddKey; key reads go through Lookup, which probes the table AddKey built. Since entries point
 * into m_text, the text must be in place before parsing and stay unchanged while they are used.
 * The free functions at the end share one cached parse between threads under a mutex.
 */
#include "platform/Profile.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/TextParts.h"
#include "platform/files/GuardedFile.h"

namespace platform {

char AsciiFold(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    // 'Q' (81) gives 81 - 65 + 97 = 113, 'q'; byte 0xC4 lies above 'Z' and comes back unchanged.
    return (u >= 'A' && u <= 'Z') ? static_cast<char>(u - 'A' + 'a') : c;
}

std::string AsciiFoldCopy(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = AsciiFold(c);
    return out;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiFold(a[i]) != AsciiFold(b[i]))
            return false;
    return true;
}

uint64_t AsciiFoldHash(std::string_view text)
{
    // FNV-1a over the folded bytes.
    uint64_t h = 1469598103934665603ull;
    for (char c : text) {
        // The cast keeps a byte of 0x80 or above from being sign-extended into the upper bits of
        // h. Folding first puts "Key" and "KEY" on the same probe chain.
        h ^= static_cast<unsigned char>(AsciiFold(c));
        h *= 1099511628211ull;
    }
    return h;
}

namespace {

// bufferSize counts the closing null of a C buffer, so 5 leaves room for 4 bytes: "abcdef" gives
// "abcd". Zero is answered first because bufferSize - 1 would wrap to the largest size.
std::string Cut(std::string_view value, std::size_t bufferSize)
{
    if (bufferSize == 0)
        return {};
    if (bufferSize != kProfileNoLimit && value.size() > bufferSize - 1)
        value = value.substr(0, bufferSize - 1);
    return std::string(value);
}

} // namespace

int32_t ProfileLeadingInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsCBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned arithmetic wraps modulo 2^32 where signed overflow would be undefined: "4294967297"
    // ends as 1.
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    // "-5" becomes 4294967291 here, which the cast below turns into -5.
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

bool ProfileFile::Load(const std::string& path, std::string* why)
{
    // Cleared before the read, so a refused file leaves no sections of an earlier load behind.
    m_sections.clear();
    m_unreadLines = 0;
    // Only a regular file of bounded size, through links the user trusts:
    // a set-up may lie in a folder others share.
    std::string text;
    if (ReadGuarded(path, kMostSetupBytes, text, why) != GuardedResult::Ok)
        return false;
    // The text moves into the member before it is parsed: views into the local string would dangle
    // after return.
    m_text = std::move(text);
    ParseOwnText();
    return true;
}

void ProfileFile::AddKey(Section& s, std::string_view key, std::string_view value)
{
    // Keeps the table at most half full, so a probe always meets a free slot and ends. Sizes start
    // at 256 and double, staying powers of two as the masks require: the 129th key needs 258 slots
    // and grows the table to 512.
    if ((s.entries.size() + 1) * 2 > s.slotTable.size()) {
        std::vector<uint32_t> table(std::max<std::size_t>(256, s.slotTable.size() * 2), 0);
        const std::size_t mask = table.size() - 1;
        // Slots depend on the mask, so each entry is placed again; the keys are already distinct
        // and need no comparison.
        for (uint32_t i = 0; i < s.entries.size(); ++i) {
            std::size_t at = AsciiFoldHash(s.entries[i].key) & mask;
            while (table[at] != 0)
                at = (at + 1) & mask;
            table[at] = i + 1;
        }
        s.slotTable.swap(table);
    }
    const std::size_t mask = s.slotTable.size() - 1;
    std::size_t at = AsciiFoldHash(key) & mask;
    // The loop either finds the name or stops at the free slot that the new entry takes below.
    for (; s.slotTable[at] != 0; at = (at + 1) & mask)
        if (EqualsNoCaseAscii(s.entries[s.slotTable[at] - 1].key, key))
            return; // first key of a name wins, as with the Windows functions
    s.entries.push_back(Entry{key, value});
    // After the push the size equals the new index + 1, the form in which 0 can mean free.
    s.slotTable[at] = static_cast<uint32_t>(s.entries.size());
}

void ProfileFile::Parse(std::string_view text)
{
    m_text.assign(text);
    ParseOwnText();
}

void ProfileFile::ParseOwnText()
{
    m_sections.clear();
    m_unreadLines = 0;
    std::string_view text = m_text;
    // substr clamps to the length, so a text shorter than three bytes is compared without error.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    // Keys before the first section, and those of a section with an empty
    // name, belong to no listed section and are dropped.
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines end in CR LF, LF or CR alone (files from older Mac editors):
        // split at either, so a CR-only file is not one long line.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = TrimCBlanks(text.substr(pos, end - pos));
        // Skips one line-end character only; CR LF therefore yields an extra empty line, which is
        // dropped below.
        pos = end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            std::string_view name = line.substr(1);
            // The last ']' closes the name: "[A]B]" gives "A]B". Without one, the rest of the line
            // is the name.
            const std::size_t close = name.rfind(']');
            if (close != std::string_view::npos)
                name = name.substr(0, close);
            name = TrimCBlanks(name);
            if (name.empty()) {
                current = nullptr;
                continue;
            }
            m_sections.push_back(Section{std::string(name), {}, {}});
            // The pointer holds only until the next push_back, which may move the sections; it is
            // set anew right after each one.
            current = &m_sections.back();
            continue;
        }
        const std::size_t eq = line.find('=');
        // Tested before the section check, so lines without '=' count as unread even ahead of the
        // first section.
        if (eq == std::string_view::npos) {
            ++m_unreadLines;
            continue;
        }
        if (current == nullptr)
            continue;
        const std::string_view key = TrimCBlanks(line.substr(0, eq));
        std::string_view value = TrimCBlanks(line.substr(eq + 1));
        // Runs after trimming, so blanks inside the quotes survive. The size test keeps a lone
        // quote character from being taken as both ends of a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        AddKey(*current, key, value);
    }
}

std::vector<std::string> ProfileFile::SectionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_sections.size());
    for (const Section& s : m_sections)
        names.push_back(s.name);
    return names;
}

int ProfileFile::FindSection(std::string_view name) const
{
    const std::string_view trimmed = TrimCBlanks(name);
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        if (EqualsNoCaseAscii(m_sections[i].name, trimmed))
            return static_cast<int>(i);
    return -1;
}

const std::string_view* ProfileFile::Lookup(std::size_t section, std::string_view key) const
{
    // An index past the end means no such section; the overloads by name pass m_sections.size()
    // for that purpose.
    if (section >= m_sections.size())
        return nullptr;
    const Section& s = m_sections[section];
    // A section without keys never got a table; the mask would wrap and the probe would read
    // outside it.
    if (s.slotTable.empty())
        return nullptr;
    key = TrimCBlanks(key);
    const std::size_t mask = s.slotTable.size() - 1;
    for (std::size_t at = AsciiFoldHash(key) & mask; s.slotTable[at] != 0; at = (at + 1) & mask) {
        const Entry& e = s.entries[s.slotTable[at] - 1];
        if (EqualsNoCaseAscii(e.key, key))
            return &e.value;
    }
    return nullptr;
}

bool ProfileFile::Find(std::size_t section, std::string_view key, std::string* value, std::size_t bufferSize) const
{
    const std::string_view* found = Lookup(section, key);
    if (found == nullptr)
        return false;
    // A null value pointer only asks for presence; when the key is missing, the caller's string
    // stays untouched.
    if (value != nullptr)
        *value = Cut(*found, bufferSize);
    return true;
}

std::string ProfileFile::GetString(std::size_t section, std::string_view key, std::string_view def,
                                   std::size_t bufferSize) const
{
    // A key present with an empty value gives the empty text, not the default; GetInt differs
    // here.
    if (const std::string_view* found = Lookup(section, key))
        return Cut(*found, bufferSize);
    while (!def.empty() && def.back() == ' ')
        def.remove_suffix(1);
    return Cut(def, bufferSize);
}

int32_t ProfileFile::GetInt(std::size_t section, std::string_view key, int32_t def) const
{
    const std::string_view* found = Lookup(section, key);
    // "TIME_OUT=" gives def, while "TIME_OUT=abc" gives 0, since a text without digits still
    // counts as a value.
    if (found == nullptr || found->empty())
        return def;
    return ProfileLeadingInt(*found);
}

bool ProfileFile::HasKey(std::size_t section, std::string_view key) const
{
    return Lookup(section, key) != nullptr;
}

std::size_t ProfileFile::KeyCount(std::size_t section) const
{
    return section < m_sections.size() ? m_sections[section].entries.size() : 0;
}

std::size_t ProfileFile::TotalKeyCount() const
{
    std::size_t n = 0;
    for (const Section& s : m_sections)
        n += s.entries.size();
    return n;
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key, std::string_view def,
                                   std::size_t bufferSize) const
{
    const int index = FindSection(section);
    return GetString(index < 0 ? m_sections.size() : static_cast<std::size_t>(index), key, def, bufferSize);
}

int32_t ProfileFile::GetInt(std::string_view section, std::string_view key, int32_t def) const
{
    const int index = FindSection(section);
    return GetInt(index < 0 ? m_sections.size() : static_cast<std::size_t>(index), key, def);
}

namespace {

// The file as ProfileFile::Load reads it. Module commands read TIME_OUT from
// the set-up before each command, a calibration thousands of times: the file
// is read every time (it may have changed), but parsed again only when its
// bytes differ from those of the last parse, which is kept for every thread
// (its own copy of the bytes is what the next read is compared with).
std::shared_ptr<const ProfileFile> ReadProfile(const std::string& path)
{
    static std::mutex lock;
    static std::shared_ptr<const ProfileFile> lastParse;
    std::string text;
    // The read runs outside the lock, so threads do not wait for each other's disk access. A
    // failed read gives an empty profile and leaves the kept parse alone.
    if (ReadGuarded(path, kMostSetupBytes, text) != GuardedResult::Ok)
        return std::make_shared<const ProfileFile>();
    const std::lock_guard<std::mutex> hold(lock);
    // The bytes decide, not the path: two files with equal content share one parse.
    if (!lastParse || text != lastParse->Text()) {
        // A new object is built instead of reparsing the old one, which other threads may still be
        // reading through their shared_ptr.
        auto parse = std::make_shared<ProfileFile>();
        parse->Parse(text);
        lastParse = std::move(parse);
    }
    return lastParse;
}

} // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    const std::string& path, std::size_t bufferSize)
{
    // The temporary pointer keeps the parse alive until the result has been copied out, even if
    // another thread replaces lastParse meanwhile.
    return ReadProfile(path)->GetString(section, key, def, bufferSize);
}

int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t def, const std::string& path)
{
    return ReadProfile(path)->GetInt(section, key, def);
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& path)
{
    return ReadProfile(path)->SectionNames();
}

} // namespace platform
