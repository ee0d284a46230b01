/*
 * Turns each data logger's settings into the text of its vandrel.cfg and writes that text to disk,
 * collecting German notes for one message box. ExportVanDrelConfigsAndReport runs
 * ExportVanDrelConfigs, which for each logger module has Writer build the text and WriteInto store
 * it, first below the logger's own special path if it has one, otherwise or on failure below the
 * folder of the saved set-up. The recorded signals must already have their decoding filled in,
 * since a signal without a length is left out here. SharedFolders holds the folders open across
 * all loggers of one export, and its destructor closes them at the end.
 */
#include "logger/VanDrelConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileErrors.h"
#include "platform/files/GuardedFile.h"

namespace {

// A single-line value: a line break inside a text (formulas come from
// multi-line edits) would start a line of its own, even an element line.
std::string OneLine(std::string_view text)
{
    std::string out(text);
    // CR and LF each become one space, so a CR LF gives two and the text keeps its length.
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

// Text after the first ".", or the whole text without one.
std::string ShortName(const std::string& name, bool shorten)
{
    if (!shorten)
        return name;
    const std::size_t dot = name.find('.');
    // Only the first dot counts: "Engine.Speed" gives "Speed" and "A.B.C" gives "B.C". The rest is
    // not checked for clashes, so two names that differ only before the dot become the same.
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// The label is removed only where the page put it, at the start, so a value
// that itself contains "Key: " is written as typed.
std::string WithoutLabel(const std::string& text, std::string_view label)
{
    // A text shorter than the label simply compares unequal, so no length check is needed. One
    // label at most is removed: "Key: Key: x" leaves "Key: x".
    if (text.compare(0, label.size(), label) == 0)
        return text.substr(label.size());
    return text;
}

// Lines of a multi-line text: cut at each line feed, a CR before it dropped
// (Qt's multi-line edits give bare line feeds); a final line feed adds no line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Empty lines in the middle are kept: "a\r\n\nb\n" gives "a", "" and "b". The final line feed
    // moves pos to the end of the text, which ends the loop without another entry, and an empty
    // text gives no lines.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            lines.push_back(OneLine(text.substr(pos)));
            break;
        }
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A CR that stood elsewhere than right before the line feed is still inside the line and
        // becomes a space here.
        lines.push_back(OneLine(line));
        pos = end + 1;
    }
    return lines;
}

// A recorded signal no DBC file or module entry defined (its DBC file
// missing) has no length; "canbitlength=0" records nothing.
bool Defined(const DbcSignal& s)
{
    return s.bitLength > 0;
}

// A recorded signal the logger can decode: one whose layout a DBC file or
// module entry gave, as an integer. vandrel.cfg has no key for a float or
// double value type: written as its length, sign and byte order alone, the
// logger would record the value's bit pattern as an integer.
bool Decodable(const DbcSignal& s)
{
    return Defined(s) && s.valueType == 0;
}

// Builds the text of one logger's file by appending to m_out from top to bottom, so the order of
// the calls is the order of the file. It keeps references into the module, which must outlive it
// and stay unchanged while it runs, and it is good for one Build.
class Writer {
public:
    // Settings that hold for the whole logger are read from the first bus record, can[0]. The
    // choice of short names is taken from there once, so that a signal has the same name in its
    // own element and in the lists that refer to it.
    explicit Writer(const CModule& module)
        : m_module(module), m_logger(module.Logger()), m_general(module.Logger().can[0]),
          m_short(module.Logger().can[0].noMessageName != 0)
    {
    }

    std::string Build();

private:
    // Appends the text unaltered, so it is for fixed lines and tags; values from the configuration
    // go through Key, which flattens line breaks.
    void Line(std::string_view text)
    {
        m_out.append(text);
        m_out.append("\r\n");
    }
    // Writes "key=value" and ends the line. There is no escaping: a "=" inside the value is
    // written as it stands, and only line breaks are replaced.
    void Key(std::string_view key, std::string_view value)
    {
        m_out.append(key);
        m_out.push_back('=');
        m_out.append(OneLine(value));
        m_out.append("\r\n");
    }
    void Empty() { m_out.append("\r\n"); }

    std::vector<const DbcSignal*> Recorded() const;
    void Metadata();
    void Settings();
    void Bus(int n, const LogCanSettings& c);
    void AccessPoint(const VanDrelAccessPoint& ap);
    void Signal(const DbcSignalList& list, std::size_t index, int bus);
    void Methods();
    void Classing(const LogClassing& c);
    // A reference by name to a signal or calculated channel, as the time groups and the display
    // list use it. The name must pass through the same shortening as in the signal's own element,
    // or the two would no longer match.
    void Member(const std::string& name)
    {
        Line("<signal>");
        Key("name", ShortName(name, m_short));
        Line("</signal>");
    }
    // The two limits have separate flag bits: 0x01 writes the lower one, 0x10 the upper one and
    // 0x11 both. A limit whose bit is not set is left out instead of being written as 0.
    void Limit(const std::string& name, uint8_t flags, double low, double high)
    {
        Line("<signal>");
        Key("name", ShortName(name, m_short));
        if (flags & 0x01)
            Key("start", platform::FormatDoubleF(low));
        if (flags & 0x10)
            Key("end", platform::FormatDoubleF(high));
        Line("</signal>");
    }

