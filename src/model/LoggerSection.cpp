#include "model/LoggerSection.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "model/CalcTableValue.h"
#include "model/IniDocument.h"
#include "model/PasswordCrypto.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"

namespace {

constexpr const char* kLoggerCantReadIni = "can't read INI";
constexpr const char* kCommentEnd = "nothing";
// The original fed this text to its random pool; it carries no randomness now.
constexpr const char* kSeedText = "morvalink";

// Key names: pieces joined, numbers in decimal.
std::string K(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (std::string_view p : parts)
        out += p;
    return out;
}

std::string N(int32_t n)
{
    return std::to_string(n);
}

// Reading side: one section of the parsed file.
class Reader {
public:
    Reader(const platform::ProfileFile& profile, std::size_t section)
        : m_p(profile), m_s(section), m_nestedBudget(profile.KeyCount(section))
    {
    }

    // Whole, whatever its length: the writer writes every text whole, and a
    // text cut here would be written cut by the next save.
    std::string Text(const std::string& key, const char* def = kLoggerCantReadIni) const
    {
        return m_p.GetString(m_s, key, def);
    }
    int32_t Int(const std::string& key, int32_t def) const { return m_p.GetInt(m_s, key, def); }
    // Leading whole number of a text key; wraps in 32 bits, so unsigned values keep all their bits.
    int32_t IntOfText(const std::string& key, const char* def = kLoggerCantReadIni) const
    {
        return platform::ProfileLeadingInt(Text(key, def));
    }
    double RealOfText(const std::string& key, const char* def = kLoggerCantReadIni) const
    {
        return platform::ParseLeadingDouble(Text(key, def));
    }
    bool Has(const std::string& key) const { return m_p.HasKey(m_s, key); }
    // Every record of a real section has a key of its own. A count of a list
    // is therefore bounded by the section's key count; the counts of lists
    // inside list entries (file servers of an access point, points of a
    // table) share one such bound, so that N entries with N nested records
    // each cannot make the reading grow with the square of the file.
    int32_t Count(const std::string& key) const
    {
        const int32_t n = Int(key, 0);
        if (n < 1)
            return 0;
        return static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(n), m_p.KeyCount(m_s)));
    }
    int32_t NestedCount(const std::string& key) const { return Nested(Int(key, 0)); }
    int32_t Nested(int32_t n) const
    {
        if (n < 1)
            return 0;
        const std::size_t granted = std::min<std::size_t>(static_cast<std::size_t>(n), m_nestedBudget);
        m_nestedBudget -= granted;
        return static_cast<int32_t>(granted);
    }

private:
    const platform::ProfileFile& m_p;
    std::size_t m_s;
    mutable std::size_t m_nestedBudget;
};

// The profile reader trims a stored "SSID: " to "SSID:"; the label removal of
// the logger file expects the blank after the colon, so it is given back.
std::string RestoreLabelBlank(std::string text)
{
    static const char* const kLabels[] = {
        "SSID:", "Key:", "Logger IP:", "User:", "Pass:", "Data dir:", "Cfg dir:", "File server IP:", "Time server IP:"};
    for (const char* label : kLabels)
        if (text == label)
            return text + " ";
    return text;
}

// An access point as the user knows it: its SSID without the node's label.
std::string SsidOf(const std::string& text)
{
    if (text.rfind("SSID:", 0) != 0)
        return text;
    const std::size_t start = text.find_first_not_of(' ', 5);
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Items of a "\r\n"-joined list text. Multi-line edits may give bare "\n";
// a trailing line end closes the last item and adds none.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(pos, end - pos);
        if (!item.empty() && item.back() == '\r')
            item.pop_back();
        items.push_back(std::move(item));
        pos = end + 1;
    }
    return items;
}

// A comment list read from `prefix` + index. With its count key the list is
// read by count (so an item that begins with "nothing" is kept); without it,
// the first value beginning with "nothing" (a missing key reads so) ends it.
// Returns the list text (each item followed by "\r\n") and advances `index`
// to the index after the last item.
std::string ReadCommentList(const Reader& r, const std::string& prefix, const std::string& countKey, int32_t& index)
{
    std::string list;
    if (r.Has(countKey)) {
        const int32_t count = r.Count(countKey);
        for (int32_t i = 0; i < count; ++i, ++index)
            list += r.Text(prefix + N(index), "") + "\r\n";
        return list;
    }
    for (;; ++index) {
        const std::string value = r.Text(prefix + N(index), kCommentEnd);
        if (value.compare(0, 7, kCommentEnd) == 0)
            break;
        list += value + "\r\n";
    }
    return list;
}

void WriteCommentList(const std::string& section, const std::string& text, const std::string& prefix,
                      const std::string& countKey, int32_t& index)
{
    const std::vector<std::string> items = SplitLines(text);
    for (const std::string& item : items)
        IniSetString(section, prefix + N(index++), item);
    IniSetLong(section, countKey, static_cast<int32_t>(items.size()));
}

