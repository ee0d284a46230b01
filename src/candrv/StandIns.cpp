/*
 * Decides which simulated CAN drivers count as installed, and records and steers the calls made to
 * them. The setup is parsed from MORVALINK_CAN on the first CurrentSetup() call, unless
 * SetStandInSetup has stored one before. Each built-in driver has a CallScript: its Enter logs a
 * call and returns either 0 or the status planned with Fail or FailNth. Replacing or resetting the
 * setup also clears the drivers' state and their scripts.
 */
#include "candrv/StandIns.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <utility>

#include "candrv/DriverPort.h"
#include "candrv/KvaserCanlib.h"
#include "candrv/PeakDriver.h"
#include "candrv/VectorCanDriver.h"
#include "candrv/VectorXlDriver.h"
#include "platform/TextParts.h"

namespace candrv {
namespace {

// Guards the two variables below. While g_setupRead is false, the next CurrentSetup() call reads
// the environment.
std::mutex g_setupMutex;
bool g_setupRead = false;
StandInSetup g_setup;

// Each stand-in library by its word in MORVALINK_CAN: a new one is its field
// of StandInSetup and one line here.
// clang-format off
constexpr std::pair<const char*, DriverSetup StandInSetup::*> kDrivers[] = {
    {"vector", &StandInSetup::vectorCan},
    {"vectorxl", &StandInSetup::vectorXl},
    {"peak", &StandInSetup::peak},
    {"kvaser", &StandInSetup::kvaser},
};
// clang-format on

// Words of the stand-ins registered by tests, in their order.
std::vector<std::string>& RegisteredWords()
{
    // Built on first use, so a registration that runs during static initialisation already finds
    // the list.
    static std::vector<std::string> words;
    return words;
}

std::string AllowedWords()
{
    std::string text = "none, all";
    for (const auto& [word, field] : kDrivers)
        text += std::string(", ") + word;
    for (const std::string& word : RegisteredWords())
        text += ", " + word;
    return text;
}

// A piece of the environment's value as the message repeats it: a line of
// its own at most, so that a long or multi-line value cannot fill the box.
std::string Quoted(const std::string& text)
{
    constexpr size_t kMost = 120;
    std::string shown = "\"";
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would otherwise
    // be negative and turn into '?'.
    for (const char c : text.substr(0, kMost))
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return shown + (text.size() > kMost ? "...\"" : "\"");
}

// Starts from a fresh setup, so one bad word or option also discards the drivers and options
// parsed before it.
StandInSetup NoHardware(const std::string& error)
{
    StandInSetup s;
    s.error = error;
    return s;
}

void ResetDrivers()
{
    ResetVectorCanStandIn();
    ResetVectorXlStandIn();
    ResetPeakStandIn();
    ResetKvaserStandIn();
    VectorCanScript().Clear();
    VectorXlScript().Clear();
    PeakScript().Clear();
    KvaserScript().Clear();
}

} // namespace

// Driver words come first, then options, separated by colons: "kvaser+peak:canlib=lib" installs
// two drivers and sets canlibDir to "lib". A null or empty value gives the default setup without
// an error.
StandInSetup ParseCanEnvironment(const char* value)
{
    StandInSetup setup;
    if (!value || !*value)
        return setup;
    const std::string text(value);
    const std::vector<std::string> parts = platform::SplitAtAny(text, ":");
    for (const std::string& name : platform::SplitAtAny(parts[0], "+,")) {
        // Adds nothing but does not cancel other words: "none+peak" still installs peak.
        if (name == "none")
            continue;
        if (name == "all") {
            for (const auto& [word, field] : kDrivers)
                (setup.*field).present = true;
            for (const std::string& word : RegisteredWords())
                setup.Driver(word)->present = true;
        } else if (DriverSetup* driver = setup.Driver(name)) {
            driver->present = true;
        } else {
            return NoHardware("MORVALINK_CAN: unbekannte CAN-Hardware " + Quoted(name) +
                              " (erlaubt: " + AllowedWords() + ")");
        }
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& option = parts[i];
        const size_t eq = option.find('=');
        // Splits at the first '=', so the value may contain more of them: "sim=a=b" gives the
        // value "a=b". Without any '=' the key is the whole option, which is refused below.
        const std::string key = option.substr(0, eq);
        const std::string val = eq == std::string::npos ? std::string() : option.substr(eq + 1);
        if (eq == std::string::npos || val.empty())
            return NoHardware("MORVALINK_CAN: Angabe " + Quoted(option) + " ohne Wert");
        struct stat st {};
        if (key == "sim") {
            if (stat(val.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return NoHardware("MORVALINK_CAN: Simulationsdatei " + Quoted(val) + " nicht gefunden");
            setup.simFile = val;
        } else if (key == "canlib") {
            if (stat(val.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return NoHardware("MORVALINK_CAN: Ordner " + Quoted(val) + " nicht gefunden");
            setup.canlibDir = val;
        } else {
            return NoHardware("MORVALINK_CAN: unbekannte Angabe " + Quoted(key) + " (erlaubt: sim, canlib)");
        }
    }
    return setup;
}

// Returns a pointer into this setup, or null for an unknown word, which the parser uses to detect
// misspelt hardware.
DriverSetup* StandInSetup::Driver(std::string_view word)
{
    for (const auto& [name, field] : kDrivers)
        if (word == name)
            return &(this->*field);
    // A registered stand-in's setup is made when first asked for.
    for (const std::string& registered : RegisteredWords())
        if (registered == word)
            return &further[registered];
    return nullptr;
}

// Cannot add an entry to a const setup, so a registered word without one shares a single absent
// default.
const DriverSetup* StandInSetup::Driver(std::string_view word) const
{
    for (const auto& [name, field] : kDrivers)
        if (word == name)
            return &(this->*field);
    if (const auto it = further.find(word); it != further.end())
        return &it->second;
    // A registered stand-in nobody set up yet: absent.
    static const DriverSetup kAbsent{};
    for (const std::string& registered : RegisteredWords())
        if (registered == word)
            return &kAbsent;
    return nullptr;
}

bool RegisterStandIn(const std::string& word)
{
    // The four characters are separators in the environment's value, so a word containing one
    // could not be selected there. The lookup in a temporary setup refuses words already in use.
    // Register before the first CurrentSetup() call, or a word named in the environment counts as
    // unknown.
    if (word.empty() || word.find_first_of(":+,=") != std::string::npos || word == "none" || word == "all" ||
        StandInSetup().Driver(word))
        return false;
    for (const std::string& registered : RegisteredWords())
        if (registered == word)
            return false;
    RegisteredWords().push_back(word);
    return true;
}

const StandInSetup& CurrentSetup()
{
    std::lock_guard<std::mutex> lock(g_setupMutex);
    if (!g_setupRead) {
        g_setup = ParseCanEnvironment(std::getenv("MORVALINK_CAN"));
        g_setupRead = true;
        if (!g_setup.error.empty()) // once per run, before any driver reports "no hardware"
            std::fprintf(stderr, "%s\n", g_setup.error.c_str());
    }
    return g_setup;
}

void SetStandInSetup(const StandInSetup& setup)
{
    // Runs before the lock is taken: the mutex is not recursive, so a reset that asked for
    // CurrentSetup() under it would deadlock.
    ResetDrivers();
    std::lock_guard<std::mutex> lock(g_setupMutex);
    g_setup = setup;
    // Keeps the next CurrentSetup() call from overwriting this setup with the environment's.
    g_setupRead = true;
}

void ResetStandIns()
{
    ResetDrivers();
    std::lock_guard<std::mutex> lock(g_setupMutex);
    g_setupRead = false;
}

int32_t CallScript::Enter(const std::string& name, const std::string& args)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(name + "(" + args + ")");
    if (m_calls.size() > 20000) // long runs (benchmarks, the demo) keep only the latest calls
        m_calls.pop_front();
    auto it = m_rules.find(name);
    if (it == m_rules.end())
        return 0;
    Rule& rule = it->second;
    ++rule.seen;
    // An nth of 0 fails each call. With FailNth(name, status, 2) the first call returns 0, the
    // second returns status and the third returns 0 again.
    if (rule.nth == 0 || rule.nth == rule.seen)
        return rule.status;
    return 0;
}

void CallScript::Fail(const std::string& name, int32_t status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules[name] = Rule{status, 0, 0};
}

void CallScript::FailNth(const std::string& name, int32_t status, int nth)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces an earlier rule for the name and counts from here, so calls already logged do not
    // count towards nth.
    m_rules[name] = Rule{status, nth, 0};
}

// Returns a copy, so the caller can walk through it while other threads go on logging.
std::vector<std::string> CallScript::Calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<std::string>(m_calls.begin(), m_calls.end());
}

int CallScript::Count(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const std::string& call : m_calls) {
        // The opening bracket is part of the comparison, so counting "canRead" does not include
        // "canReadWait(10)".
        if (call.compare(0, name.size() + 1, name + "(") == 0)
            ++n;
    }
    return n;
}

// Finds the first matching call at or after `from`; pass the last result plus 1 to find the next.
// Positions refer to the current log, so they shift once old calls are dropped from its front.
int CallScript::IndexOf(const std::string& name, int from) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < m_calls.size(); ++i) {
        if (m_calls[i].compare(0, name.size() + 1, name + "(") == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void CallScript::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
    m_rules.clear();
}

// Upper-case digits without padding: 255 gives "0xFF". The longest result has 18 characters and
// fits the buffer.
std::string Hex(uint64_t value)
{
    char buf[24];
    snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(value));
    return buf;
}

CallScript& VectorCanScript()
{
    static CallScript script;
    return script;
}
CallScript& VectorXlScript()
{
    static CallScript script;
    return script;
}
CallScript& PeakScript()
{
    static CallScript script;
    return script;
}
CallScript& KvaserScript()
{
    static CallScript script;
    return script;
}

} // namespace candrv
