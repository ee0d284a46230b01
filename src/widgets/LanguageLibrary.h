#pragma once
// Language resources. German is built into the program; another language
// comes from a language library "Morvalink<id>.lng" beside the program (the
// id in lower-case hexadecimal, at least two digits: 09, 409, c07). A
// library is a small Windows-1252 text file of ours with the translated
// string-table texts and menu texts; it holds no code, and it is looked for
// only in the program's own folder.
#include <QString>
#include <cstdint>
#include <string>
#include <unordered_map>

class CLanguageLibrary {
public:
    // German as spoken in Germany: the built-in language.
    static constexpr uint16_t kGermanGermany = 0x0407;

    // "Morvalink09.lng" for id 9, "Morvalink409.lng" for 0x0409.
    static QString FileName(uint16_t langId);

    // Reads the library of `langId` from `programDir`; false when it is
    // missing or unreadable (then nothing changes).
    bool Load(const QString& programDir, uint16_t langId);
    // Parses library text; false when it holds no entry at all.
    bool Parse(const std::string& content);
    void Clear();

    bool IsLoaded() const { return m_loaded; }
    uint16_t LanguageId() const { return m_langId; }

    // Translated string-table text, or null when the library has none.
    const std::string* Text(uint32_t id) const;
    // Translated menu text of a command id (popups use 0, 1, ... by position).
    const std::string* MenuText(uint32_t id) const;
    const std::string* PopupText(uint32_t index) const;

private:
    bool m_loaded = false;
    uint16_t m_langId = 0;
    std::unordered_map<uint32_t, std::string> m_strings;
    std::unordered_map<uint32_t, std::string> m_menu;
    std::unordered_map<uint32_t, std::string> m_popups;
};

// The resources in use (the framework's resource handle): empty = German.
CLanguageLibrary& LanguageResources();

// A string-table text in the current language (Windows-1252): the library's
// text when a library is in use and has the id, else the built-in German one.
std::string AppString(uint32_t id);
// The same for a menu item; `german` is the built-in text.
std::string AppMenuText(uint32_t id, const char* german);
std::string AppPopupText(uint32_t index, const char* german);

// Windows language id of a locale name such as "de_AT.UTF-8" or "en-US";
// 0 when the locale has none (the C/POSIX locale, unknown languages).
uint16_t LanguageIdFromLocaleName(const QString& name);
// The user's default language id (from the process locale).
uint16_t UserDefaultLanguageId();
// The system's default language id (from the system-wide locale setting).
uint16_t SystemDefaultLanguageId();
