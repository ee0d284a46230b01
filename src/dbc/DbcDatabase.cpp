#include "dbc/DbcDatabase.h"

#include <fcntl.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/ShellServices.h"
#include "platform/TextParts.h"
#include "platform/files/GuardedFile.h"

namespace dbc {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The text after the separator at `open` (of `openSize` bytes) up to the
// one at `close`; empty when either is missing or they stand the other way
// round. Each position is the first of its separator in the line.
std::string_view Between(std::string_view line, std::size_t open, std::size_t openSize, std::size_t close)
{
    if (open == npos || close == npos || close < open + openSize)
        return {};
    return line.substr(open + openSize, close - open - openSize);
}

// Decimal digits at the start, as an unsigned 32-bit number; nullopt when it
// does not fit. No digits give 0.
std::optional<uint32_t> LeadingU32(std::string_view t)
{
    uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<uint32_t>(v);
}

// Powers of ten that a double holds exactly.
constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// True when `t` holds the two characters `a` `b` side by side.
bool HasPair(std::string_view t, char a, char b)
{
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == a && t[i + 1] == b)
            return true;
    return false;
}

bool FitsFloat(double v)
{
    return std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

// A factor or offset: the whole field is one decimal number that the float of
// the record holds. "0x10", "1e309" (beyond double), "1e-400" or "1e-50"
// (below it, or below float) give nothing: read as some other number, the
// signal would be decoded wrongly without a word.
std::optional<double> FieldNumber(std::string_view t)
{
    t = platform::TrimCBlanks(t);
    // Plain decimals ("0.125", "-40"), nearly every field of a file, take a
    // short way: with at most 15 digits and no exponent the value is one
    // division of two exact doubles, rounded once, as the general parser
    // rounds it.
    std::size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            mantissa = mantissa * 10 + static_cast<uint64_t>(t[i] - '0');
            ++digits;
            decimals += point ? 1 : 0;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    double v = 0.0;
    if (i == t.size() && digits > 0 && digits <= 15) {
        v = static_cast<double>(mantissa);
        if (decimals > 0)
            v /= kPowers[decimals];
        v = t[0] == '-' ? -v : v;
    } else if (!platform::ParseDoubleStrict(t, v))
        return std::nullopt;
    if (!FitsFloat(v) || (v != 0.0 && static_cast<float>(v) == 0.0f))
        return std::nullopt;
    return v;
}

// State that carries from line to line of one file.
struct FileState {
    bool haveMessage = false;
    bool messageUsable = false;
    bool independentSignals = false; // the pseudo-message of signals sent in no frame
    // The file's texts, side by side: the path once, each message name once,
    // each signal's "message.signal" once, the units as met.
    SharedTextArena* texts = nullptr;
    SharedText source;
    SharedText messageName;
    SharedText unit; // of the previous signal: most signals repeat it
    uint32_t messageId = 0;
    int32_t multiplexValue = 0; // of the last multiplexed signal
    uint8_t byteOrder = 0;      // of the previous signal (big-endian unsigned before the first)
    uint8_t isSigned = 0;
    // The previous signal's "(factor,offset)" as written and what it read
    // as: most signals of a file repeat it.
    char numbersText[32] = {};
    std::size_t numbersSize = 0; // 0: none kept
    std::optional<double> factor, offset;
};

void DbcMessageLine(std::string_view line, FileState& st, DbcParseResult& r)
{
    // Fields split at every single blank, as the logger's own reader does.
    std::string_view fields[3];
    std::size_t pos = 0;
    for (int f = 0; f < 3; ++f) {
        std::size_t end = line.find(' ', pos);
        fields[f] = line.substr(pos, end == npos ? npos : end - pos);
        if (end == npos) {
            for (int g = f + 1; g < 3; ++g)
                fields[g] = {};
            break;
        }
        pos = end + 1;
    }
    ++r.messages;
    st.haveMessage = true;
    const std::optional<uint32_t> id = LeadingU32(fields[1]);
    st.messageUsable = id.has_value();
    st.independentSignals = id == kDbcIndependentSignalsId;
    st.messageId = id.value_or(0);
    // The name without its ":" (wherever it stands).
    // Written straight into its place: a long name is not built up in a
    // string of its own first.
    const std::string_view name = fields[2];
    const std::size_t colon = name.find(':');
    if (colon == npos) {
        st.messageName = st.texts->Add(name);
    } else if (name.find(':', colon + 1) == npos) {
        st.messageName = st.texts->Add(name.substr(0, colon), {}, name.substr(colon + 1));
    } else {
        std::string plain;
        plain.reserve(name.size());
        for (char c : name)
            if (c != ':')
                plain.push_back(c);
        st.messageName = st.texts->Add(plain);
    }
}

// The lowest set bit of `mask` as a position from `base`, where `mark` has none yet.
inline void FirstOf(std::size_t& mark, std::size_t base, uint64_t mask)
{
    if (mark == npos && mask != 0)
        mark = base + static_cast<std::size_t>(__builtin_ctzll(mask));
}

// Where the separators of a signal line first stand (npos where missing);
// `quote2` is the first '"' after `quote1`.
struct SignalMarks {
    std::size_t colon = npos, bar = npos, at = npos, open = npos, comma = npos, close = npos;
    std::size_t quote1 = npos, quote2 = npos;

    // Takes the separators among the bytes from `base` on, one mask per
    // separator (bit i: the byte at base + i).
    void Note(std::size_t base, uint64_t colons, uint64_t bars, uint64_t ats, uint64_t opens, uint64_t commas,
              uint64_t closes, uint64_t quotes)
    {
        FirstOf(colon, base, colons);
        FirstOf(bar, base, bars);
        FirstOf(at, base, ats);
        FirstOf(open, base, opens);
        FirstOf(comma, base, commas);
        FirstOf(close, base, closes);
        if (quotes != 0 && quote2 == npos) {
            if (quote1 == npos) {
                quote1 = base + static_cast<std::size_t>(__builtin_ctzll(quotes));
                quotes &= quotes - 1;
            }
            FirstOf(quote2, base, quotes);
        }
    }
};

// The first byte from `at` on that is no blank of the line (or its '\n').
const char* SkipBlanks(const char* at, const char* stop)
{
    while (at < stop && *at != '\n' && platform::IsCBlank(*at))
        ++at;
    return at;
}

// True when the line's first word is `word`.
bool FirstWordIs(std::string_view line, std::string_view word)
{
    return line.substr(0, word.size()) == word && (line.size() == word.size() || platform::IsCBlank(line[word.size()]));
}

// Whether "SG_" stands at `at` as a whole word.
bool SignalWordAt(const char* at, const char* stop)
{
    return FirstWordIs(std::string_view(at, static_cast<std::size_t>(stop - at)), "SG_");
}

// Where the line that starts at `at` ends: its '\n', or `stop`. Short lines
// are searched inline, long ones by the library's search, which takes far
// more bytes a step once the call is paid.
const char* LineEnd(const char* at, const char* stop)
{
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    for (int chunk = 0; chunk < 4 && stop - at >= 16; ++chunk, at += 16) {
        const auto ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), newline)));
        if (ends != 0)
            return at + __builtin_ctz(ends);
    }