// The file name of a DBC path: after the last separator of either kind.
std::string FileNameOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A 32-bit pattern held as a double, as written with "%u".
uint32_t LowBits(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

// --- The key table ---------------------------------------------------------
// Every stored field of a record is one row: its key (after the record's key
// prefix), how the reader takes it and how the writer puts it. Reader and
// writer both walk the rows, the writer in row order, which is the order of
// the keys in the file.

// Reading: `Int` as the profile reads whole numbers (with its default); `Whole`
// the leading whole number of the text, `Real` its leading number; `Label`
// text whose label lost its blank (see RestoreLabelBlank).
enum class In { Int, Whole, Real, Text, Label };
// Writing: "%d", "%u", "%f", the text as it is, or the text only when not empty.
enum class Out { Signed, Unsigned, Real, Text, TextIfAny };

template <class R>
using Member = std::variant<std::string R::*, SharedText R::*, JoinedText R::*, int32_t R::*, uint32_t R::*,
                            uint8_t R::*, bool R::*, float R::*, double R::*>;

template <class R> struct LoggerKey {
    const char* name;
    In in;
    Out out;
    Member<R> member;
    int32_t intDefault = 0;
    const char* textDefault = kLoggerCantReadIni;
};

template <class T>
concept LoggerNumber = std::is_arithmetic_v<T>;

template <class R, LoggerNumber T>
constexpr LoggerKey<R> Int(const char* name, T R::*m, int32_t def = 0, Out out = Out::Signed)
{
    return LoggerKey<R>{name, In::Int, out, m, def};
}
template <class R, LoggerNumber T>
constexpr LoggerKey<R> LoggerWhole(const char* name, T R::*m, Out out, const char* def = kLoggerCantReadIni)
{
    return LoggerKey<R>{name, In::Whole, out, m, 0, def};
}
template <class R, LoggerNumber T>
constexpr LoggerKey<R> Real(const char* name, T R::*m, const char* def = kLoggerCantReadIni)
{
    return LoggerKey<R>{name, In::Real, Out::Real, m, 0, def};
}
template <class R>
constexpr LoggerKey<R> Text(const char* name, std::string R::*m, const char* def = kLoggerCantReadIni,
                            Out out = Out::Text)
{
    return LoggerKey<R>{name, In::Text, out, m, 0, def};
}
template <class R>
constexpr LoggerKey<R> Text(const char* name, SharedText R::*m, const char* def = kLoggerCantReadIni,
                            Out out = Out::Text)
{
    return LoggerKey<R>{name, In::Text, out, m, 0, def};
}
template <class R>
constexpr LoggerKey<R> Text(const char* name, JoinedText R::*m, const char* def = kLoggerCantReadIni,
                            Out out = Out::Text)
{
    return LoggerKey<R>{name, In::Text, out, m, 0, def};
}
template <class R>
constexpr LoggerKey<R> Label(const char* name, std::string R::*m, const char* def = kLoggerCantReadIni)
{
    return LoggerKey<R>{name, In::Label, Out::Text, m, 0, def};
}

// The general settings, kept in the first bus record: the path prefix leads
// the section, the others follow the bus keys.
constexpr LoggerKey<LogCanSettings> kPathKeys[] = {
    Text("LOG_PATH_PREFIX", &LogCanSettings::pathPrefix, ""),
};
constexpr LoggerKey<LogCanSettings> kGeneralKeys[] = {
    Int("LOG_GPS_ON", &LogCanSettings::gpsOn),
    Int("MOTOROLA_FORMAT", &LogCanSettings::motorolaFormat),
    Int("INTEL_FORMAT", &LogCanSettings::intelFormat),
    Int("NO_MESSAGE_NAME", &LogCanSettings::noMessageName),
    Int("SHIFT_ON", &LogCanSettings::shiftOn),
    Int("SHIFT_MODE", &LogCanSettings::shiftMode),
    Text("DISTANCE_SIGNAL", &LogCanSettings::distanceSignal, ""),
    Int("TIMEOUT_GLOBAL", &LogCanSettings::globalTimeout, 2),
    Int("CAN_COUNT", &LogCanSettings::canCount, 8),
};
// After the comment lists.
constexpr LoggerKey<LogCanSettings> kSpecialPathKeys[] = {
    Text("VAN_DREL_CONF_SPECIAL_PATH", &LogCanSettings::specialConfigPath, "", Out::TextIfAny),
};
// Keys of each bus, followed by the bus number (1-12).
constexpr LoggerKey<LogCanSettings> kBusKeys[] = {
    Int("LOG_BAUD_CAN", &LogCanSettings::baud),
    Int("LOG_BUS_TIMEOUT_CAN", &LogCanSettings::busTimeout, 10000),
    Int("LOG_WOK_CAN", &LogCanSettings::wakeOnCanMode),
    Int("LOG_WOK_ID_CAN", &LogCanSettings::wakeId),
    Int("LOG_WOK_ID_MASK_CAN", &LogCanSettings::wakeIdMask),
    Int("LOG_WOK_DATA_CAN", &LogCanSettings::wakeData, 0, Out::Unsigned),
    Int("LOG_WOK_DATA_MASK_CAN", &LogCanSettings::wakeDataMask, 0, Out::Unsigned),
    Int("LOG_SILENT_CAN", &LogCanSettings::silent),
    Int("LOG_RAW_CAN", &LogCanSettings::raw),
    Int("LOG_FILE_FORMAT_CAN", &LogCanSettings::fileFormat),
};

// Comment lists: items numbered on from the list before unless a first index
// is given; the six single comments take "COMMENT1" to "COMMENT6".
constexpr const char* kCommentKey = "COMMENT";
struct CommentListKeys {
    std::string LogCanSettings::*text;
    const char* itemKey;
    const char* countKey;
    int32_t firstIndex; // 0: go on from the list before
};
constexpr CommentListKeys kCommentLists[] = {
    {&LogCanSettings::commentOptions1, "LIST1_COMMENT_OPTION", "LIST1_COMMENT_OPTION_COUNT", 1},
    {&LogCanSettings::commentOptions2, "LIST2_COMMENT_OPTION", "LIST2_COMMENT_OPTION_COUNT", 0},
    {&LogCanSettings::commentList, kCommentKey, "COMMENT_LIST_COUNT", 7},
};

// Lists of records: "<head>_COUNT" holds the count, the keys of record i
// begin with "<head><i>_".
// DBC files of bus n: "LOG_DBC_FILE_CAN<n>_COUNT", the paths "LOG_DBC_FILE_CAN<n>_<i>".
constexpr const char* kBusFilesHead = "LOG_DBC_FILE_CAN";
// Signals of bus n: head "LOG_DBC_CAN<n>_SIGNAL"; only selected signals are written.
constexpr const char* kBusSignalsHead = "LOG_DBC_CAN";
constexpr LoggerKey<DbcSignal> kSignalKeys[] = {
    Text("NAME", &DbcSignal::signalName),
    Text("TRIGGERGROUP", &DbcSignal::triggerGroup),
    LoggerWhole("LOGING", &DbcSignal::logging, Out::Signed),
    Int("DISP_ON", &DbcSignal::displayOn, 1, Out::Unsigned),
    Int("ALARM_ON", &DbcSignal::alarmOn, 1, Out::Unsigned),
    Real("DISP_MIN", &DbcSignal::displayMin),
    Real("DISP_MAX", &DbcSignal::displayMax),
    Int("DISP_TIMEOUT", &DbcSignal::displayTimeout, 1, Out::Unsigned),
    Int("DISP_WIREBREAK", &DbcSignal::wireBreakDisplay, 1, Out::Unsigned),
    Int("INDEX", &DbcSignal::index, 1, Out::Unsigned),
};

constexpr const char* kCalcChannelsHead = "LOG_CALC_CHANNEL_SIGNAL";
constexpr LoggerKey<LogCalcChannel> kCalcChannelKeys[] = {
    Text("NAME", &LogCalcChannel::name),
    Text("OPERAND1", &LogCalcChannel::operand1),
    Text("OPERATOR", &LogCalcChannel::op),
    Text("OPERAND2", &LogCalcChannel::operand2),
    Text("FORMULA", &LogCalcChannel::formula),
    Text("UNIT", &LogCalcChannel::unit),
    LoggerWhole("ALARM_ON", &LogCalcChannel::alarmOn, Out::Unsigned),
    Real("UPDATE", &LogCalcChannel::updateRate),
    Real("MIN", &LogCalcChannel::minimum),
    Real("MAX", &LogCalcChannel::maximum),
    Text("TIMEGROUP", &LogCalcChannel::timeGroup, ""),
    // Written (unlike before) so that a saved file reads the flag back.
    LoggerWhole("LOG", &LogCalcChannel::log, Out::Signed),
    LoggerWhole("DISPLAY", &LogCalcChannel::display, Out::Signed, "/0"),
};

// A table's points follow its name: "POINTS", then "XPOINT<j>" and "YPOINT<j>".
constexpr const char* kCalcTablesHead = "LOG_CALC_TABLE";
constexpr LoggerKey<LogCalcTable> kCalcTableKeys[] = {
    Text("NAME", &LogCalcTable::name),
};

// A classing's channels follow it: "CH1" (the name), "CH1_CLASSES" ...
constexpr const char* kClassingsHead = "LOG_CLASS_CHANNEL";
constexpr LoggerKey<LogClassing> kClassingKeys[] = {
    Text("NAME", &LogClassing::name),
    LoggerWhole("TYPE", &LogClassing::type, Out::Unsigned),
    Real("SAMPLERATE", &LogClassing::sampleRate),
};
constexpr LoggerKey<LogClassingChannel> kClassingChannelKeys[] = {
    Text("", &LogClassingChannel::name),
    LoggerWhole("_CLASSES", &LogClassingChannel::classes, Out::Unsigned),
    Real("_START", &LogClassingChannel::start),
    Real("_END", &LogClassingChannel::end),
};

constexpr const char* kTriggerFormulasHead = "LOG_TRIGGER";
constexpr LoggerKey<LogTriggerFormula> kTriggerFormulaKeys[] = {
    Text("NAME", &LogTriggerFormula::name),
    Text("FORMULA", &LogTriggerFormula::formula),
};

constexpr const char* kTimeGroupsHead = "LOG_TIMEGROUP";
constexpr LoggerKey<LogTimeGroup> kTimeGroupKeys[] = {
    Text("NAME", &LogTimeGroup::name),
    Text("STARTTRIGGER", &LogTimeGroup::startTrigger),
    Text("STOPTRIGGER", &LogTimeGroup::stopTrigger),
    LoggerWhole("PRETIME", &LogTimeGroup::preTime, Out::Unsigned, "0"),
    LoggerWhole("POSTTIME", &LogTimeGroup::postTime, Out::Unsigned, "0"),
    Real("SAMPLERATE", &LogTimeGroup::sampleRate, "1"),
};

constexpr const char* kTriggerEventsHead = "LOG_TRIGGER_EVENT";
constexpr LoggerKey<LogTriggerEvent> kTriggerEventKeys[] = {
    Text("CHANNEL", &LogTriggerEvent::channel),
    LoggerWhole("TYPE", &LogTriggerEvent::type, Out::Unsigned),
    LoggerWhole("CONDITION", &LogTriggerEvent::condition, Out::Unsigned),
    Real("VALUE", &LogTriggerEvent::value),
    LoggerWhole("ID", &LogTriggerEvent::id, Out::Unsigned),
};

constexpr const char* kTriggerTermsHead = "LOG_TRIGGER_TERM";
constexpr LoggerKey<LogTriggerTerm> kTriggerTermKeys[] = {
    LoggerWhole("ID", &LogTriggerTerm::id, Out::Unsigned),
    LoggerWhole("EVENTID1", &LogTriggerTerm::eventId1, Out::Unsigned),
    LoggerWhole("EVENTID2", &LogTriggerTerm::eventId2, Out::Unsigned),
    Text("NAME", &LogTriggerTerm::name, ""),
    LoggerWhole("TYPE", &LogTriggerTerm::type, Out::Signed),
};

constexpr const char* kChannelTriggersHead = "LOG_TRIGGER_CHAN_MEAS";
constexpr LoggerKey<LogChannelTrigger> kChannelTriggerKeys[] = {
    LoggerWhole("ID", &LogChannelTrigger::id, Out::Unsigned),
    LoggerWhole("TERM", &LogChannelTrigger::termIndex, Out::Unsigned),
    LoggerWhole("PRETIME", &LogChannelTrigger::preTime, Out::Unsigned),
    LoggerWhole("POSTTIME", &LogChannelTrigger::postTime, Out::Unsigned),
    Text("CHANNEL", &LogChannelTrigger::channel),
    Text("TERM_NAME", &LogChannelTrigger::termName, ""),
};

constexpr LoggerKey<LoggerSettings> kTransferKeys[] = {
    Int("LOG_TRANSFER_DEFAULT_TRANSFER", &LoggerSettings::defaultTransfer),
    Int("LOG_TRANSFER_INTERACTIVE_ON", &LoggerSettings::interactive),
    Int("LOG_TRANSFER_USB_ON", &LoggerSettings::usbOn),
    Label("LOG_TRANSFER_USB_DATA_DIR", &LoggerSettings::usbDataDir, ""),
    Label("LOG_TRANSFER_USB_CFG_DIR", &LoggerSettings::usbConfigDir, ""),
    Int("LOG_TRANSFER_WLAN_ON", &LoggerSettings::wlanOn),
};

// An access point's file servers ("FILES<k>_...") and time servers
// ("TIMES<k>_IP") follow its own keys. KEY is the encrypted WLAN key.
constexpr const char* kAccessPointsHead = "LOG_TRANSFER_ACCESSPOINT";
constexpr const char* kAccessPointKey = "KEY";
constexpr LoggerKey<VanDrelAccessPoint> kAccessPointKeys[] = {
    Label("SID", &VanDrelAccessPoint::ssid),
    Text(kAccessPointKey, &VanDrelAccessPoint::storedKey),
    Label("IP", &VanDrelAccessPoint::loggerIp),
};
constexpr const char* kFileServersHead = "FILES";
constexpr LoggerKey<VanDrelFileServer> kFileServerKeys[] = {
    Label("USER", &VanDrelFileServer::user),       Label("PW", &VanDrelFileServer::password),
    Label("DATADIR", &VanDrelFileServer::dataDir), Label("CFGDIR", &VanDrelFileServer::configDir),
    Label("IP", &VanDrelFileServer::ip),
};
constexpr const char* kTimeServersHead = "TIMES";
constexpr LoggerKey<VanDrelTimeServer> kTimeServerKeys[] = {
    Label("IP", &VanDrelTimeServer::ip),
};

// --- Reading and writing the rows ---------------------------------------------

std::string CountKey(const std::string& head)
{
    return head + "_COUNT";
}

std::string ItemPrefix(const std::string& head, int32_t index)
{
    return head + N(index) + "_";
}

template <class R, class V> void Store(R& rec, const Member<R>& member, V value)
{
    std::visit(
        [&](auto R::*m) {
            using T = std::remove_reference_t<decltype(rec.*m)>;
            constexpr bool text =
                std::is_same_v<T, std::string> || std::is_same_v<T, SharedText> || std::is_same_v<T, JoinedText>;
            if constexpr (text || std::is_same_v<V, std::string>) {
                if constexpr (text && std::is_same_v<V, std::string>)
                    rec.*m = std::move(value);
            } else if constexpr (std::is_same_v<T, bool>) {
                rec.*m = value != 0;
            } else if constexpr (std::is_same_v<T, double> && std::is_integral_v<V>) {
                rec.*m = static_cast<uint32_t>(value); // a 32-bit pattern held as a double
            } else {
                rec.*m = static_cast<T>(value);
            }
        },
        member);
}

template <class R>
void ReadKeys(const Reader& r, const std::string& prefix, std::span<const LoggerKey<R>> keys, R& rec,
              const std::string& suffix = {})
{
    for (const LoggerKey<R>& k : keys) {
        const std::string key = prefix + k.name + suffix;
        switch (k.in) {
        case In::Int:
            Store(rec, k.member, r.Int(key, k.intDefault));
            break;
        case In::Whole:
            Store(rec, k.member, r.IntOfText(key, k.textDefault));
            break;
        case In::Real:
            Store(rec, k.member, r.RealOfText(key, k.textDefault));
            break;
        case In::Text:
            Store(rec, k.member, r.Text(key, k.textDefault));
            break;
        case In::Label:
            Store(rec, k.member, RestoreLabelBlank(r.Text(key, k.textDefault)));
            break;
        }
    }
}

template <class R>
void WriteKeys(const std::string& section, const std::string& prefix, std::span<const LoggerKey<R>> keys, const R& rec,
               const std::string& suffix = {})
{
    for (const LoggerKey<R>& k : keys) {
        const std::string key = prefix + k.name + suffix;
        std::visit(
            [&](auto R::*m) {
                const auto& v = rec.*m;
                using T = std::remove_cvref_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, SharedText> ||
                              std::is_same_v<T, JoinedText>) {
                    if (k.out == Out::Text || !v.empty()) {
                        if constexpr (std::is_same_v<T, JoinedText>)
                            IniSetString(section, key, v.str());
                        else
                            IniSetString(section, key, v);
                    }
                } else if (k.out == Out::Real) {
                    IniSetString(section, key, platform::FormatDoubleF(static_cast<double>(v)));
                } else if (k.out == Out::Unsigned) {
                    if constexpr (std::is_floating_point_v<T>)
                        IniSetString(section, key, platform::FormatUInt32(LowBits(v)));
                    else
                        IniSetString(section, key, platform::FormatUInt32(static_cast<uint32_t>(v)));
                } else {
                    IniSetLong(section, key, static_cast<int32_t>(v));
                }
            },
            k.member);
    }
}

