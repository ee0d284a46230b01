#include "bus/LiveValues.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "model/Configuration.h"
#include "model/FixedLiveScaling.h"
#include "model/FlowCharacteristicHeader.h"
#include "model/Module.h"
#include "model/ModuleChannelTable.h"
#include "model/ModuleKinds.h"
#include "model/RangeCodeSpan.h"
#include "model/VoskModuleList.h"
#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"

namespace {

constexpr size_t kUnitChars = 15;
// Below it a value shows in fixed form with its decimals, from it on with eight digits and exponent.
constexpr double kFixedFormLimit = 100000000.0;

// Bytes of the frame that are data: never beyond byte 7, never beyond its length.
unsigned DataLength(const CCanFrame& frame)
{
    return std::min<unsigned>(frame.length, 8);
}

bool ReadWord(const CCanFrame& frame, unsigned at, bool swap, uint16_t& word)
{
    if (at + 2 > DataLength(frame))
        return false;
    const uint8_t* d = frame.data;
    word = swap ? static_cast<uint16_t>((d[at] << 8) | d[at + 1]) : static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
    return true;
}

// 2 to 4 bytes from `at`, least significant first; reversed for byte order 2.
bool ReadWide(const CCanFrame& frame, unsigned at, unsigned width, bool swap, uint32_t& value)
{
    if (at + width > DataLength(frame))
        return false;
    value = 0;
    for (unsigned i = 0; i < width; ++i) {
        const unsigned byte = swap ? at + width - 1 - i : at + i;
        value |= static_cast<uint32_t>(frame.data[byte]) << (8 * i);
    }
    return true;
}

void ParseSensorUnit(LiveChannelPlan& c)
{
    const std::string_view unit(c.unit, c.unitLength);
    // lo: between the first "_" and the following "p"; hi: between the first
    // "p" and the following "_". A unit without that pattern gives 0.
    const size_t us = unit.find('_');
    if (us != std::string_view::npos) {
        const size_t p = unit.find('p', us + 1);
        if (p != std::string_view::npos)
            c.sensorLo = platform::ParseLeadingDouble(unit.substr(us + 1, p - us - 1));
    }
    const size_t p = unit.find('p');
    if (p != std::string_view::npos) {
        const size_t u2 = unit.find('_', p + 1);
        if (u2 != std::string_view::npos)
            c.sensorHi = platform::ParseLeadingDouble(unit.substr(p + 1, u2 - p - 1));
    }
    // The displayed unit: after the first two "_"-separated parts.
    if (us != std::string_view::npos) {
        const size_t second = unit.find('_', us + 1);
        if (second != std::string_view::npos) {
            const std::string_view rest = unit.substr(second + 1);
            std::memcpy(c.sensorUnit, rest.data(), rest.size());
            c.sensorUnitLength = static_cast<uint8_t>(rest.size());
        }
    }
}

// A + B of the 16-bit analog channels by range code.
double AnalogSpan(uint8_t range, bool forceSi)
{
    switch (range) {
    case 1:
        return 250;
    case 2:
        return 1250;
    case 13:
        return forceSi ? 0.05 : 50;
    case 14:
        return forceSi ? 0.2 : 200;
    case 15:
        return forceSi ? 1.0 : 1000;
    case 16:
        return forceSi ? 2.0 : 2000;
    case 17:
        return 10;
    case 18:
        return 20;
    case 19:
        return 40;
    case 20:
        return 120;
    default:
        return 2;
    }
}

// The counter mode: bits 1-2 of the flags.
unsigned CounterMode(const LiveChannelPlan& c)
{
    return (c.flags >> 1) & 0x03u;
}

// A mixed module's counter has no count word beside it: mode 3 reads as frequency.
unsigned PackedCounterMode(const LiveChannelPlan& c)
{
    const unsigned mode = CounterMode(c);
    return mode == 3 ? 0 : mode;
}

// A digital module's inputs lie in consecutive bits of one 16-bit word,
// input n at bit n: the bit offset names the word, the channel number the bit.
unsigned DigitalWordByte(const LiveChannelPlan& c)
{
    return ::DigitalWordByte(c.bitOffset);
}

double CounterGain(const LiveChannelPlan& c, unsigned mode)
{
    static constexpr double kModeFactor[8] = {0.1, 0.2, 0.4, 0.8, 1.6, 3.2, 6.4, 12.8};
    switch (mode) {
    case 2:
        return c.gain * 0.0015259022;
    case 0:
        return c.mode < 8 ? c.gain * kModeFactor[c.mode] : c.gain;
    default:
        return c.gain;
    }
}

bool Is32BitMode(uint8_t mode)
{
    const uint8_t bits = mode & 0x13;
    return bits == 1 || bits == 2;
}

// A float as a 32-bit raw value, without undefined conversions.
int32_t ClampToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Appends " " and the unit to a number already in `work`, then copies into dest.
void Compose(char* dest, size_t size, const char* number, size_t numberLength, std::string_view unit)
{
    if (!dest || size == 0)
        return;
    size_t n = 0;
    // Byte by byte: the pieces are a few characters, shorter than a copy call's set-up.
    const auto put = [&](const char* s, size_t len) {
        const size_t take = std::min(len, size - 1 - n);
        for (size_t i = 0; i < take; ++i)
            dest[n + i] = s[i];
        n += take;
    };
    put(number, numberLength);
    put(" ", 1);
    put(unit.data(), unit.size());
    dest[n] = '\0';
}

enum class Style { Fixed, General };

// "%.*f" of the usual live value (up to 9 decimals, below 10^12 once scaled)
// by integer arithmetic: the receive thread formats every channel of every
// frame. Values too close to a tie for the scaled product to decide are left
// to the exact conversion, so the text is always the C library's.
bool FormatFixedFast(char* buffer, size_t size, double value, int precision, size_t& length)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    static constexpr uint64_t kIntPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    if (precision < 0 || precision > 9 || !std::isfinite(value))
        return false;
    const double scaled = std::fabs(value) * kPow10[precision];
    if (scaled >= 1e12)
        return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    // The product is off by at most 1e12 * 2^-53 (about 1.2e-4) from the exact value.
    if (std::fabs(fraction - 0.5) < 2.5e-4)
        return false;
    const uint64_t n = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    // The decoder's decimals as constants, so the division is a multiplication.
    uint64_t intPart = 0;
    switch (precision) {
    case 2:
        intPart = n / 100;
        break;
    case 3:
        intPart = n / 1000;
        break;
    case 6:
        intPart = n / 1000000;
        break;
    default:
        intPart = n / kIntPow10[precision];
        break;
    }
    uint64_t fracPart = n - intPart * kIntPow10[precision];
    char digits[32];
    size_t len = 0;
    if (std::signbit(value))
        digits[len++] = '-';
    const auto r = std::to_chars(digits + len, digits + sizeof digits, intPart);
    len = static_cast<size_t>(r.ptr - digits);
    if (precision > 0) {
        digits[len++] = '.';
        for (int i = precision - 1; i >= 0; --i) {
            digits[len + static_cast<size_t>(i)] = static_cast<char>('0' + fracPart % 10);
            fracPart /= 10;
        }
        len += static_cast<size_t>(precision);
    }
    if (len > size)
        return false;
    std::memcpy(buffer, digits, len);
    length = len;
    return true;
}