    // References, not copies: m_logger and m_general point into m_module's data. m_out is the one
    // member that changes during Build.
    const CModule& m_module;
    const LoggerSettings& m_logger;
    const LogCanSettings& m_general;
    const bool m_short;
    std::string m_out;
};

// Uses the same test as the signal loop in Build, so time groups, the display list and the limits
// name no bus signal that has no element of its own. The order is by bus, then by place in the
// bus's list. The pointers lead into the module's lists and are valid as long as those are not
// changed.
std::vector<const DbcSignal*> Writer::Recorded() const
{
    std::vector<const DbcSignal*> out;
    for (const DbcSignalList& list : m_logger.busSignals)
        for (const DbcSignal& s : list)
            if (s.logging && Decodable(s))
                out.push_back(&s);
    return out;
}

// Writes the sections in a fixed order: metadata, settings, signals, triggers, methods. The
// methods section refers by name to what the signals section defined before it.
std::string Writer::Build()
{
    Line("<vandrel_cfg>");
    Line("cfg_format=0.8");
    Line("cfg_identity=");
    Metadata();
    Settings();

    Line("<signals>");
    Empty();
    // Buses count from 0 here and from 1 in the file. Signal gets the whole list and a position,
    // not just the one signal, because it may have to look at the neighbours for a multiplexor.
    for (int b = 0; b < kLoggerBusCount; ++b) {
        const DbcSignalList& list = m_logger.busSignals[static_cast<std::size_t>(b)];
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].logging && Decodable(list[i]))
                Signal(list, i, b + 1);
    }
    for (const LogCalcChannel& c : m_logger.calcChannels) {
        Line("<calc>");
        Key("name", c.name);
        Key("term", c.formula);
        Key("unit", c.unit);
        Key("updaterate", platform::FormatDoubleF(c.updateRate));
        Line("</calc>");
        Empty();
    }
    for (const LogCalcTable& t : m_logger.calcTables) {
        Line("<calctabel>");
        Key("name", t.name);
        // One "point" line for each pair, x before y with a comma between them, in the table's
        // stored order; nothing is sorted here.
        for (const auto& [x, y] : t.points)
            Key("point", platform::FormatDoubleF(x) + "," + platform::FormatDoubleF(y));
        Line("</calctabel>");
        Empty();
    }
    Line("</signals>");
    Empty();

    Line("<triggers>");
    for (const LogTriggerFormula& t : m_logger.triggerFormulas) {
        Line("<trigger>");
        Key("name", t.name);
        Key("term", t.formula);
        Line("</trigger>");
        Empty();
    }
    Line("</triggers>");
    Empty();

    Methods();
    Line("</vandrel_cfg>");
    Empty();
    // m_out is a member, so without the move the whole text would be copied. Afterwards the
    // writer's text is gone, and a second Build would need a new Writer.
    return std::move(m_out);
}

// Writes the serial number, the path prefix and the comments, and with shiftOn set also the
// comment options the user can pick from.
void Writer::Metadata()
{
    Line("<metadata>");
    Key("sernum", m_module.GetSerialNumberText());
    if (!m_general.pathPrefix.empty())
        Key("pathprefix", m_general.pathPrefix);
    for (const std::string& c : m_general.comments)
        if (!c.empty())
            Key("comment", c);
    // Unlike the single comments above, empty lines inside the list are kept and come out as
    // "comment=" with nothing after it.
    for (const std::string& line : Lines(m_general.commentList))
        Key("comment", line);
    // The same shiftOn decides here about the comment options and in Settings about the "mode"
    // element, so both are present or both are absent.
    if (m_general.shiftOn != 0) {
        Empty();
        Line("<commentoptions>");
        Empty();
        Key("selectcommentoptions", platform::FormatInt32(m_general.shiftMode));
        Key("distancechannel", ShortName(m_general.distanceSignal, m_short));
        Empty();
        // Each non-empty list gets an element of its own, the first list before the second; an
        // empty one leaves no trace in the file.
        for (const std::string* list : {&m_general.commentOptions1, &m_general.commentOptions2}) {
            if (list->empty())
                continue;
            Line("<commentoptionlist>");
            for (const std::string& line : Lines(*list))
                Key("option", line);
            Line("</commentoptionlist>");
            Empty();
        }
        Line("</commentoptions>");
        Empty();
    }
    Line("</metadata>");
    Empty();
}