// A list under `head`: `count` records, each read by the rows and then by `more`.
template <class R, class More>
void ReadList(const Reader& r, const std::string& head, int32_t count, std::span<const LoggerKey<R>> keys,
              std::vector<R>& out, More more)
{
    for (int32_t i = 1; i <= count; ++i) {
        R rec;
        const std::string prefix = ItemPrefix(head, i);
        ReadKeys(r, prefix, keys, rec);
        more(prefix, rec);
        out.push_back(std::move(rec));
    }
}

template <class R>
void ReadList(const Reader& r, const std::string& head, std::span<const LoggerKey<R>> keys, std::vector<R>& out)
{
    ReadList(r, head, r.Count(CountKey(head)), keys, out, [](const std::string&, R&) {});
}

// Writes the records `take` accepts, numbered from 1, each by the rows and then
// by `more`, then the count.
template <class R, class Take, class More>
void WriteList(const std::string& section, const std::string& head, std::span<const LoggerKey<R>> keys,
               const std::vector<R>& list, Take take, More more)
{
    int32_t i = 0;
    for (const R& rec : list) {
        if (!take(rec))
            continue;
        const std::string prefix = ItemPrefix(head, ++i);
        WriteKeys(section, prefix, keys, rec);
        more(prefix, rec);
    }
    IniSetLong(section, CountKey(head), i);
}

