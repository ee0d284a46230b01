#pragma once
// The DBC lines of one module: its messages with their signals, its signal
// comments and its float value types. Works on a plain snapshot of the module
// record (DbcModuleView) so that the line rules do not depend on how the
// model stores a module; DbcExport.cpp fills the snapshot from CModule.
// All texts are Windows-1252 bytes; every line ends with CR LF.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dbc/DbcNames.h"

namespace dbc {

inline constexpr int kDbcChannelCount = 32;

// Bit 31 of a DBC message identifier marks a 29-bit identifier.
inline constexpr uint32_t kDbcExtendedId = 0x80000000u;

// The pseudo-message that DBC files give the signals sent in no frame.
inline constexpr uint32_t kDbcIndependentSignalsId = 0xC0000000u;

// A channel identifier as DBC files carry it. The receive thread takes an
// identifier above 0x7FF (or with bit 31 already set) as a 29-bit one, so the
// file marks it with bit 31; 11-bit identifiers stay as they are.
constexpr uint32_t DbcMessageId(uint32_t channelIdentifier)
{
    if ((channelIdentifier & kDbcExtendedId) == 0 && channelIdentifier <= 0x7FFu)
        return channelIdentifier;
    return (channelIdentifier & 0x1FFFFFFFu) | kDbcExtendedId;
}

// What the export reads of one channel record.
struct DbcChannelView {
    std::string name; // KANALNAME
    uint32_t identifier = 0;
    uint16_t bitOffset = 0;
    uint8_t rangeCode = 0;
    uint8_t typeCode = 0;
    uint8_t flags = 0; // bit 0 active, bits 1-2 counter mode
    double offset = 0.0;
    double scale = 1.0;
    std::string unit;
    std::string comment;
    int32_t channelType = 0;
    bool calibrationSet = false;
    double calibrationValue = 0.0;
    uint32_t bitLength = 16; // the model's DBC bit length of this channel
    double rangeValue = 0.0; // the model's range value (limit of an XCP strain-gauge channel)
};

// What the export reads of one module record.
struct DbcModuleView {
    std::string designation; // MODUL_NAME
    std::string serialText;  // MODUL_VERSIONSNUMMER
    std::string userName;    // header name field up to its first NUL
    std::string fullDesignation;
    uint8_t byteOrder = 1; // header byte: 1 Intel, anything else Motorola
    bool usesXcp = false;
    bool isXcpDms = false;
    std::array<DbcChannelView, kDbcChannelCount> channels{};
    // Pre-dividers of the second-family analog parameter records, one per
    // channel; empty when the module has none.
    std::vector<uint8_t> preDividers;
    int32_t channelCount = kDbcChannelCount; // the module's own channel count
};

struct DbcExportSettings {
    int32_t dbcFormat = 0;     // DBC_FORMAT: 0, 1, 2; anything else is taken as 0
    bool forceSiUnits = false; // FORCE_USE_SI_UNIT: millivolt ranges in volts
};

// State of one export run, shared by all modules.
struct DbcExportRun {
    int32_t messageNumber = 0; // running number of the nameless-module formats
    std::string valueTypes;    // collected SIG_VALTYPE_ lines
    // Each message written: its DBC identifier and `module`, the number the
    // caller gave the module being written (for the duplicate check).
    std::vector<std::pair<uint32_t, int>> messages;
    int module = -1;
    // The file's message names: reserved for every module before the first
    // is written (ReserveDbcMessageNames), taken as the messages are written.
    DbcNameScope messageNames;
    int32_t reservedNumber = 0; // the running number of the reservations
    // The signal name each channel of the module written last got (without a
    // kind suffix); empty for a channel that got none. Its comment names it.
    std::array<std::string, kDbcChannelCount> channelNames;
    // Channels left out of their message because a later channel of the
    // same message overwrites some of their bits (a set-up from before the
    // dialog refused such rows): `module` as above, channels from 0.
    struct Overwritten {
        int module = -1;
        int channel = 0;
        int by = 0;
        uint32_t identifier = 0; // as the file writes it
    };
    std::vector<Overwritten> overwritten;
};

// Reserves the names of the module's messages in run.messageNames, so that
// a valid name keeps its form whatever module before it writes a name that
// would read the same. Call for every module of the file, in file order,
// before the first WriteDbcMessages.
void ReserveDbcMessageNames(const DbcModuleView& module, const DbcExportSettings& settings, DbcExportRun& run);

// True when the module writes nothing at all (data logger, calibration hardware).
bool IsExcludedFromDbc(const std::string& designation);

// Messages with their signals; float value types go to run.valueTypes.
void WriteDbcMessages(std::string& out, const DbcModuleView& module, const DbcExportSettings& settings,
                      DbcExportRun& run);

// The first signal the export writes for a channel, as it lays it out: what
// a reader of the data logger needs to decode the channel exactly as the DBC
// file describes it.
struct DbcChannelSignal {
    int channel = 0;
    uint32_t identifier = 0; // the channel's; the file writes DbcMessageId of it
    uint32_t startBit = 0;   // as written: big-endian signals start 7 bits on
    uint32_t bitLength = 0;
    uint8_t byteOrder = 1; // 1 Intel, 0 Motorola
    bool isSigned = false;
    double factor = 1.0;
    double offset = 0.0;
    std::string unit;
    uint8_t valueType = 0; // as its SIG_VALTYPE_ line says: 0 integer (no line), 1 float, 2 double
};

// The channel signals of one module in file order (one per channel that gets one).
std::vector<DbcChannelSignal> DbcChannelSignals(const DbcModuleView& module, const DbcExportSettings& settings);

// The module's "CM_ SG_" lines. `signalNames` are run.channelNames as
// WriteDbcMessages left them for this module; without them the names are
// worked out here.
void WriteDbcComments(std::string& out, const DbcModuleView& module, const DbcExportSettings& settings,
                      const std::array<std::string, kDbcChannelCount>* signalNames = nullptr);

// Names as the user's texts give them, before they are made identifiers
// (exposed for the tests and the benchmark's checks).
std::string DbcMessageName(bool notXcp, int32_t number, const DbcModuleView& module, int32_t dbcFormat);
std::string DbcSignalName(bool notXcp, const DbcModuleView& module, const DbcChannelView& channel, int32_t dbcFormat);

// "%g" as the DBC file writes it: three-digit exponent, locale-free, and
// never a non-finite text (those are written as 0).
std::string DbcNumber(double value);

// A text placed inside double quotes: a '"' would end it early, so it becomes '\''.
std::string DbcQuoted(const std::string& text);

} // namespace dbc
