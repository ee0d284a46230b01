// A search of the program's sources for the two ways bus work used to hold
// the program: a fixed count of polls (60000, a minute on fast exchanges and
// far more on slow ones) instead of the module's time-out, and a bare wait
// cursor (no window, no answer, no "Abbrechen") around a call that exchanges
// frames with a module, waits for its flag or waits for the logger's answer.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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

// Bus work: a call that exchanges frames with a module (a connection, a
// read or write of its memory, configuration or characteristics, a search
// or check of the bus), waits for a module's flag, or waits for the logger's
// answer on the network.
const std::regex& BusCall()
{
    static const std::regex call(
        R"(\b(SendModuleCommand|SensorCommand|SensorWriteCommand|QueryModuleValue|AwaitCommandAnswer|)"
        R"(SwitchRelays|ChangeSerialNumber|EraseEeprom|TakeXcpIdentifiers|WaitForModuleWriteFlag|)"
        R"(ChangeSerialWithCommand|ChangeSerialByHeader|ReadSensorCharacteristics|SetWriteFlag|SetReadFlag|)"
        R"(ConnectXcpAndMark|DisconnectXcpAndMark|ConnectAllXcp|ReadCalibrationBlock|WriteCalibrationBlock|)"
        R"(ReadFlowCharacteristics|WriteFlowCharacteristics|ReadSensorCharacteristic|WriteSensorCharacteristic|)"
        R"(ReadFlowParams|WriteFlowParams|Upload|Download|UploadUser|DownloadUser|UploadParameters|)"
        R"(DownloadParameters|UnlockCalibration|ReadMemory|WriteMemory|ReadModuleConfiguration|)"
        R"(WriteModuleConfiguration|ReadAllModuleConfigurations|WriteAllModuleConfigurations|CheckModule|)"
        R"(CheckAllModules|SearchModules|ScanBus|ReadModuleInfo|ReadControlData|WriteControlData|)"
        R"(ReadExtendedParameters|WriteExtendedParameters|ReadStrainGaugeValues|WriteStrainGaugeValues|)"
        R"(GetFirmwareVersion|ReceiveUntil)\s*\(|(\.|->)\s*Connect\s*\()");
    return call;
}

// ScopedBusWork, a bus job, or a dialog's own wrapper of ScopedBusWork.
const std::regex& Window()
{
    static const std::regex window(R"(\b(ScopedBusWork|ProgressJob|BusWork|ButtonWork|ServiceWork)\b)");
    return window;
}

// The bodies of the functions named `name` defined in `source` (every
// source when null): a name, its parameters and then a brace.
std::vector<std::string> Definitions(const std::string& name, const Source* source)
{
    std::vector<std::string> bodies;
    for (const char* keyword : {"if", "for", "while", "switch", "catch", "return", "sizeof"})
        if (name == keyword)
            return bodies;
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const Source& s : Sources()) {
        if (source && &s != source)
            continue;
        for (size_t at = s.text.find(name); at != std::string::npos; at = s.text.find(name, at + 1)) {
            if ((at > 0 && word(s.text[at - 1])) ||
                (at + name.size() < s.text.size() && word(s.text[at + name.size()])))
                continue;
            size_t open = at + name.size();
            while (open < s.text.size() && std::isspace(static_cast<unsigned char>(s.text[open])))
                ++open;
            if (open >= s.text.size() || s.text[open] != '(')
                continue;
            size_t next = open + Arguments(s.text, open).size();
            for (;;) {
                while (next < s.text.size() && std::isspace(static_cast<unsigned char>(s.text[next])))
                    ++next;
                bool qualifier = false;
                for (const char* q : {"const", "override", "noexcept", "final"})
                    if (s.text.compare(next, std::strlen(q), q) == 0) {
                        next += std::strlen(q);
                        qualifier = true;
                    }
                if (!qualifier)
                    break;
            }
            if (next < s.text.size() && s.text[next] == '{')
                bodies.push_back(RestOfBlock(s.text, next + 1));
        }
    }
    return bodies;
}

// A job that opens its window before its first exchange: some definition of
// it does so.
bool OpensAWindowFirst(const std::string& name)
{
    static std::map<std::string, bool> known;
    if (const auto it = known.find(name); it != known.end())
        return it->second;
    bool opens = false;
    for (const std::string& body : Definitions(name, nullptr)) {
        std::smatch window, call;
        const bool hasWindow = std::regex_search(body, window, Window());
        if (hasWindow && (!std::regex_search(body, call, BusCall()) || window.position() < call.position()))
            opens = true;
    }
    return known[name] = opens;
}

// The first bus work `code` reaches with no window standing: a bus call
// before any window, unless the job it calls opens one first; through the
// functions of the same source `depth` calls deep. Empty when none.
std::string FirstBareBusWork(const std::string& code, const Source& source, int depth)
{
    std::smatch window;
    const size_t covered =
        std::regex_search(code, window, Window()) ? static_cast<size_t>(window.position()) : std::string::npos;
    static const std::regex anyCall(R"(\b([A-Za-z_]\w*)\s*\()");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), anyCall); it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position());
        if (at > covered)
            break;
        const std::string name = (*it)[1].str();
        // The call as written, with what stands before it (".Connect(").
        const size_t from = at >= 2 ? at - 2 : 0;
        std::smatch bus;
        const std::string call = code.substr(from, at - from + static_cast<size_t>(it->length()));
        if (std::regex_search(call, bus, BusCall())) {
            if (!OpensAWindowFirst(name))
                return name;
            continue;
        }
        if (depth > 0)
            for (const std::string& body : Definitions(name, &source))
                if (const std::string inner = FirstBareBusWork(body, source, depth - 1); !inner.empty())
                    return name + " > " + inner;
    }
    return std::string();
}

// A wait cursor whose block does bus work must open the window that names
// the work there too, or call a job that opens it before its first exchange:
// a cursor alone shows nothing and takes no "Abbrechen".
TEST(NoFixedCommandBounds, NoBareWaitCursorAroundBusWork)
{
    const std::regex waitCursor(R"(\bWaitCursor\s+\w+\s*[;{])");
    std::vector<std::string> found;
    int cursors = 0;
    for (const Source& s : Sources()) {
        for (auto it = std::sregex_iterator(s.text.begin(), s.text.end(), waitCursor); it != std::sregex_iterator();
             ++it) {
            ++cursors;
            const std::string block = RestOfBlock(s.text, static_cast<size_t>(it->position()));
            if (const std::string bare = FirstBareBusWork(block, s, 2); !bare.empty())
                found.push_back(s.path + ":" + std::to_string(LineOf(s.text, static_cast<size_t>(it->position()))) +
                                " " + bare);
        }
    }
    EXPECT_GT(cursors, 10) << "the pattern no longer finds the wait cursors";
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The search knows the jobs that open their window first, and the calls
// that do not.
TEST(NoFixedCommandBounds, TheSearchTellsJobsFromBareExchanges)
{
    for (const char* job :
         {"SearchModules", "ReadAllModuleConfigurations", "WriteAllModuleConfigurations", "CheckAllModules"})
        EXPECT_TRUE(OpensAWindowFirst(job)) << job;
    for (const char* exchange :
         {"ReadCalibrationBlock", "ConnectXcpAndMark", "ReadModuleConfiguration", "WriteModuleConfiguration", "Upload"})
        EXPECT_FALSE(OpensAWindowFirst(exchange)) << exchange;
}

} // namespace
