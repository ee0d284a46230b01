#include "model/LoggerSection.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "model/IniDocument.h"
#include "model/PasswordCrypto.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"

namespace {

constexpr const char* kCantReadIni = "can't read INI";
constexpr std::size_t kTextBuffer = 1000;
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

    std::string Text(const std::string& key, const char* def = kCantReadIni) const
    {
        return m_p.GetString(m_s, key, def, kTextBuffer);
    }
    int32_t Int(const std::string& key, int32_t def) const { return m_p.GetInt(m_s, key, def); }
    // Leading whole number of a text key; wraps in 32 bits, so unsigned values keep all their bits.
    int32_t IntOfText(const std::string& key, const char* def = kCantReadIni) const
    {
        return platform::ProfileLeadingInt(Text(key, def));
    }
    double RealOfText(const std::string& key, const char* def = kCantReadIni) const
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

void SetU(const std::string& section, const std::string& key, uint32_t v)
{
    IniSetString(section, key, platform::FormatUInt32(v));
}

void SetI(const std::string& section, const std::string& key, int32_t v)
{
    IniSetString(section, key, platform::FormatInt32(v));
}

void SetF(const std::string& section, const std::string& key, double v)
{
    IniSetString(section, key, platform::FormatDoubleF(v));
}

} // namespace