template <class R>
void WriteList(const std::string& section, const std::string& head, std::span<const LoggerKey<R>> keys,
               const std::vector<R>& list)
{
    WriteList(
        section, head, keys, list, [](const R&) { return true; }, [](const std::string&, const R&) {});
}

// The lists whose records are their rows alone, in the order of the file.
template <class Logger, class F> void ForPlainLists(Logger& logger, F f)
{
    f(kTriggerFormulasHead, std::span<const LoggerKey<LogTriggerFormula>>(kTriggerFormulaKeys), logger.triggerFormulas);
    f(kTimeGroupsHead, std::span<const LoggerKey<LogTimeGroup>>(kTimeGroupKeys), logger.timeGroups);
    f(kTriggerEventsHead, std::span<const LoggerKey<LogTriggerEvent>>(kTriggerEventKeys), logger.triggerEvents);
    f(kTriggerTermsHead, std::span<const LoggerKey<LogTriggerTerm>>(kTriggerTermKeys), logger.triggerTerms);
    f(kChannelTriggersHead, std::span<const LoggerKey<LogChannelTrigger>>(kChannelTriggerKeys), logger.channelTriggers);
}

std::string BusSignalsHead(int bus)
{
    return K({kBusSignalsHead, N(bus + 1), "_SIGNAL"});
}