// printf "%.*f" / "%.*g" in the "C" locale.
size_t FormatNumber(char* buffer, size_t size, double value, Style style, int precision)
{
    precision = std::clamp(precision, 0, 60);
    size_t fastLength = 0;
    if (style == Style::Fixed && FormatFixedFast(buffer, size, value, precision, fastLength))
        return fastLength;
    const auto r =
        std::to_chars(buffer, buffer + size, value,
                      style == Style::Fixed ? std::chars_format::fixed : std::chars_format::general, precision);
    if (r.ec != std::errc())
        return 0;
    return static_cast<size_t>(r.ptr - buffer);
}

void FormatInto(char* dest, size_t size, double value, Style style, int precision, std::string_view unit)
{
    if (!dest || size == 0 || unit.size() > size)
        return;
    char number[400]; // the widest "%.60f" of a double fits
    const size_t length = FormatNumber(number, sizeof number, value, style, precision);
    Compose(dest, size, number, length, unit);
}

std::string_view Bounded(const char* text)
{
    if (!text)
        return {};
    const void* nul = std::memchr(text, '\0', kUnitChars + 1);
    return std::string_view(text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : kUnitChars);
}

} // namespace

uint16_t LiveDecodeKindFor(std::string_view designation)
{
    return KindLiveDecode(designation);
}

uint32_t LiveRecordId(int32_t recordId)
{
    const uint32_t v = static_cast<uint32_t>(recordId);
    if ((v & kLiveExtendedId) || v > 0x7FFu)
        return (v & 0x1FFFFFFFu) | kLiveExtendedId;
    return v;
}

std::vector<AnalogChannelParamsRecord> GetAnalogChannelParams(int moduleIndex)
{
    std::vector<AnalogChannelParamsRecord> records;
    const std::vector<DUDChannelParams>* all =
        g_pConfiguration ? g_pConfiguration->GetAnalogChannelParams(moduleIndex) : nullptr;
    if (!all)
        return records;
    for (const DUDChannelParams& params : *all) {
        AnalogChannelParamsRecord record;
        std::memcpy(record.bytes, params.bytes, sizeof record.bytes);
        records.push_back(record);
    }
    return records;
}

