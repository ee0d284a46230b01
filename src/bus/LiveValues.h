#pragma once
// Live values: the decoder that turns a received CAN frame into the physical,
// electrical and raw value of every channel of the measured module that the
// frame carries, averages the physical value over the last N frames and
// writes texts with decimals and units into the channel table's live slots.
//
// The module's decoding set-up (channel records, byte order, channel types,
// range values, analog channel parameters) is captured once when measuring
// starts (LiveModulePlan), so the receive thread never reads a record that
// the user interface may be editing; the live slots are written under the
// table's lock. Callers restart the measurement after changing channel
// settings, as they already do around module writes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bus/CcpMaster.h"
#include "model/LiveDecodeKind.h"

class CModule;
class CModuleChannelTable;

// The decode kind the module dialog of a designation measures with (the first
// dialog that opens for it); kLiveNone when none shows live values.
uint16_t LiveDecodeKindFor(std::string_view designation);

// Frame identifiers are compared in one form: a 29-bit identifier carries
// bit 31 (as the Vector drivers deliver it), an 11-bit one does not.
constexpr uint32_t kLiveExtendedId = 0x80000000u;
// The comparison form of a channel record's identifier: bit 31 set or a value
// above 0x7FF is a 29-bit identifier.
uint32_t LiveRecordId(int32_t recordId);
// The comparison form of a received frame's identifier (CCanFrame: Vector form).
inline uint32_t LiveFrameId(uint32_t id)
{
    return (id & kLiveExtendedId) ? ((id & 0x1FFFFFFFu) | kLiveExtendedId) : (id & 0x7FFu);
}

// One second-family analog channel-parameter record (16 bytes; byte 9 is the
// predivider the decoder reads).
struct AnalogChannelParamsRecord {
    uint8_t bytes[16] = {};
    uint8_t Predivider() const { return bytes[9]; }
};
// A module's analog channel-parameter records (for a module index): those of
// its second-family analog object in the configuration, for analog modules only.
std::vector<AnalogChannelParamsRecord> GetAnalogChannelParams(int moduleIndex);

// Per-channel decoding set-up, captured from the channel record.
struct LiveChannelPlan {
    bool active = false;
    uint32_t id = 0; // comparison form
    uint16_t bitOffset = 0;
    uint8_t range = 0;
    uint8_t mode = 0;
    uint8_t flags = 0;
    double offset = 0.0;
    double gain = 0.0;
    int32_t channelType = 0;
    double rangeValue = 0.0;
    int32_t predivider = -1; // analog channel-parameter byte 9; -1 without a record
    char unit[16] = {};      // at most 15 characters, always NUL-terminated
    uint8_t unitLength = 0;
    char sensorUnit[16] = {}; // the unit after its first two "_"-separated parts
    uint8_t sensorUnitLength = 0;
    double sensorLo = 0.0; // kinds 6 and 12: from "x_LOpHI_unit"
    double sensorHi = 0.0;
    // A counter of the mixed module: read as the counter module reads its
    // counters (the grid sets them up so), in the channel's own slot as the
    // DBC file lays it out, not as an analog module's frequency input.
    bool packedCounter = false;
};

struct LiveModulePlan {
    int moduleIndex = -1;
    int channelCount = 0;   // 0..32
    bool swapBytes = false; // header byte order 2
    bool xcpStrainGauge = false;
    bool forceSiUnits = false;
    CModuleChannelTable* table = nullptr; // the measured module's table (not owned)
    std::array<LiveChannelPlan, 32> channels{};

    // Captures everything the decoder reads of the module.
    void Capture(CModule& module, int index, const std::vector<AnalogChannelParamsRecord>& analog, bool forceSiUnits);
};

// --- decoding and texts ---
// 1 decoded; -1 the frame does not carry the channel (identifier, or its bytes
// lie outside the frame) or the kind is not decoded; 0 the channel is not active.
int32_t DecodeChannelValue(uint16_t kind, const CCanFrame& frame, double& physical, double& electrical, int32_t& raw,
                           const LiveModulePlan& plan, int channel);
