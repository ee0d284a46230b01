/*
 * Simulates a bench multimeter that is driven by SCPI text. OnBytes and OnIdle gather bytes into
 * lines; Line splits a line into commands and brings their headers to one short spelling, and
 * Execute applies them to the settings kept per measuring function or queues an answer. Reading
 * turns the value from the source into what the meter would show with those settings. Refused
 * input goes to an error queue that the master reads, and to a lasting log. The public getters and
 * setters lock the mutex, while the parsing methods take no lock themselves.
 */
#include "SimMultimeter.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "SimCommandJournal.h"
#include "platform/Numbers.h"
#include "platform/TextParts.h"

namespace sim {

namespace {

std::string Upper(std::string text)
{
    // The lambda takes an unsigned char because toupper is undefined for negative values, which a
    // plain char above 127 can give.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// SCPI mnemonics the meter knows: a node matches its short or its long form.
struct Mnemonic {
    const char* shortForm;
    const char* longForm;
};
// The two exact spellings match and nothing between: "VOLT" and "VOLTAGE" do, "VOLTA" does not.
// Being listed makes a word valid, not a command: "TRIG" alone passes Line and is then refused in
// Execute.
constexpr Mnemonic kMnemonics[] = {
    {"SENS", "SENSE"}, {"FUNC", "FUNCTION"},  {"VOLT", "VOLTAGE"},     {"CURR", "CURRENT"},    {"DC", "DC"},
    {"AC", "AC"},      {"RES", "RESISTANCE"}, {"FRES", "FRESISTANCE"}, {"AVER", "AVERAGE"},    {"STAT", "STATE"},
    {"COUN", "COUNT"}, {"TCON", "TCONTROL"},  {"NPLC", "NPLCYCLES"},   {"RANG", "RANGE"},      {"AUTO", "AUTO"},
    {"UPP", "UPPER"},  {"DIG", "DIGITS"},     {"SYST", "SYSTEM"},      {"AZER", "AZERO"},      {"LOC", "LOCAL"},
    {"REM", "REMOTE"}, {"ERR", "ERROR"},      {"INIT", "INITIATE"},    {"CONT", "CONTINUOUS"}, {"IMM", "IMMEDIATE"},
    {"ABOR", "ABORT"}, {"FORM", "FORMAT"},    {"ELEM", "ELEMENTS"},    {"TRIG", "TRIGGER"},    {"SAMP", "SAMPLE"},
    {"DEL", "DELAY"},  {"SOUR", "SOURCE"},    {"DISP", "DISPLAY"},     {"ENAB", "ENABLE"},     {"READ", "READ"},
    {"FETC", "FETCH"}, {"NEXT", "NEXT"},
};

// Expects upper case, and leaves out untouched when the node is unknown.
bool Canonical(const std::string& node, std::string& out)
{
    for (const Mnemonic& m : kMnemonics) {
        if (node == m.shortForm || node == m.longForm) {
            out = m.shortForm;
            return true;
        }
    }
    return false;
}

// Ranges of the functions the meter measures, smallest first.
const std::vector<double>& RangesOf(const std::string& function)
{
    // The ascending order matters: Reading and the RANG setting take the first range that fits and
    // treat the last one as the limit.
    static const std::vector<double> volts{0.1, 1.0, 10.0, 100.0, 1000.0};
    static const std::vector<double> voltsAc{0.1, 1.0, 10.0, 100.0, 750.0};
    static const std::vector<double> amperes{0.01, 0.1, 1.0, 3.0};
    static const std::vector<double> ohms{100.0, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    // The empty list marks an unknown function; FunctionName uses it as its test.
    static const std::vector<double> none;
    if (function == "VOLT:DC")
        return volts;
    if (function == "VOLT:AC")
        return voltsAc;
    if (function == "CURR:DC" || function == "CURR:AC")
        return amperes;
    if (function == "FRES" || function == "RES")
        return ohms;
    return none;
}

// "VOLTAGE:DC", "volt" ... as the function name the meter keeps; empty when unknown.
std::string FunctionName(const std::string& text)
{
    std::string path;
    size_t start = 0;
    // The "<=" lets an empty last node be seen, so that "VOLT:" and an empty text are refused.
    while (start <= text.size()) {
        const size_t end = text.find(':', start);
        std::string node;
        if (!Canonical(text.substr(start, end == std::string::npos ? std::string::npos : end - start), node))
            return std::string();
        path += (path.empty() ? "" : ":") + node;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // "VOLTAGE" becomes "VOLT" and then "VOLT:DC". A path of known words that is no function, such
    // as "RES:DC", has no ranges and gives an empty result.
    if (path == "VOLT" || path == "CURR")
        path += ":DC";
    return RangesOf(path).empty() ? std::string() : path;
}

bool ParseNumber(const std::string& text, double& value)
{
    size_t used = 0;
    value = platform::ParseLeadingDouble(text, &used);
    // The number must fill the whole text: "10V" uses two of three characters and is refused.
    return used > 0 && used == text.size() && std::isfinite(value);
}

// 1 on, 0 off, -1 not a boolean.
int ParseBool(const std::string& text)
{
    if (text == "ON" || text == "1")
        return 1;
    if (text == "OFF" || text == "0")
        return 0;
    return -1;
}

} // namespace

SimMultimeter::SimMultimeter()
{
    // Reading calls the source without testing it, so there must be a callable one from the start.
    m_source = [](const std::string&) { return 0.0; };
}

void SimMultimeter::SetValueSource(ValueSource source)
{
    std::lock_guard lock(Mutex());
    m_source = std::move(source);
}

std::vector<std::string> SimMultimeter::Commands() const
{
    std::lock_guard lock(Mutex());
    return m_commands;
}

void SimMultimeter::SetJournal(SimCommandJournal* journal)
{
    std::lock_guard lock(Mutex());
    // The pointer is kept without ownership: the journal has to stay alive until another one or
    // null is set.
    m_journal = journal;
}

std::vector<std::string> SimMultimeter::Errors() const
{
    std::lock_guard lock(Mutex());
    return m_errors;
}

std::string SimMultimeter::Function() const
{
    std::lock_guard lock(Mutex());
    return m_function;
}

double SimMultimeter::Range() const
{
    std::lock_guard lock(Mutex());
    auto it = m_state.find(m_function);
    // 0.0 also stands for automatic ranging, so a function without stored settings is reported as
    // automatic.
    return it == m_state.end() ? 0.0 : it->second.range;
}

double SimMultimeter::Nplc() const
{
    std::lock_guard lock(Mutex());
    auto it = m_state.find(m_function);
    return it == m_state.end() ? 1.0 : it->second.nplc;
}

std::string SimMultimeter::TriggerSource() const
{
    std::lock_guard lock(Mutex());
    return m_triggerSource;
}

bool SimMultimeter::AveragingOn() const
{
    std::lock_guard lock(Mutex());
    auto it = m_state.find(m_function);
    return it != m_state.end() && it->second.averaging;
}

bool SimMultimeter::Local() const
{
    std::lock_guard lock(Mutex());
    return m_local;
}

int SimMultimeter::Queries() const
{
    std::lock_guard lock(Mutex());
    return m_queries;
}

// The channel is a fixed text: 1.5 gives "+1.50000000E+00,+000".
std::string SimMultimeter::FormatReading(double value)
{
    // Reading and channel, as the set-up's ":FORM:ELEM READ, CHAN" asks.
    return platform::FormatC("%+.8E,+000", value);
}

void SimMultimeter::OnBytes(const uint8_t* data, size_t count, uint64_t nowMs)
{
    for (size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\r' || c == '\n') {
            // "\r\n" ends the line at the first character and finds nothing left at the second, so
            // it does not count as two lines. An unfinished line waits in m_partial for the next
            // call.
            if (!m_partial.empty())
                Line(m_partial, nowMs);
            m_partial.clear();
        } else {
            m_partial.push_back(c);
        }
    }
}

void SimMultimeter::OnIdle(uint64_t nowMs)
{
    // Runs a command that came without a line end.
    if (!m_partial.empty())
        Line(m_partial, nowMs);
    m_partial.clear();
}

void SimMultimeter::Error(int code, const char* message, const std::string& command)
{
    const std::string entry = platform::FormatC("%d,\"%s\"", code, message);
    // SYST:ERR? takes entries out of this queue and *CLS empties it; m_errors keeps them together
    // with the command that caused them.
    m_errorQueue.push_back(entry);
    m_errors.push_back(entry + " <" + command + ">");
}

void SimMultimeter::Answer(const std::string& text, uint64_t nowMs)
{
    QueueAnswer("", text, "\r\n", "", nowMs + m_faults.replyDelayMs);
}

double SimMultimeter::Reading(const std::string& function) const
{
    const double value = m_source(function);
    const std::vector<double>& ranges = RangesOf(function);
    // Without a function or a finite value there is nothing to round, so the overflow value is
    // returned.
    if (ranges.empty() || !std::isfinite(value))
        return kOverflow;
    auto it = m_state.find(function);
    // A copy, since this const method must not create an entry for a function that was not set up.
    const FunctionState state = it == m_state.end() ? FunctionState{} : it->second;
    double range = state.range;
    if (range <= 0.0) {
        // Automatic: the smallest range that holds the value.
        range = ranges.back();
        // A range holds up to 1.2 times its nominal value: 11 V is still measured in the 10 V
        // range, 12.5 V goes to the 100 V range. If none fits, the largest stays and the check
        // below reports overflow.
        for (double r : ranges) {
            if (std::fabs(value) <= 1.2 * r) {
                range = r;
                break;
            }
        }
    }
    if (std::fabs(value) > 1.2 * range)
        return kOverflow;
    // A short integration time costs digits.
    const int digits = std::min(state.digits, state.nplc < 0.02 ? 5 : state.nplc < 0.2 ? 6 : 7);
    // In the 10 V range 7 digits give steps of 0.00001, so 1.2345678 reads 1.23457. With an
    // integration time of 0.01 at most 5 digits are left, the step is 0.001 and the reading 1.235.
    const double resolution = range / std::pow(10.0, digits - 1);
    return std::round(value / resolution) * resolution;
}

void SimMultimeter::Line(const std::string& line, uint64_t nowMs)
{
    // Logged before parsing, so refused lines appear too.
    m_commands.push_back(line);
    if (m_journal)
        m_journal->Add("meter", line);
    // A line may hold several commands separated by ';'; one without a
    // leading ':' continues the path of the command before it.
    std::string path;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t end = line.find(';', start);
        const std::string text = std::string(
            platform::TrimChars(line.substr(start, end == std::string::npos ? std::string::npos : end - start), " \t"));
        if (!text.empty()) {
            const size_t blank = text.find_first_of(" \t");
            // Only the header is put in upper case here; Execute does the same for the argument,
            // and error entries keep the text as sent.
            std::string header = Upper(text.substr(0, blank));
            const std::string argument = blank == std::string::npos
                                             ? std::string()
                                             : std::string(platform::TrimChars(text.substr(blank), " \t"));
            const bool query = !header.empty() && header.back() == '?';
            if (query)
                header.pop_back();
            // Common commands leave the path alone, so a relative command after "*CLS" still
            // continues the one before it. A lone "?" has an empty header and ends as undefined in
            // Execute.
            if (header.empty() || header[0] == '*') {
                Execute(header, argument, query, text, nowMs);
            } else {
                const bool absolute = header[0] == ':';
                std::string nodes = absolute ? header.substr(1) : header;
                // In ":VOLT:RANG 10;NPLC 1" the first command leaves the path "VOLT", so the
                // second becomes "VOLT:NPLC" and, with the optional node added, "SENS:VOLT:NPLC".
                std::string canonical = absolute ? std::string() : path;
                bool known = true;
                size_t from = 0;
                // As in FunctionName, an empty last node is looked at, so a trailing ':' makes the
                // header undefined.
                while (known && from <= nodes.size()) {
                    const size_t colon = nodes.find(':', from);
                    std::string node;
                    known = Canonical(nodes.substr(from, colon == std::string::npos ? std::string::npos : colon - from),
                                      node);
                    canonical += (canonical.empty() ? "" : ":") + node;
                    if (colon == std::string::npos)
                        break;
                    from = colon + 1;
                }
                // An unknown header is not executed and leaves the path as it was; the rest of the
                // line is still worked through.
                if (!known) {
                    Error(-113, "Undefined header", text);
                } else {
                    const size_t last = canonical.rfind(':');
                    // Taken before the header is completed or shortened below, so the next
                    // relative command builds on the nodes as they were sent.
                    path = last == std::string::npos ? std::string() : canonical.substr(0, last);
                    // The SENSe node is optional.
                    for (const char* f : {"FUNC", "VOLT", "CURR", "FRES", "RES"})
                        if (canonical == f || canonical.rfind(std::string(f) + ":", 0) == 0)
                            canonical = "SENS:" + canonical;
                    // So is IMMediate at the end of INITiate.
                    if (canonical == "INIT:IMM")
                        canonical = "INIT";
                    // The ending has 9 characters, of which the last 4 go: "SENS:VOLT:DC:RANG:UPP"
                    // becomes "SENS:VOLT:DC:RANG".
                    if (canonical.size() > 9 && canonical.compare(canonical.size() - 9, 9, ":RANG:UPP") == 0)
                        canonical.resize(canonical.size() - 4);
                    Execute(canonical, argument, query, text, nowMs);
                }
            }
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void SimMultimeter::Execute(const std::string& header, const std::string& argument, bool query, const std::string& text,
                            uint64_t nowMs)
{
    const std::string arg = Upper(argument);
    // This helper and the two after it queue the fitting error themselves and return false, so a
    // caller has only to skip its change.
    const auto noArgument = [&]() {
        if (arg.empty())
            return true;
        Error(-108, "Parameter not allowed", text);
        return false;
    };
    // The limits are inclusive. value may already be overwritten when the range test fails, so use
    // it only after a true result.
    const auto number = [&](double low, double high, double& value) {
        if (arg.empty()) {
            Error(-109, "Missing parameter", text);
            return false;
        }
        if (!ParseNumber(arg, value)) {
            Error(-104, "Data type error", text);
            return false;
        }
        if (value < low || value > high) {
            Error(-222, "Data out of range", text);
            return false;
        }
        return true;
    };
    const auto boolean = [&](bool& value) {
        if (arg.empty()) {
            Error(-109, "Missing parameter", text);
            return false;
        }
        const int b = ParseBool(arg);
        if (b < 0) {
            Error(-104, "Data type error", text);
            return false;
        }
        value = b == 1;
        return true;
    };

    if (query) {
        if (header == "*IDN" && noArgument()) {
            Answer("SIM,MULTIMETER,0,1.0", nowMs);
        } else if (header == "SYST:ERR" && noArgument()) {
            // One query hands out one entry, the oldest first; an empty queue answers with this
            // text.
            std::string entry = "0,\"No error\"";
            if (!m_errorQueue.empty()) {
                entry = m_errorQueue.front();
                m_errorQueue.pop_front();
            }
            Answer(entry, nowMs);
        } else if (header == "SENS:FUNC" && noArgument()) {
            Answer("\"" + m_function + "\"", nowMs);
        } else if (header == "READ" || header == "FETC") {
            if (!noArgument())
                return;
            // Counted before the checks below, so a reading that is refused or left unanswered
            // counts as well.
            ++m_queries;
            if (m_continuous) {
                Error(-213, "Init ignored", text);
                return;
            }
            // Any other source waits for a trigger that never comes.
            if (m_triggerSource != "IMM" || m_function.empty())
                return;
            // A trigger count of 2 and a sample count of 3 give six readings in one reply, and the
            // source is asked anew for each. The limits of 9999 and 1024 keep the product within
            // an int.
            std::string reply;
            for (int i = 0; i < m_triggerCount * m_sampleCount; ++i)
                reply += (i ? "," : "") + FormatReading(Reading(m_function));
            Answer(reply, nowMs);
        } else {
            Error(-113, "Undefined header", text);
        }
        return;
    }

    bool flag = false;
    double value = 0.0;
    if (header == "*CLS") {
        if (noArgument())
            m_errorQueue.clear();
    } else if (header == "*RST") {
        if (noArgument()) {
            // Without entries the functions fall back to their default settings. The error queue
            // and the local state are not reset.
            m_state.clear();
            m_function = "VOLT:DC";
            m_triggerSource = "IMM";
            m_triggerCount = m_sampleCount = 1;
            m_continuous = false;
        }
    } else if (header == "INIT:CONT") {
        if (boolean(flag))
            m_continuous = flag;
    } else if (header == "INIT") {
        // Starting a measurement has no further effect here, because READ? and FETC? take their
        // readings when asked.
        if (noArgument() && m_continuous)
            Error(-213, "Init ignored", text);
    } else if (header == "ABOR") {
        // Called for its error report; there is nothing to abort.
        noArgument();
    } else if (header == "SENS:FUNC") {
        // The name must stand between two equal quotes. The size test refuses a lone quote, which
        // would match itself as first and last character, and keeps the length below from
        // wrapping.
        if (arg.empty()) {
            Error(-109, "Missing parameter", text);
        } else if (arg.size() < 2 || (arg.front() != '\'' && arg.front() != '"') || arg.back() != arg.front()) {
            Error(-104, "Data type error", text);
        } else {
            const std::string function = FunctionName(arg.substr(1, arg.size() - 2));
            if (function.empty())
                Error(-224, "Illegal parameter value", text);
            else
                m_function = function;
        }
        // Reached after a refused argument too: the command itself takes the meter out of local.
        m_local = false;
    } else if (header.rfind("SENS:", 0) == 0) {
        // SENS:<function>:<setting>
        const size_t last = header.rfind(':');
        std::string setting = header.substr(last + 1);
        // In "SENS:NPLC" the only colon is at 4, so the length wraps to npos and the function
        // becomes "NPLC", which is refused below.
        std::string function = header.substr(5, last - 5);
        // These words are the second half of a two-part setting: "SENS:VOLT:DC:AVER:COUN" splits
        // into "VOLT:DC:AVER" and "COUN" first, then into "VOLT:DC" and "AVER:COUN".
        if (setting == "AUTO" || setting == "STAT" || setting == "COUN" || setting == "TCON") {
            const size_t before = function.rfind(':');
            if (before != std::string::npos) {
                setting = function.substr(before + 1) + ":" + setting;
                function.resize(before);
            }
        }
        function = FunctionName(function);
        if (function.empty()) {
            Error(-113, "Undefined header", text);
            return;
        }
        // Creates the entry on first use. The name is resolved before, so "VOLT" and "VOLT:DC"
        // share one entry and the range list is not empty.
        FunctionState& state = m_state[function];
        const std::vector<double>& ranges = RangesOf(function);
        if (setting == "AVER:STAT") {
            if (boolean(flag))
                state.averaging = flag;
        } else if (setting == "AVER:COUN") {
            // A fraction is cut off: 2.7 counts as 2.
            if (number(1, 100, value))
                state.averageCount = static_cast<int>(value);
        } else if (setting == "AVER:TCON") {
            // The filter type is checked but not kept, as Reading does not use it.
            if (arg == "REP" || arg == "REPEAT" || arg == "MOV" || arg == "MOVING")
                ;
            else if (arg.empty())
                Error(-109, "Missing parameter", text);
            else
                Error(-224, "Illegal parameter value", text);
        } else if (setting == "NPLC") {
            if (number(0.01, 10, value))
                state.nplc = value;
        } else if (setting == "DIG") {
            if (number(4, 7, value))
                state.digits = static_cast<int>(value);
        } else if (setting == "RANG") {
            if (number(0, 1.2 * ranges.back(), value)) {
                // The smallest range that reaches the value is taken: for VOLT:DC, 5 selects 10. A
                // value up to 1.2 times the top range is allowed, so 1100 fits no range in the
                // loop and keeps 1000.
                state.range = ranges.back();
                for (double r : ranges) {
                    if (value <= r) {
                        state.range = r;
                        break;
                    }
                }
            }
        } else if (setting == "RANG:AUTO") {
            // 0.0 makes Reading choose the range; OFF leaves the stored range as it is.
            if (boolean(flag) && flag)
                state.range = 0.0;
        } else {
            Error(-113, "Undefined header", text);
        }
    } else if (header == "SYST:AZER:STAT") {
        // Checked for a valid argument, without effect on the readings.
        boolean(flag);
    } else if (header == "SYST:LOC") {
        if (noArgument())
            m_local = true;
    } else if (header == "SYST:REM") {
        if (noArgument())
            m_local = false;
    } else if (header == "FORM:ELEM") {
        size_t from = 0;
        bool ok = !arg.empty();
        // Stops at the first unknown element; a trailing comma leaves an empty one, which is
        // refused. The list is checked but not stored, since FormatReading has a fixed layout.
        while (ok && from <= arg.size()) {
            const size_t comma = arg.find(',', from);
            const std::string element = std::string(platform::TrimChars(
                arg.substr(from, comma == std::string::npos ? std::string::npos : comma - from), " \t"));
            ok = element == "READ" || element == "READING" || element == "CHAN" || element == "CHANNEL" ||
                 element == "UNIT" || element == "UNITS";
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        if (arg.empty())
            Error(-109, "Missing parameter", text);
        else if (!ok)
            Error(-224, "Illegal parameter value", text);
    } else if (header == "TRIG:COUN") {
        if (number(1, 9999, value))
            m_triggerCount = static_cast<int>(value);
    } else if (header == "SAMP:COUN") {
        if (number(1, 1024, value))
            m_sampleCount = static_cast<int>(value);
    } else if (header == "TRIG:DEL") {
        // The delay is checked but does not hold back an answer.
        number(0, 999999.999, value);
    } else if (header == "TRIG:SOUR") {
        static const Mnemonic kSources[] = {
            {"IMM", "IMMEDIATE"}, {"TIM", "TIMER"}, {"MAN", "MANUAL"}, {"BUS", "BUS"}, {"EXT", "EXTERNAL"}};
        bool known = false;
        for (const Mnemonic& m : kSources) {
            // Kept in the short form, because READ? compares it with "IMM". The other sources are
            // accepted, but leave a later READ? without an answer.
            if (arg == m.shortForm || arg == m.longForm) {
                m_triggerSource = m.shortForm;
                known = true;
            }
        }
        if (arg.empty())
            Error(-109, "Missing parameter", text);
        else if (!known)
            Error(-224, "Illegal parameter value", text);
    } else if (header == "DISP:ENAB") {
        boolean(flag);
    } else {
        Error(-113, "Undefined header", text);
    }
}

} // namespace sim
