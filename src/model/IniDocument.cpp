/*
 * Builds an INI file in memory and writes it out in one step. Each set call cleans its texts,
 * finds or adds the section, then finds the key through that section's hash table and either
 * points it at a new value or appends it. Sections and entries stay in the order they were added,
 * which is the order of the output. The free functions work on one global document, which
 * IniCreate must make before values can be set or saved.
 */
#include "model/IniDocument.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/files/AtomicFile.h"

namespace {

std::string CleanValue(std::string_view value)
{
    std::string out(value);
    // The cast matters where char is signed: a Windows-1252 letter such as 0xE4 would be negative
    // there and be taken for a control character.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return out;
}

std::unique_ptr<CIniDocument> g_document;
std::string g_lastSaveError;

} // namespace

// Replaces one character by one, so "A]B" becomes "A_B". Names that become equal this way share
// one section.
std::string IniSectionName(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ']')
            c = '_';
    return out;
}

// A configuration holds a few hundred thousand keys, so the document keeps
// each section's names and values in one growing buffer and finds keys through
// an open-addressing table on the case-folded name: no allocation per key.
struct CIniDocument::Impl {
    // Offsets instead of pointers or views, because appending to the section's text can move the
    // buffer.
    struct Entry {
        uint32_t keyOff, keyLen, valueOff, valueLen;
    };
    struct Section {
        std::string name;
        std::string text; // keys and values, back to back
        std::vector<Entry> entries;
        std::vector<uint32_t> hashSlots; // entry index + 1, 0 = free

        std::string_view Key(const Entry& e) const { return std::string_view(text).substr(e.keyOff, e.keyLen); }
        std::string_view Value(const Entry& e) const { return std::string_view(text).substr(e.valueOff, e.valueLen); }
    };

    std::vector<Section> sections;
    std::unordered_map<std::string, uint32_t> sectionIndex; // folded name -> index
    uint32_t lastSection = UINT32_MAX;

    Section& FindOrAddSection(const std::string& name)
    {
        // Successive keys of one section skip the folding and the map lookup. The initial
        // UINT32_MAX fails the range test, so the first call goes to the map.
        if (lastSection < sections.size() && platform::EqualsNoCaseAscii(sections[lastSection].name, name))
            return sections[lastSection];
        const auto [it, inserted] =
            sectionIndex.emplace(platform::AsciiFoldCopy(name), static_cast<uint32_t>(sections.size()));
        if (inserted)
            sections.push_back(Section{name, {}, {}, std::vector<uint32_t>(64, 0)});
        lastSection = it->second;
        return sections[lastSection];
    }

    // Every entry is placed anew because its slot depends on the table size. The size starts at 64
    // and doubles, so it stays a power of two, as the mask requires.
    static void Grow(Section& s)
    {
        std::vector<uint32_t> hashSlots(s.hashSlots.size() * 2, 0);
        const std::size_t mask = hashSlots.size() - 1;
        for (uint32_t i = 0; i < s.entries.size(); ++i) {
            std::size_t at = platform::AsciiFoldHash(s.Key(s.entries[i])) & mask;
            while (hashSlots[at] != 0)
                at = (at + 1) & mask;
            hashSlots[at] = i + 1;
        }
        s.hashSlots.swap(hashSlots);
    }

    int Set(const std::string& sectionName, std::string_view key, std::string_view value)
    {
        Section& s = FindOrAddSection(sectionName);
        // Keeps at least half the slots free, so probing always ends at a free one. With 64 slots
        // and 32 entries, 66 > 64 makes the table grow. This comes before the mask is taken, since
        // growing changes it.
        if ((s.entries.size() + 1) * 2 > s.hashSlots.size())
            Grow(s);
        const std::size_t mask = s.hashSlots.size() - 1;
        std::size_t at = platform::AsciiFoldHash(key) & mask;
        for (; s.hashSlots[at] != 0; at = (at + 1) & mask) {
            Entry& e = s.entries[s.hashSlots[at] - 1];
            if (platform::EqualsNoCaseAscii(s.Key(e), key)) {
                // Replaced in place: the key keeps its position and first spelling.
                e.valueOff = static_cast<uint32_t>(s.text.size());
                e.valueLen = static_cast<uint32_t>(value.size());
                // The old value's bytes stay in the buffer, but no entry refers to them any more,
                // so they are not written.
                s.text.append(value);
                return 1;
            }
        }
        Entry e{static_cast<uint32_t>(s.text.size()), static_cast<uint32_t>(key.size()), 0, 0};
        s.text.append(key);
        e.valueOff = static_cast<uint32_t>(s.text.size());
        e.valueLen = static_cast<uint32_t>(value.size());
        s.text.append(value);
        s.entries.push_back(e);
        // The probe loop ended on this free slot. The new size is the entry's index + 1, the form
        // the slots use.
        s.hashSlots[at] = static_cast<uint32_t>(s.entries.size());
        return 2;
    }
};

CIniDocument::CIniDocument() : m_impl(std::make_unique<Impl>()) {}

CIniDocument::~CIniDocument() = default;

int CIniDocument::SetString(std::string_view section, std::string_view key, std::string_view value)
{
    // Keys get the same cleaning as values, so a line break in a key cannot split its line either.
    return m_impl->Set(IniSectionName(section), CleanValue(key), CleanValue(value));
}

int CIniDocument::SetLong(std::string_view section, std::string_view key, int32_t value)
{
    return SetString(section, key, platform::FormatInt32(value));
}

std::string CIniDocument::ToText() const
{
    // An upper estimate: 8 covers the brackets, the line end and the gap between sections, 5 the "
    // = " and line end of each key. Replaced values still count.
    std::size_t size = 0;
    for (const Impl::Section& s : m_impl->sections)
        size += s.name.size() + 8 + s.text.size() + 5 * s.entries.size();
    std::string out;
    out.reserve(size);
    bool first = true;
    for (const Impl::Section& s : m_impl->sections) {
        if (!first)
            out += "\r\n\r\n";
        first = false;
        out += '[';
        out += s.name;
        out += "]\r\n";
        for (const Impl::Entry& e : s.entries) {
            out += s.Key(e);
            out += " = ";
            out += s.Value(e);
            out += "\r\n";
        }
    }
    return out;
}

int CIniDocument::SaveFile(const std::string& path, std::string* error) const
{
    if (!platform::WriteFileAtomic(path, ToText(), error))
        return kIniFileError;
    return 0;
}

void IniCreate()
{
    g_document = std::make_unique<CIniDocument>();
}

int IniSetString(std::string_view section, std::string_view key, std::string_view value, std::string_view)
{
    if (!g_document)
        return 0;
    return g_document->SetString(section, key, value);
}

int IniSetLong(std::string_view section, std::string_view key, int32_t value)
{
    if (!g_document || section.empty() || key.empty())
        return 0;
    return g_document->SetLong(section, key, value);
}

int IniSaveFile(const std::string& path)
{
    // Cleared first, so an earlier failure's text does not outlive a later success; without a
    // document the text stays empty too.
    g_lastSaveError.clear();
    if (!g_document)
        return -1;
    return g_document->SaveFile(path, &g_lastSaveError);
}

const std::string& IniLastSaveError()
{
    return g_lastSaveError;
}

void IniFree()
{
    g_document.reset();
}

// The pointer is good only until the next IniCreate or IniFree, as both destroy the document it
// points to.
CIniDocument* IniDocument()
{
    return g_document.get();
}