void LiveModulePlan::Capture(CModule& module, int index, const std::vector<AnalogChannelParamsRecord>& analog,
                             bool forceSi)
{
    moduleIndex = index;
    channelCount = std::clamp<int>(module.GetChannelCount(), 0, CModuleChannelTable::kChannels);
    swapBytes = module.Header().GetByteOrder() == 2;
    xcpStrainGauge = module.IsXcpDmsModule();
    forceSiUnits = forceSi;
    table = &module.ChannelTable();
    const bool mixed = BehavesLike(module.GetDesignation(), ModuleKind::Mixed, KindAspect::Dbc);
    for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
        const CModuleChannel& rec = table->Channel(n);
        LiveChannelPlan c;
        c.active = (rec.GetFlags() & CModuleChannel::kFlagOn) != 0;
        c.id = LiveRecordId(rec.GetCanId());
        c.bitOffset = rec.GetBitOffset();
        c.range = rec.GetRangeCode();
        c.mode = rec.GetInputMode();
        c.flags = rec.GetFlags();
        c.offset = rec.GetOffset();
        c.gain = rec.GetScale();
        c.channelType = table->GetChannelType(n);
        c.rangeValue = table->GetRangeValue(n);
        if (static_cast<size_t>(n) < analog.size())
            c.predivider = analog[static_cast<size_t>(n)].Predivider();
        // The unit field comes from the module and may lack its NUL.
        const std::string_view unit = Bounded(reinterpret_cast<const char*>(rec.bytes + 60));
        std::memcpy(c.unit, unit.data(), unit.size());
        c.unitLength = static_cast<uint8_t>(unit.size());
        ParseSensorUnit(c);
        c.packedCounter = mixed && c.channelType == 3;
        channels[static_cast<size_t>(n)] = c;
    }
}

