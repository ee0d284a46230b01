#pragma once
// The global section of the configuration file, held program-wide: CCP
// parameters, bus search, live-value cycle, CAN back-end and bit rates,
// instrument COM ports and DBC export options. Every subsystem reads these
// directly; the configuration object loads, defaults and writes them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class ProfileFile;
}
struct CanBackendSettings;

struct GlobalSettings {
    int32_t ccpVersion = 201;        // CCP_VERSION
    int32_t motorola = 0;            // MOTOROLA: never read, always 0 at run time
    uint32_t modulAdresse = 0x81B00; // MODUL_ADRESSE (hex)
    uint32_t kanalAdresse = 0x81C00; // KANAL_ADRESSE (hex)
    uint32_t croId = 0x667;          // CRO_ID (hex)
    uint32_t dtoId = 0x7E1;          // DTO_ID (hex)
    uint16_t slaveAddr = 0x39;       // SLAVE_ADDR (hex)
    int32_t timeOut = 10;            // TIME_OUT, ms
    int32_t cycleTime = 10;          // CYCLE_TIME, ms
    int32_t canBusBaudrate = 500000; // CAN_BUS_BAUDRATE, bit/s
    int32_t searchModulStartId = 1;  // SEARCH_MODUL_START_ID
    int32_t searchModulEndId = 30;   // SEARCH_MODUL_END_ID
    int32_t ccpSearchEnabled = 1;    // CCP_SEARCH_ENABLED
    int32_t keithleyComPort = 1;     // KEITHLEY_DEF_COM_PORT_NUM
    int32_t digistantComPort = 1;    // DIGISTANT_DEF_COM_PORT_NUM
    int32_t activeCanHardware = 0;   // ACTIVE_CAN_HARDWARE: 1 Vector, 2 Softing, 3 PEAK, 4 Kvaser, 6 none
    int32_t peakHardwareHandle = 1;  // PEAK_HARDWARE_HANDLE
    int32_t peakBaudrate = 3;        // PEAK_BAUDRATE
    int32_t softingBaudrate = 3;     // SOFTING_BAUDRATE
    int32_t softingChannel = 1;      // SOFTING_CHANNEL
    int32_t kvaserChannel = 1;       // KVASER_CHANNEL
    int32_t kvaserBaudrate = 3;      // KVASER_BAUDRATE
    int32_t zebSpeedDbc = 0;         // ZEB_SPEED_DBC
    int32_t zebGpsDbc = 0;           // ZEB_GPS_DBC (layout 0, 1 or 2)
    int32_t idHex = 0;               // ID_HEX (g_bIdentifierHex)
    int32_t dbcFormat = 0;           // DBC_FORMAT
    // Derived, never written.
    int32_t softingRateCode = 1;
    uint8_t softingChannel1 = 1;
    uint8_t kvaserChannel1 = 1;

    // Recomputes the three derived values.
    void Derive();
    // The SetDefaults column (differs from the start values in a few keys).
    static GlobalSettings Defaults();
};

extern GlobalSettings g_GlobalSettings;
// Identifiers are shown and typed in hexadecimal when not 0 (ID_HEX).
inline int32_t& g_bIdentifierHex = g_GlobalSettings.idHex;

// Path of the current configuration file; empty for a configuration without file.
extern std::string g_configFilePath;
// Start mode from the command line: 0 normal, 1 "/Intern", 2 "/Service" or "/CalDRK73", 3 "/CalFlowRate".
extern int32_t g_nStartMode;

// Reads the numeric keys of the global section (everything up to the CAN
// back-end choice). A missing key takes its read default; a value that is
// not a number or does not fit its field leaves the variable as it was.
void ReadGlobalSettings(const platform::ProfileFile& profile, size_t section);
// Writes the global keys into the INI document under "TAV_KONF", up to and
// including DBC_FORMAT (the configuration adds its own options and the DBC list).
void WriteGlobalSettings();

// Where a module of that designation keeps its header: 0xF800 for the
// fixed-address sensor modules, else the setting MODUL_ADRESSE.
uint32_t ModuleHeaderAddress(std::string_view designation);

// The values the CAN back-end choice reads, and taking its result back.
CanBackendSettings MakeCanBackendSettings();
void TakeCanBackendChoice(const CanBackendSettings& settings);

// Number conversions of the global section: "%ld" into 32 bits, "%lx" with or
// without "0x". False for a text that is not a number or does not fit.
bool ParseGlobalDecimal(const std::string& text, int32_t& out);
bool ParseGlobalHex(const std::string& text, uint32_t& out);
// "%lx" of a 32-bit value: lower case, no prefix, at most eight digits.
std::string FormatGlobalHex(uint32_t value);

// One decimal key of the file's global section "TAV_KONF", read on its own
// (the CCP jobs' TIME_OUT, the dialogs' CYCLE_TIME) by the loader's rule: a
// missing key takes `def`, a value that is no number leaves `value` as it
// was. False when the text was no number.
bool ReadGlobalDecimalKey(const std::string& path, const char* key, const char* def, int32_t& value);
// The period of a dialog's live timer: CYCLE_TIME as loaded, or the dialog's
// own period when the configuration file's value is no number.
int32_t LiveCyclePeriod(int32_t periodWhenNoNumber);

inline constexpr const char* kGlobalSectionName = "TAV_KONF";
