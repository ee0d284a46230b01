#pragma once
// Records of a data logger's configuration, held in the logger module's
// record and edited by the logger pages. Plain value types in standard
// containers: building gives zero numbers and empty texts, copying copies
// every field (an access point with its server lists), destruction frees all.
// Fields marked "not stored" never reach the configuration file.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/SharedText.h"

// A signal of a DBC file as the logger uses it. A large file gives hundreds
// of thousands: its texts are shared handles (the reader puts them side by
// side in a few blocks) and its numbers packed, so a record takes 96 bytes.
struct DbcSignal {
    SharedText filePath;    // not stored
    SharedText messageName; // not stored
    JoinedText signalName;  // "message.signal", as the logger shows and stores it; read from a
                            // DBC file its head is the message's name, shared by its signals
    SharedText furtherText; // not stored
    SharedText unit;        // not stored
    SharedText triggerGroup;
    int32_t index = 0;
    float offset = 0.0f;        // not stored
    float factor = 0.0f;        // not stored; a DBC factor of 0 becomes 1
    int32_t messageId = 0;      // not stored; bit 31 = extended identifier
    int32_t multiplexValue = 0; // not stored
    float displayMin = 0.0f;
    float displayMax = 0.0f;
    int32_t displayTimeout = 0;
    uint8_t startBit = 0;  // not stored
    uint8_t bitLength = 0; // not stored
    // Bit-fields: the four flags share one byte.
    uint8_t byteOrder : 1 = 0;     // not stored; 1 little-endian, 0 big-endian
    uint8_t isSigned : 1 = 0;      // not stored
    uint8_t multiplexKind : 2 = 0; // not stored; 0 plain, 1 multiplexer, 2 multiplexed
    uint8_t valueType : 2 = 0;     // not stored; 0 integer, 1 float, 2 double (the file's SIG_VALTYPE_)
    uint8_t selected = 0;          // only selected signals are written
    uint8_t logging = 0;
    uint8_t displayOn = 0;
    uint8_t alarmOn = 0;
    uint8_t wireBreakDisplay = 0;

    bool operator==(const DbcSignal&) const = default;
};
static_assert(sizeof(DbcSignal) <= 96, "a large file's signals are held by the hundred thousand");
using DbcSignalList = std::vector<DbcSignal>;

struct DbcFileRef {
    std::string fullPath;
    std::string fileName; // the part of the path after its last separator
    int32_t value = 0;    // not stored

    bool operator==(const DbcFileRef&) const = default;
};
using DbcFileRefList = std::vector<DbcFileRef>;

// Settings of one CAN bus; the first of the 12 also carries the general
// logger settings (in the others those fields stay empty).
struct LogCanSettings {
    int32_t baud = 0; // kbit/s; 1234 = LIN bus
    int32_t raw = 0;
    int32_t wakeOnCanMode = 0;
    int32_t wakeId = 0;
    int32_t wakeIdMask = 0;
    double wakeData = 0.0; // a 32-bit pattern held as a double
    double wakeDataMask = 0.0;
    bool silent = false;
    int32_t busTimeout = 0;
    int32_t fileFormat = 0;
    // general settings
    std::string pathPrefix;
    int32_t gpsOn = 0;
    int32_t motorolaFormat = 0;
    int32_t intelFormat = 0;
    int32_t noMessageName = 0;
    std::string specialConfigPath;
    std::array<std::string, 6> comments;
    std::string commentList;     // lines joined with "\r\n"
    std::string commentOptions1; // items joined with "\r\n"
    std::string commentOptions2;
    std::string distanceSignal;
    int32_t shiftMode = 0;
    int32_t shiftOn = 0;
    int32_t globalTimeout = 0;
    int32_t canCount = 0;

    bool operator==(const LogCanSettings&) const = default;
};

struct LogCalcChannel {
    int32_t value = 0; // not stored
    std::string name;
    std::string operand1;
    uint8_t byte1 = 0; // not stored
    std::string operand2;
    uint8_t byte2 = 0; // not stored
    std::string op;
    std::string formula;
    std::string unit;
    double updateRate = 0.0;
    uint8_t log = 0;
    uint8_t display = 0;
    uint8_t alarmOn = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    std::string timeGroup;

    bool operator==(const LogCalcChannel&) const = default;
};

// A characteristic curve: (x, y) points in insertion order.
struct LogCalcTable {
    std::string name;
    std::vector<std::pair<double, double>> points;

