// A search of the program's sources for the two ways a module command used to
// hold the program: a fixed count of polls (60000, a minute on fast
// exchanges and far more on slow ones) instead of the module's time-out, and
// a bare wait cursor (no window, no answer, no "Abbrechen") around a call
// that waits for a module's flag.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/TestPaths.h"

namespace {

namespace fs = std::filesystem;

struct Source {
    std::string path; // relative to src/
    std::string text; // comments and string literals blanked
};

// Comments and literals become blanks (line breaks kept): a comment that
// mentions 60000 is no bound, a message text no call.
std::string Code(const std::string& text)
{
    std::string out = text;
    enum { Plain, Line, Block, String, Char } state = Plain;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        case Plain:
            if (c == '/' && next == '/')
                state = Line;
            else if (c == '/' && next == '*')
                state = Block;
            else if (c == '"')
                state = String;
            else if (c == '\'')
                state = Char;
            else
                continue;
            out[i] = ' ';
            break;
        case Line:
            if (c == '\n')
                state = Plain;
            else
                out[i] = ' ';
            break;
        case Block:
            if (c == '*' && next == '/') {
                out[i] = out[i + 1] = ' ';
                ++i;
                state = Plain;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        case String:
        case Char:
            if (c == '\\') {
                out[i] = ' ';
                if (i + 1 < out.size() && text[i + 1] != '\n')
                    out[++i] = ' ';
            } else {
                if (c == (state == String ? '"' : '\''))
                    state = Plain;
                if (c != '\n')
                    out[i] = ' ';
            }
            break;
        }
    }
    return out;
}

std::vector<Source> ProgramSources()
{
    std::vector<Source> sources;
    const fs::path root = fs::path(TestData()).parent_path().parent_path() / "src";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        sources.push_back({fs::relative(entry.path(), root).string(), Code(text.str())});
    }
    return sources;
}

int LineOf(const std::string& text, size_t at)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// From an opening parenthesis to its partner.
std::string Arguments(const std::string& text, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
        if (depth == 0)
            return text.substr(open, i - open + 1);
    }
    return text.substr(open);
}

// The block a declaration stands in: from it to the brace that closes its block.
std::string RestOfBlock(const std::string& text, size_t at)
{
    int depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth < 0)
            return text.substr(at, i - at);
    }
    return text.substr(at);
}

const std::vector<Source>& Sources()
{
    static const std::vector<Source> sources = ProgramSources();
    return sources;
}

TEST(NoFixedCommandBounds, TheSearchSeesTheProgram)
{
    // A search that found nothing would pass whatever the sources say.
    int commands = 0;
    for (const Source& s : Sources())
        for (size_t at = s.text.find("SendModuleCommand("); at != std::string::npos;
             at = s.text.find("SendModuleCommand(", at + 1))
            ++commands;
    EXPECT_GT(Sources().size(), 300u);
    EXPECT_GT(commands, 15);
}

// No module command gets a number of four or more digits as an argument (a
// count of polls), and no count of polls of that size is kept as a constant.
TEST(NoFixedCommandBounds, ModuleCommandsWaitTheModulesTimeOut)
{
    const std::regex bigNumber(R"(\b[1-9][0-9]{3,}\b)");
    const std::regex pollConstant(R"(\bk\w*Polls\s*=\s*[1-9][0-9]{3,}\b)");
    std::vector<std::string> found;
    for (const Source& s : Sources()) {
        for (size_t at = s.text.find("SendModuleCommand("); at != std::string::npos;
             at = s.text.find("SendModuleCommand(", at + 1)) {
            const std::string args = Arguments(s.text, at + std::string("SendModuleCommand").size());
            if (std::regex_search(args, bigNumber))
                found.push_back(s.path + ":" + std::to_string(LineOf(s.text, at)) + " " + args);
        }
        for (auto it = std::sregex_iterator(s.text.begin(), s.text.end(), pollConstant); it != std::sregex_iterator();
             ++it)
            found.push_back(s.path + ":" + std::to_string(LineOf(s.text, static_cast<size_t>(it->position()))) + " " +
                            it->str());
    }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// A wait cursor whose block calls something that waits for a module's flag
// must open the window that names the wait there too; a cursor alone shows
// nothing and takes no "Abbrechen".
TEST(NoFixedCommandBounds, NoBareWaitCursorAroundAModuleCommand)
{
    const std::regex waitCursor(R"(\bWaitCursor\s+\w+\s*[;{])");
    const std::regex flagWait(R"(\b(SendModuleCommand|SensorCommand|SensorWriteCommand|QueryModuleValue|)"
                              R"(AwaitCommandAnswer|SwitchRelays|ChangeSerialNumber|EraseEeprom|TakeXcpIdentifiers|)"
                              R"(WaitForModuleWriteFlag|ChangeSerialWithCommand|ChangeSerialByHeader|)"
                              R"(ReadSensorCharacteristics|WriteAllModuleConfigurations|SetWriteFlag)\s*\()");
    // ScopedBusWork, a bus job, or a dialog's own wrapper of ScopedBusWork.
    const std::regex window(R"(\b(ScopedBusWork|ProgressJob|BusWork|ButtonWork|ServiceWork)\b)");
    std::vector<std::string> found;
    int cursors = 0;
    for (const Source& s : Sources()) {
        for (auto it = std::sregex_iterator(s.text.begin(), s.text.end(), waitCursor); it != std::sregex_iterator();
             ++it) {
            ++cursors;
            const std::string block = RestOfBlock(s.text, static_cast<size_t>(it->position()));
            std::smatch call;
            if (std::regex_search(block, call, flagWait) && !std::regex_search(block, window))
                found.push_back(s.path + ":" + std::to_string(LineOf(s.text, static_cast<size_t>(it->position()))) +
                                " " + call.str());
        }
    }
    EXPECT_GT(cursors, 0) << "the pattern no longer finds a wait cursor";
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

} // namespace