int32_t DecodeChannelValue(uint16_t kind, const CCanFrame& frame, double& physical, double& electrical, int32_t& raw,
                           const LiveModulePlan& plan, int channel)
{
    if (channel < 0 || channel >= CModuleChannelTable::kChannels)
        return -1;
    const LiveChannelPlan& c = plan.channels[static_cast<size_t>(channel)];
    if (!c.active) {
        raw = 0;
        return 0;
    }
    if (LiveFrameId(frame.id) != c.id)
        return -1;
    const bool swap = plan.swapBytes;
    const unsigned at = c.bitOffset / 8u;
    uint16_t word = 0;
    uint32_t unsignedRaw = 0;
    int32_t signedRaw = 0;
    double floatValue = 0.0;
    double elec = 0.0, phys = 0.0;
    // The 16-bit word at the bit offset; false: the frame does not carry it.
    const auto takeWord = [&]() {
        if (!ReadWord(frame, at, swap, word))
            return false;
        unsignedRaw = word;
        signedRaw = static_cast<int16_t>(word);
        return true;
    };
    // 3 or 4 bytes from the bit offset; false: the frame does not carry them.
    const auto takeWide = [&](unsigned width) {
        uint32_t v = 0;
        if (!ReadWide(frame, at, width, swap, v))
            return false;
        unsignedRaw = v;
        signedRaw = static_cast<int32_t>(v);
        return true;
    };

    switch (kind) {
    case kLiveAnalog:
    case kLiveAnalogPrecise:
        if (c.packedCounter) {
            if (PackedCounterMode(c) == 1) {
                if (!takeWide(4))
                    return -1;
                elec = static_cast<double>(signedRaw);
            } else {
                if (!takeWord())
                    return -1;
                elec = static_cast<double>(unsignedRaw);
            }
            phys = c.offset + CounterGain(c, PackedCounterMode(c)) * elec;
        } else if (c.channelType == 3) {
            const uint8_t bits = c.mode & 0x13;
            if (bits == 1 || bits == 2) {
                if (!takeWide(4))
                    return -1;
                elec = (c.mode & 0x02) ? static_cast<double>(signedRaw) : static_cast<double>(unsignedRaw);
                phys = c.gain * elec + c.offset;
            } else if (bits == 3) {
                if (!takeWord())
                    return -1;
                elec = word / 65535.0;
                phys = c.gain * elec + c.offset;
            } else {
                if (!takeWide(3))
                    return -1;
                elec = static_cast<double>(unsignedRaw);
                double gain = c.gain / 256.0;
                // A prescaler of 0 (a record never set) divides by one, as the DBC file says.
                if (c.predivider > 0)
                    gain *= c.predivider;
                phys = gain * elec + c.offset;
            }
        } else {
            if (!takeWord())
                return -1;
            if (c.channelType == 0 || c.channelType == 2)
                elec = AnalogSpan(c.range, plan.forceSiUnits) * signedRaw / 65535.0;
            phys = c.gain * elec + c.offset;
        }
        break;
    case kLiveThermo: {
        if (!takeWord())
            return -1;
        elec = ThermoLiveScaling(c.range, c.mode).Apply(unsignedRaw);
        phys = elec;
        break;
    }
    case kLiveDigital:
        if (!ReadWord(frame, DigitalWordByte(c), swap, word))
            return -1;
        unsignedRaw = word;
        signedRaw = static_cast<int16_t>(word);
        elec = ((static_cast<uint32_t>(word) >> static_cast<uint32_t>(channel)) & 1u) ? 1.0 : 0.0;
        phys = elec;
        break;
    case kLiveAnalogRange: {
        if (!takeWord())
            return -1;
        elec = RangeCodeSpan(c.range) * (RangeCodeUnsigned(c.range) ? static_cast<double>(unsignedRaw) : signedRaw) /
               65536.0;
        phys = c.gain * elec + c.offset;
        break;
    }
    case kLiveCounter:
        if (CounterMode(c) == 1) {
            uint32_t v = 0;
            if (!ReadWide(frame, 4, 4, swap, v))
                return -1;
            unsignedRaw = v;
            signedRaw = static_cast<int32_t>(v);
        } else if (!takeWord()) {
            return -1;
        }
        elec = static_cast<double>(unsignedRaw);
        phys = c.offset + CounterGain(c, CounterMode(c)) * elec;
        break;
    case kLiveTemperature:
        if (!takeWord())
            return -1;
        elec = Pt100LiveScaling().Apply(unsignedRaw);
        phys = elec;
        break;
    case kLiveSensor:
    case kLiveSensorPrecise:
        if (!takeWord())
            return -1;
        elec = (c.sensorHi - c.sensorLo) * unsignedRaw / 65535.0 + c.sensorLo;
        phys = c.gain * elec + c.offset;
        break;
    case kLiveRawWord:
        // The word as the module sends it, taken as a signed 16-bit number.
        if (!takeWord())
            return -1;
        elec = signedRaw;
        phys = elec;
        break;
    case kLiveStrainGauge:
    case kLiveStrainGaugePrecise: {
        if (!takeWord())
            return -1;
        const double range = plan.xcpStrainGauge ? c.rangeValue : static_cast<double>(c.range);
        elec = 2.0 * range * signedRaw / 65536.0;
        phys = c.gain * elec + c.offset;
        break;
    }
    case kLiveFlow: {
        uint16_t w0 = 0;
        if (!ReadWord(frame, 0, swap, w0))
            return -1;
        takeWord();
        elec = w0 / 65535.0;
        phys = FlowWordLiveScaling(c.gain, std::string_view(c.unit, c.unitLength)).Apply(w0);
        break;
    }
    case kLiveFloat: {
        if (DataLength(frame) < 4)
            return -1;
        float f = 0.0f;
        std::memcpy(&f, frame.data, 4);
        takeWord();
        floatValue = f;
        elec = f;
        phys = FlowFloatLiveScaling(c.gain).Apply(elec);
        break;
    }
    case kLiveInt64: {
        if (DataLength(frame) < 8)
            return -1;
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i)
            u |= static_cast<uint64_t>(frame.data[i]) << (8 * i);
        takeWord();
        elec = static_cast<double>(static_cast<int64_t>(u));
        phys = elec;
        break;
    }
    default:
        return -1; // 9 and unknown kinds are not decoded
    }

    physical = phys;
    electrical = elec;
    if (unsignedRaw != 0)
        raw = static_cast<int32_t>(unsignedRaw);
    else if (signedRaw != 0)
        raw = signedRaw;
    else if (kind == kLiveFloat && floatValue != 0.0)
        raw = ClampToInt32(floatValue);
    else
        raw = 0;
    return 1;
}