void ReadLoggerSection(const platform::ProfileFile& profile, std::size_t section, LoggerSettings& logger,
                       int* undecryptableKeys)
{
    const Reader r(profile, section);
    logger = LoggerSettings{};
    LogCanSettings& g = logger.can[0];

    g.pathPrefix = r.Text("LOG_PATH_PREFIX", "");
    g.gpsOn = r.Int("LOG_GPS_ON", 0);
    g.motorolaFormat = r.Int("MOTOROLA_FORMAT", 0);
    g.intelFormat = r.Int("INTEL_FORMAT", 0);
    g.noMessageName = r.Int("NO_MESSAGE_NAME", 0);
    g.shiftOn = r.Int("SHIFT_ON", 0);
    g.shiftMode = r.Int("SHIFT_MODE", 0);
    g.distanceSignal = r.Text("DISTANCE_SIGNAL", "");
    g.globalTimeout = r.Int("TIMEOUT_GLOBAL", 2);
    // No page or writer may index past the 12 bus records.
    g.canCount = std::clamp<int32_t>(r.Int("CAN_COUNT", 8), 0, kLoggerBusCount);
    int32_t index = 1;
    g.commentOptions1 = ReadCommentList(r, "LIST1_COMMENT_OPTION", "LIST1_COMMENT_OPTION_COUNT", index);
    g.commentOptions2 = ReadCommentList(r, "LIST2_COMMENT_OPTION", "LIST2_COMMENT_OPTION_COUNT", index);
    for (int i = 0; i < 6; ++i)
        g.comments[static_cast<std::size_t>(i)] = r.Text("COMMENT" + N(i + 1), "");
    index = 7;
    g.commentList = ReadCommentList(r, "COMMENT", "COMMENT_LIST_COUNT", index);
    g.specialConfigPath = r.Text("VAN_DREL_CONF_SPECIAL_PATH", "");

    for (int b = 0; b < kLoggerBusCount; ++b) {
        const std::string n = N(b + 1);
        LogCanSettings& c = logger.can[static_cast<std::size_t>(b)];
        c.baud = r.Int("LOG_BAUD_CAN" + n, 0);
        c.busTimeout = r.Int("LOG_BUS_TIMEOUT_CAN" + n, 10000);
        c.wakeOnCanMode = r.Int("LOG_WOK_CAN" + n, 0);
        c.wakeId = r.Int("LOG_WOK_ID_CAN" + n, 0);
        c.wakeIdMask = r.Int("LOG_WOK_ID_MASK_CAN" + n, 0);
        c.wakeData = static_cast<uint32_t>(r.Int("LOG_WOK_DATA_CAN" + n, 0));
        c.wakeDataMask = static_cast<uint32_t>(r.Int("LOG_WOK_DATA_MASK_CAN" + n, 0));
        c.silent = r.Int("LOG_SILENT_CAN" + n, 0) != 0;
        c.raw = r.Int("LOG_RAW_CAN" + n, 0);
        c.fileFormat = r.Int("LOG_FILE_FORMAT_CAN" + n, 0);

        DbcFileRefList& files = logger.busFiles[static_cast<std::size_t>(b)];
        const int32_t fileCount = r.Count(K({"LOG_DBC_FILE_CAN", n, "_COUNT"}));
        for (int32_t k = 1; k <= fileCount; ++k) {
            DbcFileRef f;
            f.fullPath = r.Text(K({"LOG_DBC_FILE_CAN", n, "_", N(k)}));
            f.fileName = FileNameOf(f.fullPath);
            files.push_back(std::move(f));
        }
    }
    for (int b = 0; b < kLoggerBusCount; ++b) {
        const std::string n = N(b + 1);
        DbcSignalList& busList = logger.busSignals[static_cast<std::size_t>(b)];
        const int32_t count = r.Count(K({"LOG_DBC_CAN", n, "_SIGNAL_COUNT"}));
        for (int32_t k = 1; k <= count; ++k) {
            const std::string p = K({"LOG_DBC_CAN", n, "_SIGNAL", N(k), "_"});
            DbcSignal s;
            s.signalName = r.Text(p + "NAME");
            s.triggerGroup = r.Text(p + "TRIGGERGROUP");
            s.logging = static_cast<uint8_t>(r.IntOfText(p + "LOGING"));
            s.displayOn = static_cast<uint8_t>(r.Int(p + "DISP_ON", 1));
            s.alarmOn = static_cast<uint8_t>(r.Int(p + "ALARM_ON", 1));
            s.displayMin = static_cast<float>(r.RealOfText(p + "DISP_MIN"));
            s.displayMax = static_cast<float>(r.RealOfText(p + "DISP_MAX"));
            s.displayTimeout = r.Int(p + "DISP_TIMEOUT", 1);
            s.wireBreakDisplay = static_cast<uint8_t>(r.Int(p + "DISP_WIREBREAK", 1));
            s.index = r.Int(p + "INDEX", 1);
            s.selected = 1;
            busList.push_back(std::move(s));
        }
    }

    for (int32_t i = 1, count = r.Count("LOG_CALC_CHANNEL_SIGNAL_COUNT"); i <= count; ++i) {
        const std::string p = "LOG_CALC_CHANNEL_SIGNAL" + N(i) + "_";
        LogCalcChannel c;
        c.name = r.Text(p + "NAME");
        c.operand1 = r.Text(p + "OPERAND1");
        c.op = r.Text(p + "OPERATOR");
        c.operand2 = r.Text(p + "OPERAND2");
        c.formula = r.Text(p + "FORMULA");
        c.unit = r.Text(p + "UNIT");
        c.alarmOn = static_cast<uint8_t>(r.IntOfText(p + "ALARM_ON"));
        c.updateRate = r.RealOfText(p + "UPDATE");
        c.minimum = r.RealOfText(p + "MIN");
        c.maximum = r.RealOfText(p + "MAX");
        c.timeGroup = r.Text(p + "TIMEGROUP", "");
        c.log = static_cast<uint8_t>(r.IntOfText(p + "LOG"));
        c.display = static_cast<uint8_t>(r.IntOfText(p + "DISPLAY", "/0"));
        logger.calcChannels.push_back(std::move(c));
    }
    for (int32_t i = 1, count = r.Count("LOG_CALC_TABLE_COUNT"); i <= count; ++i) {
        const std::string p = "LOG_CALC_TABLE" + N(i);
        LogCalcTable t;
        t.name = r.Text(p + "_NAME");
        const int32_t points = r.Nested(r.IntOfText(p + "_POINTS"));
        for (int32_t j = 1; j <= points; ++j)
            t.points.emplace_back(r.RealOfText(p + "_XPOINT" + N(j)), r.RealOfText(p + "_YPOINT" + N(j)));
        logger.calcTables.push_back(std::move(t));
    }
    for (int32_t i = 1, count = r.Count("LOG_CLASS_CHANNEL_COUNT"); i <= count; ++i) {
        const std::string p = "LOG_CLASS_CHANNEL" + N(i) + "_";
        LogClassing c;
        c.name = r.Text(p + "NAME");
        c.type = static_cast<uint8_t>(r.IntOfText(p + "TYPE"));
        c.sampleRate = static_cast<float>(r.RealOfText(p + "SAMPLERATE"));
        for (int ch = 1; ch <= 2; ++ch) {
            LogClassingChannel& x = ch == 1 ? c.channel1 : c.channel2;
            const std::string q = p + "CH" + N(ch);
            x.name = r.Text(q);
            x.classes = static_cast<uint8_t>(r.IntOfText(q + "_CLASSES"));
            x.start = r.RealOfText(q + "_START");
            x.end = r.RealOfText(q + "_END");
        }
        logger.classings.push_back(std::move(c));
    }
    for (int32_t i = 1, count = r.Count("LOG_TRIGGER_COUNT"); i <= count; ++i) {
        const std::string p = "LOG_TRIGGER" + N(i) + "_";
        logger.triggerFormulas.push_back(LogTriggerFormula{r.Text(p + "NAME"), r.Text(p + "FORMULA")});
    }
    for (int32_t i = 1, count = r.Count("LOG_TIMEGROUP_COUNT"); i <= count; ++i) {
        const std::string p = "LOG_TIMEGROUP" + N(i) + "_";
        LogTimeGroup t;
        t.name = r.Text(p + "NAME");
        t.startTrigger = r.Text(p + "STARTTRIGGER");
        t.stopTrigger = r.Text(p + "STOPTRIGGER");
        t.preTime = static_cast<uint32_t>(r.IntOfText(p + "PRETIME", "0"));
        t.postTime = static_cast<uint32_t>(r.IntOfText(p + "POSTTIME", "0"));
        t.sampleRate = r.RealOfText(p + "SAMPLERATE", "1");
        logger.timeGroups.push_back(std::move(t));
    }
    for (int32_t i = 1, count = r.Count("LOG_TRIGGER_EVENT_COUNT"); i <= count; ++i) {
        const std::string p = "LOG_TRIGGER_EVENT" + N(i) + "_";
        LogTriggerEvent e;
        e.channel = r.Text(p + "CHANNEL");
        e.type = static_cast<uint8_t>(r.IntOfText(p + "TYPE"));
        e.condition = static_cast<uint8_t>(r.IntOfText(p + "CONDITION"));
        e.value = r.RealOfText(p + "VALUE");
        e.id = r.IntOfText(p + "ID");
        logger.triggerEvents.push_back(std::move(e));
    }
    for (int32_t i = 1, count = r.Count("LOG_TRIGGER_TERM_COUNT"); i <= count; ++i) {
        const std::string p = "LOG_TRIGGER_TERM" + N(i) + "_";
        LogTriggerTerm t;
        t.id = r.IntOfText(p + "ID");
        t.eventId1 = r.IntOfText(p + "EVENTID1");
        t.eventId2 = r.IntOfText(p + "EVENTID2");
        t.name = r.Text(p + "NAME", "");
        t.type = r.IntOfText(p + "TYPE");
        logger.triggerTerms.push_back(std::move(t));
    }
    for (int32_t i = 1, count = r.Count("LOG_TRIGGER_CHAN_MEAS_COUNT"); i <= count; ++i) {
        const std::string p = "LOG_TRIGGER_CHAN_MEAS" + N(i) + "_";
        LogChannelTrigger t;
        t.id = r.IntOfText(p + "ID");
        t.termIndex = r.IntOfText(p + "TERM");
        t.preTime = r.IntOfText(p + "PRETIME");
        t.postTime = r.IntOfText(p + "POSTTIME");
        t.channel = r.Text(p + "CHANNEL");
        t.termName = r.Text(p + "TERM_NAME", "");
        logger.channelTriggers.push_back(std::move(t));
    }

    logger.defaultTransfer = r.Int("LOG_TRANSFER_DEFAULT_TRANSFER", 0);
    logger.interactive = r.Int("LOG_TRANSFER_INTERACTIVE_ON", 0) != 0;
    logger.usbOn = r.Int("LOG_TRANSFER_USB_ON", 0) != 0;
    logger.usbDataDir = RestoreLabelBlank(r.Text("LOG_TRANSFER_USB_DATA_DIR", ""));
    logger.usbConfigDir = RestoreLabelBlank(r.Text("LOG_TRANSFER_USB_CFG_DIR", ""));
    logger.wlanOn = r.Int("LOG_TRANSFER_WLAN_ON", 0) != 0;
    const std::string privateKey = KeyFilePath(kPrivateKeyFileName);
    for (int32_t i = 1, count = r.Count("LOG_TRANSFER_ACCESSPOINT_COUNT"); i <= count; ++i) {
        const std::string p = "LOG_TRANSFER_ACCESSPOINT" + N(i) + "_";
        VanDrelAccessPoint ap;
        ap.ssid = RestoreLabelBlank(r.Text(p + "SID"));
        const std::string stored = r.Text(p + "KEY");
        std::string plain;
        if (DecryptWithPrivateKeyFile(privateKey, stored, &plain)) {
            ap.key = RestoreLabelBlank(plain);
        } else {
            ap.key = RestoreLabelBlank(stored);
            if (undecryptableKeys != nullptr && r.Has(p + "KEY") && !stored.empty())
                ++*undecryptableKeys;
        }
        ap.storedKey = stored;
        ap.storedKeyText = ap.key;
        ap.loggerIp = RestoreLabelBlank(r.Text(p + "IP"));
        for (int32_t k = 1, files = r.NestedCount(p + "FILES_COUNT"); k <= files; ++k) {
            const std::string q = p + "FILES" + N(k) + "_";
            VanDrelFileServer f;
            f.user = RestoreLabelBlank(r.Text(q + "USER"));
            f.password = RestoreLabelBlank(r.Text(q + "PW"));
            f.dataDir = RestoreLabelBlank(r.Text(q + "DATADIR"));
            f.configDir = RestoreLabelBlank(r.Text(q + "CFGDIR"));
            f.ip = RestoreLabelBlank(r.Text(q + "IP"));
            ap.fileServers.push_back(std::move(f));
        }
        for (int32_t k = 1, times = r.NestedCount(p + "TIMES_COUNT"); k <= times; ++k)
            ap.timeServers.push_back(VanDrelTimeServer{RestoreLabelBlank(r.Text(p + "TIMES" + N(k) + "_IP"))});
        logger.accessPoints.push_back(std::move(ap));
    }
}