// Writes the bus parameters and the ways of transferring data. Like Metadata it reads the
// logger-wide values from can[0], while Bus gets the record of its own bus.
void Writer::Settings()
{
    Line("<settings>");
    Empty();
    // The key "shiftmode" carries the value of shiftOn. The member shiftMode is a different
    // setting and goes out in Metadata as "selectcommentoptions".
    if (m_general.shiftOn != 0) {
        Line("<mode>");
        Key("shiftmode", platform::FormatInt32(m_general.shiftOn));
        Line("</mode>");
        Empty();
    }
    Line("<can>");
    // Bounded by the twelve bus records, whatever the stored count says.
    const int count = std::clamp<int32_t>(m_general.canCount, 0, kLoggerBusCount);
    // The number in the file starts at 1 and the records at 0: n = 1 takes can[0]. A count of 0 or
    // less leaves the "can" element empty.
    for (int n = 1; n <= count; ++n)
        Bus(n, m_logger.can[static_cast<std::size_t>(n - 1)]);
    Line("</can>");
    Empty();

    Line("<datatransfer>");
    // A stored value other than 0, 1 or 2 writes no "default" line at all.
    switch (m_logger.defaultTransfer) {
    case 0:
        Line("default=no");
        break;
    case 1:
        Line("default=wlan");
        break;
    case 2:
        Line("default=usb");
        break;
    default:
        break;
    }
    Line(m_logger.interactive ? "interactive=yes" : "interactive=no");
    Line("<usb>");
    Key("enable", m_logger.usbOn ? "1" : "0");
    // The stored text may still begin with the label the settings page shows, such as "Data dir:
    // "; the file must hold the bare folder name. The same goes for the texts of the access
    // points.
    Key("datadir", WithoutLabel(m_logger.usbDataDir, "Data dir: "));
    Key("cfgdir", WithoutLabel(m_logger.usbConfigDir, "Cfg dir: "));
    Line("</usb>");
    Empty();
    Line("<wlan>");
    // Switching WLAN off changes just this line. The access points are written either way,
    // together with their keys and passwords.
    Key("enable", m_logger.wlanOn ? "1" : "0");
    for (const VanDrelAccessPoint& ap : m_logger.accessPoints)
        AccessPoint(ap);
    Line("</wlan>");
    Empty();
    Line("</datatransfer>");
    Empty();
    Line("</settings>");
    Empty();
}

// Writes one bus element; n is the 1-based number that the signals' "canch" key also uses.
void Writer::Bus(int n, const LogCanSettings& c)
{
    Line("<canch>");
    Key("num", platform::FormatInt32(n));
    // The rate 1234 is a marker for a LIN bus and is written as the word "lin"; any other value is
    // written as a number.
    if (c.baud == 1234)
        Line("baud=lin");
    else
        Key("baud", platform::FormatInt32(c.baud));
    // The mode combines two choices: 1 and 11 wake with "woc", 2 and 21 with "woc_nml", and the
    // two-digit ones also compare identifier and data. Any other value counts as off.
    const int32_t mode = c.wakeOnCanMode;
    if (mode == 1 || mode == 11)
        Line("woc=woc");
    else if (mode == 2 || mode == 21)
        Line("woc=woc_nml");
    else
        Line("woc=off");
    if (mode == 11 || mode == 21) {
        // Identifier and mask are written as unsigned 32-bit numbers, so a stored -1 comes out as
        // 4294967295 and not with a minus sign.
        Key("wocid", platform::FormatUInt32(static_cast<uint32_t>(c.wakeId)));
        Key("wocidmask", platform::FormatUInt32(static_cast<uint32_t>(c.wakeIdMask)));
        // "%.0f" gives plain digits without a fraction or an exponent, so 1e10 is written as
        // 10000000000.
        Key("wocdata", platform::FormatC("%.0f", c.wakeData));
        Key("wocdatamask", platform::FormatC("%.0f", c.wakeDataMask));
    }
    Line(c.silent ? "silent=silent" : "silent=off");
    Key("timeout", platform::FormatUInt32(static_cast<uint32_t>(c.busTimeout)));
    Line("</canch>");
}

// Writes one access point with its file servers and time servers nested inside it, in stored
// order. Key and passwords go out in clear, which is why WriteInto asks for a file that only its
// owner can read.
void Writer::AccessPoint(const VanDrelAccessPoint& ap)
{
    Line("<accesspoint>");
    Key("ssid", WithoutLabel(ap.ssid, "SSID: "));
    Key("key", WithoutLabel(ap.key, "Key: "));
    Key("loggerip", WithoutLabel(ap.loggerIp, "Logger IP: "));
    for (const VanDrelFileServer& f : ap.fileServers) {
        Line("<fileserver>");
        Key("ip", WithoutLabel(f.ip, "File server IP: "));
        Key("datadir", WithoutLabel(f.dataDir, "Data dir: "));
        Key("cfgdir", WithoutLabel(f.configDir, "Cfg dir: "));
        Key("user", WithoutLabel(f.user, "User: "));
        Key("pw", WithoutLabel(f.password, "Pass: "));
        Line("</fileserver>");
    }
    for (const VanDrelTimeServer& t : ap.timeServers) {
        Line("<timeserver>");
        Key("ip", WithoutLabel(t.ip, "Time server IP: "));
        Line("</timeserver>");
    }
    Line("</accesspoint>");
}