namespace {

// How a kind carries channel n: a raw integer of `width` bytes from byte
// `at` (byte order of the plan), within [rawLo, rawHi], that the decoder
// scales as electrical = scale * raw + bias.
struct RawForm {
    unsigned at = 0;
    unsigned width = 2;
    int64_t rawLo = 0;
    int64_t rawHi = 0xFFFF;
    double scale = 1.0;
    double bias = 0.0;
};

constexpr int64_t kInt16Lo = -32768, kInt16Hi = 32767;
constexpr int64_t kInt32Lo = -2147483648LL, kInt32Hi = 2147483647LL, kUint32Hi = 0xFFFFFFFFLL;

// The linear raw form of every kind the decoder scales; false for the
// digital, float and 64-bit kinds (their own forms) and for kinds not decoded.
bool LinearRawForm(uint16_t kind, const LiveModulePlan& plan, const LiveChannelPlan& c, RawForm& f)
{
    f = RawForm{};
    f.at = c.bitOffset / 8u;
    const auto signedWord = [&f](double scale) {
        f.rawLo = kInt16Lo;
        f.rawHi = kInt16Hi;
        f.scale = scale;
    };
    switch (kind) {
    case kLiveAnalog:
    case kLiveAnalogPrecise:
        if (c.packedCounter) {
            if (PackedCounterMode(c) == 1) {
                f.width = 4;
                f.rawLo = kInt32Lo;
                f.rawHi = kInt32Hi;
            }
        } else if (c.channelType == 3) {
            const uint8_t bits = c.mode & 0x13;
            if (bits == 1 || bits == 2) {
                f.width = 4;
                f.rawLo = (c.mode & 0x02) ? kInt32Lo : 0;
                f.rawHi = (c.mode & 0x02) ? kInt32Hi : kUint32Hi;
            } else if (bits == 3) {
                f.scale = 1.0 / 65535.0;
            } else {
                f.width = 3;
                f.rawHi = 0xFFFFFF;
            }
        } else {
            signedWord(c.channelType == 0 || c.channelType == 2 ? AnalogSpan(c.range, plan.forceSiUnits) / 65535.0
                                                                : 0.0);
        }
        return true;
    case kLiveThermo: {
        const FixedLiveScaling t = ThermoLiveScaling(c.range, c.mode);
        f.scale = t.Factor();
        f.bias = t.bias;
        return true;
    }
    case kLiveAnalogRange:
        if (!RangeCodeUnsigned(c.range))
            signedWord(0.0);
        f.scale = RangeCodeSpan(c.range) / 65536.0;
        return true;
    case kLiveCounter:
        if (CounterMode(c) == 1) {
            f.at = 4; // the 32-bit count always fills the frame's second half
            f.width = 4;
            f.rawHi = kUint32Hi;
        }
        return true;
    case kLiveTemperature:
        f.scale = Pt100LiveScaling().Factor();
        f.bias = Pt100LiveScaling().bias;
        return true;
    case kLiveSensor:
    case kLiveSensorPrecise:
        f.scale = (c.sensorHi - c.sensorLo) / 65535.0;
        f.bias = c.sensorLo;
        return true;
    case kLiveRawWord:
        signedWord(1.0);
        return true;
    case kLiveStrainGauge:
    case kLiveStrainGaugePrecise:
        signedWord(2.0 * (plan.xcpStrainGauge ? c.rangeValue : static_cast<double>(c.range)) / 65536.0);
        return true;
    case kLiveFlow:
        f.at = 0; // the flow word leads the frame
        f.scale = 1.0 / 65535.0;
        return true;
    default:
        return false;
    }
}

// The largest double below 2^63 and -2^63: what the 64-bit kind carries.
constexpr double kInt64Hi = 9223372036854774784.0;
constexpr double kInt64Lo = -9223372036854775808.0;

const LiveChannelPlan* ActiveChannel(const LiveModulePlan& plan, int channel)
{
    if (channel < 0 || channel >= CModuleChannelTable::kChannels)
        return nullptr;
    const LiveChannelPlan& c = plan.channels[static_cast<size_t>(channel)];
    return c.active ? &c : nullptr;
}

} // namespace

bool ChannelElectricalRange(uint16_t kind, const LiveModulePlan& plan, int channel, double& lo, double& hi)
{
    const LiveChannelPlan* c = ActiveChannel(plan, channel);
    if (!c)
        return false;
    RawForm f;
    if (LinearRawForm(kind, plan, *c, f)) {
        const double a = f.scale * static_cast<double>(f.rawLo) + f.bias;
        const double b = f.scale * static_cast<double>(f.rawHi) + f.bias;
        lo = std::min(a, b);
        hi = std::max(a, b);
        return true;
    }
    switch (kind) {
    case kLiveDigital:
        lo = 0.0;
        hi = channel < 16 ? 1.0 : 0.0; // the word has 16 bits
        return true;
    case kLiveFloat:
        lo = -std::numeric_limits<float>::max();
        hi = std::numeric_limits<float>::max();
        return true;
    case kLiveInt64:
        lo = kInt64Lo;
        hi = kInt64Hi;
        return true;
    default:
        return false;
    }
}

