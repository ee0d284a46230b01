/*
 * Reads a file into memory, searches it and writes the result in one go. Both Replace() and Find()
 * start with ReadInput(), which also applies the line-end options, so the search string is in its
 * final form only after that call. Replace() then walks the occurrences from left to right, asks
 * Accept() about each one and builds the output from the original bytes. The setters must be
 * called before either of them, as names and texts are kept in members.
 */
#include "calibration/TextFileReplacer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PromptHooks.h"
#include "platform/TextParts.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/GuardedFile.h"

namespace {

const char* const kPlainBoundary = " ,.;:!?\r\n";
const char* const kStrictLeft = " \r\n";
const char* const kStrictFollower = ",.:;!?\"\r\n";

// The end of the text (NUL) belongs to every set.
bool IsCharInSet(char c, const char* set)
{
    return c == '\0' || std::strchr(set, c) != nullptr;
}

} // namespace

CTextFileReplacer::CTextFileReplacer(ReplaceOptions options) : m_options(options)
{
    // Accept() tests wholeWord first, so strict rules alone would be passed over and every
    // occurrence accepted.
    if (m_options.strictWholeWord)
        m_options.wholeWord = 1;
}

int CTextFileReplacer::SetInputFile(const char* name)
{
    if (name == nullptr || *name == '\0') {
        platform::ShowMessage("No filename was selected! Will use default filename " + m_input + ".", "");
        return 1;
    }
    m_input = name;
    return 1;
}

int CTextFileReplacer::SetOutputFile(const char* name)
{
    if (name == nullptr || *name == '\0') {
        platform::ShowMessage("No filename was selected! Will use default filename " + m_output + ".", "");
        return 1;
    }
    m_output = name;
    return 1;
}

int CTextFileReplacer::SetSearchString(const char* text)
{
    if (text == nullptr || *text == '\0') {
        platform::ShowMessage("Search string was empty!\nWill be using default search string \"" + m_search + "\".",
                              "");
        return 1;
    }
    m_search = text;
    return 1;
}

int CTextFileReplacer::SetReplaceString(const char* text)
{
    m_replace = text != nullptr ? text : "";
    return 1;
}

std::string CTextFileReplacer::ToUpperCp1252(std::string text)
{
    // One byte becomes one byte, so a position found in the upper-case copy is valid in the
    // original text as well.
    for (char& ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'a' && c <= 'z')
            ch = static_cast<char>(c - 0x20);
        else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) // à..þ without ÷
            ch = static_cast<char>(c - 0x20);
        else if (c == 0x9A || c == 0x9C || c == 0x9E) // š œ ž
            ch = static_cast<char>(c - 0x10);
        else if (c == 0xFF) // ÿ
            ch = static_cast<char>(0x9F);
    }
    return text;
}

bool CTextFileReplacer::ReadInput(std::string& text)
{
    // A template or report may lie in a folder others share: only a regular
    // file of bounded size, through links the user trusts, never waited on.
    std::string why;
    switch (platform::ReadGuarded(m_input, platform::kMostTextFileBytes, text, &why)) {
    case platform::GuardedResult::Ok:
        break;
    case platform::GuardedResult::Missing:
        platform::ShowMessage("File open error! Skipping file.\n[" + m_input + "]", "", platform::MB_ICONINFORMATION);
        return false;
    default:
        platform::ShowMessage("File open error! Skipping file.\n[" + m_input + "]\n" +
                                  platform::NotReadText(m_input, why),
                              "", platform::MB_ICONINFORMATION);
        return false;
    }
    // The text ends at the first NUL; what follows it is neither searched nor written back.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    if (m_options.lfToCrLf)
        platform::ReplaceAll(text, "\n", "\r\n");
    // Changes the member itself, so the length Replace() takes afterwards fits the converted
    // string.
    if (m_options.searchCrLfToLf)
        platform::ReplaceAll(m_search, "\r\n", "\n");
    return true;
}

int CTextFileReplacer::Find()
{
    std::string text;
    if (!ReadInput(text))
        return 0;
    if (!m_options.caseSensitive)
        return ToUpperCp1252(text).find(ToUpperCp1252(m_search)) != std::string::npos ? 2 : 1;
    return text.find(m_search) != std::string::npos ? 2 : 1;
}

bool CTextFileReplacer::Accept(const std::string& text, size_t restStart, size_t at, size_t length) const
{
    if (!m_options.wholeWord)
        return true;
    // The end of the previous occurrence counts as a text start. In "abab" with plain rules and
    // "ab" searched, the first is rejected because "a" follows, the second is accepted. The test
    // also keeps at - 1 from being used at position 0.
    const char before = at == restStart ? '\0' : text[at - 1];
    const size_t after = at + length;
    const char next = after < text.size() ? text[after] : '\0';
    if (!m_options.strictWholeWord)
        return IsCharInSet(before, kPlainBoundary) && IsCharInSet(next, kPlainBoundary);
    if (!IsCharInSet(before, kStrictLeft) || !IsCharInSet(next, kPlainBoundary))
        return false;
    if (next == ' ')
        return true;
    // A punctuation mark right after the word counts by what follows it.
    const char decisive = (next != '\0' && after + 1 < text.size()) ? text[after + 1] : next;
    // "word, next" passes because a blank follows the comma, "word.x" fails because of the x.
    // "word." at the end of the text is judged by its full stop and passes; a bare "word" there
    // passes only with matchAtTextEnd.
    if (IsCharInSet(decisive, kStrictFollower))
        return decisive != '\0' || m_options.matchAtTextEnd;
    return decisive == ' ';
}

int CTextFileReplacer::Replace()
{
    std::string text;
    if (!ReadInput(text))
        return 0;
    const std::string haystack = m_options.caseSensitive ? std::string() : ToUpperCp1252(text);
    const std::string needle = m_options.caseSensitive ? m_search : ToUpperCp1252(m_search);
    // Only the search runs on the upper-case copy; the output is always put together from text, so
    // its letters keep their case.
    const std::string& searched = m_options.caseSensitive ? text : haystack;
    const size_t length = m_search.size();

    size_t at = searched.find(needle);
    m_missing = at == std::string::npos;
    if (m_missing) {
        if (!m_quietWhenMissing)
            platform::ShowMessage("Sorry, the supplied search string \"" + m_search + "\" was not found.", "");
        return 0;
    }
    m_found = 1;
    m_done = 0;
    if (m_options.inPlace)
        m_output = m_input;

    std::string out;
    // Room for 64 growing replacements; more of them only cost a further allocation.
    out.reserve(text.size() + (m_replace.size() > length ? 64 * (m_replace.size() - length) : 0));
    size_t rest = 0;
    int count = 0;
    // The search string cannot be empty (the setter refuses that), so rest advances each round and
    // the loop ends.
    while (at != std::string::npos) {
        ++count;
        out.append(text, rest, at - rest);
        if (Accept(text, rest, at, length))
            out += m_replace;
        else
            out.append(text, at, length);
        rest = at + length;
        at = searched.find(needle, rest);
    }
    m_done = 1;
    out.append(text, rest, std::string::npos);

    std::string error;
    // Written even when Accept() rejected each occurrence, since a first pass may serve to copy
    // the input to another file.
    if (!platform::WriteFileAtomic(m_output, out, &error)) {
        platform::ShowMessage("Error writing output file!\nAborting.\n[" + m_output + "]\n" + error, "",
                              platform::MB_OK | platform::MB_ICONERROR);
        // Same result as for a missing search string; SearchMissing() tells the two apart, as it
        // is false here.
        return 0;
    }
    return count;
}
