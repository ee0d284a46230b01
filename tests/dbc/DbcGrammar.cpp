/*
 * Splits DBC text into lines, turns each into tokens and checks it by the keyword it starts with,
 * collecting fault texts instead of stopping at the first one. Checker holds all state between
 * lines: the nodes and messages seen so far and the message that signal lines currently belong to.
 * Node names are looked up as a line is read, so BU_ has to come before the BO_ and SG_ lines that
 * use them. Signals named by comments and value types are looked up only after the last line, so
 * those may stand anywhere.
 */
#include "DbcGrammar.h"

#include <cctype>
#include <map>
#include <set>

#include "platform/Numbers.h"

namespace dbctest {
namespace {

enum class Tok { Ident, Number, String, Punct, Bad };

// For String the text excludes the quotes, so "" gives a token with empty text. For Bad it is the
// offending character, or everything from an unclosed quote to the line's end.
struct Token {
    Tok kind;
    std::string text;
};

bool IdentStart(char c)
{
    // The cast matters: isalpha is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool Digit(char c)
{
    return c >= '0' && c <= '9';
}

// Never fails itself: what it can't read becomes a Bad token, which Statement turns into a fault.
// Blanks separate tokens and are dropped.
std::vector<Token> Tokenize(const std::string& line)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '"') {
            // A string runs to the next quote, with no escapes, and must close on its own line
            // because Run passes in one line at a time.
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                out.push_back({Tok::Bad, line.substr(i)});
                return out;
            }
            out.push_back({Tok::String, line.substr(i + 1, end - i - 1)});
            i = end + 1;
        } else if (IdentStart(c)) {
            size_t s = i;
            while (i < line.size() && IdentChar(line[i]))
                ++i;
            out.push_back({Tok::Ident, line.substr(s, i - s)});
        } else if (Digit(c) || c == '.') {
            size_t s = i;
            // Takes any run of digits and dots, so 1.2.3 is one token here; Unsigned or Real
            // judges it later.
            while (i < line.size() && (Digit(line[i]) || line[i] == '.'))
                ++i;
            // The exponent joins the number only if a digit follows. 1e-05 is one token, while 1e
            // is the number 1 and then the identifier e.
            if (i < line.size() && (line[i] == 'e' || line[i] == 'E')) {
                size_t j = i + 1;
                if (j < line.size() && (line[j] == '+' || line[j] == '-'))
                    ++j;
                if (j < line.size() && Digit(line[j])) {
                    i = j;
                    while (i < line.size() && Digit(line[i]))
                        ++i;
                }
            }
            out.push_back({Tok::Number, line.substr(s, i - s)});
        } else if (std::string(":|@()[],;+-").find(c) != std::string::npos) {
            out.push_back({Tok::Punct, std::string(1, c)});
            ++i;
        } else {
            out.push_back({Tok::Bad, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

struct Message {
    unsigned dlc = 0;
    std::set<std::string> signalNames;
};

// Keeps a reference to the text, which must outlive it. State builds up during Run, so each
// instance is good for one run.
class Checker {
public:
    explicit Checker(const std::string& text) : m_text(text) {}

    // Returns faults in line order, followed by those of unresolved comments and then of value
    // types, so the list as a whole is not sorted by line.
    std::vector<std::string> Run()
    {
        size_t start = 0;
        int lineNo = 0;
        // Text that ends in a line break leaves start equal to the size. The loop then sees one
        // last empty line, which draws no fault, and empty text passes the same way.
        while (start <= m_text.size()) {
            size_t nl = m_text.find('\n', start);
            std::string line = m_text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            ++lineNo;
            if (nl != std::string::npos) {
                if (line.empty() || line.back() != '\r')
                    Fault(lineNo, "line does not end with CR LF");
                else
                    line.pop_back();
            } else if (!line.empty()) {
                Fault(lineNo, "last line has no line break");
            }
            m_line = lineNo;
            m_toks = Tokenize(line);
            m_pos = 0;
            Statement(line);
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
        for (const auto& [line, ref] : m_commentRefs)
            if (!HasSignal(ref.first, ref.second))
                Fault(line, "comment names no signal: " + ref.second);
        for (const auto& [line, ref] : m_valueTypeRefs)
            if (!HasSignal(ref.first, ref.second, false))
                Fault(line, "value type names no signal: " + ref.second);
        return m_faults;
    }

private:
    void Fault(int line, const std::string& what) { m_faults.push_back("line " + std::to_string(line) + ": " + what); }

    bool At(Tok kind, const char* text = nullptr) const
    {
        return m_pos < m_toks.size() && m_toks[m_pos].kind == kind && (!text || m_toks[m_pos].text == text);
    }
    // Consumes the token on a match; otherwise adds a fault and leaves the position alone, so
    // callers chain calls with || or && and stop at the first mismatch. Punct needs a text, since
    // the fallback wording without one is "string".
    bool Take(Tok kind, const char* text, std::string* value = nullptr)
    {
        if (!At(kind, text)) {
            Fault(m_line, std::string("expected ") +
                              (text                  ? text
                               : kind == Tok::Ident  ? "identifier"
                               : kind == Tok::Number ? "number"
                                                     : "string") +
                              (m_pos < m_toks.size() ? " at '" + m_toks[m_pos].text + "'" : " at line end"));
            return false;
        }
        if (value)
            *value = m_toks[m_pos].text;
        ++m_pos;
        return true;
    }
    bool Unsigned(unsigned long long& v)
    {
        std::string t;
        if (!Take(Tok::Number, nullptr, &t))
            return false;
        // Number tokens may hold dots or an exponent, so 8.0 and 1e3 are refused here.
        for (char c : t)
            if (!Digit(c)) {
                Fault(m_line, "not an unsigned integer: " + t);
                return false;
            }
        v = std::stoull(t);
        return true;
    }
    bool Real(double& v)
    {
        bool negative = false;
        if (At(Tok::Punct, "-") || At(Tok::Punct, "+")) {
            negative = m_toks[m_pos].text == "-";
            ++m_pos;
        }
        std::string t;
        if (!Take(Tok::Number, nullptr, &t))
            return false;
        if (!platform::ParseDoubleStrict(t, v)) {
            Fault(m_line, "not a number: " + t);
            return false;
        }
        if (negative)
            v = -v;
        return true;
    }
    // Reports only the first leftover token. After a failed Take this is the token already
    // complained about, so one broken line can yield two faults.
    void End()
    {
        if (m_pos != m_toks.size())
            Fault(m_line, "unexpected '" + m_toks[m_pos].text + "'");
    }
    // Vector__XXX counts as known without being listed in BU_.
    bool Node(const std::string& name) const { return m_nodes.count(name) || name == "Vector__XXX"; }

    void Statement(const std::string& raw)
    {
        for (const Token& t : m_toks)
            if (t.kind == Tok::Bad) {
                Fault(m_line, "stray character '" + t.text + "'");
                return;
            }
        if (m_toks.empty())
            return;
        if (!At(Tok::Ident)) {
            Fault(m_line, "line starts with '" + m_toks[0].text + "'");
            return;
        }
        // Any other keyword closes the current message, so its signals must follow the BO_ line
        // directly. Blank lines and lines with a Bad token return earlier and leave it open.
        std::string key = m_toks[m_pos++].text;
        if (key != "SG_")
            m_current = nullptr;
        if (key == "VERSION") {
            Take(Tok::String, nullptr);
        } else if (key == "BS_") {
            Take(Tok::Punct, ":");
            // Whatever follows the colon is accepted unread; moving to the end keeps End from
            // reporting it.
            m_pos = m_toks.size();
        } else if (key == "BU_") {
            Take(Tok::Punct, ":");
            while (At(Tok::Ident))
                m_nodes.insert(m_toks[m_pos++].text);
        } else if (key == "BO_") {
            MessageLine();
        } else if (key == "SG_") {
            // Tokens carry no blanks, so the indentation can only be seen in the raw line.
            if (raw.empty() || (raw[0] != ' ' && raw[0] != '\t'))
                Fault(m_line, "signal line not indented");
            SignalLine();
        } else if (key == "CM_") {
            CommentLine();
        } else if (key == "SIG_VALTYPE_") {
            unsigned long long id = 0;
            std::string name;
            if (Unsigned(id) && Take(Tok::Ident, nullptr, &name) && Take(Tok::Punct, ":")) {
                std::string kind;
                if (Take(Tok::Number, nullptr, &kind) && kind != "1" && kind != "2")
                    Fault(m_line, "value type must be 1 or 2");
                Take(Tok::Punct, ";");
                // Recorded even when the kind was faulty, so a wrong signal name is reported as
                // well.
                m_valueTypeRefs.push_back({m_line, {id, name}});
            }
        } else {
            Fault(m_line, "unknown keyword " + key);
            return;
        }
        End();
    }

    void MessageLine()
    {
        unsigned long long id = 0, dlc = 0;
        std::string name, transmitter;
        if (!Unsigned(id) || !Take(Tok::Ident, nullptr, &name) || !Take(Tok::Punct, ":") || !Unsigned(dlc) ||
            !Take(Tok::Ident, nullptr, &transmitter))
            return;
        if (m_messages.count(id))
            Fault(m_line, "message identifier used twice: " + std::to_string(id));
        // Bit 31 marks a 29-bit identifier; without it the frame has 11 bits.
        // 0xC0000000 is the pseudo-message of signals sent in no frame.
        const bool extended = (id & 0x80000000ull) != 0;
        // Without bit 31 the limit is 2047: 2048 is a fault, but 2147485696 (bit 31 plus 2048) is
        // a valid extended identifier. The pseudo-message needs its exception because its bit 30
        // lies above the 29 bits.
        if (id > 0xFFFFFFFFull || (!extended && id > 0x7FF) ||
            (extended && (id & 0x7FFFFFFFull) > 0x1FFFFFFF && id != 0xC0000000ull))
            Fault(m_line, "no CAN identifier: " + std::to_string(id));
        // This one name passes as a transmitter without a BU_ entry; as a receiver it still needs
        // one.
        if (!Node(transmitter) && transmitter != "ZEB_GPS_Mouse")
            Fault(m_line, "unknown transmitter " + transmitter);
        if (dlc > 64)
            Fault(m_line, "data length above 64");
        // Reached despite the faults above, so the signals that follow are still checked against a
        // message. A repeated identifier gets the existing entry: its signal names stay and the
        // length is replaced. The pointer stays valid as messages are added, since std::map does
        // not move its elements.
        m_current = &m_messages[id];
        m_current->dlc = static_cast<unsigned>(dlc);
    }

    // Syntax errors end the check of the line, because later values would be unset. Once the line
    // is read in full, the value checks run one after another and can each add a fault.
    void SignalLine()
    {
        std::string name, receiver, unit;
        unsigned long long start = 0, length = 0, order = 0;
        double factor, offset, min, max;
        if (!Take(Tok::Ident, nullptr, &name))
            return;
        // Any single identifier before the colon is skipped, whatever its text.
        if (At(Tok::Ident)) // multiplexer indicator
            ++m_pos;
        if (!Take(Tok::Punct, ":") || !Unsigned(start) || !Take(Tok::Punct, "|") || !Unsigned(length) ||
            !Take(Tok::Punct, "@") || !Unsigned(order))
            return;
        if (!At(Tok::Punct, "+") && !At(Tok::Punct, "-")) {
            Fault(m_line, "sign must be + or -");
            return;
        }
        ++m_pos;
        if (!Take(Tok::Punct, "(") || !Real(factor) || !Take(Tok::Punct, ",") || !Real(offset) ||
            !Take(Tok::Punct, ")") || !Take(Tok::Punct, "[") || !Real(min) || !Take(Tok::Punct, "|") || !Real(max) ||
            !Take(Tok::Punct, "]") || !Take(Tok::String, nullptr, &unit) || !Take(Tok::Ident, nullptr, &receiver))
            return;
        if (!Node(receiver))
            Fault(m_line, "unknown receiver " + receiver);
        while (At(Tok::Punct, ",")) {
            ++m_pos;
            if (Take(Tok::Ident, nullptr, &receiver) && !Node(receiver))
                Fault(m_line, "unknown receiver " + receiver);
        }
        if (order > 1)
            Fault(m_line, "byte order must be 0 or 1");
        if (length == 0 || length > 64)
            Fault(m_line, "signal length outside 1..64");
        if (min > max)
            Fault(m_line, "minimum above maximum");
        if (!m_current) {
            Fault(m_line, "signal outside a message");
            return;
        }
        // Applies to Intel order, where start is the lowest bit and the field runs upward. With 8
        // bytes, 56|8 ends at 64 and fits, while 57|8 reaches 65 and is a fault. Messages of
        // declared length 0 are exempt.
        if (order == 1 && m_current->dlc > 0 && start + length > 8ull * m_current->dlc)
            Fault(m_line,
                  "signal " + name + " ends outside the message's " + std::to_string(m_current->dlc) + " bytes");
        if (!m_current->signalNames.insert(name).second)
            Fault(m_line, "signal name used twice in a message: " + name);
    }

    void CommentLine()
    {
        std::string text;
        if (At(Tok::String)) {
            Take(Tok::String, nullptr);
        } else if (At(Tok::Ident, "SG_")) {
            ++m_pos;
            unsigned long long id = 0;
            std::string name;
            if (!Unsigned(id) || !Take(Tok::Ident, nullptr, &name) || !Take(Tok::String, nullptr))
                return;
            // Kept with its line number and resolved at the end of Run, so a comment may precede
            // its message.
            m_commentRefs.push_back({m_line, {id, name}});
        } else if (At(Tok::Ident, "BO_")) {
            ++m_pos;
            unsigned long long id = 0;
            if (!Unsigned(id) || !Take(Tok::String, nullptr))
                return;
        } else {
            Fault(m_line, "unknown comment kind");
            return;
        }
        Take(Tok::Punct, ";");
    }

    // Counter comments name the channel, whose signals carry "_Freq"/"_PWM".
    bool HasSignal(unsigned long long id, const std::string& name, bool allowCounterBase = true) const
    {
        auto it = m_messages.find(id);
        if (it == m_messages.end())
            return false;
        const auto& s = it->second.signalNames;
        return s.count(name) || (allowCounterBase && (s.count(name + "_Freq") || s.count(name + "_PWM")));
    }

    const std::string& m_text;
    std::vector<std::string> m_faults;
    std::vector<Token> m_toks;
    size_t m_pos = 0;
    int m_line = 0;
    std::set<std::string> m_nodes;
    std::map<unsigned long long, Message> m_messages;
    // Points into m_messages, which owns the entry; null while no message is open.
    Message* m_current = nullptr;
    std::vector<std::pair<int, std::pair<unsigned long long, std::string>>> m_commentRefs;
    std::vector<std::pair<int, std::pair<unsigned long long, std::string>>> m_valueTypeRefs;
};

} // namespace

std::vector<std::string> CheckDbcGrammar(const std::string& text)
{
    return Checker(text).Run();
}

} // namespace dbctest