// Writes how one recorded signal is decoded. The callers' filter has already made sure that it has
// a length and an integer value type. The list is needed besides the index for the search of the
// multiplexor further down.
void Writer::Signal(const DbcSignalList& list, std::size_t index, int bus)
{
    const DbcSignal& s = list[index];
    Line("<can>");
    Key("name", ShortName(s.signalName, m_short));
    Line("desc=");
    Key("unit", s.unit);
    Key("offset", platform::FormatDoubleG(s.offset));
    Key("scale", platform::FormatDoubleG(s.factor));
    Key("canch", platform::FormatUInt32(static_cast<uint32_t>(bus)));
    // The top bit of the stored identifier marks the extended format and is not part of the
    // number: 0x80000123 gives "canidext=1" and "canid=291", 0x123 gives "canidext=0" and the same
    // "canid".
    const uint32_t id = static_cast<uint32_t>(s.messageId);
    Line((id & 0x80000000u) ? "canidext=1" : "canidext=0");
    Key("canid", platform::FormatUInt32(id & 0x7FFFFFFFu));
    Key("canbitoffset", platform::FormatUInt32(s.startBit));
    Key("canbitlength", platform::FormatUInt32(s.bitLength));
    Line(s.isSigned ? "cansigned=signed" : "cansigned=unsigned");
    // Byte order 1 is Intel and 0 is Motorola. The Motorola line also tells how the start bit is
    // counted, as set for the whole logger. A format setting without a case here leaves the
    // "canformat" line out.
    if (s.byteOrder == 1) {
        if (m_general.intelFormat == 0)
            Line("canformat=intel");
    } else if (s.byteOrder == 0) {
        switch (m_general.motorolaFormat) {
        case 0:
            Line("canformat=motorola_bw");
            break;
        case 1:
            Line("canformat=motorola_fw_lsb");
            break;
        case 2:
            Line("canformat=motorola_fw_msb");
            break;
        default:
            break;
        }
    }
    // Seconds to milliseconds; "%u" of more than 32 bits would wrap.
    const int64_t ms = std::clamp<int64_t>(static_cast<int64_t>(s.displayTimeout) * 1000, 0, 0xFFFFFFFFll);
    // 5 seconds are written as 5000 and a negative timeout as 0. The multiplication is done in 64
    // bits, so 5000000 seconds reach the clamp as 5000000000 and are written as 4294967295.
    Key("timeout", platform::FormatUInt32(static_cast<uint32_t>(ms)));
    if (s.multiplexKind == 2) {
        // The multiplexor: the nearest kind-1 signal of the same identifier,
        // first backwards, then forwards, within the run of that identifier.
        const DbcSignal* mux = nullptr;
        // The test "i-- > 0" looks at i before lowering it, so list[i] is the entry before and
        // index 0 ends the loop without a read. The first entry with another identifier ends the
        // run, so the signals of one message must lie next to each other in the list.
        for (std::size_t i = index; i-- > 0 && list[i].messageId == s.messageId && mux == nullptr;)
            if (list[i].multiplexKind == 1)
                mux = &list[i];
        // Runs only if nothing was found backwards. With the signal at 5 and multiplexors of the
        // same message at 3 and 6, the one at 3 is taken, although 6 is nearer.
        for (std::size_t i = index + 1; mux == nullptr && i < list.size() && list[i].messageId == s.messageId; ++i)
            if (list[i].multiplexKind == 1)
                mux = &list[i];
        // The multiplexor need not be recorded itself: its position and length are written with
        // this signal. If the run holds none, the signal is written without the multiplex keys.
        if (mux != nullptr) {
            Line("multiplexed=1");
            Key("multiplexvalue", platform::FormatUInt32(static_cast<uint32_t>(s.multiplexValue)));
            Key("multiplexbitoffset", platform::FormatUInt32(mux->startBit));
            Key("multiplexbitlength", platform::FormatUInt32(mux->bitLength));
        }
    }
    Line("</can>");
    Empty();
}

// Writes what the logger does with the signals: time recordings, classings, display, raw traces
// and limits. Bus signals are listed before calculated channels wherever both can occur.
void Writer::Methods()
{
    Line("<methods>");
    Empty();
    for (const LogTimeGroup& t : m_logger.timeGroups) {
        Line("<timelog>");
        Key("name", t.name);
        Key("samplerate", platform::FormatC("%.1f", t.sampleRate));
        Key("start", t.startTrigger);
        Key("stop", t.stopTrigger);
        Key("pretime", platform::FormatUInt32(t.preTime));
        Key("posttime", platform::FormatUInt32(t.postTime));
        // Signals and groups are linked by the group's name, compared exactly and unshortened. A
        // signal whose triggerGroup matches no group appears in no "timelog", and two groups of
        // the same name would both list it.
        for (const DbcSignal* s : Recorded())
            if (s->triggerGroup == t.name)
                Member(s->signalName);
        for (const LogCalcChannel& c : m_logger.calcChannels)
            if (c.timeGroup == t.name)
                Member(c.name);
        Line("</timelog>");
        Empty();
    }
    for (const LogClassing& c : m_logger.classings)
        Classing(c);

    // This element is written even when nothing is displayed; it is then empty. The "limit"
    // element below behaves the same way.
    Line("<display>");
    for (const DbcSignal* s : Recorded())
        if (s->displayOn)
            Member(s->signalName);
    for (const LogCalcChannel& c : m_logger.calcChannels)
        if (c.display)
            Member(c.name);
    Line("</display>");
    Empty();

    for (int n = 1; n <= kLoggerBusCount; ++n) {
        // All bus records are looked at, independent of the bus count used in Settings. The
        // trace's name and number come from the record's place, so the third bus gives "RAWCAN3"
        // and "num=3".
        const LogCanSettings& c = m_logger.can[static_cast<std::size_t>(n - 1)];
        if (c.raw != 1)
            continue;
        Line("<trace>");
        Key("name", "RAWCAN" + std::to_string(n));
        Line("type=can");
        Key("num", std::to_string(n));
        if (c.fileFormat == 0)
            Line("fileformat=veldra_asc");
        else if (c.fileFormat == 1)
            Line("fileformat=vector_asc");
        Line("</trace>");
        Empty();
    }

    // Any non-zero alarmOn puts the signal in the list; which limits follow its name is decided
    // bit by bit in Limit. Bus signals take their display range as limits, calculated channels
    // their minimum and maximum.
    Line("<limit>");
    for (const DbcSignal* s : Recorded())
        if (s->alarmOn != 0)
            Limit(s->signalName, s->alarmOn, s->displayMin, s->displayMax);
    for (const LogCalcChannel& c : m_logger.calcChannels)
        if (c.alarmOn != 0)
            Limit(c.name, c.alarmOn, c.minimum, c.maximum);
    Line("</limit>");
    Empty();
    Line("</methods>");
    Empty();
}

