#pragma once
// Search and replace over a whole text file: the report writers copy a
// template to the report file with a first pass and then fill each marker in
// place. Texts are Windows-1252 bytes. Problems are shown in message boxes
// here; the caller sees only the result. The output is written whole or not
// at all, so a failed pass leaves the previous complete report.
#include <cstdint>
#include <string>

// Seven option words (0 off, anything else on), in this order.
struct ReplaceOptions {
    int32_t strictWholeWord = 0; // strict word rules (implies wholeWord)
    int32_t wholeWord = 0;       // plain word rules
    int32_t matchAtTextEnd = 0;  // strict rules: an occurrence at the very end counts as a word
    int32_t caseSensitive = 0;
    int32_t inPlace = 0;        // the output file is the input file
    int32_t lfToCrLf = 0;       // every LF of the text becomes CR LF after reading
    int32_t searchCrLfToLf = 0; // every CR LF of the search string becomes LF
};

class CTextFileReplacer {
public:
    explicit CTextFileReplacer(ReplaceOptions options);
    virtual ~CTextFileReplacer() = default;

    // All return 1. An empty file name or search string is refused with a
    // message and the current value stays; an empty replacement is allowed.
    int SetInputFile(const char* name);
    int SetOutputFile(const char* name);
    int SetSearchString(const char* text);
    int SetReplaceString(const char* text);

    // The number of occurrences (word-rule rejects included) when the output
    // was written completely; 0 when the search string does not occur (nothing
    // written) or a step failed.
    int Replace();
    // 2 the search string occurs; 1 it does not; 0 the input could not be read.
    int Find();

    // With `quiet`, a search string that does not occur is not shown; the
    // caller asks SearchMissing() and reports it in its own words.
    void SetQuietWhenMissing(bool quiet) { m_quietWhenMissing = quiet; }
    // True when the last Replace() found no occurrence.
    bool SearchMissing() const { return m_missing; }

    // Windows-1252 upper case, independent of the user's locale.
    static std::string ToUpperCp1252(std::string text);

private:
    bool ReadInput(std::string& text);
    bool Accept(const std::string& text, size_t restStart, size_t at, size_t length) const;

    std::string m_search = "AppWizard";
    std::string m_replace;
    std::string m_input = "Test.TXT";
    std::string m_output = "TestOut.TXT";
    ReplaceOptions m_options;
    int32_t m_found = 0;
    int32_t m_done = 1;
    bool m_quietWhenMissing = false;
    bool m_missing = false;
};
