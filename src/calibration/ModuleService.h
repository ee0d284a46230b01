#pragma once
// The service engineer's operations on one module of the configuration, by
// its index: relay switching through module command 16, serial-number
// change, EEPROM erase, the XCP identifiers, raw command records, single
// values at a memory address (big-endian), the module information block and
// raw dumps of the record's header image and channel table. Qt-free; the
// service dialogs only read their controls and call these.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bus/CcpModuleJobs.h"

class CModule;
class CModuleBus;

namespace service {

// ----- relays ("Setze") -----
inline constexpr uint32_t kRelayCommand = 16;
inline constexpr int kAllRelaysChannel = 255;
// A decimal channel number 0..255 (the channel travels in the high byte of
// the 16-bit data word); false for anything else.
bool ParseRelayChannel(std::string_view text, int& channel);
// The channels one press switches in order (255: 0..35 by the bus facade
// alone, then 35; 100 and 101: their test-bench patterns; else the channel).
struct RelayStep {
    int channel;
    bool facadeOnly; // only through the bus facade (the sweep of 255)
};
std::vector<RelayStep> RelaySequence(int channel);
// How a service operation ended. TimedOut: the module kept its write flag
// set for its time-out, which its wait reported once; GivenUp: the user
// ended the wait ("Abbrechen"), nothing to report.
// NoAnswer: the module did not answer before the first command (not said yet).
enum class Outcome { Done, Failed, TimedOut, GivenUp, NoAnswer };
struct RelayResult {
    int sent = 0;      // commands of the sequence
    int confirmed = 0; // the module cleared the flag of
    Outcome outcome = Outcome::Done;
};
// Runs the sequence; each step but the sweep's goes out through the bus
// facade and then through the CCP master, each waiting (named, bounded by
// the module's time-out) for the write flag. A flag kept set or a wait given
// up ends the sequence there.
RelayResult SwitchRelays(CModuleBus& bus, int index, int channel, bool state);

// ----- serial number, EEPROM -----
inline constexpr uint32_t kSerialCommand = 158;
inline constexpr uint32_t kEraseCommand = 153;
// Writes the new serial word, sends command 158 and command 0 and waits for
// the module after each. The record's serial text (the station address) and
// serial word take the number only once the module confirmed it; the
// document is then marked modified. A module that did not take command 158
// gets its old serial word back.
Outcome ChangeSerialNumber(CModuleBus& bus, int index, uint16_t newSerial);
// Command 153, then command 0, each followed by the write-flag wait.
Outcome EraseEeprom(CModuleBus& bus, int index);

// ----- XCP identifiers -----
// Slave identifier at H+82, master at H+86, write flag, the record's XCP
// identifiers, then the confirmation. Shows its messages (61355, 61362, 61243);
// true once the module confirmed the write.
bool TakeXcpIdentifiers(CModuleBus& bus, int index, uint32_t masterId, uint32_t slaveId);
// After new identifiers and the raised write flag at `header` + 3: the module
// switches to them (4 s), then takes the flag back. One wait on the clock,
// bounded by the switch and the module's time-out however long each read
// takes, named in the window that answers meanwhile and ended soon after
// "Abbrechen" (platform::ScopedWaitFor). No message.
enum class IdentifierWait { Confirmed, FlagStays, NoAnswer, GivenUp };
IdentifierWait WaitForIdentifierSwitch(CModuleBus& bus, int index, uint32_t header);

// ----- command records -----
struct CommandTexts {
    std::string command, dataWord, dataLong, check;
};
// 0 parsed; -1..-4 the first field that is refused (command word, data word,
// data long, check word). Base 16 or 10; blanks, a sign and trailing
// characters as the C library takes them; every field checked against 32 bits.
int ParseCommandRecord(const CommandTexts& texts, bool hex, bool unsignedLong, CCommandRecord& record);
CommandTexts FormatCommandRecord(const CCommandRecord& record, bool hex);
// After a command's write flag was raised: waits until the module cleared it
// (a named wait, bounded by the module's time-out) and reads the command
// record it left, its answer. TimedOut while the flag stays raised; GivenUp
// after "Abbrechen"; Failed when a read failed. No message.
Outcome AwaitCommandAnswer(CModuleBus& bus, int index, CCommandRecord& answer);

// ----- single values -----
// Bytes of the data type list's entries (1, 2, 4); 0 for any other index.
uint32_t DataTypeSize(int typeIndex);
// A hexadecimal number of at most 32 bits; an empty text is 0, trailing
// characters are ignored, a text without a number or beyond 32 bits is refused.
bool ParseHex32(std::string_view text, uint32_t& value);
// The first byte in module memory is the most significant.
void PackBigEndian(uint32_t value, uint32_t size, uint8_t* out);
uint32_t UnpackBigEndian(const uint8_t* bytes, uint32_t size);
// Checks the typed address (and value): empty when fine, else the message.
std::string CheckDataInput(std::string_view addressText, const std::string_view* valueText, int typeIndex,
                           uint32_t& address, uint32_t& value);

// ----- module information block -----
struct InfoTexts {
    std::string error, temperature, maxTemperature, minTemperature, resets, version, revision, year, month, day, canOff;
};
InfoTexts FormatModuleInfo(const uint8_t* block);
// Reads the block; false (fields empty, message shown) when it failed.
bool LoadModuleInfo(CModuleBus& bus, int index, InfoTexts& texts);

// ----- raw dumps -----
std::string HeaderImageBytes(const CModule& module);
// GetChannelCount() records of 76 bytes (at most the table's 32).
std::string ChannelTableBytes(const CModule& module);
// Writes the bytes whole or not at all; empty when written, else the message.
std::string WriteBinaryFile(const std::string& path, const std::string& bytes);

} // namespace service