    bool operator==(const LogCalcTable&) const = default;
};

struct LogClassingChannel {
    std::string name;
    uint8_t classes = 0;
    double start = 0.0;
    double end = 0.0;
    double further1 = 0.0; // not stored
    double further2 = 0.0; // not stored

    bool operator==(const LogClassingChannel&) const = default;
};

struct LogClassing {
    std::string name;
    uint8_t type = 0;
    float sampleRate = 0.0f; // Hz
    LogClassingChannel channel1;
    LogClassingChannel channel2; // used by the types 1, 2, 4 and 6

    bool operator==(const LogClassing&) const = default;
};

struct LogTriggerFormula {
    std::string name;
    std::string formula;

    bool operator==(const LogTriggerFormula&) const = default;
};

struct LogTimeGroup {
    std::string name;
    // ms; all 32 bits are kept ("%u" in the file)
    uint32_t preTime = 0;
    uint32_t postTime = 0;
    std::string startTrigger;
    std::string stopTrigger;
    double sampleRate = 0.0; // Hz

    bool operator==(const LogTimeGroup&) const = default;
};

struct LogTriggerEvent {
    int32_t id = 0;
    std::string channel;
    uint8_t type = 0;
    uint8_t condition = 0;
    double value = 0.0;
    std::array<uint8_t, 16> further{}; // not stored

    bool operator==(const LogTriggerEvent&) const = default;
};

struct LogTriggerTerm {
    int32_t id = 0;
    int32_t eventId1 = 0;
    int32_t type = 0; // logical combination of the two events
    int32_t eventId2 = 0;
    std::string name;

    bool operator==(const LogTriggerTerm&) const = default;
};

struct LogChannelTrigger {
    int32_t id = 0;
    int32_t termIndex = 0;
    std::string channel;
    std::string termName;
    int32_t preTime = 0; // ms
    int32_t postTime = 0;

    bool operator==(const LogChannelTrigger&) const = default;
};

struct VanDrelFileServer {
    std::string ip;
    std::string dataDir;
    std::string configDir;
    std::string user;
    std::string password; // encrypted hex form as the data-transfer page makes it
    std::string name;     // not stored

    bool operator==(const VanDrelFileServer&) const = default;
};
using VanDrelFileServerList = std::vector<VanDrelFileServer>;

struct VanDrelTimeServer {
    std::string ip;

    bool operator==(const VanDrelTimeServer&) const = default;
};
using VanDrelTimeServerList = std::vector<VanDrelTimeServer>;

struct VanDrelAccessPoint {
    std::string ssid;
    std::string key;  // the WLAN key text as the page holds it ("Key: ...")
    std::string text; // not stored
    std::string loggerIp;
    int32_t value = 0; // not stored
    VanDrelFileServerList fileServers;
    VanDrelTimeServerList timeServers;
    // The KEY value as read from the file and the key text it stood for: saved
    // again unchanged while the key text is unchanged, so a key is never
    // encrypted twice and an undecryptable one is kept as stored.
    std::string storedKey;
    std::string storedKeyText;

    bool operator==(const VanDrelAccessPoint&) const = default;
};
using VanDrelAccessPointList = std::vector<VanDrelAccessPoint>;

inline constexpr int kLoggerBusCount = 12;

// Everything a data-logger module record carries of the logger's configuration.
struct LoggerSettings {
    std::array<LogCanSettings, kLoggerBusCount> can; // can[0] also holds the general settings
    std::array<DbcFileRefList, kLoggerBusCount> busFiles;
    std::array<DbcSignalList, kLoggerBusCount> busSignals;
    std::vector<LogCalcChannel> calcChannels;
    std::vector<LogCalcTable> calcTables;
    std::vector<LogClassing> classings;
    std::vector<LogTriggerFormula> triggerFormulas;
    std::vector<LogTimeGroup> timeGroups;
    std::vector<LogTriggerEvent> triggerEvents;
    std::vector<LogTriggerTerm> triggerTerms;
    std::vector<LogChannelTrigger> channelTriggers;
    // data transfer
    int32_t defaultTransfer = 0; // -1 = none chosen
    bool interactive = false;
    bool usbOn = false;
    std::string usbDataDir;
    std::string usbConfigDir;
    bool wlanOn = false;
    VanDrelAccessPointList accessPoints;

    bool operator==(const LoggerSettings&) const = default;
};