bool WriteLoggerSection(const std::string& section, const LoggerSettings& logger, std::string* error)
{
    const std::string& s = section;
    const LogCanSettings& g = logger.can[0];

    // WLAN keys first: when one cannot be encrypted nothing is written and the save fails.
    std::vector<std::string> keys;
    const std::string publicKey = KeyFilePath(kPublicKeyFileName);
    for (const VanDrelAccessPoint& ap : logger.accessPoints) {
        if (ap.key == ap.storedKeyText) {
            keys.push_back(ap.storedKey);
            continue;
        }
        std::string hex, why;
        if (!EncryptWithPublicKeyFile(publicKey, kSeedText, ap.key, &hex, &why)) {
            if (error != nullptr)
                *error = "Der WLAN-Schl\xFC"
                         "ssel des Accesspoints \"" +
                         ap.ssid +
                         "\" kann nicht verschl\xFC"
                         "sselt werden: " +
                         why;
            return false;
        }
        keys.push_back(hex);
    }

    IniSetString(s, "LOG_PATH_PREFIX", g.pathPrefix);
    for (int b = 0; b < kLoggerBusCount; ++b) {
        const std::string n = N(b + 1);
        const LogCanSettings& c = logger.can[static_cast<std::size_t>(b)];
        IniSetLong(s, "LOG_BAUD_CAN" + n, c.baud);
        IniSetLong(s, "LOG_BUS_TIMEOUT_CAN" + n, c.busTimeout);
        IniSetLong(s, "LOG_WOK_CAN" + n, c.wakeOnCanMode);
        IniSetLong(s, "LOG_WOK_ID_CAN" + n, c.wakeId);
        IniSetLong(s, "LOG_WOK_ID_MASK_CAN" + n, c.wakeIdMask);
        SetU(s, "LOG_WOK_DATA_CAN" + n, LowBits(c.wakeData));
        SetU(s, "LOG_WOK_DATA_MASK_CAN" + n, LowBits(c.wakeDataMask));
        IniSetLong(s, "LOG_SILENT_CAN" + n, c.silent ? 1 : 0);
        IniSetLong(s, "LOG_RAW_CAN" + n, c.raw);
        IniSetLong(s, "LOG_FILE_FORMAT_CAN" + n, c.fileFormat);
    }
    IniSetLong(s, "LOG_GPS_ON", g.gpsOn);
    IniSetLong(s, "MOTOROLA_FORMAT", g.motorolaFormat);
    IniSetLong(s, "INTEL_FORMAT", g.intelFormat);
    IniSetLong(s, "NO_MESSAGE_NAME", g.noMessageName);
    IniSetLong(s, "SHIFT_ON", g.shiftOn);
    IniSetLong(s, "SHIFT_MODE", g.shiftMode);
    IniSetString(s, "DISTANCE_SIGNAL", g.distanceSignal);
    IniSetLong(s, "TIMEOUT_GLOBAL", g.globalTimeout);
    IniSetLong(s, "CAN_COUNT", g.canCount);

    int32_t index = 1;
    WriteCommentList(s, g.commentOptions1, "LIST1_COMMENT_OPTION", "LIST1_COMMENT_OPTION_COUNT", index);
    WriteCommentList(s, g.commentOptions2, "LIST2_COMMENT_OPTION", "LIST2_COMMENT_OPTION_COUNT", index);
    index = 7;
    WriteCommentList(s, g.commentList, "COMMENT", "COMMENT_LIST_COUNT", index);
    for (int i = 0; i < 6; ++i)
        if (!g.comments[static_cast<std::size_t>(i)].empty())
            IniSetString(s, "COMMENT" + N(i + 1), g.comments[static_cast<std::size_t>(i)]);
    if (!g.specialConfigPath.empty())
        IniSetString(s, "VAN_DREL_CONF_SPECIAL_PATH", g.specialConfigPath);

    for (int b = 0; b < kLoggerBusCount; ++b) {
        const std::string n = N(b + 1);
        const DbcFileRefList& files = logger.busFiles[static_cast<std::size_t>(b)];
        IniSetLong(s, K({"LOG_DBC_FILE_CAN", n, "_COUNT"}), static_cast<int32_t>(files.size()));
        for (std::size_t k = 0; k < files.size(); ++k)
            IniSetString(s, K({"LOG_DBC_FILE_CAN", n, "_", N(static_cast<int32_t>(k + 1))}), files[k].fullPath);
    }
    for (int b = 0; b < kLoggerBusCount; ++b) {
        const std::string n = N(b + 1);
        int32_t k = 0;
        for (const DbcSignal& sig : logger.busSignals[static_cast<std::size_t>(b)]) {
            if (!sig.selected)
                continue;
            const std::string p = K({"LOG_DBC_CAN", n, "_SIGNAL", N(++k), "_"});
            IniSetString(s, p + "NAME", sig.signalName);
            IniSetString(s, p + "TRIGGERGROUP", sig.triggerGroup);
            SetI(s, p + "LOGING", sig.logging);
            SetU(s, p + "DISP_ON", sig.displayOn);
            SetU(s, p + "ALARM_ON", sig.alarmOn);
            SetF(s, p + "DISP_MIN", sig.displayMin);
            SetF(s, p + "DISP_MAX", sig.displayMax);
            SetU(s, p + "DISP_TIMEOUT", static_cast<uint32_t>(sig.displayTimeout));
            SetU(s, p + "DISP_WIREBREAK", sig.wireBreakDisplay);
            SetU(s, p + "INDEX", static_cast<uint32_t>(sig.index));
        }
        IniSetLong(s, K({"LOG_DBC_CAN", n, "_SIGNAL_COUNT"}), k);
    }

    int32_t i = 0;
    for (const LogCalcChannel& c : logger.calcChannels) {
        const std::string p = "LOG_CALC_CHANNEL_SIGNAL" + N(++i) + "_";
        IniSetString(s, p + "NAME", c.name);
        IniSetString(s, p + "OPERAND1", c.operand1);
        IniSetString(s, p + "OPERATOR", c.op);
        IniSetString(s, p + "OPERAND2", c.operand2);
        IniSetString(s, p + "FORMULA", c.formula);
        IniSetString(s, p + "UNIT", c.unit);
        SetU(s, p + "ALARM_ON", c.alarmOn);
        SetF(s, p + "UPDATE", c.updateRate);
        SetF(s, p + "MIN", c.minimum);
        SetF(s, p + "MAX", c.maximum);
        IniSetString(s, p + "TIMEGROUP", c.timeGroup);
        // Written (unlike before) so that a saved file reads the flag back.
        SetI(s, p + "LOG", c.log);
        SetI(s, p + "DISPLAY", c.display);
    }
    IniSetLong(s, "LOG_CALC_CHANNEL_SIGNAL_COUNT", i);

    i = 0;
    for (const LogCalcTable& t : logger.calcTables) {
        const std::string p = "LOG_CALC_TABLE" + N(++i);
        IniSetString(s, p + "_NAME", t.name);
        SetU(s, p + "_POINTS", static_cast<uint32_t>(t.points.size()));
        for (std::size_t j = 0; j < t.points.size(); ++j) {
            SetF(s, p + "_XPOINT" + N(static_cast<int32_t>(j + 1)), t.points[j].first);
            SetF(s, p + "_YPOINT" + N(static_cast<int32_t>(j + 1)), t.points[j].second);
        }
    }
    IniSetLong(s, "LOG_CALC_TABLE_COUNT", i);

    i = 0;
    for (const LogClassing& c : logger.classings) {
        const std::string p = "LOG_CLASS_CHANNEL" + N(++i) + "_";
        IniSetString(s, p + "NAME", c.name);
        SetU(s, p + "TYPE", c.type);
        SetF(s, p + "SAMPLERATE", c.sampleRate);
        const bool two = c.type == 1 || c.type == 2 || c.type == 4 || c.type == 6;
        for (int ch = 1; ch <= (two ? 2 : 1); ++ch) {
            const LogClassingChannel& x = ch == 1 ? c.channel1 : c.channel2;
            const std::string q = p + "CH" + N(ch);
            IniSetString(s, q, x.name);
            SetU(s, q + "_CLASSES", x.classes);
            SetF(s, q + "_START", x.start);
            SetF(s, q + "_END", x.end);
        }
    }
    IniSetLong(s, "LOG_CLASS_CHANNEL_COUNT", i);

    i = 0;
    for (const LogTriggerFormula& t : logger.triggerFormulas) {
        const std::string p = "LOG_TRIGGER" + N(++i) + "_";
        IniSetString(s, p + "NAME", t.name);
        IniSetString(s, p + "FORMULA", t.formula);
    }
    IniSetLong(s, "LOG_TRIGGER_COUNT", i);

    i = 0;
    for (const LogTimeGroup& t : logger.timeGroups) {
        const std::string p = "LOG_TIMEGROUP" + N(++i) + "_";
        IniSetString(s, p + "NAME", t.name);
        IniSetString(s, p + "STARTTRIGGER", t.startTrigger);
        IniSetString(s, p + "STOPTRIGGER", t.stopTrigger);
        SetU(s, p + "PRETIME", t.preTime);
        SetU(s, p + "POSTTIME", t.postTime);
        SetF(s, p + "SAMPLERATE", t.sampleRate);
    }
    IniSetLong(s, "LOG_TIMEGROUP_COUNT", i);

    i = 0;
    for (const LogTriggerEvent& e : logger.triggerEvents) {
        const std::string p = "LOG_TRIGGER_EVENT" + N(++i) + "_";
        IniSetString(s, p + "CHANNEL", e.channel);
        SetU(s, p + "TYPE", e.type);
        SetU(s, p + "CONDITION", e.condition);
        SetF(s, p + "VALUE", e.value);
        SetU(s, p + "ID", static_cast<uint32_t>(e.id));
    }
    IniSetLong(s, "LOG_TRIGGER_EVENT_COUNT", i);

    i = 0;
    for (const LogTriggerTerm& t : logger.triggerTerms) {
        const std::string p = "LOG_TRIGGER_TERM" + N(++i) + "_";
        SetU(s, p + "ID", static_cast<uint32_t>(t.id));
        SetU(s, p + "EVENTID1", static_cast<uint32_t>(t.eventId1));
        SetU(s, p + "EVENTID2", static_cast<uint32_t>(t.eventId2));
        IniSetString(s, p + "NAME", t.name);
        SetI(s, p + "TYPE", t.type);
    }
    IniSetLong(s, "LOG_TRIGGER_TERM_COUNT", i);

    i = 0;
    for (const LogChannelTrigger& t : logger.channelTriggers) {
        const std::string p = "LOG_TRIGGER_CHAN_MEAS" + N(++i) + "_";
        SetU(s, p + "ID", static_cast<uint32_t>(t.id));
        SetU(s, p + "TERM", static_cast<uint32_t>(t.termIndex));
        SetU(s, p + "PRETIME", static_cast<uint32_t>(t.preTime));
        SetU(s, p + "POSTTIME", static_cast<uint32_t>(t.postTime));
        IniSetString(s, p + "CHANNEL", t.channel);
        IniSetString(s, p + "TERM_NAME", t.termName);
    }
    IniSetLong(s, "LOG_TRIGGER_CHAN_MEAS_COUNT", i);

    IniSetLong(s, "LOG_TRANSFER_DEFAULT_TRANSFER", logger.defaultTransfer);
    IniSetLong(s, "LOG_TRANSFER_INTERACTIVE_ON", logger.interactive ? 1 : 0);
    IniSetLong(s, "LOG_TRANSFER_USB_ON", logger.usbOn ? 1 : 0);
    IniSetString(s, "LOG_TRANSFER_USB_DATA_DIR", logger.usbDataDir);
    IniSetString(s, "LOG_TRANSFER_USB_CFG_DIR", logger.usbConfigDir);
    IniSetLong(s, "LOG_TRANSFER_WLAN_ON", logger.wlanOn ? 1 : 0);
    i = 0;
    for (const VanDrelAccessPoint& ap : logger.accessPoints) {
        const std::string p = "LOG_TRANSFER_ACCESSPOINT" + N(++i) + "_";
        IniSetString(s, p + "SID", ap.ssid);
        IniSetString(s, p + "KEY", keys[static_cast<std::size_t>(i - 1)]);
        IniSetString(s, p + "IP", ap.loggerIp);
        int32_t k = 0;
        for (const VanDrelFileServer& f : ap.fileServers) {
            const std::string q = p + "FILES" + N(++k) + "_";
            IniSetString(s, q + "USER", f.user);
            IniSetString(s, q + "PW", f.password);
            IniSetString(s, q + "DATADIR", f.dataDir);
            IniSetString(s, q + "CFGDIR", f.configDir);
            IniSetString(s, q + "IP", f.ip);
        }
        IniSetLong(s, p + "FILES_COUNT", k);
        k = 0;
        for (const VanDrelTimeServer& t : ap.timeServers)
            IniSetString(s, p + "TIMES" + N(++k) + "_IP", t.ip);
        IniSetLong(s, p + "TIMES_COUNT", k);
    }
    IniSetLong(s, "LOG_TRANSFER_ACCESSPOINT_COUNT", i);
    return true;
}