// Number of decimals of a kind.
int DecimalsForDataType(uint16_t kind);
// The unit a kind shows for a channel (may be empty).
std::string_view GetUnitText(uint16_t kind, const LiveModulePlan& plan, int channel);
// Flow in cubic metres per second into the unit's measure (first of the
// substring tests l/s, gal/min, l/min, l/h); other units unchanged.
double ConvertFlowFromSi(double value, std::string_view unit);
// "%.*f %s" below 100000000, else "%.8g %s"; precise: "%.5g %s" below 100000,
// else "%.8g %s". Locale-free; cut to the size, always NUL-terminated; nothing
// written when the unit is longer than the buffer.
void FormatChannelValue(char* dest, size_t size, double value, int decimals, std::string_view unit, bool precise);
// "%.0f %s" below 1410065408, else "%.8g %s".
void FormatValueBelowLimit(char* dest, size_t size, double value, std::string_view unit);
// The value's text for a channel: unitOverride null = by kind; decimals -1 = by kind.
void StoreChannelValue(uint16_t kind, double value, const LiveModulePlan& plan, int channel, char* dest, size_t size,
                       const char* unitOverride, int decimals);

// The time of the frames of one batch, read from the clock when the first
// of them is decoded: one clock read for all frames that arrived together.
class LiveTick {
public:
    uint32_t Get();

private:
    bool m_have = false;
    uint32_t m_tick = 0;
};

// --- the module's side: the raw form the decoder reads (simulated modules) ---
// The electrical values channel n of a kind can carry (lo <= hi), as the
// decoder scales the raw form. False when the kind is not decoded or the
// channel is not active.
bool ChannelElectricalRange(uint16_t kind, const LiveModulePlan& plan, int channel, double& lo, double& hi);
// The inverse of DecodeChannelValue: writes the raw form of `electrical`
// (rounded, held inside ChannelElectricalRange) into the 8 data bytes where
// the decoder reads channel n (its bit offset, or the fixed bytes of the
// kind), in the plan's byte order; other bytes stay as they are (the digital
// kind changes only the channel's bit). False when nothing was written.
bool EncodeChannelValue(uint16_t kind, const LiveModulePlan& plan, int channel, double electrical, uint8_t* data);

// The texts among which the widest value text of channel n lies, as
// StoreChannelValue writes them: the ends of the physical range the channel's
// raw form can carry, and inside it, per decade and sign, a value just below
// the decade (where rounding adds a digit) and one with every significant
// digit (where a form with exponent or leading zeros shows them all). Each
// text once; empty when the kind is not decoded or the channel is not active.
std::vector<std::string> ChannelValueTextsOfRange(uint16_t kind, const LiveModulePlan& plan, int channel);

// --- averaging (state on the master) ---
// True when both counts are at least 1; otherwise channel count 0, averaging 1.
bool SetupAveraging(CCcpMaster& master, int32_t averagingCount, int32_t channelCount, ICcpTraceSink* sink);
// Decodes a frame for every channel of the plan and writes the live slots.
// -1 without averaging set-up or frame, else 0.
int32_t OnChannelFrame(CCcpMaster& master, uint16_t kind, const CCanFrame* frame, const LiveModulePlan& plan);
// The same for one frame of a batch that shares `tick`.
int32_t OnChannelFrame(CCcpMaster& master, uint16_t kind, const CCanFrame* frame, const LiveModulePlan& plan,
                       LiveTick& tick);

// The decoder formats only the value text (text) for the displays; the
// electrical value's text (text2) costs a second formatting per channel and
// frame, so it is written only for the table a window watching it names:
// while one of these lives, every decoded channel of `table` also gets its
// electrical text. One watcher at a time (the two-point scaling dialog is
// modal); the previous one is restored when this one ends.
class LiveElectricalTextWatch {
public:
    explicit LiveElectricalTextWatch(const CModuleChannelTable* table);
    ~LiveElectricalTextWatch();
    LiveElectricalTextWatch(const LiveElectricalTextWatch&) = delete;
    LiveElectricalTextWatch& operator=(const LiveElectricalTextWatch&) = delete;

private:
    const CModuleChannelTable* m_previous;
};