#endif
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(stop - at));
    return found != nullptr ? static_cast<const char*>(found) : stop;
}

// The separators of a long line from `from` on that are still missing, and
// the line's length: one library search for its end and one per separator.
std::size_t ScanLongRest(const char* at, std::size_t from, const char* stop, SignalMarks& m)
{
    const auto end = static_cast<std::size_t>(LineEnd(at + from, stop) - at);
    auto find = [&](std::size_t& mark, char c, std::size_t start) {
        if (mark != npos || start >= end)
            return;
        if (const void* found = std::memchr(at + start, c, end - start))
            mark = static_cast<std::size_t>(static_cast<const char*>(found) - at);
    };
    find(m.colon, ':', from);
    find(m.bar, '|', from);
    find(m.at, '@', from);
    find(m.open, '(', from);
    find(m.comma, ',', from);
    find(m.close, ')', from);
    find(m.quote1, '"', from);
    if (m.quote1 != npos)
        find(m.quote2, '"', std::max(from, m.quote1 + 1));
    return end;
}

// The separators of the line that starts at `at`, and its length up to its
// '\n' (or to `stop`, where the text ends without one). One pass over the
// line's first 256 bytes, up to 64 at a time, each separator found at once
// for all of them; the rest of a longer line (a name of thousands of
// characters) by ScanLongRest.
std::size_t ScanSignalLine(const char* at, const char* stop, SignalMarks& m)
{
    constexpr std::size_t kShortLine = 256;
    const auto available = static_cast<std::size_t>(stop - at);
    std::size_t off = 0;
#if defined(__SSE2__)
    auto bits = [](__m128i v, char c) {
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))));
    };
    while (available - off >= 16 && off < kShortLine) {
        const std::size_t base = off;
        uint64_t end = 0, colons = 0, bars = 0, ats = 0, opens = 0, commas = 0, closes = 0, quotes = 0;
        for (unsigned shift = 0; shift < 64 && available - off >= 16 && end == 0; shift += 16, off += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + off));
            end = bits(v, '\n') << shift;
            colons |= bits(v, ':') << shift;
            bars |= bits(v, '|') << shift;
            ats |= bits(v, '@') << shift;
            opens |= bits(v, '(') << shift;
            commas |= bits(v, ',') << shift;
            closes |= bits(v, ')') << shift;
            quotes |= bits(v, '"') << shift;
        }
        const uint64_t before = end != 0 ? (end & (0 - end)) - 1 : ~uint64_t{0}; // the bytes before the line's end
        m.Note(base, colons & before, bars & before, ats & before, opens & before, commas & before, closes & before,
               quotes & before);
        if (end != 0)
            return base + static_cast<std::size_t>(__builtin_ctzll(end));
    }
#endif
    if (available - off >= 16)
        return ScanLongRest(at, off, stop, m);
    for (; off < available; ++off) {
        const char c = at[off];
        if (c == '\n')
            return off;
        m.Note(off, c == ':', c == '|', c == '@', c == '(', c == ',', c == ')', c == '"');
    }
    return available;
}