bool EncodeChannelValue(uint16_t kind, const LiveModulePlan& plan, int channel, double electrical, uint8_t* data)
{
    const LiveChannelPlan* c = ActiveChannel(plan, channel);
    if (!c || !data || std::isnan(electrical))
        return false;
    const bool swap = plan.swapBytes;
    const auto write = [&](unsigned at, unsigned width, uint64_t value) {
        if (at + width > 8)
            return false;
        for (unsigned i = 0; i < width; ++i)
            data[swap ? at + width - 1 - i : at + i] = static_cast<uint8_t>(value >> (8 * i));
        return true;
    };
    RawForm f;
    if (LinearRawForm(kind, plan, *c, f)) {
        double raw = f.scale != 0.0 ? std::round((electrical - f.bias) / f.scale) : 0.0;
        raw = std::clamp(raw, static_cast<double>(f.rawLo), static_cast<double>(f.rawHi));
        return write(f.at, f.width, static_cast<uint64_t>(static_cast<int64_t>(raw)));
    }
    switch (kind) {
    case kLiveDigital: {
        const unsigned at = DigitalWordByte(*c);
        uint16_t word = 0;
        CCanFrame frame;
        frame.length = 8;
        std::memcpy(frame.data, data, 8);
        if (!ReadWord(frame, at, swap, word))
            return false;
        if (channel < 16) {
            const auto bit = static_cast<uint16_t>(1u << channel);
            word = electrical >= 0.5 ? static_cast<uint16_t>(word | bit) : static_cast<uint16_t>(word & ~bit);
        }
        return write(at, 2, word);
    }
    case kLiveFloat: {
        // The decoder copies the float as it lies in memory: no byte order applies.
        const float value = static_cast<float>(std::clamp(electrical, -double{std::numeric_limits<float>::max()},
                                                          double{std::numeric_limits<float>::max()}));
        std::memcpy(data, &value, 4);
        return true;
    }
    case kLiveInt64: {
        // Least significant byte first, whatever the module's byte order.
        const auto value =
            static_cast<uint64_t>(static_cast<int64_t>(std::clamp(std::round(electrical), kInt64Lo, kInt64Hi)));
        for (int i = 0; i < 8; ++i)
            data[i] = static_cast<uint8_t>(value >> (8 * i));
        return true;
    }
    default:
        return false;
    }
}

namespace {

// What the decoder makes of `electrical` on channel n, by way of the raw form
// the module sends it in: the decoder's own scaling, not a copy of it.
bool PhysicalOf(uint16_t kind, const LiveModulePlan& plan, int channel, double electrical, double& physical)
{
    CCanFrame frame;
    frame.tag = 1;
    frame.id = plan.channels[static_cast<size_t>(channel)].id; // the comparison form is the Vector form
    frame.length = 8;
    if (!EncodeChannelValue(kind, plan, channel, electrical, frame.data))
        return false;
    double unscaled = 0.0;
    int32_t raw = 0;
    return DecodeChannelValue(kind, frame, physical, unscaled, raw, plan, channel) == 1;
}

} // namespace

std::vector<std::string> ChannelValueTextsOfRange(uint16_t kind, const LiveModulePlan& plan, int channel)
{
    std::vector<std::string> texts;
    double lo = 0.0, hi = 0.0, a = 0.0, b = 0.0;
    if (!ChannelElectricalRange(kind, plan, channel, lo, hi) || !PhysicalOf(kind, plan, channel, lo, a) ||
        !PhysicalOf(kind, plan, channel, hi, b))
        return texts;
    if (a > b)
        std::swap(a, b);
    // A float or a 64-bit count bounds nothing a module sends; below -1e8 the
    // fixed form runs to dozens of digits. Sized for eight whole digits there
    // (the general form above 1e8 is no wider); beyond, the cell elides.
    if (kind == kLiveFloat || kind == kLiveInt64)
        a = std::max(a, -kFixedFormLimit);
    const auto add = [&](double value) {
        if (!(value >= a && value <= b))
            return;
        char text[CLiveValue::kTextSize] = {};
        StoreChannelValue(kind, value, plan, channel, text, sizeof text, nullptr, -1);
        if (std::find(texts.begin(), texts.end(), text) == texts.end())
            texts.emplace_back(text);
    };
    add(a);
    add(b);
    if (kind == kLiveRawWord) {
        // Hex digits differ in width: every leading digit with every digit after it.
        for (int lead = 1; lead < 16; ++lead)
            for (int rest = 0; rest < 16; ++rest)
                add(static_cast<double>(static_cast<int16_t>((lead << 12) | (rest * 0x111))));
        return texts;
    }
    // Below 1e-5 every form shows no more than it does there.
    const double largest = std::max(std::fabs(a), std::fabs(b));
    for (int exponent = -5; exponent <= 400; ++exponent) {
        const double decade = std::pow(10.0, exponent);
        if (!std::isfinite(decade) || decade > largest * 10.0)
            break;
        for (const double value : {decade * (1.0 - 1e-12), decade * 1.1111111111111}) {
            add(value);
            add(-value);
        }
    }
    return texts;
}

int DecimalsForDataType(uint16_t kind)
{
    switch (kind) {
    case 0:
    case 11:
        return 3;
    case 2:
    case 15:
        return 0;
    case 10:
    case 13:
        return 6;
    case 12:
        return 4;
    default:
        return 2;
    }
}

