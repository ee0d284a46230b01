#pragma once
// Reading of INI profile files with the semantics of the Windows profile
// functions (GetPrivateProfileSectionNames / String / Int) that the
// configuration loader and single-key readers rely on:
// - section and key names compare without regard to case (ASCII only);
// - the first key of a name inside a section wins;
// - values are trimmed of blanks and of one pair of enclosing quotes;
// - a missing key gives the default; a text is cut to the caller's buffer.
// A ProfileFile parses a file once; a load reads every key from that parse.
// Sections with the same name stay separate, so each occurrence can be read
// by its index. Texts are bytes (Windows-1252), never converted.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// No cut: the whole value.
inline constexpr std::size_t kProfileNoLimit = std::numeric_limits<std::size_t>::max();

// Lower-case in ASCII only; bytes 0x80 and above stay as they are.
char AsciiFold(char c);
std::string AsciiFoldCopy(std::string_view text);
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);
// Hash of the ASCII-folded text (names that compare equal hash equal).
uint64_t AsciiFoldHash(std::string_view text);

// Whole-number prefix of a text as the Windows integer conversion takes it:
// leading blanks, an optional sign, decimal digits; no digits gives 0.
// The value wraps in 32 bits, so "4294967295" gives -1 (0xFFFFFFFF).
int32_t ProfileLeadingInt(std::string_view text);

class ProfileFile {
public:
    ProfileFile() = default;
    // Keys and values point into the file text held here.
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    // Parses the file, read as ReadGuarded reads it (up to kMostSetupBytes).
    // False when it cannot be opened or read, or is refused (`why`, if given,
    // says why in German): the profile is then empty, which reads like a
    // file without sections.
    bool Load(const std::string& path, std::string* why = nullptr);
    // Parses text already in memory (a UTF-8 byte-order mark is skipped,
    // lines may end in CR LF, LF or CR).
    void Parse(std::string_view text);
    // The text parsed last, as read or given.
    std::string_view Text() const { return m_text; }

    // Section names in file order, duplicates included (sections with an
    // empty name are not listed, as the Windows function omits them).
    std::size_t SectionCount() const { return m_sections.size(); }
    const std::string& SectionName(std::size_t index) const { return m_sections[index].name; }
    std::vector<std::string> SectionNames() const;
    // Index of the first section of that name, or -1.
    int FindSection(std::string_view name) const;

    // Reads by section index (each occurrence of a duplicated name reads its own keys).
    // True and the value when the key is present (cut to bufferSize - 1 bytes).
    bool Find(std::size_t section, std::string_view key, std::string* value,
              std::size_t bufferSize = kProfileNoLimit) const;
    // GetPrivateProfileString: the value, or the default (trailing blanks removed) when missing.
    std::string GetString(std::size_t section, std::string_view key, std::string_view def,
                          std::size_t bufferSize = kProfileNoLimit) const;
    // GetPrivateProfileInt: the default when missing or empty, else the leading number.
    int32_t GetInt(std::size_t section, std::string_view key, int32_t def) const;
    bool HasKey(std::size_t section, std::string_view key) const;
    // Number of distinct keys of a section: bounds counts read from the file.
    std::size_t KeyCount(std::size_t section) const;
    // Keys of all listed sections together.
    std::size_t TotalKeyCount() const;
    // Lines that are neither blank, a comment, a section line nor a key
    // ("name = value"): text from which nothing could be read.
    std::size_t UnreadLines() const { return m_unreadLines; }

    // The same by section name (the first section of that name).
    std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                          std::size_t bufferSize = kProfileNoLimit) const;
    int32_t GetInt(std::string_view section, std::string_view key, int32_t def) const;

private:
    // Keys and values are views into m_text (trimming and unquoting only
    // narrow them); each section finds its keys through an open-addressing
    // table on the case-folded name, so a parse allocates almost nothing per key.
    struct Entry {
        std::string_view key;
        std::string_view value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;      // first occurrence of each key only
        std::vector<uint32_t> slotTable; // entry index + 1, 0 = free
    };

    const std::string_view* Lookup(std::size_t section, std::string_view key) const;
    static void AddKey(Section& s, std::string_view key, std::string_view value);
    void ParseOwnText();

    std::string m_text;
    std::vector<Section> m_sections;
    std::size_t m_unreadLines = 0;
};

// Single-key reads straight from a file, as dialogs do with the first
// section's CYCLE_TIME or TIME_OUT. Each call reads the file anew; its parse
// is reused while the bytes are those parsed last.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    const std::string& path, std::size_t bufferSize = kProfileNoLimit);
int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t def, const std::string& path);
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& path);

} // namespace platform
