#include "dbc/DbcModuleExport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <utility>

#include "model/FixedLiveScaling.h"
#include "model/LiveDecodeKind.h"
#include "model/ModuleKinds.h"
#include "model/RangeCodeSpan.h"
#include "platform/Numbers.h"
#include "platform/TextParts.h"

namespace dbc {
namespace {

constexpr const char* kEol = "\r\n";

std::string U(uint32_t value)
{
    return platform::FormatUInt32(value);
}

// Formats outside 0..2 came unchecked from the file; they would give nameless
// messages and signals, so they count as the default layout.
int32_t NormalFormat(int32_t dbcFormat)
{
    return (dbcFormat == 1 || dbcFormat == 2) ? dbcFormat : 0;
}

// Channels that get messages: the mixed module's, the gateway's none, the
// universal module's, a sensor's one, else the count the designation names.
int MessageChannelCount(const std::string& d, const ModuleKindSet& kinds)
{
    if (kinds.Has(ModuleKind::Mixed))
        return 8; // four analog channels, then four counters
    if (kinds.Has(ModuleKind::Gateway))
        return 0;
    if (kinds.Has(ModuleKind::UniWord))
        return 6;
    if (kinds.HasAny(ModuleKind::Sensor, ModuleKind::Pressure, ModuleKind::FlowRate, ModuleKind::CanClock))
        return 1;
    const int32_t count = DesignationCount(d);
    return count ? count : 16;
}

// Channels that get comments: the smallest count the designation names wins
// over the kind.
int CommentChannelCount(const std::string& d, const ModuleKindSet& kinds)
{
    if (kinds.Has(ModuleKind::Mixed))
        return 8;
    for (const int count : {4, 8, 16, 32})
        if (platform::Contains(d, std::to_string(count)))
            return count;
    if (kinds.Has(ModuleKind::Sensor))
        return 1;
    if (kinds.Has(ModuleKind::UniWord))
        return 6;
    if (kinds.Has(ModuleKind::Gateway))
        return 0;
    return 16;
}

// What a module's lines depend on, its kinds among them: asked once per
// module, never per channel or signal.
struct ModuleFacts {
    bool notXcp;
    uint32_t orderDigit;
    uint32_t motorolaOffset;
    int32_t format;
    ModuleKindSet kinds; // what its DBC lines behave like
    bool Is(ModuleKind kind) const { return kinds.Has(kind); }
};

// A module whose value the live display copies from the frame as it lies in
// memory (the flow module's float, the clock's 64-bit count): the module
// sends it least significant byte first in either byte order, so its signal
// is declared little-endian from its bit offset, not from the offset plus 7
// with order digit 0, which would read the bytes reversed.
bool SendsInMemoryOrder(const DbcModuleView& m)
{
    const uint16_t kind = KindLiveDecode(m.designation);
    return kind == kLiveFloat || kind == kLiveInt64;
}

ModuleFacts FactsOf(const DbcModuleView& m, const DbcExportSettings& s)
{
    bool intel = m.byteOrder == 1 || SendsInMemoryOrder(m);
    return {!m.usesXcp, intel ? 1u : 0u, intel ? 0u : 7u, NormalFormat(s.dbcFormat),
            ModuleKindSet(m.designation, KindAspect::Dbc)};
}

int32_t MessageNumber(int32_t defaultNumber, const DbcModuleView& m, int32_t format, DbcExportRun& run)
{
    if (format != 0 && m.userName.empty())
        return ++run.messageNumber;
    return defaultNumber;
}

void MessageLine(std::string& out, DbcExportRun& run, uint32_t identifier, std::string rawName, uint32_t dlc)
{
    run.messages.emplace_back(DbcMessageId(identifier), run.module);
    out += kEol;
    out += "BO_ ";
    out += U(DbcMessageId(identifier));
    out += ' ';
    out += run.messageNames.Take(std::move(rawName));
    out += ": ";
    out += U(dlc);
    out += " VELDRA";
    out += kEol;
}

// " SG_ name : start|length@digit sign" shared by every signal line.
void SignalHead(std::string& out, const std::string& name, std::string_view suffix, uint32_t start, uint32_t length,
                uint32_t digit, bool isSigned)
{
    out += " SG_ ";
    out += name;
    out += suffix;
    out += " : ";
    out += U(start);
    out += '|';
    out += U(length);
    out += '@';
    out += U(digit);
    out += isSigned ? '-' : '+';
}

void FactorOffset(std::string& out, double factor, double offset)
{
    out += " (";
    out += DbcNumber(factor);
    out += ',';
    out += DbcNumber(offset);
    out += ')';
}

void Limits(std::string& out, double minimum, double maximum)
{
    out += " [";
    out += DbcNumber(minimum);
    out += '|';
    out += DbcNumber(maximum);
    out += ']';
}

void UnitTail(std::string& out, const std::string& unit)
{
    out += " \"";
    out += DbcQuoted(unit);
    out += "\" VELDRA";
    out += kEol;
}

// Limits of a raw range scaled by the channel, lower first whatever the scale's sign.
void ScaledLimits(std::string& out, double rawLow, double rawHigh, const DbcChannelView& ch)
{
    const double a = rawLow * ch.scale + ch.offset, b = rawHigh * ch.scale + ch.offset;
    Limits(out, std::min(a, b), std::max(a, b));
}

// Counter and count lines without scaling of their own.
void CountLine(std::string& out, const std::string& name, std::string_view suffix, uint32_t start, uint32_t digit)
{
    SignalHead(out, name, suffix, start, 32, digit, false);
    out += " (1,0) [0|4294967295]  \"\" VELDRA";
    out += kEol;
}

// (limit - offset) / scale; a scale of 0 would give inf/nan, so the limit is 0 then.
double Unscaled(double limit, double offset, double scale)
{
    return scale != 0.0 ? (limit - offset) / scale : 0.0;
}

// True when every name is an identifier and no two read alike: the scope
// would hand each back unchanged, so it need not be built. A message holds a
// few dozen names at most, compared side by side.
bool NamesKeepForm(const std::array<std::string, kDbcChannelCount>& raw, const int* indices, size_t n)
{
    for (size_t a = 0; a < n; ++a) {
        const std::string& name = raw[static_cast<size_t>(indices[a])];
        if (!IsDbcIdentifier(name))
            return false;
        for (size_t b = 0; b < a; ++b)
            if (raw[static_cast<size_t>(indices[b])] == name)
                return false;
    }
    return true;
}

// A digital channel's one bit. The inputs (channels 0-15) lie where the live
// display reads them: bit n of the word the bit offset names, whose high byte
// comes first in Motorola order; the offset plus 7 would put input 0 on the
// word's top bit and inputs 9-15 in the next word. The outputs keep their offset.
uint32_t DigitalStart(const DbcChannelView& ch, int i, const ModuleFacts& f)
{
    if (i >= 16)
        return ch.bitOffset + f.motorolaOffset;
    return DigitalInputFrameBit(ch.bitOffset, static_cast<unsigned>(i), f.orderDigit == 0);
}

void DigitalModule(std::string& out, const DbcModuleView& m, const ModuleFacts& f, int count, DbcExportRun& run)
{
    DbcNameScope names;
    std::array<std::string, kDbcChannelCount> raw;
    bool plain = false;
    for (int i = 0; i < count; ++i) {
        const DbcChannelView& ch = m.channels[static_cast<size_t>(i)];
        if (i % 16 == 0) {
            int32_t number = MessageNumber(i / 16 + 1, m, f.format, run);
            MessageLine(out, run, ch.identifier, DbcMessageName(f.notXcp, number, m, f.format), 8);
            names.Clear();
            int group[16];
            int n = 0;
            for (int j = i; j < count && j < i + 16 && j < kDbcChannelCount; ++j) {
                raw[static_cast<size_t>(j)] = DbcSignalName(f.notXcp, m, m.channels[static_cast<size_t>(j)], f.format);
                group[n++] = j;
            }
            plain = NamesKeepForm(raw, group, static_cast<size_t>(n));
            if (!plain)
                for (int k = 0; k < n; ++k)
                    names.Reserve(raw[static_cast<size_t>(group[k])]);
        }
        std::string& name = run.channelNames[static_cast<size_t>(i)];
        if (plain)
            name.swap(raw[static_cast<size_t>(i)]);
        else
            name = names.Take(raw[static_cast<size_t>(i)]);
        SignalHead(out, name, "", DigitalStart(ch, i, f), 1, f.orderDigit, false);
        out += " (1,0) [0|1] \"\" VELDRA";
        out += kEol;
    }
}

uint32_t CounterMode(const DbcChannelView& ch)
{
    return (ch.flags >> 1) & 3u;
}

// The first signal of a counter channel: mode 0 frequency (with a count line
// after it), mode 1 the 32-bit up/down count, mode 2 pulse width, mode 3 the
// word as the live display reads it; none when the up/down count of the
// channel before occupies this one. The up/down count lies in the frame's
// bytes 4-7 whatever the bit offset, an unsigned count as the live display
// reads it. The counters of a mixed module lie packed in shared messages,
// each in the slot at its bit offset: one signal there (mode 3 as mode 0),
// no count line.
struct CounterSignal {
    bool written = false;
    uint32_t mode = 0;
    bool secondHalf = false; // bytes 4-7 of the frame
    uint32_t length = 16;
    bool isSigned = false;
    bool withUnit = true;
    double factor = 1.0;
    double timeBase = 0.0;
};

CounterSignal CounterLayout(const DbcModuleView& m, int i, double& timeBase, bool packed = false)
{
    // Each code doubles the one before: the first is 6553.5 (a count of 0.1 Hz),
    // as the live display reads it, not the 6553 that lost its half.
    static const double kTimeBase[8] = {6553.5, 13107, 26214, 52428, 104856, 209712, 419424, 838848};
    const DbcChannelView& ch = m.channels[static_cast<size_t>(i)];
    CounterSignal c;
    c.mode = CounterMode(ch);
    if (packed && c.mode == 3)
        c.mode = 0;
    bool coveredByPrevious = !packed && i > 0 && CounterMode(m.channels[static_cast<size_t>(i - 1)]) == 1;
    // A type code above 7 keeps the time base of the channel before.
    if (ch.typeCode < 8)
        timeBase = kTimeBase[ch.typeCode];
    c.timeBase = timeBase;
    if (c.mode == 0 && !coveredByPrevious) {
        c.written = true;
        c.factor = timeBase * ch.scale * 1.5259021896696422e-05;
    } else if (c.mode == 1) {
        c.written = true;
        c.secondHalf = !packed;
        c.length = 32;
        c.isSigned = packed;
        c.withUnit = false;
        c.factor = ch.scale;
    } else if (c.mode == 2) {
        c.written = true;
        c.factor = ch.scale * 0.0015259022;
    } else if (c.mode == 3) {
        c.written = true;
        c.factor = ch.scale;
    }
    return c;
}

// Where a counter signal starts: a word of a byte-order-2 module comes most
// significant byte first, as the live display reads it, so its Motorola start
// bit is that byte's top bit, for a counter module's own messages as well.
uint32_t CounterStart(const DbcChannelView& ch, const CounterSignal& c, const ModuleFacts& f)
{
    return (c.secondHalf ? 32u : static_cast<uint32_t>(ch.bitOffset)) + f.motorolaOffset;
}

// The lines of a written counter signal. A counter module's own messages name
// the signal by its kind and carry the count behind the frequency; a packed
// counter of a mixed module is the channel's one signal, named as the channel.
void CounterLines(std::string& out, const std::string& name, const DbcChannelView& ch, const CounterSignal& c,
                  const ModuleFacts& f, bool packed)
{
    const uint32_t start = CounterStart(ch, c, f);
    if (c.mode == 0) {
        SignalHead(out, name, packed ? "" : "_Freq", start, c.length, f.orderDigit, false);
        FactorOffset(out, c.factor, ch.offset);
        Limits(out, ch.offset, c.timeBase * ch.scale + ch.offset);
        UnitTail(out, ch.unit);
        if (!packed)
            CountLine(out, name, "_Count", ch.bitOffset + 16u + f.motorolaOffset, f.orderDigit);
    } else if (c.mode == 1) {
        // The limits are what the 32-bit count can carry, scaled.
        SignalHead(out, name, packed ? "" : "_Freq", start, c.length, f.orderDigit, c.isSigned);
        FactorOffset(out, c.factor, ch.offset);
        ScaledLimits(out, c.isSigned ? -2147483648.0 : 0.0, c.isSigned ? 2147483647.0 : 4294967295.0, ch);
        out += "  \"\" VELDRA";
        out += kEol;
    } else if (c.mode == 3) {
        SignalHead(out, name, "_PWM", start, c.length, f.orderDigit, false);
        FactorOffset(out, c.factor, ch.offset);
        ScaledLimits(out, 0.0, 65535.0, ch);
        UnitTail(out, ch.unit);
    } else {
        // 0 to 100 % of the pulse, scaled as the live display shows it.
        SignalHead(out, name, packed ? "" : "_PWM", start, c.length, f.orderDigit, false);
        FactorOffset(out, c.factor, ch.offset);
        ScaledLimits(out, 0.0, 100.0, ch);
        out += "  \"";
        out += DbcQuoted(ch.unit);
        out += "\" VELDRA";
        out += kEol;
    }
}

void CounterModule(std::string& out, const DbcModuleView& m, const ModuleFacts& f, int count, DbcExportRun& run)
{
    double timeBase = 0.0;
    for (int i = 0; i < count; ++i) {
        const DbcChannelView& ch = m.channels[static_cast<size_t>(i)];
        int32_t number = MessageNumber(i + 1, m, f.format, run);
        MessageLine(out, run, ch.identifier, DbcMessageName(f.notXcp, number, m, f.format), 8);
        const CounterSignal c = CounterLayout(m, i, timeBase);
        // The message holds this channel alone; its lines differ by their kind suffixes.
        std::string& name = run.channelNames[static_cast<size_t>(i)];
        name = DbcIdentifier(DbcSignalName(f.notXcp, m, ch, f.format));
        if (c.written)
            CounterLines(out, name, ch, c, f, false);
    }
}

// The counter channels (channel type 3) of a mixed module, by channel; the
// time base carries over in channel order, whatever order the messages take.
std::array<CounterSignal, kDbcChannelCount> MixCounters(const DbcModuleView& m, const ModuleFacts& f, int count)
{
    std::array<CounterSignal, kDbcChannelCount> out{};
    if (!f.Is(ModuleKind::Mixed))
        return out;
    double timeBase = 0.0;
    for (int i = 0; i < count && i < kDbcChannelCount; ++i)
        if (m.channels[static_cast<size_t>(i)].channelType == 3)
            out[static_cast<size_t>(i)] = CounterLayout(m, i, timeBase, true);
    return out;
}

// Limits of the range codes, before scaling; false when the code has none.
bool RangeLimits(const DbcChannelView& ch, bool si, double& min, double& max)
{
    struct Sym {
        uint8_t code;
        double limit;
    };
    // 44 is the universal module's +-125 mV, which the live display reads as such.
    static const Sym kSymmetric[] = {{17, 5},  {18, 10},  {19, 20},  {20, 60},  {33, 3},    {34, 6},   {35, 12},
                                     {36, 25}, {37, 50},  {38, 100}, {39, 200}, {40, 400},  {41, 15},  {42, 30},
                                     {43, 60}, {44, 125}, {45, 250}, {46, 500}, {47, 1000}, {48, 2000}};
    static const Sym kMillivolt[] = {{13, 25}, {14, 100}, {15, 500}, {16, 1000}};
    if (ch.rangeCode == 1 || ch.rangeCode == 2) {
        min = Unscaled(-50, ch.offset, ch.scale);
        max = Unscaled(ch.rangeCode == 1 ? 990 : 1200, ch.offset, ch.scale);
        return true;
    }
    for (const Sym& s : kMillivolt)
        if (s.code == ch.rangeCode) {
            double l = si ? s.limit / 1000.0 : s.limit;
            min = -l;
            max = l;
            return true;
        }
    for (const Sym& s : kSymmetric)
        if (s.code == ch.rangeCode) {
            min = -s.limit;
            max = s.limit;
            return true;
        }
    return false;
}

struct SensorUnit {
    double min = 0.0;
    double max = 0.0;
    std::string unit;
};

// "prefix_<min>p<max>_<unit>" (e.g. "P_0p10_bar"). Missing parts give 0 or
// the whole field; nothing here may throw on a short or odd text.
SensorUnit ParseSensorUnit(const std::string& field)
{
    SensorUnit r;
    size_t u1 = field.find('_');
    size_t p = field.find('p', u1 == std::string::npos ? 0 : u1 + 1);
    if (u1 != std::string::npos && p != std::string::npos)
        r.min = platform::ParseLeadingDouble(std::string_view(field).substr(u1 + 1, p - u1 - 1));
    if (p != std::string::npos) {
        size_t u2 = field.find('_', p + 1);
        size_t len = u2 == std::string::npos ? std::string::npos : u2 - p - 1;
        r.max = platform::ParseLeadingDouble(std::string_view(field).substr(p + 1, len));
    }
    if (u1 == std::string::npos) {
        r.unit = field;
    } else {
        size_t second = field.find('_', u1 + 1);
        r.unit = field.substr((second == std::string::npos ? u1 : second) + 1);
    }
    return r;
}

// Working limits of one module's pass: min and max carry over from channel to channel.
struct SignalPass {
    double min = 0.0;
    double max = 0.0;
};

// Everything a signal line of an analog-like channel carries.
struct SignalLayout {
    bool isSigned = false;
    double factor = 1.0;
    double offset = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    std::string unit;
    bool countLine = false; // the universal module's channel 5 has a "_Count" line before it
};

SignalLayout ComputeSignal(const DbcModuleView& m, const ModuleFacts& f, const DbcExportSettings& s, int index,
                           SignalPass& pass)
{
    const DbcChannelView& ch = m.channels[static_cast<size_t>(index)];
    SignalLayout r;
    bool& isSigned = r.isSigned;
    double mult = 1.0;
    double span = 65536.0;
    bool counterWord = false; // a 24-bit frequency count of a second-family analog module
    r.unit = ch.unit;
    const bool flowRate = f.Is(ModuleKind::FlowRate);

    if (f.Is(ModuleKind::Analog) && ch.channelType == 3) {
        uint32_t c = ch.typeCode & 0x13u;
        pass.min = 0;
        if (c == 1 || c == 2) {
            // The limits are what the 32-bit count carries: around zero when signed.
            isSigned = c == 2;
            pass.min = isSigned ? -2147483648.0 : 0.0;
            pass.max = isSigned ? 2147483647.0 : 4294967295.0;
            span = 4294967296.0;
        } else if (c == 3) {
            // The pulse width as the live display reads it: word / 65535.
            pass.max = 1;
            span = 65535.0;
        } else {
            pass.max = 65535;
            uint8_t p =
                static_cast<size_t>(index) < m.preDividers.size() ? m.preDividers[static_cast<size_t>(index)] : 0;
            mult = (p == 0 ? 1.0 : p) / 256.0;
            counterWord = true;
        }
    } else if (flowRate) {
        // A full scale of 0 or below would make the span 0 (0/0): it counts as not set.
        double full = ch.calibrationSet && ch.calibrationValue > 0 ? ch.calibrationValue : 10000.0;
        pass.min = 0;
        pass.max = full;
        span = full;
    } else if (f.Is(ModuleKind::CanClock)) {
        pass.min = 0;
        pass.max = span = 18446744073709551616.0;
    } else {
        RangeLimits(ch, s.forceSiUnits, pass.min, pass.max);
    }

    // The mixed module's analog inputs send as the analog module's do: a
    // range reaching below zero is a signed count.
    if ((f.Is(ModuleKind::Analog) || f.Is(ModuleKind::Mixed)) && pass.min < 0)
        isSigned = true;
    if (flowRate)
        isSigned = true;
    if (f.Is(ModuleKind::UnivWord)) {
        // Every row's word as the live display reads it: over the span of
        // its range code, an unsigned count from the row's offset up for the
        // temperature spans and frequencies, else signed around zero
        // (range code 1 as well). Row 5 has its count behind the word.
        const double rowSpan = RangeCodeSpan(ch.rangeCode);
        isSigned = !RangeCodeUnsigned(ch.rangeCode);
        pass.min = isSigned ? -rowSpan / 2 : 0;
        pass.max = isSigned ? rowSpan / 2 : rowSpan;
        r.countLine = index == 5;
    }
    bool sensor = f.Is(ModuleKind::Sensor);
    if (sensor) {
        SensorUnit su = ParseSensorUnit(ch.unit);
        pass.min = su.min;
        pass.max = su.max;
        isSigned = false;
        r.unit = std::move(su.unit);
    }
    if (f.Is(ModuleKind::Dms)) {
        isSigned = true;
        double limit = m.isXcpDms ? ch.rangeValue : static_cast<double>(ch.rangeCode);
        pass.min = -limit;
        pass.max = limit;
    }

    double& factor = r.factor;
    double& signalOffset = r.offset;
    double& minimum = r.minimum;
    double& maximum = r.maximum;
    factor = (pass.max - pass.min) * ch.scale * mult / span;
    signalOffset = sensor ? pass.min + ch.offset : ch.offset;
    minimum = ch.scale * pass.min + ch.offset;
    maximum = ch.scale * pass.max + ch.offset;
    if (counterWord) {
        // The live display reads the 24-bit count in 1/256 Hz (times the
        // prescaler): that factor exactly, over what the count carries.
        factor = ch.scale * mult;
        const double a = ch.offset, b = 16777215.0 * factor + ch.offset;
        minimum = std::min(a, b);
        maximum = std::max(a, b);
    }

    // The kinds the live display shows by a fixed rule, whatever offset and
    // scale the record holds: declared by that same rule, over the span of
    // the unsigned word (the flow module's float over its full scale).
    const auto declare = [&](const FixedLiveScaling& rule, double rawHigh) {
        factor = rule.Factor();
        signalOffset = rule.bias;
        const double a = rule.bias, b = rule.span * rawHigh / rule.steps + rule.bias;
        minimum = std::min(a, b);
        maximum = std::max(a, b);
    };
    if (f.Is(ModuleKind::FlowSensor) || f.Is(ModuleKind::Pressure)) {
        isSigned = false;
        const FixedLiveScaling rule = FlowWordLiveScaling(ch.scale, ch.unit);
        declare(rule, rule.steps);
    } else if (f.Is(ModuleKind::Pt100)) {
        isSigned = false;
        declare(Pt100LiveScaling(), Pt100LiveScaling().steps);
    } else if (f.Is(ModuleKind::Thermo)) {
        isSigned = false;
        const FixedLiveScaling rule = ThermoLiveScaling(ch.rangeCode, ch.typeCode);
        declare(rule, rule.steps);
    } else if (flowRate) {
        declare(FlowFloatLiveScaling(ch.scale), pass.max);
    }

    return r;
}

void WriteDbcSignal(std::string& out, const DbcModuleView& m, const ModuleFacts& f, const DbcExportSettings& s,
                    int index, const std::string& name, const std::string& countName, SignalPass& pass)
{
    const DbcChannelView& ch = m.channels[static_cast<size_t>(index)];
    const SignalLayout l = ComputeSignal(m, f, s, index, pass);
    if (l.countLine)
        CountLine(out, countName, "", ch.bitOffset + 16u + f.motorolaOffset, f.orderDigit);
    SignalHead(out, name, "", ch.bitOffset + f.motorolaOffset, ch.bitLength, f.orderDigit, l.isSigned);
    FactorOffset(out, l.factor, l.offset);
    Limits(out, l.minimum, l.maximum);
    UnitTail(out, l.unit);
}

// The value type of a module's channel signals: 1 (a float) for the flow
// module, else 0 (an integer, no line).
uint8_t DbcValueType(const ModuleFacts& f)
{
    return f.Is(ModuleKind::FlowRate) ? 1 : 0;
}

void AppendDbcValueType(std::string& valueTypes, const ModuleFacts& f, uint32_t identifier,
                        const std::string& signalName)
{
    const uint8_t type = DbcValueType(f);
    if (type == 0)
        return;
    valueTypes += "SIG_VALTYPE_ ";
    valueTypes += U(DbcMessageId(identifier));
    valueTypes += ' ';
    valueTypes += signalName;
    valueTypes += " : ";
    valueTypes += U(type);
    valueTypes += ';';
    valueTypes += kEol;
}

using ChannelMessage = std::pair<uint32_t, std::vector<int>>;

// A channel of an other module whose field would end beyond the frame's 8
// bytes: no module sends it and the live display reads nothing there, so the
// file declares nothing for it (a peer would refuse the whole message).
bool BeyondFrame(const ModuleFacts& f, const DbcChannelView& ch)
{
    return static_cast<uint32_t>(ch.bitOffset) + ch.bitLength > 64u && !f.Is(ModuleKind::Digital) &&
           !f.Is(ModuleKind::Counter);
}

// Messages in the order their identifiers first occur among the active channels.
std::vector<ChannelMessage> GroupMessages(const DbcModuleView& m, const ModuleFacts& f, int count)
{
    std::vector<ChannelMessage> messages;
    for (int i = 0; i < count; ++i) {
        const DbcChannelView& ch = m.channels[static_cast<size_t>(i)];
        if (!(ch.flags & 1u) || BeyondFrame(f, ch))
            continue;
        // By the identifier the file writes: 0x10000 and 0x80010000 are one frame.
        const uint32_t id = DbcMessageId(ch.identifier);
        auto it = messages.begin();
        while (it != messages.end() && it->first != id)
            ++it;
        if (it == messages.end())
            messages.push_back({id, {i}});
        else
            it->second.push_back(i);
    }
    return messages;
}

// The frame bits a signal covers, as start|length@order place them; bits
// beyond the frame's 64 count as none (once past them a signal stays past).
// Byte by byte: a Motorola signal runs down its byte, then on from the next
// byte's top bit.
uint64_t FrameBits(uint32_t start, uint32_t length, bool intel)
{
    if (intel) {
        if (start >= 64 || length == 0)
            return 0;
        const uint32_t n = std::min(length, 64u - start);
        return (n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1) << start;
    }
    uint64_t bits = 0;
    for (uint32_t bit = start, left = length; left > 0 && bit < 64;) {
        const uint32_t inByte = bit % 8 + 1; // this bit and those below it in its byte
        const uint32_t n = std::min(left, inByte);
        bits |= ((uint64_t{1} << n) - 1) << (bit + 1 - n);
        left -= n;
        bit += 15 - (inByte - 1);
    }
    return bits;
}

// The universal module's row 5 has its count in a line of its own before the row's line.
bool HasCountLine(const ModuleFacts& f, int i, const CounterSignal& c)
{
    return f.Is(ModuleKind::UnivWord) && i == 5 && !c.written;
}

// For each channel of an other module, the channel after it in its message
// that overwrites some of its bits, or -1. The module fills a frame channel
// by channel, so a later channel's bits are what the frame carries; rows that
// overlap (counter rows of a set-up from before the dialog refused them)
// would give a file whose message a strict reader drops whole. An
// overwritten channel is left out of the file, so no two signals of a
// message share a bit and each one declared is one the frame carries intact.
std::array<int, kDbcChannelCount> OverwrittenBy(const DbcModuleView& m, const ModuleFacts& f,
                                                const std::vector<ChannelMessage>& messages,
                                                const std::array<CounterSignal, kDbcChannelCount>& counters)
{
    std::array<int, kDbcChannelCount> by;
    by.fill(-1);
    const bool intel = f.orderDigit == 1;
    std::array<uint64_t, kDbcChannelCount> bits;
    for (const auto& [identifier, indices] : messages) {
        const size_t n = std::min(indices.size(), bits.size());
        bool overlap = false;
        uint64_t seen = 0;
        for (size_t a = 0; a < n; ++a) {
            const int i = indices[a];
            const size_t k = static_cast<size_t>(i);
            const DbcChannelView& ch = m.channels[k];
            const CounterSignal& c = counters[k];
            uint64_t b = c.written ? FrameBits(CounterStart(ch, c, f), c.length, intel)
                                   : FrameBits(ch.bitOffset + f.motorolaOffset, ch.bitLength, intel);
            if (HasCountLine(f, i, c))
                b |= FrameBits(ch.bitOffset + 16u + f.motorolaOffset, 32, intel);
            bits[a] = b;
            overlap = overlap || (seen & b) != 0;
            seen |= b;
        }
        if (!overlap)
            continue;
        // From the message's last channel back, with the first channel after
        // the one in hand that covers each bit: linear in the channels.
        std::array<size_t, 64> firstAfter;
        firstAfter.fill(n);
        for (size_t a = n; a-- > 0;) {
            size_t first = n;
            for (uint64_t rest = bits[a]; rest != 0; rest &= rest - 1) {
                size_t& after = firstAfter[static_cast<size_t>(std::countr_zero(rest))];
                first = std::min(first, after);
                after = a;
            }
            if (first < n)
                by[static_cast<size_t>(indices[a])] = indices[first];
        }
    }
    return by;
}

void OtherModule(std::string& out, const DbcModuleView& m, const ModuleFacts& f, const DbcExportSettings& s, int count,
                 DbcExportRun& run)
{
    const std::vector<ChannelMessage> messages = GroupMessages(m, f, count);
    const auto counters = MixCounters(m, f, count);
    const auto overwrittenBy = OverwrittenBy(m, f, messages, counters);
    SignalPass pass;
    DbcNameScope names;
    std::array<std::string, kDbcChannelCount> raw; // each channel's name as the user's texts give it
    std::array<std::string, kDbcChannelCount> countNames;
    int32_t defaultNumber = 0;
    for (const auto& [identifier, indices] : messages) {
        uint32_t dlc = 8;
        if (!f.notXcp) {
            // Whole bytes that hold the channels; a channel not ending on a
            // byte boundary still needs its last byte. A channel that runs
            // past the frame (an older file's counter row) has no signal, but
            // the module fills the frame's 8 bytes for it all the same.
            dlc = 0;
            for (int i = 0; i < count; ++i) {
                const DbcChannelView& ch = m.channels[static_cast<size_t>(i)];
                if (!(ch.flags & 1u) || DbcMessageId(ch.identifier) != identifier)
                    continue;
                const uint32_t bytes = (static_cast<uint32_t>(ch.bitOffset) + ch.bitLength + 7u) / 8u;
                dlc = std::max(dlc, std::min(bytes, 8u));
            }
        }
        int32_t number = MessageNumber(++defaultNumber, m, f.format, run);
        MessageLine(out, run, identifier, DbcMessageName(f.notXcp, number, m, f.format), dlc);
        // Every name the message's lines carry, in line order: the universal
        // row 5's count line before the row's own. Reserved (and taken once
        // more) only when one of them had to change.
        bool plain = true;
        for (int i : indices) {
            const size_t k = static_cast<size_t>(i);
            raw[k] = DbcSignalName(f.notXcp, m, m.channels[k], f.format);
            plain = plain && !HasCountLine(f, i, counters[k]);
        }
        if (plain && NamesKeepForm(raw, indices.data(), indices.size())) {
            for (int i : indices) {
                const size_t k = static_cast<size_t>(i);
                countNames[k].clear();
                run.channelNames[k].swap(raw[k]);
            }
        } else {
            // With every name reserved first, a valid one keeps its form
            // whatever comes before it; where none changes, that is all of them.
            names.Clear();
            for (int i : indices) {
                const size_t k = static_cast<size_t>(i);
                if (HasCountLine(f, i, counters[k]))
                    names.Reserve(m.channels[k].name + "_Count");
                names.Reserve(raw[k]);
            }
            for (int i : indices) {
                const size_t k = static_cast<size_t>(i);
                countNames[k] =
                    HasCountLine(f, i, counters[k]) ? names.Take(m.channels[k].name + "_Count") : std::string();
                run.channelNames[k] = names.Take(raw[k]);
            }
        }
        for (int i : indices) {
            const DbcChannelView& ch = m.channels[static_cast<size_t>(i)];
            if (const int by = overwrittenBy[static_cast<size_t>(i)]; by >= 0) {
                run.overwritten.push_back({run.module, i, by, identifier});
                run.channelNames[static_cast<size_t>(i)].clear();
                // The limits carry over from channel to channel as if it were written.
                if (!counters[static_cast<size_t>(i)].written)
                    ComputeSignal(m, f, s, i, pass);
                continue;
            }
            const std::string& name = run.channelNames[static_cast<size_t>(i)];
            if (const CounterSignal& c = counters[static_cast<size_t>(i)]; c.written) {
                CounterLines(out, name, ch, c, f, true);
                continue;
            }
            const std::string& countName = countNames[static_cast<size_t>(i)];
            WriteDbcSignal(out, m, f, s, i, name, countName, pass);
            AppendDbcValueType(run.valueTypes, f, ch.identifier, name);
        }
    }
}

} // namespace

bool IsExcludedFromDbc(const std::string& designation)
{
    return KindWithoutChannels(designation);
}

std::string DbcNumber(double value)
{
    return platform::FormatDoubleG(std::isfinite(value) ? value : 0.0);
}

std::string DbcQuoted(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '"')
            c = '\'';
    return out;
}