std::string_view GetUnitText(uint16_t kind, const LiveModulePlan& plan, int channel)
{
    if (channel < 0 || channel >= CModuleChannelTable::kChannels)
        return {};
    const LiveChannelPlan& c = plan.channels[static_cast<size_t>(channel)];
    switch (kind) {
    case 1:
    case 5:
        return "°C"_cp;
    case 2:
    case 7:
    case 9:
        return {};
    case 6:
    case 12:
        return std::string_view(c.sensorUnit, c.sensorUnitLength);
    default:
        return kind <= 15 ? std::string_view(c.unit, c.unitLength) : std::string_view();
    }
}

double ConvertFlowFromSi(double value, std::string_view unit)
{
    return FlowFromSi(value, unit);
}

void FormatChannelValue(char* dest, size_t size, double value, int decimals, std::string_view unit, bool precise)
{
    if (precise)
        FormatInto(dest, size, value, Style::General, value < 100000.0 ? 5 : 8, unit);
    else if (value < kFixedFormLimit)
        FormatInto(dest, size, value, Style::Fixed, decimals, unit);
    else
        FormatInto(dest, size, value, Style::General, 8, unit);
}

void FormatValueBelowLimit(char* dest, size_t size, double value, std::string_view unit)
{
    // The limit is the literal of the module's counter range, not 10^10.
    if (value < 1410065408.0)
        FormatInto(dest, size, value, Style::Fixed, 0, unit);
    else
        FormatInto(dest, size, value, Style::General, 8, unit);
}

void StoreChannelValue(uint16_t kind, double value, const LiveModulePlan& plan, int channel, char* dest, size_t size,
                       const char* unitOverride, int decimals)
{
    if (!dest || size == 0 || channel < 0 || channel >= CModuleChannelTable::kChannels)
        return;
    if (decimals == -1)
        decimals = DecimalsForDataType(kind);
    const std::string_view unit = unitOverride ? Bounded(unitOverride) : GetUnitText(kind, plan, channel);
    const LiveChannelPlan& c = plan.channels[static_cast<size_t>(channel)];
    if (kind == kLiveAnalog) {
        if (c.channelType == 3 && !c.packedCounter && Is32BitMode(c.mode))
            FormatValueBelowLimit(dest, size, value, unit);
        else
            FormatChannelValue(dest, size, value, decimals, unit, c.channelType != 3 && plan.forceSiUnits);
    } else if (kind == kLiveDigital) {
        std::snprintf(dest, size, "%d", static_cast<int>(static_cast<int16_t>(ClampToInt32(value))));
    } else if (kind == kLiveRawWord) {
        // "%X " of the sign-extended word: 0x8000 shows as FFFF8000. Through a
        // 32-bit unsigned so that no 64-bit long widens it further.
        const auto word = static_cast<int16_t>(std::clamp(ClampToInt32(value), -32768, 32767));
        std::snprintf(dest, size, "%X ", static_cast<uint32_t>(static_cast<int32_t>(word)));
    } else if (kind == kLiveRawWord2 || kind > 15) {
        std::snprintf(dest, size, "---");
    } else {
        FormatChannelValue(dest, size, value, decimals, unit, false);
    }
}

uint32_t LiveTick::Get()
{
    if (!m_have) {
        m_tick = static_cast<uint32_t>(platform::NowMs());
        m_have = true;
    }
    return m_tick;
}

bool SetupAveraging(CCcpMaster& master, int32_t averagingCount, int32_t channelCount, ICcpTraceSink* sink)
{
    if (averagingCount < 1 || channelCount < 1) {
        master.m_channelCount = 0;
        master.m_averagingCount = 1;
        master.m_valueHistory.clear();
        master.m_timeHistory.clear();
        return false;
    }
    master.m_averagingCount = averagingCount;
    master.m_channelCount = channelCount;
    master.m_valueHistory.assign(static_cast<size_t>(channelCount), {});
    master.m_timeHistory.assign(static_cast<size_t>(channelCount), {});
    for (auto& h : master.m_valueHistory)
        h.SetRoom(static_cast<size_t>(averagingCount));
    for (auto& h : master.m_timeHistory)
        h.SetRoom(static_cast<size_t>(averagingCount));
    master.m_traceSink = sink;
    return true;
}