// Writes one classing. The type number decides three things: the type and method lines, whether
// classes and bounds are written, and whether a second channel follows. A new type has to be
// entered in all three places.
void Writer::Classing(const LogClassing& c)
{
    Line("<classing>");
    Key("name", c.name);
    // Indexed by the type number, 0 to 10, so the order of the rows matters. Rows with equal lines
    // are distinct types that differ in the number of channels: 3 and 4 are both "unidir", but 4
    // has two. A null method means that the type has no method line.
    static const char* const kTypeLines[][2] = {{"type=timeatlevel", "method=spotsample"},
                                                {"type=timeatlevel", "method=spotsample"},
                                                {"type=timeatlevel", "method=spotsample"},
                                                {"type=levelcrossing", "method=unidir"},
                                                {"type=levelcrossing", "method=unidir"},
                                                {"type=levelcrossing", "method=bidir"},
                                                {"type=levelcrossing", "method=bidir"},
                                                {"type=transition", nullptr},
                                                {"type=rainflow", "method=4point"},
                                                {"type=minmax", nullptr},
                                                {"type=travel", nullptr}};
    // A type past the end of the table gets neither line; its name, sample rate and first channel
    // are still written.
    if (c.type < std::size(kTypeLines)) {
        Line(kTypeLines[c.type][0]);
        if (kTypeLines[c.type][1] != nullptr)
            Line(kTypeLines[c.type][1]);
    }
    const std::string rate = platform::FormatDoubleG(c.sampleRate);
    Key("samplerate", rate);
    // Types 9 (minmax) and 10 (travel) have no classes or bounds. Their one signal carries the
    // sample rate instead, the same text as in the line above.
    if (c.type == 9 || c.type == 10) {
        Line("<signal>");
        Key("name", ShortName(c.channel1.name, m_short));
        Key("samplerate", rate);
        Line("</signal>");
    } else {
        const bool two = c.type == 1 || c.type == 2 || c.type == 4 || c.type == 6;
        // Goes over the addresses of the two channels so that the body can tell by comparison
        // which one it has, and stops before the second unless the type uses two.
        for (const LogClassingChannel* ch : {&c.channel1, &c.channel2}) {
            if (ch == &c.channel2 && !two)
                break;
            Line("<signal>");
            Key("name", ShortName(ch->name, m_short));
            Key("classes", platform::FormatUInt32(ch->classes));
            Key("start", platform::FormatDoubleF(ch->start));
            Key("end", platform::FormatDoubleF(ch->end));
            Line("</signal>");
        }
    }
    Line("</classing>");
    Empty();
}

// --- folders and files ---