// `m`: the line's separators (ScanSignalLine).
void SignalLine(std::string_view line, const SignalMarks& m, FileState& st, DbcParseResult& r, DbcSignalList& target)
{
    // A signal before any message, or of the pseudo-message, is on no frame:
    // recording it would never give a value.
    if (!st.haveMessage || st.independentSignals)
        return;
    // Without a name and its ":" the line names no signal (a line cut short).
    // The line starts with "SG_", so the first ":" and "|" are the layout's.
    const std::string_view name = platform::TrimCBlanks(Between(line, 0, 3, m.colon));
    if (name.empty())
        return;
    const std::optional<uint32_t> start = LeadingU32(platform::TrimCBlanks(Between(line, m.colon, 1, m.bar)));
    const std::optional<uint32_t> length = LeadingU32(platform::TrimCBlanks(Between(line, m.bar, 1, m.at)));
    std::optional<double> factorRead, offsetRead;
    // With the first "(" before the first "," before the first ")", the text
    // from "(" to ")" holds both numbers and nothing else decides them.
    const bool spanned = m.open < m.comma && m.comma != npos && m.comma < m.close && m.close != npos;
    const std::string_view numbers = spanned ? line.substr(m.open, m.close - m.open + 1) : std::string_view();
    if (spanned && numbers.size() == st.numbersSize &&
        std::memcmp(numbers.data(), st.numbersText, numbers.size()) == 0) {
        factorRead = st.factor;
        offsetRead = st.offset;
    } else {
        factorRead = FieldNumber(Between(line, m.open, 1, m.comma));
        offsetRead = FieldNumber(Between(line, m.comma, 1, m.close));
        if (spanned && numbers.size() <= sizeof st.numbersText) {
            std::memcpy(st.numbersText, numbers.data(), numbers.size());
            st.numbersSize = numbers.size();
            st.factor = factorRead;
            st.offset = offsetRead;
        }
    }
    if (!st.messageUsable || !start || !length || *start > 255 || *length > 255 || !factorRead || !offsetRead) {
        ++r.skippedSignals;
        return;
    }
    const double factor = *factorRead;
    const double offset = *offsetRead;
    uint8_t multiplexKind = 0;
    const std::size_t blank = name.find(' ');
    if (blank != npos) {
        const std::string_view indicator = name.substr(blank + 1);
        if (indicator.find('M') != npos) {
            multiplexKind = 1;
        } else if (const std::size_t mux = indicator.find('m'); mux != npos) {
            multiplexKind = 2;
            st.multiplexValue = platform::ParseLeadingInt32(indicator.substr(mux + 1));
        }
    }
    const std::string_view order = Between(line, m.at, 1, m.open);
    if (HasPair(order, '1', '+')) {
        st.byteOrder = 1;
        st.isSigned = 0;
    } else if (HasPair(order, '1', '-')) {
        st.byteOrder = 1;
        st.isSigned = 1;
    } else if (HasPair(order, '0', '+')) {
        st.byteOrder = 0;
        st.isSigned = 0;
    } else if (HasPair(order, '0', '-')) {
        st.byteOrder = 0;
        st.isSigned = 1;
    }
    SharedText unit;
    if (m.quote2 != npos) {
        const std::string_view text = line.substr(m.quote1 + 1, m.quote2 - m.quote1 - 1);
        if (text != st.unit.view())
            st.unit = st.texts->Add(text);
        unit = st.texts->Share(st.unit);
    }
    // Every field given as the record is built: a record is large, and
    // filling a blank one would write it twice.
    target.push_back(DbcSignal{
        .filePath = st.texts->Share(st.source),
        .messageName = st.texts->Share(st.messageName),
        // The message's name once for all its signals: a long one is not copied per signal.
        .signalName = JoinedText(st.texts->Share(st.messageName), st.texts->Add({}, ".", name)),
        .furtherText = {},
        .unit = std::move(unit),
        .triggerGroup = {},
        .index = 0,
        .offset = static_cast<float>(offset),
        .factor = factor == 0.0 ? 1.0f : static_cast<float>(factor),
        .messageId = static_cast<int32_t>(st.messageId),
        .multiplexValue = st.multiplexValue,
        .startBit = static_cast<uint8_t>(*start),
        .bitLength = static_cast<uint8_t>(*length),
        .byteOrder = st.byteOrder,
        .isSigned = st.isSigned,
        .multiplexKind = multiplexKind,
    });
    ++r.signalCount;
}

// The lines whose first word is "SG_": room for every record the text can
// yield, so that the list is sized once. A guess from the file's size fails
// for dense files (70 bytes a signal against well over 100 in most): the list
// then grows, and every record moves into fresh memory whose pages are
// touched a second time, which costs more than this scan. Room for the most
// a file's size allows (11-byte signal lines) is no way out either: reserved
// that large, the list is mapped fresh for every read where freed memory
// would otherwise be taken again, and its pages fault in anew.
std::size_t SignalLinesIn(std::string_view text)
{
    std::size_t count = 0;
    const char* at = text.data();
    const char* const stop = at + text.size();
    while (at < stop) {
        const char* word = SkipBlanks(at, stop);
        count += SignalWordAt(word, stop) ? 1 : 0;
        const char* end = LineEnd(word, stop);
        at = end < stop ? end + 1 : stop;
    }
    return count;
}