namespace {

// The table whose channels get their electrical text (LiveElectricalTextWatch).
std::atomic<const CModuleChannelTable*> g_electricalTextTable{nullptr};

// The frame and what one channel made of it, for the trace file.
void TraceFrame(ICcpTraceSink& sink, const CCanFrame& frame, int32_t raw, double phys, double elec)
{
    char data[3 * 8 + 1] = {};
    size_t at = 0;
    const int length = std::min<int>(frame.length, 8);
    for (int i = 0; i < length; ++i)
        at += static_cast<size_t>(std::snprintf(data + at, sizeof data - at, i ? ":%X" : "%X", frame.data[i]));
    char value[400];
    char unscaled[400];
    const size_t valueLength = FormatNumber(value, sizeof value, phys, Style::Fixed, 6);
    const size_t unscaledLength = FormatNumber(unscaled, sizeof unscaled, elec, Style::Fixed, 6);
    char line[1024];
    const int written = std::snprintf(
        line, sizeof line, "Message: Dlc: %u ID: %u Data: %s || RawValue: %X; Value: %.*s Unscaled value: %.*s\r\n",
        static_cast<unsigned>(frame.length), static_cast<unsigned>(frame.id), data, static_cast<unsigned>(raw),
        static_cast<int>(valueLength), value, static_cast<int>(unscaledLength), unscaled);
    if (written > 0)
        sink.Write(line, std::min(written, static_cast<int>(sizeof line) - 1));
}

} // namespace

int32_t OnChannelFrame(CCcpMaster& master, uint16_t kind, const CCanFrame* frame, const LiveModulePlan& plan)
{
    LiveTick tick;
    return OnChannelFrame(master, kind, frame, plan, tick);
}

int32_t OnChannelFrame(CCcpMaster& master, uint16_t kind, const CCanFrame* frame, const LiveModulePlan& plan,
                       LiveTick& tick)
{
    if (!frame || master.m_channelCount < 1 || !plan.table)
        return -1;
    const size_t averaging = static_cast<size_t>(std::max(master.m_averagingCount, 1));
    const int count =
        std::min({master.m_channelCount, plan.channelCount, static_cast<int>(master.m_valueHistory.size()),
                  static_cast<int>(master.m_timeHistory.size())});
    CLiveValue live; // one per frame: each channel's text ends in its NUL
    const uint32_t frameId = LiveFrameId(frame->id);
    const bool electricalText = g_electricalTextTable.load(std::memory_order_relaxed) == plan.table;
    for (int n = 0; n < count; ++n) {
        // Most channels of a module travel in other frames: skipped before decoding,
        // unless the trace wants every active channel's view of the frame.
        const LiveChannelPlan& c = plan.channels[static_cast<size_t>(n)];
        if (!c.active || (c.id != frameId && !master.m_traceSink))
            continue;
        double phys = 0.0, elec = 0.0;
        int32_t raw = 0;
        const int32_t decoded = DecodeChannelValue(kind, *frame, phys, elec, raw, plan, n);
        if (master.m_traceSink && plan.channels[static_cast<size_t>(n)].active)
            TraceFrame(*master.m_traceSink, *frame, raw, phys, elec);
        if (decoded != 1)
            continue;
        auto& values = master.m_valueHistory[static_cast<size_t>(n)];
        auto& ticks = master.m_timeHistory[static_cast<size_t>(n)];
        // The averaging count may have changed since the set-up.
        values.SetRoom(averaging);
        ticks.SetRoom(averaging);
        values.push_back(phys);
        ticks.push_back(tick.Get());
        // Oldest first, as the values came.
        double sum = 0.0;
        for (size_t i = 0; i < values.size(); ++i)
            sum += values.At(i);
        const double average = sum / static_cast<double>(values.size());

        // The value text is what the displays read. The electrical value stays
        // a number (value2); its text, with an empty unit, only while a window
        // watches this table (LiveElectricalTextWatch).
        live.text[0] = '\0';
        // Raw words are shown as received: an average of words means nothing.
        StoreChannelValue(kind, kind == kLiveRawWord ? phys : average, plan, n, live.text, sizeof live.text, nullptr,
                          -1);
        if (electricalText) // else text2 stays empty from the start of the frame
            StoreChannelValue(kind, elec, plan, n, live.text2, sizeof live.text2, "", -1);
        live.raw = raw;
        live.value = average;
        live.value2 = elec;
        plan.table->SetLiveValue(n, live);

        if (master.m_traceSink) {
            char unscaled[400];
            const size_t len = FormatNumber(unscaled, sizeof unscaled, elec, Style::Fixed, 6);
            char line[512];
            const int written =
                std::snprintf(line, sizeof line, "Module %d; Channel %d; StrValue: %s; UnscaledValue: %.*s\r\n",
                              plan.moduleIndex, n, live.text, static_cast<int>(len), unscaled);
            if (written > 0)
                master.m_traceSink->Write(line, std::min(written, static_cast<int>(sizeof line) - 1));
        }
    }
    return 0;
}

LiveElectricalTextWatch::LiveElectricalTextWatch(const CModuleChannelTable* table)
    : m_previous(g_electricalTextTable.exchange(table))
{
}

LiveElectricalTextWatch::~LiveElectricalTextWatch()
{
    g_electricalTextTable.store(m_previous);
}
