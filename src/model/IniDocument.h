#pragma once
// The in-memory INI document through which the configuration file is written.
// One document exists while a configuration is saved; every section writer
// sets its keys into it and the whole file is then saved in one piece.
// Output: "[name]" lines, "key = value" lines, CR LF line ends, two empty
// lines between sections, sections and keys in the order first set; setting a
// key again replaces its value in place. Names compare without regard to case
// (ASCII). Texts are bytes (Windows-1252), written unchanged, except that
// control characters in values (CR, LF ...) become blanks and "]" or control
// characters in section names become "_", so no value can break its line or
// open a section of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Result of a save that could not write its file.
inline constexpr int kIniFileError = -3;

class CIniDocument {
public:
    CIniDocument();
    ~CIniDocument();
    CIniDocument(const CIniDocument&) = delete;
    CIniDocument& operator=(const CIniDocument&) = delete;

    // 2 inserted, 1 replaced.
    int SetString(std::string_view section, std::string_view key, std::string_view value);
    int SetLong(std::string_view section, std::string_view key, int32_t value);
    // The file's bytes as they would be saved.
    std::string ToText() const;
    // Saves atomically: 0 done; -3 when the file cannot be written (the old
    // file then stays as it was).
    int SaveFile(const std::string& path, std::string* error = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The section name as the document writes it ("]" and control characters
// replaced); writers that compare section names use this form.
std::string IniSectionName(std::string_view name);

// The writer's global document.
// IniCreate: creates an empty document (an existing one is replaced).
void IniCreate();
// 0 when there is no document, else the document's result. The path argument
// of the original call is not used.
int IniSetString(std::string_view section, std::string_view key, std::string_view value,
                 std::string_view unusedPath = {});
// "%ld" of a 32-bit value (an unsigned field with bit 31 set prints negative).
// 0 when there is no document or section or key is empty, else the document's result.
int IniSetLong(std::string_view section, std::string_view key, int32_t value);
// -1 without a document, -3 when the file cannot be written, else the save
// result (0 done). The save is atomic.
int IniSaveFile(const std::string& path);
// Reason of the last failed IniSaveFile (system error text), empty after success.
const std::string& IniLastSaveError();
void IniFree();
// The global document, or null; for writers that take it as a parameter.
CIniDocument* IniDocument();