std::string DbcMessageName(bool notXcp, int32_t number, const DbcModuleView& m, int32_t dbcFormat)
{
    std::string suffix = "_Botschaft" + platform::FormatInt32(number);
    switch (NormalFormat(dbcFormat)) {
    case 1:
        return m.userName + suffix;
    case 2:
        return m.fullDesignation + "_" + m.serialText + suffix;
    default:
        if (notXcp)
            return m.designation.substr(0, 1) + m.serialText + suffix;
        return m.fullDesignation + "_" + m.serialText + suffix;
    }
}

std::string DbcSignalName(bool notXcp, const DbcModuleView& m, const DbcChannelView& channel, int32_t dbcFormat)
{
    if (NormalFormat(dbcFormat) != 0)
        return channel.name;
    if (notXcp)
        return m.designation.substr(0, 1) + m.serialText + "_" + channel.name;
    return m.fullDesignation + "_" + m.serialText + "_" + channel.name;
}

std::vector<DbcChannelSignal> DbcChannelSignals(const DbcModuleView& module, const DbcExportSettings& settings)
{
    std::vector<DbcChannelSignal> out;
    if (IsExcludedFromDbc(module.designation))
        return out;
    const ModuleFacts f = FactsOf(module, settings);
    const int count = MessageChannelCount(module.designation, f.kinds);
    auto add = [&](int i, uint32_t start, uint32_t length, bool isSigned, double factor, double offset,
                   const std::string& unit) {
        const DbcChannelView& ch = module.channels[static_cast<size_t>(i)];
        out.push_back(
            {i, ch.identifier, start, length, static_cast<uint8_t>(f.orderDigit), isSigned, factor, offset, unit});
    };
    auto addCounter = [&](int i, const CounterSignal& c) {
        const DbcChannelView& ch = module.channels[static_cast<size_t>(i)];
        add(i, CounterStart(ch, c, f), c.length, c.isSigned, c.factor, ch.offset, c.withUnit ? ch.unit : std::string());
    };
    if (f.Is(ModuleKind::Digital)) {
        for (int i = 0; i < count; ++i)
            add(i, DigitalStart(module.channels[static_cast<size_t>(i)], i, f), 1, false, 1.0, 0.0, "");
    } else if (f.Is(ModuleKind::Counter)) {
        double timeBase = 0.0;
        for (int i = 0; i < count; ++i)
            if (const CounterSignal c = CounterLayout(module, i, timeBase); c.written)
                addCounter(i, c);
    } else {
        const auto counters = MixCounters(module, f, count);
        const std::vector<ChannelMessage> messages = GroupMessages(module, f, count);
        const auto overwrittenBy = OverwrittenBy(module, f, messages, counters);
        SignalPass pass;
        for (const auto& [identifier, indices] : messages)
            for (int i : indices) {
                const DbcChannelView& ch = module.channels[static_cast<size_t>(i)];
                const bool overwritten = overwrittenBy[static_cast<size_t>(i)] >= 0;
                if (const CounterSignal& c = counters[static_cast<size_t>(i)]; c.written) {
                    if (!overwritten)
                        addCounter(i, c);
                    continue;
                }
                const SignalLayout l = ComputeSignal(module, f, settings, i, pass);
                if (overwritten)
                    continue;
                add(i, ch.bitOffset + f.motorolaOffset, ch.bitLength, l.isSigned, l.factor, l.offset, l.unit);
                out.back().valueType = DbcValueType(f);
            }
    }
    return out;
}