bool IsDirectory(const std::string& path)
{
    // stat follows links, so a link to a folder counts as a folder. A path that does not exist or
    // cannot be examined gives false.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Slashed(std::string folder)
{
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

std::string FolderOf(const std::string& path)
{
    // Both kinds of slash end the folder part, and the last one stays: "setups\car.cfg" gives
    // "setups/". A bare file name gives an empty text, which SharedFolders::Start opens as the
    // current folder.
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : Slashed(path.substr(0, cut + 1));
}

// The folders the loggers' folders lie in, each reached once and kept open
// for the whole export (hundreds of loggers share them): the set-up's folder
// and the special paths by the guarded rule, "vandrel" below them made and
// opened through them. One the export made and wrote nothing into goes again
// at its end.
class SharedFolders {
public:
    // Stands for "no folder" in results and is also the parent of a start folder, where the walk
    // up in Used ends.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    SharedFolders() = default;
    // Not copyable, because the destructor closes the descriptors and a copy would close them a
    // second time.
    SharedFolders(const SharedFolders&) = delete;
    SharedFolders& operator=(const SharedFolders&) = delete;
    ~SharedFolders()
    {
        // Backwards, since a folder is entered after its parent and so has the higher index: the
        // parent's descriptor is still open when a folder made below it is removed. Start never
        // sets made, so a folder to be removed has a valid parent index.
        for (std::size_t i = m_folders.size(); i-- > 0;) {
            const Folder& f = m_folders[i];
            if (f.fd < 0)
                continue;
            if (f.made && !f.used)
                platform::RemoveMadeFolderAt(m_folders[f.parent].fd, f.name, f.st);
            close(f.fd);
        }
    }
    // The folder at `path` (never made), or kNone and `error`.
    std::size_t Start(const std::string& path, std::string* error)
    {
        return Find(path, error, [&](Folder& f) {
            int err = 0;
            std::string why;
            // An empty path means the current folder. Trailing slashes are cut off before opening,
            // but a lone "/" stays, so the root remains reachable.
            std::string folder = path.empty() ? std::string(".") : path;
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            f.fd = platform::OpenFolderGuarded(folder, err, &why);
            if (f.fd < 0)
                f.error = "Der Ordner "_cp + platform::Utf8ToCp1252(path) + " ist nicht verwendbar (" +
                          (why.empty() ? platform::FileErrorText(err) : why) + ").";
        });
    }
    // The folder `name` in the folder `parent`, made when missing, or kNone
    // and `error`. The folders below the configuration's are named by the
    // program: one that another user prepared (or his link) could send the
    // logger's file, WLAN key and all, elsewhere or let others replace it.
    std::size_t Enter(std::size_t parent, const std::string& name, std::string* error)
    {
        // The full path is the key under which Find remembers the folder, so the second logger
        // below the same base gets the one already open.
        const std::string path = platform::ChildPath(m_folders[parent].path, name);
        return Find(path, error, [&](Folder& f) {
            f.parent = parent;
            f.name = name;
            f.error = platform::OpenOwnFolderAt(m_folders[parent].fd, m_folders[parent].path, name, "Der Ordner", f.fd,
                                                &f.made);
            // Keeps the identity of the opened folder for the destructor, which hands it to the
            // removal together with the name.
            if (f.fd >= 0)
                fstat(f.fd, &f.st);
        });
    }
    // The descriptor remains the property of this object and is closed by its destructor; a caller
    // that must give one away duplicates it first.
    int Fd(std::size_t i) const { return m_folders[i].fd; }
    const std::string& Path(std::size_t i) const { return m_folders[i].path; }
    // A file was written into `i` or below it: it stays.
    void Used(std::size_t i)
    {
        // Marks the whole chain up to the start folder. Without the mark on a folder the export
        // made, the destructor would try to remove it again.
        for (; i != kNone; i = m_folders[i].parent)
            m_folders[i].used = true;
    }

private:
    struct Folder {
        std::string path;
        int fd = -1;
        std::string error;
        std::size_t parent = kNone;
        std::string name;
        struct stat st {};
        bool made = false;
        bool used = false;
    };
    // Looks up the path and calls open only the first time. A failure is remembered as well, with
    // its text, so later loggers get the same error without another attempt. The result is an
    // index and not a pointer, because the vector may move its elements as it grows.
    template <class Open> std::size_t Find(const std::string& path, std::string* error, const Open& open)
    {
        auto it = m_index.find(path);
        if (it == m_index.end()) {
            Folder f;
            f.path = path;
            // Must come before the push_back: open reads the parent's entry in m_folders, and the
            // folder is stored only once it is complete, failed or not.
            open(f);
            m_folders.push_back(std::move(f));
            it = m_index.emplace(path, m_folders.size() - 1).first;
        }
        const Folder& f = m_folders[it->second];
        if (f.fd >= 0)
            return it->second;
        *error = f.error;
        return kNone;
    }

    // Entries are added and never taken out, so an index stays valid for the life of the object
    // and a parent stands before its children.
    std::vector<Folder> m_folders;
    std::map<std::string, std::size_t> m_index;
};

// Writes <base>/vandrel/<serial>/vandrel.cfg; the path written, or empty.
// `modeShown` receives the permission bits the file shows.
std::string WriteInto(SharedFolders& shared, const std::string& base, const std::string& serial,
                      const std::string& text, std::string* error, mode_t* modeShown)
{
    // Made and written step by step through the folders opened: a folder
    // swapped for a link meanwhile redirects nothing.
    std::size_t vandrel = shared.Start(base, error);
    // Both steps report through kNone and error, and the second is skipped when the first has
    // failed, so error keeps the reason of the step that went wrong.
    if (vandrel != SharedFolders::kNone)
        vandrel = shared.Enter(vandrel, "vandrel", error);
    if (vandrel == SharedFolders::kNone)
        return {};
    platform::WriteExtras into;
    bool made = false;
    struct stat st {};
    if (serial.empty()) {
        // The write takes over the descriptor in into.folder, while the shared one has to stay
        // open for the next loggers. So it gets a duplicate, which is not inherited by programs
        // started meanwhile.
        into.folder = fcntl(shared.Fd(vandrel), F_DUPFD_CLOEXEC, 0);
    } else {
        *error = platform::OpenOwnFolderAt(shared.Fd(vandrel), shared.Path(vandrel), serial, "Der Ordner", into.folder,
                                           &made);
        if (!error->empty())
            return {};
        // The folder's identity is needed below if the write fails and the new folder is to be
        // removed again.
        fstat(into.folder, &st);
    }
    const std::string folder =
        serial.empty() ? shared.Path(vandrel) : platform::ChildPath(shared.Path(vandrel), serial);
    const std::string file = folder + "/vandrel.cfg";
    std::string why;
    // The logger needs the WLAN key in clear: only the owner may read the
    // file. The write takes the folder opened over.
    if (!platform::WriteFileAtomicWith(file, text, into, &why, platform::FileAccess::OwnerOnly, modeShown)) {
        *error = file + " (" + why + ")";
        // Only a folder made in this call is removed; one that was there before stays, whatever it
        // contains.
        if (made)
            platform::RemoveMadeFolderAt(shared.Fd(vandrel), serial, st);
        return {};
    }
    // Comes after the successful write, so that a "vandrel" folder made for failed attempts alone
    // is still cleared away at the end.
    shared.Used(vandrel);
    return file;
}

// Whether the logger's file holds a secret in clear.
bool HoldsWlanKey(const CModule& module)
{
    const auto& points = module.Logger().accessPoints;
    // The label is removed before the test: a stored "Key: " with nothing behind it is no key.
    return std::any_of(points.begin(), points.end(),
                       [](const VanDrelAccessPoint& ap) { return !WithoutLabel(ap.key, "Key: ").empty(); });
}

// A serial text names a sub-folder only when it is a plain number (or empty:
// the file then lies in "vandrel" itself).
bool IsPlainSerial(const std::string& serial)
{
    // all_of is true for an empty text, which lets a logger without a serial number through.
    // Signs, spaces, dots and slashes are refused, so the name cannot lead out of the "vandrel"
    // folder.
    return std::all_of(serial.begin(), serial.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Builds the text in memory without touching the disk. A new Writer for each call is needed,
// because Build gives its text away.
std::string BuildVanDrelConfig(const CModule& module)
{
    return Writer(module).Build();
}

// Handles the loggers one after another, and a failure of one does not stop the rest: it clears
// result.ok, adds a note or sets keptOff, and goes on. Signals left out and the use of a fallback
// folder are noted without clearing ok.
VanDrelExportResult ExportVanDrelConfigs(const CConfiguration& configuration, const std::string& savedPath)
{
    VanDrelExportResult result;
    std::vector<std::string> notes;
    std::map<std::string, std::string> written; // file -> serial of the logger that wrote it
    const std::string baseFolder = FolderOf(savedPath);
    // Declared outside the loop so that the loggers share the open folders. Folders made in vain
    // are removed when the function ends, after the last logger.
    SharedFolders shared;
    for (int i = 0; i < configuration.GetModuleCount(); ++i) {
        const CModule* module = configuration.GetModule(i);
        if (module == nullptr || !IsDataLoggerWord(module->GetDesignation()))
            continue;
        const std::string serial = module->GetSerialNumberText();
        if (!IsPlainSerial(serial)) {
            notes.push_back("Die Seriennummer \"" + serial +
                            "\" des Datenloggers ist kein gültiger Ordnername; vandrel.cfg wurde nicht "
                            "geschrieben."_cp);
            result.ok = false;
            continue;
        }
        const std::string text = BuildVanDrelConfig(*module);
        std::vector<std::string> leftOut;       // no DBC file defines them
        std::vector<std::string> floatsLeftOut; // defined as float or double
        // The opposite of the filter in Writer: each signal set to be recorded is either in the
        // file or named in the note, sorted by whether its layout is missing or is a float.
        for (const DbcSignalList& list : module->Logger().busSignals)
            for (const DbcSignal& s : list)
                if (s.logging && !Decodable(s))
                    (Defined(s) ? floatsLeftOut : leftOut).push_back(s.signalName.str());
        if (!leftOut.empty() || !floatsLeftOut.empty()) {
            // Keeps the message box readable: of 23 names the first 20 are listed, followed by "
            // und 3 weitere". result.leftOut below receives the full lists.
            constexpr std::size_t kNamed = 20;
            const auto named = [](const std::vector<std::string>& list) {
                std::string names;
                for (std::size_t n = 0; n < list.size() && n < kNamed; ++n)
                    names += (n == 0 ? "\"" : ", \"") + list[n] + "\"";
                if (list.size() > kNamed)
                    names += " und " + std::to_string(list.size() - kNamed) + " weitere";
                return names;
            };
            std::string why;
            if (!leftOut.empty())
                why += "weil keine .dbc-Datei des Busses sie definiert: "_cp + named(leftOut);
            // vandrel.cfg has no value type: one note for every signal the logger cannot decode.
            if (!floatsLeftOut.empty())
                why += std::string(why.empty() ? "" : "; ") +
                       "weil ihre .dbc-Datei sie als Gleitkommazahl (float/double) definiert, die vandrel.cfg nicht "
                       "beschreiben kann: "_cp +
                       named(floatsLeftOut);
            notes.push_back("vandrel.cfg des Datenloggers " + serial + " enthält "_cp +
                            std::to_string(leftOut.size() + floatsLeftOut.size()) +
                            " aufgezeichnete(s) Signal(e) nicht (der Datenlogger könnte sie nicht aufzeichnen), "_cp +
                            why + ".");
            result.leftOut.insert(result.leftOut.end(), leftOut.begin(), leftOut.end());
            result.leftOut.insert(result.leftOut.end(), floatsLeftOut.begin(), floatsLeftOut.end());
            // Stays true once one logger lacked a definition. The caller then adds the hint about
            // the DBC folder, which would not help with float signals.
            result.undefinedLeftOut = result.undefinedLeftOut || !leftOut.empty();
        }
        std::string file, error;
        mode_t shown = 0600;
        // After the change to forward slashes, a path that does not begin with "/" is not usable
        // here; file and error both stay empty, and the note below then gives no reason.
        const std::string special = Slashed(module->Logger().can[0].specialConfigPath);
        if (!special.empty()) {
            // Usable: an existing absolute folder. It is never created itself.
            if (special.front() == '/' && IsDirectory(special))
                file = WriteInto(shared, special, serial, text, &error, &shown);
            // A save refused whole (it would touch a cut-off save's files)
            // tries nowhere else; the others are still looked at, so that
            // the caller names every file and folder kept off.
            if (file.empty() && !platform::KeptOffBatchText().empty()) {
                result.ok = false;
                result.keptOff = true;
                continue;
            }
            if (file.empty())
                notes.push_back("Der Konfigurationspfad \"" + module->Logger().can[0].specialConfigPath +
                                "\" des Datenloggers " + serial + " ist nicht verwendbar" +
                                (error.empty() ? std::string(".") : ": " + error));
        }
        // Reached without a special path or after it failed. The note about the special path has
        // been made by then, so error may be overwritten.
        if (file.empty()) {
            file = WriteInto(shared, baseFolder, serial, text, &error, &shown);
            if (file.empty() && !platform::KeptOffBatchText().empty()) {
                result.ok = false;
                result.keptOff = true;
                continue;
            }
            if (file.empty()) {
                notes.push_back("vandrel.cfg des Datenloggers " + serial +
                                " konnte nicht geschrieben werden: " + error);
                result.ok = false;
                continue;
            }
            if (!special.empty())
                notes.push_back("vandrel.cfg wurde stattdessen nach \"" + file + "\" geschrieben.");
        }
        // A medium without permissions (FAT, exFAT, many shares) lets the
        // file be read by all whatever it was given: written, and said.
        if ((shown & (S_IRGRP | S_IROTH)) != 0 && HoldsWlanKey(*module)) {
            // Four octal digits, such as "0644". The mask leaves at most 07777, so the text and
            // its end fit the buffer.
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(shown & 07777));
            notes.push_back("Die Datei " + file +
                            " enthält den WLAN-Schlüssel im Klartext und kann auch von anderen "
                            "Benutzern gelesen werden (Rechte "_cp +
                            mode + "): der Datenträger speichert keine Zugriffsrechte."_cp);
        }
        // The path is the key, so a second logger with the same serial and the same base folder is
        // noticed. Its text has already replaced the first one's at this point; the note tells the
        // user.
        const auto [it, inserted] = written.emplace(file, serial);
        if (!inserted)
            notes.push_back("Mehrere Datenlogger mit der Seriennummer " + serial + " schreiben dieselbe Datei \"" +
                            file + "\"; sie enthält die Einstellungen des letzten."_cp);
    }
    // The line break goes between the notes and not after the last one, so the caller can append
    // its own line beginning with a break.
    for (const std::string& n : notes) {
        if (!result.message.empty())
            result.message += "\r\n";
        result.message += n;
    }
    return result;
}

bool ExportVanDrelConfigsAndReport(const CConfiguration& configuration, const std::string& savedPath,
                                   const std::string& dbcReport, const std::string& dbcFolder)
{
    // The files are written before anything is shown, so the box reports results.
    VanDrelExportResult result = ExportVanDrelConfigs(configuration, savedPath);
    // The folder whole: a set-up opened by a relative name has "." here.
    std::error_code error;
    // With "." and the working directory "/work" this gives "/work/", which has no file name, so
    // the step below takes the parent "/work" to drop the slash. The root is left as it is.
    std::filesystem::path folder = std::filesystem::absolute(dbcFolder, error).lexically_normal();
    if (!folder.has_filename() && folder != folder.root_path())
        folder = folder.parent_path();
    // The text starts with a line break because undefinedLeftOut is only set together with a note,
    // so there is a message before it.
    if (result.undefinedLeftOut && !dbcFolder.empty())
        result.message += "\r\n.dbc-Dateien mit relativem Namen werden im Ordner \"" +
                          platform::Utf8ToCp1252(error ? dbcFolder : folder.string()) +
                          "\" gesucht. Legen Sie die fehlende .dbc-Datei dort ab (oder wählen Sie sie auf der "
                          "Signalseite des Datenloggers neu aus) und speichern Sie erneut."_cp;
    // One box for the whole: what the DBC files lacked and what that left out.
    // Refused whole: the document's save says why, in one message.
    if (result.keptOff)
        return false;
    // The lines of dbcReport end in CR LF themselves, so the notes follow without a separator.
    const std::string text = dbcReport + result.message;
    // Separates three levels: an error if a file could not be written, a warning if DBC problems
    // or left-out signals remain although all files were written, and otherwise plain information.
    // With no text at all no box appears.
    const bool warn = !dbcReport.empty() || !result.leftOut.empty();
    if (!text.empty())
        platform::ShowMessage(text, platform::LoadStringResource(result.ok ? 61385 : 61377),
                              platform::MB_OK |
                                  (!result.ok ? platform::MB_ICONERROR
                                              : (warn ? platform::MB_ICONWARNING : platform::MB_ICONINFORMATION)));
    return result.ok;
}
