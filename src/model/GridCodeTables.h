#pragma once
// The texts the module grids offer in their lists and the codes the module
// records store for them. Grids fill their cells from these tables and the
// grid transfer reads the cells back through them, so both compare the same
// Windows-1252 texts. Qt-free; the plan import uses them too.
#include <cstdint>
#include <string>
#include <string_view>

// Which rate texts a kind of row knows.
enum class RateList {
    Analog,    // "1Hz" .. "10kHz" (codes 1..13)
    Thermo,    // "1Hz" .. "100Hz" (codes 1..7)
    Standard,  // "1Hz" .. "1kHz" (codes 1..10)
    Universal, // "1Hz" .. "1kHz" and "Periode" (65)
};
// False (code untouched) for a text the list does not hold; texts compared whole.
bool RateCodeFromText(std::string_view text, RateList list, uint8_t& code);
// The text of a rate code ("Periode" for 65); empty for an unknown code.
std::string RateTextFromCode(uint8_t code);

// Samples per second of a rate code 1..13; 0 for "Periode" and unknown codes.
int RateHzFromCode(uint8_t code);

// Which sensor-supply texts a kind of row knows.
enum class SupplyList {
    Analog,    // "AUS"/"OFF", "5V", "8V", "10V", "12V", "15V", "20V"
    Universal, // "AUS"/"OFF", "5V", "8V", "10V", "12V"
    Dms,       // "AUS"/"OFF", "1,25V", "2,5V", "5V", "10V"
};
bool SupplyCodeFromText(std::string_view text, SupplyList list, uint8_t& code);
// "AUS" for 0, "1,25V" ... "20V"; empty for an unknown code.
std::string SupplyTextFromCode(uint8_t code);

// Auto-zero mode (bits 1-3 of the flag byte) of the texts 61288 "Aus",
// 61283 "Init", 61290 "Init&speichern", 61289 "Init aus Speicher",
// 61337 "Manuell", 61340 "Init verzögert" in the current language; -1 for
// any other text.
int AutoZeroModeFromText(std::string_view text);
// The text of a mode 0..5; empty otherwise.
std::string AutoZeroTextFromMode(int mode);
// Puts the mode of the text into bits 1-3 of `flags`; false (flags
// untouched) for a text that is none of the six.
bool ApplyAutoZeroText(std::string_view text, uint8_t& flags);

// Counter mode of an extended counter row from its mode and edge texts:
// 32812 "Frequenz" 0, 32811 "Zähler" 1, 32814 "UP/down" 6, 32815 "Up/DOWN" 2,
// 32819 "PWM" 3, else 0; plus 8 when the edge is 32817 "L -> H".
uint8_t CounterModeFromTexts(std::string_view mode, std::string_view edge);

// Switching threshold of digital and counter rows: volts x 4.25 truncated
// towards zero, plus 1 when the dropped fraction is 0.5 or more; low 8 bits.
uint8_t SwitchingThresholdCode(double volts);

// Channel count of a designation as the transfer counts it: 16, then the last
// of "4", "8", "16", "32" that the text contains wins ("QuvenaBox 32+8" 32).
int32_t TransferChannelCount(std::string_view designation);

// Row count of the analog and sensor grids: 16, "Sensor" 1, then the last of
// "4", "8", "16" that the text contains wins.
int32_t AnalogRowCount(std::string_view designation);

// Rows of the digital input and output grids: 16, then the last of "4", "8",
// "16" that the text contains wins.
int32_t DigitalRowCount(std::string_view designation);

// Fixed row counts of the universal and gateway grids; the digital output
// grid's row r is channel kDigitalOutputChannel + r.
inline constexpr int32_t kUniversalGridRows = 6;
inline constexpr int32_t kGatewayGridRows = 16;
inline constexpr int32_t kDigitalOutputChannel = 16;

// The channels the dialogs of a designation show and read back, one bit per
// channel (bit n: channel n): every dialog whose word the designation
// contains, each with its grids' rows. The file, the copy and the transfer
// keep at least these channels.
uint32_t DialogChannelMask(std::string_view designation);

// Whether the device keeps channel n of a record: its table holds the
// KindBusRecords first channels. A channel behind them (gateway rules 5-16 of
// "Gateway4", the outputs of "Nastiku16") stays in the set-up file only and
// is never written to the module.
bool ChannelOnDevice(std::string_view designation, int32_t channel);