std::string BusFilesHead(int bus)
{
    return kBusFilesHead + N(bus + 1);
}

} // namespace

void ReadLoggerSection(const platform::ProfileFile& profile, std::size_t section, LoggerSettings& logger,
                       int* undecryptableKeys, std::string* undecryptableWhy, std::vector<std::string>* changedPoints)
{
    const Reader r(profile, section);
    logger = LoggerSettings{};
    LogCanSettings& g = logger.can[0];

    ReadKeys<LogCanSettings>(r, "", kPathKeys, g);
    ReadKeys<LogCanSettings>(r, "", kGeneralKeys, g);
    // No page or writer may index past the 12 bus records.
    g.canCount = std::clamp<int32_t>(g.canCount, 0, kLoggerBusCount);
    int32_t index = 1;
    for (const CommentListKeys& list : kCommentLists) {
        if (list.firstIndex != 0)
            index = list.firstIndex;
        g.*list.text = ReadCommentList(r, list.itemKey, list.countKey, index);
    }
    for (int i = 0; i < 6; ++i)
        g.comments[static_cast<std::size_t>(i)] = r.Text(kCommentKey + N(i + 1), "");
    ReadKeys<LogCanSettings>(r, "", kSpecialPathKeys, g);

    for (int b = 0; b < kLoggerBusCount; ++b) {
        ReadKeys<LogCanSettings>(r, "", kBusKeys, logger.can[static_cast<std::size_t>(b)], N(b + 1));
        const std::string head = BusFilesHead(b);
        DbcFileRefList& files = logger.busFiles[static_cast<std::size_t>(b)];
        for (int32_t k = 1, count = r.Count(CountKey(head)); k <= count; ++k) {
            DbcFileRef f;
            f.fullPath = r.Text(head + "_" + N(k));
            f.fileName = FileNameOf(f.fullPath);
            files.push_back(std::move(f));
        }
    }
    for (int b = 0; b < kLoggerBusCount; ++b) {
        const std::string head = BusSignalsHead(b);
        ReadList<DbcSignal>(r, head, r.Count(CountKey(head)), kSignalKeys,
                            logger.busSignals[static_cast<std::size_t>(b)],
                            [](const std::string&, DbcSignal& s) { s.selected = 1; });
    }

    ReadList<LogCalcChannel>(r, kCalcChannelsHead, kCalcChannelKeys, logger.calcChannels);
    ReadList<LogCalcTable>(
        r, kCalcTablesHead, r.Count(CountKey(kCalcTablesHead)), kCalcTableKeys, logger.calcTables,
        [&r, changedPoints](const std::string& p, LogCalcTable& t) {
            const int32_t points = r.Nested(r.IntOfText(p + "POINTS"));
            for (int32_t j = 1; j <= points; ++j) {
                double xy[2] = {};
                for (int k = 0; k < 2; ++k) {
                    const std::string key = p + (k == 0 ? "XPOINT" : "YPOINT") + N(j);
                    const std::string text = r.Text(key);
                    xy[k] = platform::ParseLeadingDouble(text);
                    // The table page's rule for a typed number: a value the next
                    // save would write as another number is named, not changed silently.
                    double strict = 0.0;
                    if (changedPoints == nullptr || !r.Has(key) || !platform::ParseDoubleStrict(text, strict))
                        continue;
                    const std::string change = CalcTableValueChange(text, strict);
                    if (!change.empty())
                        changedPoints->push_back("Kennlinie \"" + t.name + "\", Zeile " + N(j) +
                                                 (k == 0 ? ", Wert x: \"" : ", Wert y: \"") + text + "\": " + change);
                }
                t.points.emplace_back(xy[0], xy[1]);
            }
        });
    ReadList<LogClassing>(r, kClassingsHead, r.Count(CountKey(kClassingsHead)), kClassingKeys, logger.classings,
                          [&r](const std::string& p, LogClassing& c) {
                              ReadKeys<LogClassingChannel>(r, p + "CH1", kClassingChannelKeys, c.channel1);
                              ReadKeys<LogClassingChannel>(r, p + "CH2", kClassingChannelKeys, c.channel2);
                          });
    ForPlainLists(logger, [&r](const char* head, auto keys, auto& list) { ReadList(r, head, keys, list); });

    ReadKeys<LoggerSettings>(r, "", kTransferKeys, logger);
    const std::string privateKey = KeyFilePath(kPrivateKeyFileName);
    ReadList<VanDrelAccessPoint>(
        r, kAccessPointsHead, r.Count(CountKey(kAccessPointsHead)), kAccessPointKeys, logger.accessPoints,
        [&](const std::string& p, VanDrelAccessPoint& ap) {
            std::string plain, why;
            if (DecryptWithPrivateKeyFile(privateKey, ap.storedKey, &plain, &why)) {
                ap.key = RestoreLabelBlank(plain);
            } else {
                ap.key = RestoreLabelBlank(ap.storedKey);
                if (r.Has(p + kAccessPointKey) && !ap.storedKey.empty()) {
                    if (undecryptableKeys != nullptr)
                        ++*undecryptableKeys;
                    if (undecryptableWhy != nullptr && undecryptableWhy->empty())
                        *undecryptableWhy = why;
                }
            }
            ap.storedKeyText = ap.key;
            const std::string files = p + kFileServersHead;
            const std::string times = p + kTimeServersHead;
            ReadList<VanDrelFileServer>(r, files, r.NestedCount(CountKey(files)), kFileServerKeys, ap.fileServers,
                                        [](const std::string&, VanDrelFileServer&) {});
            ReadList<VanDrelTimeServer>(r, times, r.NestedCount(CountKey(times)), kTimeServerKeys, ap.timeServers,
                                        [](const std::string&, VanDrelTimeServer&) {});
        });
}