void WriteDbcMessages(std::string& out, const DbcModuleView& module, const DbcExportSettings& settings,
                      DbcExportRun& run)
{
    run.channelNames = {};
    if (IsExcludedFromDbc(module.designation))
        return;
    ModuleFacts f = FactsOf(module, settings);
    int count = MessageChannelCount(module.designation, f.kinds);
    if (f.Is(ModuleKind::Digital))
        DigitalModule(out, module, f, count, run);
    else if (f.Is(ModuleKind::Counter))
        CounterModule(out, module, f, count, run);
    else
        OtherModule(out, module, f, settings, count, run);
}

void ReserveDbcMessageNames(const DbcModuleView& module, const DbcExportSettings& settings, DbcExportRun& run)
{
    if (IsExcludedFromDbc(module.designation))
        return;
    const ModuleFacts f = FactsOf(module, settings);
    const int count = MessageChannelCount(module.designation, f.kinds);
    // As many messages, numbered as the writers number them (default numbers 1, 2, ...).
    int messages = 0;
    if (f.Is(ModuleKind::Digital)) {
        messages = (count + 15) / 16;
    } else if (f.Is(ModuleKind::Counter)) {
        messages = count;
    } else {
        messages = static_cast<int>(GroupMessages(module, f, count).size());
    }
    for (int k = 0; k < messages; ++k) {
        const int32_t number = f.format != 0 && module.userName.empty() ? ++run.reservedNumber : k + 1;
        run.messageNames.Reserve(DbcMessageName(f.notXcp, number, module, f.format));
    }
}

