/*
 * Loads the global section into one program-wide object, writes it back and hands parts of it to
 * the CAN back-end choice. Loading passes each text through the decimal or hex parser, which
 * leaves its target alone on failure, and then recomputes the derived values. Code that changes
 * the Softing or Kvaser settings directly has to call Derive itself.
 */
#include "model/GlobalSettings.h"

#include <limits>

#include "model/BusAccess.h"
#include "model/IniDocument.h"
#include "model/ModuleKinds.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "protocol/ModuleLayout.h"

// g_bIdentifierHex refers to a field inside this object, so replacing the settings by assignment
// keeps that reference valid.
GlobalSettings g_GlobalSettings;
std::string g_configFilePath;
int32_t g_nStartMode = 0;

namespace {

bool IsSettingsBlank(char c)
{
    // Spelled out instead of calling std::isspace, so the locale plays no part and negative
    // characters need no cast.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

size_t SkipSettingsBlanks(const std::string& t, size_t i)
{
    while (i < t.size() && IsSettingsBlank(t[i]))
        ++i;
    return i;
}

} // namespace

void GlobalSettings::Derive()
{
    // The codes run against the setting: 1 gives 3, 2 gives 2, 4 gives 0. The default branch
    // serves 3 as well as unknown values.
    switch (softingBaudrate) {
    case 1:
        softingRateCode = 3;
        break;
    case 2:
        softingRateCode = 2;
        break;
    case 4:
        softingRateCode = 0;
        break;
    default:
        softingRateCode = 1;
        break;
    }
    // Only channel 2 clears the flag; any other number counts as channel 1.
    softingChannel1 = softingChannel == 2 ? 0 : 1;
    kvaserChannel1 = kvaserChannel == 2 ? 0 : 1;
}

GlobalSettings GlobalSettings::Defaults()
{
    GlobalSettings s;
    s.activeCanHardware = 1;
    // Keeps the derived values in step with whatever is assigned above.
    s.Derive();
    return s;
}

bool ParseGlobalDecimal(const std::string& text, int32_t& out)
{
    size_t used = 0;
    // Parsed in 64 bits so that the range check sees the real number: 3000000000 is refused
    // instead of wrapping. Text after the number is not checked.
    int64_t v = platform::ParseLeadingInt64(text, &used);
    if (used == 0)
        return false;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool ParseGlobalHex(const std::string& text, uint32_t& out)
{
    size_t i = SkipSettingsBlanks(text, 0);
    // The prefix is optional, and a bare "0" is left to the digit loop. "0X49C" gives 1180, while
    // "0x" alone has no digits and fails below.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = v * 16 + static_cast<uint64_t>(d);
        // Checked after every digit, so the next multiplication by 16 cannot overflow 64 bits.
        // Leading zeros do no harm, as the value counts and not the length.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    if (digits == 0)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

std::string FormatGlobalHex(uint32_t value)
{
    // ParseGlobalHex reads this form back, since it does not insist on a prefix: 0x49C is written
    // as "49c".
    return platform::FormatC("%x", value);
}

bool ReadGlobalDecimalKey(const std::string& path, const char* key, const char* def, int32_t& value)
{
    return ParseGlobalDecimal(platform::GetPrivateProfileString(kGlobalSectionName, key, def, path, 100), value);
}

int32_t LiveCyclePeriod(int32_t periodWhenNoNumber)
{
    // The loader kept the variable for such a value; the dialogs fall back
    // on a period of their own instead.
    int32_t fromFile = g_GlobalSettings.cycleTime;
    return ReadGlobalDecimalKey(g_configFilePath, "CYCLE_TIME", "10", fromFile) ? g_GlobalSettings.cycleTime
                                                                                : periodWhenNoNumber;
}

void ReadGlobalSettings(const platform::ProfileFile& profile, size_t section)
{
    GlobalSettings& g = g_GlobalSettings;
    // A missing key takes the read default; a value that is no number (or
    // none a 32-bit variable holds) changes nothing: the variable keeps its
    // start value or what an earlier file gave it.
    auto dec = [&](const char* key, const char* def, int32_t& field) {
        ParseGlobalDecimal(profile.GetString(section, key, def, 100), field);
    };
    auto hex = [&](const char* key, const char* def, uint32_t& field) {
        ParseGlobalHex(profile.GetString(section, key, def, 100), field);
    };
    dec("CCP_VERSION", "201", g.ccpVersion);
    // Reset on every load whatever the file says, though WriteGlobalSettings still writes the key.
    g.motorola = 0;
    // The read defaults of both addresses differ from the start values in the struct: a missing
    // key gives 0x49C here, while an unreadable one leaves 0x81B00 or an earlier file's address.
    hex("MODUL_ADRESSE", "0X49C", g.modulAdresse);
    hex("KANAL_ADRESSE", "0X4A4", g.kanalAdresse);
    hex("CRO_ID", "0x667", g.croId);
    hex("DTO_ID", "0x7E1", g.dtoId);
    // The hex reader needs a 32-bit target. Starting from the current address makes a failed parse
    // write the same value back.
    uint32_t slave = g.slaveAddr;
    hex("SLAVE_ADDR", "0x39", slave);
    g.slaveAddr = static_cast<uint16_t>(slave);
    dec("TIME_OUT", "10", g.timeOut);
    dec("SEARCH_MODUL_END_ID", "30", g.searchModulEndId);
    dec("SEARCH_MODUL_START_ID", "1", g.searchModulStartId);
    dec("CCP_SEARCH_ENABLED", "1", g.ccpSearchEnabled);
    dec("KEITHLEY_DEF_COM_PORT_NUM", "1", g.keithleyComPort);
    dec("DIGISTANT_DEF_COM_PORT_NUM", "1", g.digistantComPort);
    dec("CYCLE_TIME", "10", g.cycleTime);
    dec("ACTIVE_CAN_HARDWARE", "1", g.activeCanHardware);
    dec("CAN_BUS_BAUDRATE", "500000", g.canBusBaudrate);
    dec("PEAK_HARDWARE_HANDLE", "1", g.peakHardwareHandle);
    dec("PEAK_BAUDRATE", "3", g.peakBaudrate);
    dec("SOFTING_BAUDRATE", "3", g.softingBaudrate);
    dec("KVASER_BAUDRATE", "3", g.kvaserBaudrate);
    // A missing key switches this option and the next to 1, although both start at 0.
    dec("ZEB_SPEED_DBC", "1", g.zebSpeedDbc);
    dec("ZEB_GPS_DBC", "1", g.zebGpsDbc);
    dec("ID_HEX", "0", g.idHex);
    dec("DBC_FORMAT", "0", g.dbcFormat);
    dec("SOFTING_CHANNEL", "1", g.softingChannel);
    dec("KVASER_CHANNEL", "1", g.kvaserChannel);
    // Has to follow the Softing and Kvaser keys, from which it computes the rate code and channel
    // flags.
    g.Derive();
}

void WriteGlobalSettings()
{
    const GlobalSettings& g = g_GlobalSettings;
    const char* s = kGlobalSectionName;
    IniSetLong(s, "CCP_VERSION", g.ccpVersion);
    IniSetString(s, "MOTOROLA", platform::FormatInt32(g.motorola));
    IniSetString(s, "MODUL_ADRESSE", FormatGlobalHex(g.modulAdresse));
    IniSetString(s, "KANAL_ADRESSE", FormatGlobalHex(g.kanalAdresse));
    IniSetString(s, "CRO_ID", FormatGlobalHex(g.croId));
    IniSetString(s, "DTO_ID", FormatGlobalHex(g.dtoId));
    IniSetString(s, "SLAVE_ADDR", FormatGlobalHex(g.slaveAddr));
    IniSetLong(s, "TIME_OUT", g.timeOut);
    IniSetLong(s, "CYCLE_TIME", g.cycleTime);
    IniSetLong(s, "CAN_BUS_BAUDRATE", g.canBusBaudrate);
    IniSetLong(s, "SEARCH_MODUL_START_ID", g.searchModulStartId);
    IniSetLong(s, "SEARCH_MODUL_END_ID", g.searchModulEndId);
    IniSetLong(s, "CCP_SEARCH_ENABLED", g.ccpSearchEnabled);
    // These ports are read in every start mode but written only in mode 1.
    if (g_nStartMode == 1) {
        IniSetLong(s, "KEITHLEY_DEF_COM_PORT_NUM", g.keithleyComPort);
        IniSetLong(s, "DIGISTANT_DEF_COM_PORT_NUM", g.digistantComPort);
    }
    IniSetLong(s, "ACTIVE_CAN_HARDWARE", g.activeCanHardware);
    IniSetLong(s, "PEAK_HARDWARE_HANDLE", g.peakHardwareHandle);
    IniSetLong(s, "PEAK_BAUDRATE", g.peakBaudrate);
    IniSetLong(s, "SOFTING_BAUDRATE", g.softingBaudrate);
    IniSetLong(s, "SOFTING_CHANNEL", g.softingChannel);
    IniSetLong(s, "KVASER_CHANNEL", g.kvaserChannel);
    IniSetLong(s, "KVASER_BAUDRATE", g.kvaserBaudrate);
    IniSetLong(s, "ZEB_SPEED_DBC", g.zebSpeedDbc);
    IniSetLong(s, "ZEB_GPS_DBC", g.zebGpsDbc);
    IniSetLong(s, "ID_HEX", g.idHex);
    IniSetLong(s, "DBC_FORMAT", g.dbcFormat);
}

uint32_t ModuleHeaderAddress(std::string_view designation)
{
    return IsFixedAddressModule(designation) ? kSensorHeaderAddress : g_GlobalSettings.modulAdresse;
}

CanBackendSettings MakeCanBackendSettings()
{
    const GlobalSettings& g = g_GlobalSettings;
    CanBackendSettings s;
    s.activeCanHardware = g.activeCanHardware;
    s.canBusBaudrate = g.canBusBaudrate;
    s.peakHardwareHandle = g.peakHardwareHandle;
    s.peakBaudrate = g.peakBaudrate;
    // Passes the channel as configured, not the derived kvaserChannel1 flag.
    s.kvaserChannel = g.kvaserChannel;
    s.dtoId = g.dtoId;
    return s;
}

void TakeCanBackendChoice(const CanBackendSettings& settings)
{
    // Only the hardware choice is taken back; other changes in the passed settings are dropped. No
    // derived value depends on it, so Derive is not needed.
    g_GlobalSettings.activeCanHardware = settings.activeCanHardware;
}