// Large buffers (the text of a large file, its list of records) are touched
// once from end to end: huge pages take far fewer page faults than 4 KB ones.
// Only advice; where the system has none, nothing changes.
void AdviseHugePages(const void* data, std::size_t bytes)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (bytes < 2 * kHuge)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHuge - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Fresh memory about to be written whole (the room of a large file's
// records): its pages taken in one call instead of one page fault each,
// which costs far more on a virtual machine. Memory the process held before
// (its first and last page present) needs no call. Only advice; where the
// system has none, the pages fault in as they are written.
void Populate(const void* data, std::size_t bytes)
{
    constexpr int kPopulateWrite = 23; // MADV_POPULATE_WRITE, Linux 5.14 on
    if (bytes < (std::size_t{64} << 10))
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    unsigned char first = 0;
    unsigned char last = 0;
    if (::mincore(reinterpret_cast<void*>(start), 1, &first) == 0 &&
        ::mincore(reinterpret_cast<void*>((end - 1) & ~(page - 1)), 1, &last) == 0 && (first & last & 1) != 0)
        return;
    ::madvise(reinterpret_cast<void*>(start), end - start, kPopulateWrite);
}

// Reads the lines of one file, given in whole lines at a time, into records.
class LineParser {
public:
    LineParser(const std::string& source, std::size_t fileBytes)
        // Names take about a third of a dense file's bytes.
        : m_texts(fileBytes / 3)
    {
        m_state.texts = &m_texts;
        m_state.source = m_texts.Add(source);
    }

    void Lines(std::string_view text, DbcSignalList& target)
    {
        const char* at = text.data();
        const char* const stop = at + text.size();
        while (at < stop) {
            // Everything before the first message line is header.
            if (!m_inMessages) {
                const char* end = LineEnd(at, stop);
                if (std::string_view(at, static_cast<std::size_t>(end - at)).find("BO_ ") == npos) {
                    at = end < stop ? end + 1 : stop;
                    continue;
                }
                m_inMessages = true;
            }
            at = SkipBlanks(at, stop);
            // By the first word only: SG_MUL_VAL_, BA_ ... BO_ or a signal named
            // TURBO_Boost are no message or signal lines. A signal line's
            // separators are found as its end is.
            const bool signal = SignalWordAt(at, stop);
            SignalMarks marks;
            const std::size_t size =
                signal ? ScanSignalLine(at, stop, marks) : static_cast<std::size_t>(LineEnd(at, stop) - at);
            std::string_view line(at, size);
            at += size < static_cast<std::size_t>(stop - at) ? size + 1 : size;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (signal)
                SignalLine(line, marks, m_state, m_result, target);
            else if (FirstWordIs(line, "BO_"))
                DbcMessageLine(line, m_state, m_result);
            else if (FirstWordIs(line, "SIG_VALTYPE_"))
                ValueTypeLine(line);
        }
    }

    // Gives the records from `first` on the value types the file's
    // "SIG_VALTYPE_" lines named (they stand after the messages): a float or
    // double read as an integer of its bits would record wrong values.
    void ApplyValueTypes(DbcSignalList& target, std::size_t first) const
    {
        if (m_valueTypes.empty())
            return;
        for (std::size_t i = first; i < target.size(); ++i) {
            DbcSignal& s = target[i];
            // The name after the message's ".", without a multiplexer indicator.
            std::string_view name = s.signalName.Tail().view();
            if (!name.empty() && name.front() == '.')
                name.remove_prefix(1);
            name = name.substr(0, name.find(' '));
            const auto it = m_valueTypes.find({static_cast<uint32_t>(s.messageId), std::string(name)});
            if (it != m_valueTypes.end())
                s.valueType = it->second;
        }
    }

    const DbcParseResult& Result() const { return m_result; }

private:
    // "SIG_VALTYPE_ <message> <signal> : <1|2>;"; 0 and anything else name no
    // type of their own (an integer).
    void ValueTypeLine(std::string_view line)
    {
        line.remove_prefix(std::string_view("SIG_VALTYPE_").size());
        line = platform::TrimCBlanks(line);
        const std::size_t blank = line.find(' ');
        const std::optional<uint32_t> id = LeadingU32(line.substr(0, blank));
        if (!id || blank == npos)
            return;
        std::string_view rest = platform::TrimCBlanks(line.substr(blank + 1));
        const std::size_t colon = rest.find(':');
        if (colon == npos)
            return;
        const std::string_view name = platform::TrimCBlanks(rest.substr(0, colon));
        const std::string_view type = platform::TrimCBlanks(rest.substr(colon + 1));
        if (name.empty() || type.empty() || (type[0] != '1' && type[0] != '2'))
            return;
        m_valueTypes[{*id, std::string(name)}] = static_cast<uint8_t>(type[0] - '0');
    }

    SharedTextArena m_texts;
    FileState m_state;
    DbcParseResult m_result;
    bool m_inMessages = false;
    std::map<std::pair<uint32_t, std::string>, uint8_t> m_valueTypes;
};

// Room in `target` for `signals` more records, taken at once.
void MakeRoom(DbcSignalList& target, std::size_t signals)
{
    const std::size_t room = target.size() + signals;
    if (room > target.capacity()) {
        target.reserve(std::max(room, 2 * target.capacity()));
        AdviseHugePages(target.data() + target.size(), (target.capacity() - target.size()) * sizeof(DbcSignal));
    }
    Populate(target.data() + target.size(), signals * sizeof(DbcSignal));
}

std::string UnreadableDbcText(const std::string& entry, const std::string& local, bool exists, const std::string& why)
{
    // Where it was looked for, whole: a relative name alone does not tell
    // the user which folder the file is missing from.
    std::error_code error;
    std::filesystem::path where = std::filesystem::absolute(std::filesystem::path(local), error).lexically_normal();
    if (error)
        where = local;
    const std::string folder = platform::Utf8ToCp1252(where.parent_path().string());
    return "Die Datei \"" + entry + "\" " +
           (exists ? "im Ordner \"" + folder + "\" konnte nicht gelesen werden." +
                         (why.empty() ? std::string() : " Grund: " + why + ".")
                   : "wurde im Ordner \"" + folder + "\" nicht gefunden.") +
           " Ihre Signale stehen nicht zur Auswahl; aufgezeichnete Signale der Datei bleiben in der Konfiguration, "
           "werden aber nicht in vandrel.cfg geschrieben. Legen Sie die Datei in diesen Ordner oder wählen Sie sie "
           "auf der Seite des Busses mit \"Lade .dbc\" neu aus."_cp;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The lines of a file, a block at a time through one buffer that is used
// again for each block: a large file is not held whole (its buffer would be
// memory touched once more beside the records). `lines` gets whole lines,
// the last one without its line end. At most the bytes the file held when
// its size was taken are read; bytes appended meanwhile wait for the next
// read. False when the file cannot be read to that size.
template <class Lines> bool ReadLines(int fd, std::size_t fileBytes, std::vector<char>& buffer, const Lines& lines)
{
    // Small enough that a first read touches few fresh pages for it.
    constexpr std::size_t kBlock = std::size_t{64} << 10;
    if (buffer.size() < std::min(kBlock, fileBytes + 1))
        buffer.resize(std::min(kBlock, fileBytes + 1));
    std::size_t kept = 0; // bytes of a line begun in the previous block
    std::size_t offset = 0;
    while (offset < fileBytes) {
        if (kept == buffer.size())
            buffer.resize(2 * buffer.size()); // a line longer than the buffer
        const std::size_t want = std::min(buffer.size() - kept, fileBytes - offset);
        const ssize_t got = ::pread(fd, buffer.data() + kept, want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break; // the file grew shorter: what it still holds
        offset += static_cast<std::size_t>(got);
        const std::size_t filled = kept + static_cast<std::size_t>(got);
        const char* last = static_cast<const char*>(::memrchr(buffer.data(), '\n', filled));
        const std::size_t whole = last == nullptr ? 0 : static_cast<std::size_t>(last - buffer.data()) + 1;
        if (whole > 0)
            lines(std::string_view(buffer.data(), whole));
        kept = filled - whole;
        if (kept > 0 && whole > 0)
            std::memmove(buffer.data(), buffer.data() + whole, kept);
    }
    if (kept > 0)
        lines(std::string_view(buffer.data(), kept));
    return true;
}

// A signal's name, "message.signal", up to `size` bytes (a copy's "#n" left
// out), for looking names up. Names are compared in their pieces: a
// message's name is never copied per signal.
struct NameKey {
    const JoinedText* text;
    std::size_t size; // the name's length before its "#"; npos: all of it
    bool operator==(const NameKey& o) const { return text->EqualPrefix(size, *o.text, o.size); }
};

// FNV-1a over the name's bytes, as it goes on from the bytes before: a head
// shared by many names (a message's name) is hashed once.
struct NameHash {
    std::unordered_map<const char*, uint64_t>* heads;
    static uint64_t Bytes(uint64_t state, std::string_view bytes)
    {
        for (char c : bytes) {
            state ^= static_cast<unsigned char>(c);
            state *= 1099511628211ull;
        }
        return state;
    }
    std::size_t operator()(const NameKey& k) const
    {
        constexpr uint64_t kStart = 1469598103934665603ull;
        const std::string_view head = k.text->Head().view();
        if (k.size < head.size())
            return static_cast<std::size_t>(Bytes(kStart, head.substr(0, k.size)));
        uint64_t state = kStart;
        if (!head.empty()) {
            auto [it, added] = heads->try_emplace(head.data(), 0);
            if (added)
                it->second = Bytes(kStart, head);
            state = it->second;
        }
        return static_cast<std::size_t>(Bytes(state, k.text->Tail().view().substr(0, k.size - head.size())));
    }
};

// Paths of other systems' lists may use backslashes.
std::string LocalPath(const std::string& path)
{
    std::string p = path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

} // namespace

bool IsModuleEntry(const std::string& entry)
{
    if (entry.size() < 4 || entry.find_first_of("/\\.") != std::string::npos)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isalpha(static_cast<unsigned char>(entry[static_cast<std::size_t>(i)])))
            return false;
    for (std::size_t i = 3; i < entry.size(); ++i)
        if (entry[i] < '0' || entry[i] > '9')
            return false;
    return true;
}

DbcModuleFinder ConfiguredModuleFinder(const CConfiguration* configuration, const DbcExportOptions& options)
{
    auto preDividers = options.preDividers;
    return [configuration, preDividers](int32_t serial) -> std::optional<DbcModuleView> {
        if (configuration == nullptr)
            return std::nullopt;
        int found = -1;
        const int rows = configuration->GetModuleCount();
        for (int row = 0; row < rows; ++row) {
            const int index = ShellServices().RowToModule(row);
            const CModule* m = configuration->GetModule(index);
            if (m != nullptr && m->GetSerialNumber() == serial)
                found = index;
        }
        if (found < 0)
            return std::nullopt;
        DbcModuleView view = MakeDbcModuleView(*configuration->GetModule(found));
        if (preDividers && BehavesLike(view.designation, ModuleKind::Analog, KindAspect::Dbc))
            view.preDividers = preDividers(*configuration, found);
        return view;
    };
}

} // namespace dbc

CDbcDatabase::CDbcDatabase()
    : m_finder(dbc::ConfiguredModuleFinder(g_pConfiguration, {})), m_settings{g_GlobalSettings.dbcFormat, false}
{
}

CDbcDatabase::CDbcDatabase(dbc::DbcModuleFinder finder, dbc::DbcExportSettings settings)
    : m_finder(std::move(finder)), m_settings(settings)
{
}

CDbcDatabase::~CDbcDatabase() = default;

void CDbcDatabase::Report(std::string text)
{
    m_problems.push_back(std::move(text));
}

dbc::DbcParseResult CDbcDatabase::ParseFile(std::string_view text, const std::string& source, DbcSignalList& target)
{
    dbc::MakeRoom(target, dbc::SignalLinesIn(text));
    const std::size_t first = target.size();
    dbc::LineParser parser(source, text.size());
    parser.Lines(text, target);
    parser.ApplyValueTypes(target, first);
    ReportParse(source, parser.Result());
    return parser.Result();
}

void CDbcDatabase::ReportParse(const std::string& source, const dbc::DbcParseResult& r)
{
    if (r.messages == 0)
        Report("Die Datei \"" + source + "\" enthält keine DBC-Botschaften (BO_); es wurden keine Signale gelesen."_cp);
    else if (r.skippedSignals > 0)
        Report("Die Datei \"" + source + "\" ist fehlerhaft: " + platform::FormatInt32(r.skippedSignals) +
               " Signal(e) mit ungültiger Botschafts-ID, Startbit oder Länge über 255 oder einem Faktor oder Offset, "
               "der keine Zahl im Wertebereich ist, wurden nicht "
               "gelesen."_cp);
}

std::string CDbcDatabase::Resolve(const std::string& path) const
{
    // Entries are Windows-1252 texts like every model text; file names here are UTF-8.
    std::string local = dbc::LocalPath(platform::Cp1252ToUtf8(path));
    if (!local.empty() && local.front() != '/' && !m_baseFolder.empty())
        local = m_baseFolder + "/" + local;
    return local;
}

bool CDbcDatabase::ReadFile(const std::string& path, DbcSignalList& target)
{
    const std::string local = Resolve(path);
    // Only a regular file up to the bound, through links the user trusts.
    struct stat opened {};
    std::string why;
    platform::GuardedResult found = platform::GuardedResult::Ok;
    const int fd = platform::OpenGuarded(local, static_cast<uint64_t>(dbc::kMaxDbcFileBytes), &why, &opened, &found);
    if (found == platform::GuardedResult::TooLarge) {
        Report(dbc::DbcFileTooLargeText(path));
        return false;
    }
    const std::size_t before = target.size();
    bool ok = fd >= 0;
    try {
        if (ok) {
            // Twice through the file: first its signal lines counted, so that
            // the list is sized once, then read. A second read of the cached
            // file costs less than holding it whole.
            const auto bytes = static_cast<std::size_t>(opened.st_size);
            std::vector<char> buffer;
            std::size_t signalLines = 0;
            ok = dbc::ReadLines(fd, bytes, buffer,
                                [&](std::string_view text) { signalLines += dbc::SignalLinesIn(text); });
            if (ok) {
                dbc::MakeRoom(target, signalLines);
                dbc::LineParser parser(path, bytes);
                ok = dbc::ReadLines(fd, bytes, buffer, [&](std::string_view text) { parser.Lines(text, target); });
                if (ok) {
                    parser.ApplyValueTypes(target, before);
                    ReportParse(path, parser.Result());
                }
            }
        }
    } catch (const std::bad_alloc&) {
        if (fd >= 0)
            ::close(fd);
        // Nothing half read stays behind; the memory is back for the user's other work.
        target.erase(target.begin() + static_cast<std::ptrdiff_t>(before), target.end());
        Report("Für die Datei \""_cp + path + "\" reicht der Arbeitsspeicher nicht; ihre Signale fehlen.");
        return false;
    }
    if (fd >= 0)
        ::close(fd);
    if (!ok) {
        target.erase(target.begin() + static_cast<std::ptrdiff_t>(before), target.end());
        Report(dbc::UnreadableDbcText(path, local, found != platform::GuardedResult::Missing,
                                      found == platform::GuardedResult::Ok ? std::string() : why));
        return false;
    }
    return true;
}

void CDbcDatabase::LoadModuleSignals(const std::string& entry, DbcSignalList& target)
{
    if (entry.size() < 4 || !m_finder)
        return;
    const std::optional<uint32_t> serial = dbc::LeadingU32(std::string_view(entry).substr(3));
    if (!serial || *serial > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return;
    const std::optional<dbc::DbcModuleView> module = m_finder(static_cast<int32_t>(*serial));
    if (!module)
        return;
    // The layout comes from the export's own rules, so that the logger
    // decodes a channel exactly as the DBC file written beside it does.
    const int count = std::min(module->channelCount, dbc::kDbcChannelCount);
    int skipped = 0;
    for (const dbc::DbcChannelSignal& l : dbc::DbcChannelSignals(*module, m_settings)) {
        const dbc::DbcChannelView& ch = module->channels[static_cast<std::size_t>(l.channel)];
        if (l.channel >= count || !(ch.flags & 1u))
            continue;
        if (l.startBit > 255 || l.bitLength > 255 || !dbc::FitsFloat(l.factor) || !dbc::FitsFloat(l.offset)) {
            ++skipped;
            continue;
        }
        DbcSignal s;
        s.filePath = entry;
        s.signalName = ch.name;
        s.unit = l.unit;
        s.offset = static_cast<float>(l.offset);
        s.factor = static_cast<float>(l.factor);
        // Bit 31 as the DBC file beside it says: the logger takes it as a 29-bit identifier.
        const uint32_t id = dbc::DbcMessageId(l.identifier);
        s.messageName = platform::FormatUInt32(id);
        s.messageId = static_cast<int32_t>(id);
        s.byteOrder = l.byteOrder;
        s.startBit = static_cast<uint8_t>(l.startBit);
        s.bitLength = static_cast<uint8_t>(l.bitLength);
        s.isSigned = l.isSigned ? 1 : 0;
        s.valueType = l.valueType & 3u;
        s.selected = ch.flags;
        target.push_back(std::move(s));
    }
    if (skipped > 0)
        Report("Das Modul \"" + entry + "\": " + platform::FormatInt32(skipped) +
               " Kanal/Kanäle mit Startbit oder Länge über 255 wurden nicht übernommen."_cp);
}

void CDbcDatabase::LoadFiles(const DbcFileRefList& files, const DbcSignalList& busSignals, DbcSignalList& target)
{
    std::unordered_set<std::string_view> represented;
    for (const DbcSignal& s : busSignals)
        represented.insert(s.filePath.view());
    // A file listed twice is read once: its signals would be selected and
    // recorded twice.
    std::unordered_set<std::string> read;
    for (const DbcFileRef& f : files)
        if (represented.count(f.fullPath) == 0 && read.insert(f.fullPath).second)
            LoadEntry(f.fullPath, target);
}

void CDbcDatabase::LoadEntry(const std::string& entry, DbcSignalList& target)
{
    if (!dbc::IsRegularFile(Resolve(entry)) && dbc::IsModuleEntry(entry))
        LoadModuleSignals(entry, target);
    else
        ReadFile(entry, target);
}

void CDbcDatabase::RefreshSignals(DbcSignalList& busSignals, DbcSignalList& fresh)
{
    if (fresh.empty() || busSignals.empty())
        return;
    // Each bus record takes the first fresh signal of its name (a copy's
    // "#n" left out). The bus's names are looked up, not the fresh ones: a
    // bus records far fewer signals than a large file defines.
    using dbc::NameHash;
    using dbc::NameKey;
    std::unordered_map<const char*, uint64_t> headHashes;
    std::unordered_map<NameKey, std::size_t, NameHash> firstOfKey(0, NameHash{&headHashes}); // a bus record of the name
    std::vector<std::size_t> nextOfKey(busSignals.size(), dbc::npos);                        // the others of the name
    firstOfKey.reserve(busSignals.size());
    for (std::size_t b = 0; b < busSignals.size(); ++b) {
        const JoinedText& name = busSignals[b].signalName;
        auto [it, added] = firstOfKey.try_emplace(NameKey{&name, name.find('#')}, b);
        if (!added) {
            nextOfKey[b] = it->second;
            it->second = b;
        }
    }
    std::vector<std::size_t> found(busSignals.size(), dbc::npos);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        auto it = firstOfKey.find(NameKey{&fresh[i].signalName, JoinedText::npos});
        if (it == firstOfKey.end() || it->second == dbc::npos)
            continue;
        for (std::size_t b = it->second; b != dbc::npos; b = nextOfKey[b])
            found[b] = i;
        it->second = dbc::npos; // later signals of the name are copies' business
    }
    firstOfKey.clear();
    std::size_t kept = 0;
    for (std::size_t b = 0; b < busSignals.size(); ++b) {
        DbcSignal& s = busSignals[b];
        if (found[b] == dbc::npos) {
            if (kept != b)
                busSignals[kept] = std::move(s);
            ++kept;
            continue;
        }
        DbcSignal f = fresh[found[b]];
        KeepSettings(f, s);
        if (s.signalName.find('#') == std::string::npos) {
            SetAt(fresh, found[b], f);
        } else {
            f.signalName = s.signalName;
            fresh.push_back(std::move(f));
        }
    }
    busSignals.resize(kept);
}

void CDbcDatabase::ReloadBus(const DbcFileRefList& files, DbcSignalList& busSignals, bool freshUnrecorded)
{
    DbcSignalList fresh;
    LoadFiles(files, busSignals, fresh);
    MergeFresh(busSignals, std::move(fresh), freshUnrecorded);
}

void CDbcDatabase::MergeFresh(DbcSignalList& busSignals, DbcSignalList fresh, bool freshUnrecorded)
{
    if (freshUnrecorded)
        for (DbcSignal& s : fresh)
            s.selected = 0;
    RefreshSignals(busSignals, fresh);
    // A bus that keeps no record takes the fresh list as it stands: moving a
    // large one would touch as much fresh memory once more.
    if (busSignals.empty())
        busSignals.swap(fresh);
    else
        busSignals.insert(busSignals.end(), std::make_move_iterator(fresh.begin()),
                          std::make_move_iterator(fresh.end()));
}

void SetAt(DbcSignalList& list, std::size_t position, const DbcSignal& record)
{
    if (position < list.size())
        list[position] = record;
}

void KeepSettings(DbcSignal& fresh, const DbcSignal& recorded)
{
    fresh.index = recorded.index;
    fresh.logging = recorded.logging;
    fresh.displayOn = recorded.displayOn;
    fresh.alarmOn = recorded.alarmOn;
    fresh.displayMin = recorded.displayMin;
    fresh.displayMax = recorded.displayMax;
    fresh.displayTimeout = recorded.displayTimeout;
    fresh.wireBreakDisplay = recorded.wireBreakDisplay;
    fresh.triggerGroup = recorded.triggerGroup;
    fresh.selected = 1;
}

struct CDbcDefinitions::Entry {
    DbcSignalList signals;
    std::unordered_map<const char*, uint64_t> headHashes;
    // The first signal of each name.
    std::unordered_map<dbc::NameKey, std::size_t, dbc::NameHash> first{0, dbc::NameHash{&headHashes}};
    // Copies handed out, by signal, and their texts by where the original lies:
    // the signals of one message share one copy of its name.
    std::unordered_map<std::size_t, DbcSignal> taken;
    std::unordered_map<const char*, SharedText> texts;

    SharedText Own(const SharedText& text)
    {
        if (text.empty())
            return {};
        auto [it, added] = texts.try_emplace(text.data());
        if (added)
            it->second = SharedText(text.view());
        return it->second;
    }
};

CDbcDefinitions::CDbcDefinitions(CDbcDatabase& database) : m_database(database) {}

CDbcDefinitions::~CDbcDefinitions() = default;

CDbcDefinitions::Entry& CDbcDefinitions::EntryOf(const std::string& entry)
{
    auto [at, added] = m_entries.try_emplace(entry);
    if (added) {
        at->second = std::make_unique<Entry>();
        Entry& e = *at->second;
        m_database.LoadEntry(entry, e.signals);
        e.first.reserve(e.signals.size());
        for (std::size_t i = 0; i < e.signals.size(); ++i)
            e.first.try_emplace(dbc::NameKey{&e.signals[i].signalName, JoinedText::npos}, i);
    }
    return *at->second;
}

const DbcSignalList& CDbcDefinitions::Signals(const std::string& entry)
{
    return EntryOf(entry).signals;
}

const DbcSignal* CDbcDefinitions::Find(const std::string& entry, const JoinedText& name)
{
    Entry& e = EntryOf(entry);
    const auto it = e.first.find(dbc::NameKey{&name, name.find('#')});
    if (it == e.first.end())
        return nullptr;
    auto [copy, fresh] = e.taken.try_emplace(it->second);
    if (fresh) {
        const DbcSignal& s = e.signals[it->second];
        DbcSignal& c = copy->second;
        c = s;
        c.filePath = e.Own(s.filePath);
        c.messageName = e.Own(s.messageName);
        c.signalName = JoinedText(e.Own(s.signalName.Head()), e.Own(s.signalName.Tail()));
        c.furtherText = e.Own(s.furtherText);
        c.unit = e.Own(s.unit);
        c.triggerGroup = e.Own(s.triggerGroup);
    }
    return &copy->second;
}