void WriteDbcComments(std::string& out, const DbcModuleView& module, const DbcExportSettings& settings,
                      const std::array<std::string, kDbcChannelCount>* signalNames)
{
    if (IsExcludedFromDbc(module.designation))
        return;
    DbcExportRun scratch;
    if (signalNames == nullptr) {
        std::string lines;
        WriteDbcMessages(lines, module, settings, scratch);
        signalNames = &scratch.channelNames;
    }
    ModuleFacts f = FactsOf(module, settings);
    int count = CommentChannelCount(module.designation, f.kinds);
    std::array<int, kDbcChannelCount> overwrittenBy;
    overwrittenBy.fill(-1);
    if (!f.Is(ModuleKind::Digital) && !f.Is(ModuleKind::Counter)) {
        const int messageCount = MessageChannelCount(module.designation, f.kinds);
        overwrittenBy =
            OverwrittenBy(module, f, GroupMessages(module, f, messageCount), MixCounters(module, f, messageCount));
    }
    for (int i = 0; i < count && i < kDbcChannelCount; ++i) {
        const DbcChannelView& ch = module.channels[static_cast<size_t>(i)];
        // A channel left out of its message has no signal to comment.
        if (!(ch.flags & 1u) || ch.comment.empty() || BeyondFrame(f, ch) || overwrittenBy[static_cast<size_t>(i)] >= 0)
            continue;
        out += "CM_ SG_ ";
        out += U(DbcMessageId(ch.identifier));
        out += ' ';
        // A channel without a line of its own (the up/down count's second
        // channel) is named as its line would be.
        const std::string& name = (*signalNames)[static_cast<size_t>(i)];
        out += name.empty() ? DbcIdentifier(DbcSignalName(f.notXcp, module, ch, f.format)) : name;
        out += " \"";
        out += DbcQuoted(ch.comment);
        out += "\";";
        out += kEol;
    }
}

} // namespace dbc