std::string ChangedPointsNote(const std::string& serial, const std::vector<std::string>& lines)
{
    constexpr std::size_t kListed = 10;
    std::string note = "Kennlinien des Datenloggers " + serial +
                       ": diese Werte kann die Datei nicht so halten, wie sie dort stehen; beim nächsten Speichern "
                       "ändern sie sich:\n"_cp;
    for (std::size_t i = 0; i < lines.size() && i < kListed; ++i)
        note += lines[i] + "\n";
    if (lines.size() > kListed)
        note += "... und " + std::to_string(lines.size() - kListed) + " weitere\n";
    return note;
}

bool WriteLoggerSection(const std::string& section, const LoggerSettings& logger, std::string* error)
{
    const std::string& s = section;
    const LogCanSettings& g = logger.can[0];

    // WLAN keys first: when one cannot be encrypted nothing is written and the
    // save fails. A changed key text is written encrypted, an unchanged one as
    // it was stored.
    VanDrelAccessPointList accessPoints = logger.accessPoints;
    const std::string publicKey = KeyFilePath(kPublicKeyFileName);
    for (VanDrelAccessPoint& ap : accessPoints) {
        if (ap.key == ap.storedKeyText)
            continue;
        std::string hex, why;
        if (!EncryptWithPublicKeyFile(publicKey, kSeedText, ap.key, &hex, &why)) {
            if (error != nullptr)
                *error = "Der WLAN-Schlüssel des Accesspoints \""_cp + SsidOf(ap.ssid) +
                         "\" kann nicht verschlüsselt werden: "_cp + why;
            return false;
        }
        ap.storedKey = hex;
    }

    WriteKeys<LogCanSettings>(s, "", kPathKeys, g);
    for (int b = 0; b < kLoggerBusCount; ++b)
        WriteKeys<LogCanSettings>(s, "", kBusKeys, logger.can[static_cast<std::size_t>(b)], N(b + 1));
    WriteKeys<LogCanSettings>(s, "", kGeneralKeys, g);

    int32_t index = 1;
    for (const CommentListKeys& list : kCommentLists) {
        if (list.firstIndex != 0)
            index = list.firstIndex;
        WriteCommentList(s, g.*list.text, list.itemKey, list.countKey, index);
    }
    for (int i = 0; i < 6; ++i)
        if (!g.comments[static_cast<std::size_t>(i)].empty())
            IniSetString(s, kCommentKey + N(i + 1), g.comments[static_cast<std::size_t>(i)]);
    WriteKeys<LogCanSettings>(s, "", kSpecialPathKeys, g);

    for (int b = 0; b < kLoggerBusCount; ++b) {
        const std::string head = BusFilesHead(b);
        const DbcFileRefList& files = logger.busFiles[static_cast<std::size_t>(b)];
        IniSetLong(s, CountKey(head), static_cast<int32_t>(files.size()));
        for (std::size_t k = 0; k < files.size(); ++k)
            IniSetString(s, head + "_" + N(static_cast<int32_t>(k + 1)), files[k].fullPath);
    }
    for (int b = 0; b < kLoggerBusCount; ++b)
        WriteList<DbcSignal>(
            s, BusSignalsHead(b), kSignalKeys, logger.busSignals[static_cast<std::size_t>(b)],
            [](const DbcSignal& sig) { return sig.selected != 0; }, [](const std::string&, const DbcSignal&) {});

    WriteList<LogCalcChannel>(s, kCalcChannelsHead, kCalcChannelKeys, logger.calcChannels);
    WriteList<LogCalcTable>(
        s, kCalcTablesHead, kCalcTableKeys, logger.calcTables, [](const LogCalcTable&) { return true; },
        [&s](const std::string& p, const LogCalcTable& t) {
            IniSetString(s, p + "POINTS", platform::FormatUInt32(static_cast<uint32_t>(t.points.size())));
            for (std::size_t j = 0; j < t.points.size(); ++j) {
                const std::string n = N(static_cast<int32_t>(j + 1));
                IniSetString(s, p + "XPOINT" + n, platform::FormatDoubleF(t.points[j].first));
                IniSetString(s, p + "YPOINT" + n, platform::FormatDoubleF(t.points[j].second));
            }
        });
    WriteList<LogClassing>(
        s, kClassingsHead, kClassingKeys, logger.classings, [](const LogClassing&) { return true; },
        [&s](const std::string& p, const LogClassing& c) {
            WriteKeys<LogClassingChannel>(s, p + "CH1", kClassingChannelKeys, c.channel1);
            // Only these types classify over two channels.
            if (c.type == 1 || c.type == 2 || c.type == 4 || c.type == 6)
                WriteKeys<LogClassingChannel>(s, p + "CH2", kClassingChannelKeys, c.channel2);
        });
    ForPlainLists(logger, [&s](const char* head, auto keys, const auto& list) { WriteList(s, head, keys, list); });

    WriteKeys<LoggerSettings>(s, "", kTransferKeys, logger);
    WriteList<VanDrelAccessPoint>(
        s, kAccessPointsHead, kAccessPointKeys, accessPoints, [](const VanDrelAccessPoint&) { return true; },
        [&s](const std::string& p, const VanDrelAccessPoint& ap) {
            WriteList<VanDrelFileServer>(s, p + kFileServersHead, kFileServerKeys, ap.fileServers);
            WriteList<VanDrelTimeServer>(s, p + kTimeServersHead, kTimeServerKeys, ap.timeServers);
        });
    return true;
}

std::vector<std::string> LoggerKeysAlwaysWritten()
{
    std::vector<std::string> keys;
    auto add = [&keys](auto list, const std::string& suffix = {}) {
        for (const auto& k : list)
            if (k.out != Out::TextIfAny)
                keys.push_back(k.name + suffix);
    };
    add(std::span(kPathKeys));
    for (int b = 0; b < kLoggerBusCount; ++b)
        add(std::span(kBusKeys), N(b + 1));
    add(std::span(kGeneralKeys));
    for (const CommentListKeys& list : kCommentLists)
        keys.emplace_back(list.countKey);
    for (int b = 0; b < kLoggerBusCount; ++b)
        keys.push_back(CountKey(BusFilesHead(b)));
    for (int b = 0; b < kLoggerBusCount; ++b)
        keys.push_back(CountKey(BusSignalsHead(b)));
    for (const char* head : {kCalcChannelsHead, kCalcTablesHead, kClassingsHead, kTriggerFormulasHead, kTimeGroupsHead,
                             kTriggerEventsHead, kTriggerTermsHead, kChannelTriggersHead})
        keys.push_back(CountKey(head));
    add(std::span(kTransferKeys));
    keys.push_back(CountKey(kAccessPointsHead));
    return keys;
}
