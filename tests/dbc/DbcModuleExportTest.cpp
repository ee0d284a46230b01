// The DBC lines of each module kind, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "DbcGrammar.h"
#include "DbcTestSupport.h"
#include "common/TestPaths.h"
#include "dbc/DbcFileFrame.h"
#include "dbc/DbcModuleExport.h"

using dbc::DbcChannelView;
using dbc::DbcModuleView;
using dbctest::Active;
using dbctest::Module;

namespace {

// Checks the text the DBC writers produce against expected strings written out in full. Small
// builder functions fill a DbcModuleView by hand, and a table pairs each with the message, comment
// and value type lines it must give. Two parameterised tests run every row of that table, once in
// the normal locale and once under a German one. The tests after them cover what one row cannot
// show: message numbers carried from module to module in a DbcExportRun, name rules per format,
// overlapping rows and whole files put through a grammar check. Channel order matters in the
// builders, because several kinds hand a range or time base on to the next channel.
struct KindCase {
    // Becomes the last part of the test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* label;
    // A function and not a finished view, so each test builds its own module and no test sees
    // changes made by another.
    std::function<DbcModuleView()> build;
    int32_t dbcFormat;
    // The whole BO_ and SG_ text, with the empty line before each message, the CRLF ends and any
    // doubled space before a unit. All of it counts in the comparison.
    const char* messages;
    const char* comments;
    // SIG_VALTYPE_ lines. The writer does not put them in the message text but collects them in
    // DbcExportRun::valueTypes, so they are compared separately.
    const char* valueTypes;
};

// The four inputs share identifier 512 and differ only in bitOffset, so they must end up as
// one-bit signals of a single message.
DbcModuleView Digital()
{
    DbcModuleView m = Module("Nastiku4", "77", 0); // Motorola
    for (int i = 0; i < 4; ++i) {
        DbcChannelView& ch = m.channels[static_cast<size_t>(i)];
        ch.name = "In" + std::to_string(i);
        ch.identifier = 512;
        ch.bitOffset = static_cast<uint16_t>(i);
        // Channel 2 gets its SG_ line but no CM_ line, although it has a comment too: for digital
        // inputs the active flag decides only about the comment.
        ch.flags = i == 2 ? 0 : 1; // inactive channels are written all the same
        ch.comment = "Taster";
    }
    return m;
}

// One channel for each of three counter modes, with a second mode 0 channel behind the 32-bit one.
// Each channel has its own identifier, so each opens its own message.
DbcModuleView Counter()
{
    DbcModuleView m = Module("Wembrok4", "5");
    DbcChannelView& c0 = Active(m, 0, "C0", 300, 0);
    // The range ends at T * scale + offset = 26214 * 0.5 + 1 = 13108, and the factor is 26214 *
    // 0.5 / 65535 = 0.2.
    c0.typeCode = 2; // T 26214
    c0.scale = 0.5;
    c0.offset = 1;
    c0.unit = "Hz";
    c0.comment = "Drehzahl";
    DbcChannelView& c1 = Active(m, 1, "C1", 301, 0);
    // Bit 0 of flags marks the channel active and the mode stands above it: 3 = 1 + 2 * 1. The
    // range is the full 32-bit count times the scale, 4294967295 * 2 = 8.58993e+009.
    c1.flags = 3; // mode 1: 32-bit frequency
    c1.scale = 2;
    Active(m, 2, "C2", 302, 0); // mode 0 behind mode 1: message line only
    DbcChannelView& c3 = Active(m, 3, "C3", 303, 8);
    // Pulse width runs to 100 times the scale: 100 * 1000 = 100000, spread over 65535 steps, gives
    // the factor 1.5259.
    c3.flags = 5; // mode 2: pulse width
    c3.scale = 1000;
    c3.unit = "%";
    return m;
}

// The time base T is carried from channel to channel, and a type code without one of its own
// leaves it alone. The order of the rows is therefore part of the test: with A behind B, A would
// no longer show T 0.
DbcModuleView CounterTimeBases()
{
    DbcModuleView m = Module("Wembrok4", "6");
    Active(m, 0, "A", 10, 0).typeCode = 9;  // no time base yet: T 0
    Active(m, 1, "B", 11, 0).typeCode = 1;  // T 13107
    Active(m, 2, "C", 12, 0).typeCode = 12; // keeps 13107
    Active(m, 3, "D", 13, 0).flags = 7;     // mode 3: the word as the live display reads it
    return m;
}

// Three frequency channels followed by two analog ones. The analog range is carried forward like
// the time base of the counters, so channel 4 depends on channel 3 being written first.
DbcModuleView Quvena()
{
    DbcModuleView m = Module("Quvena8", "1234");
    DbcChannelView& f0 = Active(m, 0, "F0", 768, 0);
    f0.channelType = 3;
    f0.typeCode = 1;
    f0.bitLength = 32;
    DbcChannelView& f1 = Active(m, 1, "F1", 768, 32);
    f1.channelType = 3;
    // 0x22 is 100010 and 0x13 is 010011 in binary, which leaves only bit 1. The signal gets the
    // minus sign and a range of +-2^31, where F0 runs from 0 to 2^32.
    f1.typeCode = 0x22; // and 0x13 = 2: signed
    f1.bitLength = 32;
    DbcChannelView& f2 = Active(m, 2, "F2", 769, 0);
    f2.channelType = 3;
    f2.typeCode = 0x10;
    f2.bitLength = 24;
    DbcChannelView& a3 = Active(m, 3, "A3", 769, 24);
    // Range +-10 times the scale 0.001 gives +-0.01. The factor divides that span by 65536: 0.02 /
    // 65536 = 3.05176e-007.
    a3.rangeCode = 18;
    a3.scale = 0.001;
    a3.unit = "V";
    DbcChannelView& a4 = Active(m, 4, "A4", 769, 40);
    a4.rangeCode = 0; // no limits of its own: keeps +/-10 of channel 3
    a4.scale = 0.001;
    a4.unit = "V";
    // One entry per frequency channel, by index. Channel 2 with 128 is expected with the factor
    // 0.5, so its 24 bits reach 2^24 * 0.5 = 8.38861e+006; the channels with 0 keep the factor 1.
    m.preDividers = {0, 0, 128, 0};
    return m;
}

// The calibration value becomes the upper limit of the range, so 500 gives [0|500]. The signal is
// a 32-bit float, which an SG_ line cannot say; that is why this kind also needs a SIG_VALTYPE_
// line.
DbcModuleView FlowRate(double calibration)
{
    DbcModuleView m = Module("FlowRate", "9");
    m.usesXcp = true;
    m.fullDesignation = "VOSK_FlowRate";
    DbcChannelView& ch = Active(m, 0, "Flow", 1000, 0);
    ch.bitLength = 32;
    ch.unit = "l/min";
    // Set even when the caller passes 0: the zero itself must then count as no value and bring the
    // range [0|10000].
    ch.calibrationSet = true;
    ch.calibrationValue = calibration;
    return m;
}

// Rows of an older file that overlap: an analog row written after the
// 32-bit counter of channel 0 lies in its upper half.
DbcModuleView QuvenaOverlap()
{
    DbcModuleView m = Quvena();
    m.channels[0].comment = "Impulse";
    // Bits 16 to 31 of frame 768 lie inside F0, which covers 0 to 31, so F0 goes and its comment
    // "Impulse" with it. F1 starts at bit 32 and stays.
    DbcChannelView& a = Active(m, 5, "A5", 768, 16);
    a.rangeCode = 18;
    a.scale = 0.001;
    a.unit = "V";
    a.comment = "Spannung";
    return m;
}

// A single 64-bit count that fills the frame. Its upper limit is 2^64, printed with six digits as
// 1.84467e+019.
DbcModuleView Clock()
{
    DbcModuleView m = Module("CAN_Clock", "3");
    DbcChannelView& ch = Active(m, 0, "Time", 50, 0);
    ch.bitLength = 64;
    ch.unit = "s";
    return m;
}

DbcModuleView Pt100()
{
    DbcModuleView m = Module("PT100_8", "42");
    DbcChannelView& ch = Active(m, 0, "T1", 600, 0);
    ch.scale = 0.1;
    ch.offset = -50;
    // The literal is split because C is a hex digit: written in one piece, the escape would
    // swallow it and no longer mean the single byte B0, the degree sign in Latin-1.
    ch.unit = "\xB0"
              "C";
    // Double quotes would end the string of the CM_ line early, so they are expected back as
    // single quotes.
    ch.comment = "Vorlauf \"warm\"";
    return m;
}

// One module whose channels take different ranges, in Motorola order. There a 16-bit signal starts
// at its most significant bit, offset + 7: the offsets 0, 16, 32 and 48 become 7, 23, 39 and 55.
DbcModuleView Universal()
{
    DbcModuleView m = Module("Universal7", "11", 0); // Motorola
    const char* units[] = {"", "V", "", "", "", ""};
    for (int i = 0; i < 6; ++i) {
        DbcChannelView& ch = Active(m, i, "K" + std::to_string(i), i < 4 ? 400 : 401,
                                    static_cast<uint16_t>(i < 4 ? 16 * i : 16 * (i - 4)));
        ch.unit = units[i];
    }
    // The temperature rows as the grid stores them: their range, offset -50.
    m.channels[2].rangeCode = 3;
    // The range code alone gives the limits here: code 3 is -50 to 450 with the factor 500 / 65536
    // = 0.00762939, and code 2 is -50 to 1200 with 1250 / 65536 = 0.0190735.
    m.channels[2].offset = -50;
    m.channels[3].rangeCode = 2;
    m.channels[3].offset = -50;
    m.channels[4].rangeCode = 44; // +-125 mV
    // This code brings two signals: a 32-bit count and the 16-bit value from 0 to 4878, whose
    // factor is 4878 / 65536 = 0.0744324. The count needs bytes 4 to 7 of the frame, so nothing
    // else may be placed there.
    m.channels[5].rangeCode = 30;
    m.channels[5].comment = "Impulse";
    return m;
}

// The unit string carries the measuring range between two underscores, with p between the limits.
// "P_0p10_bar" with scale 2 and offset 1 gives 0 * 2 + 1 = 1 to 10 * 2 + 1 = 21 and the unit bar.
// A string without both underscores gives no range, and factor and limits are all 0.
DbcModuleView Sensor(const std::string& unit, double scale, double offset)
{
    DbcModuleView m = Module("SensorQJ", "20");
    DbcChannelView& ch = Active(m, 0, "P", 700, 0);
    ch.unit = unit;
    ch.scale = scale;
    ch.offset = offset;
    return m;
}

// The scale is the full range in litres per minute and is converted to the unit: 120 becomes 120 /
// 60 = 2 for l/s, and 1 becomes 60 for l/h. The factor divides by 65535 and not by 65536, so 65536
// l/min gives 1.00002.
DbcModuleView FlowSensor(const std::string& unit, double scale)
{
    DbcModuleView m = Module("SensorKQ", "21");
    DbcChannelView& ch = Active(m, 0, "Q", 710, 0);
    ch.unit = unit;
    ch.scale = scale;
    ch.offset = 3; // flow sensors write offset 0 whatever the channel says
    return m;
}

// Both range fields are filled with different values, so the expected line shows which one was
// used: code 5 gives +-5 without XCP, and rangeValue gives +-2.5 with it.
DbcModuleView StrainGauge(bool xcp)
{
    DbcModuleView m = Module("DMS4", "30");
    if (xcp) {
        m.usesXcp = true;
        m.isXcpDms = true;
        m.fullDesignation = "VOSK_DMS4";
    }
    DbcChannelView& ch = Active(m, 0, "S", 720, 0);
    ch.rangeCode = 5;
    ch.rangeValue = 2.5;
    ch.unit = "mV/V";
    return m;
}

// The type code fixes the limits, and the factor is their span over 65535: code 1 gives 1250 /
// 65535 = 0.0190738 and code 3 gives 1800 / 65535 = 0.0274662. The scales set here do not show in
// the lines. In the expected text code 7 runs from -1 to 1, with 2 / 65535 = 3.0518e-005.
DbcModuleView Thermocouple()
{
    DbcModuleView m = Module("Dobrix8", "40");
    DbcChannelView& t = Active(m, 0, "T", 730, 0);
    t.typeCode = 1;
    t.scale = 0.1;
    t.unit = "\xB0"
             "C";
    DbcChannelView& u = Active(m, 1, "U", 730, 16);
    u.typeCode = 3;
    u.scale = 0.1;
    DbcChannelView& v = Active(m, 2, "V", 730, 32);
    v.typeCode = 7; // keeps the limits of channel U
    v.scale = 0.2;
    return m;
}

// With XCP the message length follows the last bit used, rounded up to bytes, where the other
// modules write 8. Frame 0x101 ends at bit 32 + 16 = 48 and gets 6 bytes; frame 0x102 ends at bit
// 4 + 16 = 20 and gets 3.
DbcModuleView XcpAnalog()
{
    DbcModuleView m = Module("Analog16", "50");
    m.usesXcp = true;
    m.fullDesignation = "VOSK_A16";
    // The only range code set here. B, C and D take over its +-5.
    Active(m, 0, "A", 0x100, 0).rangeCode = 17;
    Active(m, 1, "B", 0x100, 16);
    Active(m, 3, "C", 0x101, 32);
    Active(m, 4, "D", 0x102, 4); // ends inside byte 3: DLC 3
    // A full copy of channel B with the same name, frame and bits. Being inactive, it must neither
    // appear a second time nor push B out as an overlapping row.
    m.channels[2] = m.channels[1];
    m.channels[2].flags = 0; // inactive: not written
    return m;
}

// The 11-bit limit, 29-bit identifiers, and one stored with bit 31 that
// names the same frame as 65536.
DbcModuleView Extended()
{
    DbcModuleView m = Module("Quvena4", "31");
    // 0x7FF = 2047 is the last identifier written as it is. From 0x800 on bit 31 is added: 2048 +
    // 2147483648 = 2147485696.
    Active(m, 0, "Grenze", 0x7FF, 0).comment = "11 Bit";
    Active(m, 1, "Erste", 0x800, 0).comment = "29 Bit";
    Active(m, 2, "Block", 0x10000, 0).rangeCode = 18;
    // Already has bit 31, which must not be added again or open a second message: it joins "Block"
    // under 2147549184 and also takes over its range of +-10.
    Active(m, 3, "Gesetzt", 0x80010000u, 16).comment = "Bit 31";
    return m;
}

// The SIG_VALTYPE_ line must name the frame by the same number as its BO_ line, here 0x18FF0020 +
// 2147483648 = 2566848544.
DbcModuleView ExtendedFlowRate()
{
    DbcModuleView m = FlowRate(500);
    m.channels[0].identifier = 0x18FF0020;
    return m;
}

// Four analog channels, then four counters (channel type 3) packed into one
// frame: frequency, pulse width, 32-bit frequency, and one switched off.
DbcModuleView Mixed(uint8_t byteOrder)
{
    DbcModuleView m = Module("MixQuv4Wmb4", "52", byteOrder);
    DbcChannelView& a = Active(m, 0, "Analog_1", 1300, 0);
    a.rangeCode = 18;
    a.unit = "V";
    for (int i = 4; i < 8; ++i)
        m.channels[static_cast<size_t>(i)].channelType = 3;
    // T 52428 times the scale 2 gives the upper limit 104856, and 104856 / 65535 = 1.6 is the
    // factor.
    DbcChannelView& f = Active(m, 4, "Drehzahl", 0x18FF0010, 0);
    f.typeCode = 3; // T 52428
    f.scale = 2;
    f.unit = "Hz";
    f.comment = "Welle";
    DbcChannelView& p = Active(m, 5, "Tacho", 0x18FF0010, 16);
    p.flags = 5; // pulse width
    p.scale = 1000;
    p.unit = "%";
    DbcChannelView& w = Active(m, 6, "Weg", 0x18FF0010, 32);
    // Unlike in the plain counter module, the 32-bit frequency is signed here: 2^31 * 0.25 =
    // 5.36871e+008 on either side of zero.
    w.flags = 3; // 32-bit frequency, no cover over channel 7
    w.scale = 0.25;
    DbcChannelView& off = Active(m, 7, "Aus", 0x18FF0010, 48);
    // Lies in the upper half of "Weg". Since it is switched off, it must not displace that signal,
    // and neither its line nor its comment is written.
    off.flags = 0;
    off.comment = "nie";
    return m;
}

// For module kinds without measuring messages. The channel is active and has a comment, so empty
// output comes from the designation and not from a lack of data.
DbcModuleView Nothing(const char* designation)
{
    DbcModuleView m = Module(designation, "1");
    Active(m, 0, "X", 5, 0).comment = "nie";
    return m;
}

// Numbers are expected with six significant digits and three-digit exponents, as in 1.84467e+019,
// on any platform. A change in how the writer formats them shows up in many rows at once.
const KindCase kKinds[] = {
    {"Digital", Digital, 0,
     "\r\nBO_ 512 N77_Botschaft1: 8 VELDRA\r\n"
     // Motorola: the inputs' word comes high byte first, input 0 at bit 0 of byte 1.
     " SG_ N77_In0 : 8|1@0+ (1,0) [0|1] \"\" VELDRA\r\n"
     " SG_ N77_In1 : 9|1@0+ (1,0) [0|1] \"\" VELDRA\r\n"
     " SG_ N77_In2 : 10|1@0+ (1,0) [0|1] \"\" VELDRA\r\n"
     " SG_ N77_In3 : 11|1@0+ (1,0) [0|1] \"\" VELDRA\r\n",
     "CM_ SG_ 512 N77_In0 \"Taster\";\r\n"
     "CM_ SG_ 512 N77_In1 \"Taster\";\r\n"
     "CM_ SG_ 512 N77_In3 \"Taster\";\r\n",
     ""},
    {"Counter", Counter, 0,
     "\r\nBO_ 300 W5_Botschaft1: 8 VELDRA\r\n"
     " SG_ W5_C0_Freq : 0|16@1+ (0.2,1) [1|13108] \"Hz\" VELDRA\r\n"
     " SG_ W5_C0_Count : 16|32@1+ (1,0) [0|4294967295]  \"\" VELDRA\r\n"
     "\r\nBO_ 301 W5_Botschaft2: 8 VELDRA\r\n"
     " SG_ W5_C1_Freq : 32|32@1+ (2,0) [0|8.58993e+009]  \"\" VELDRA\r\n"
     "\r\nBO_ 302 W5_Botschaft3: 8 VELDRA\r\n"
     "\r\nBO_ 303 W5_Botschaft4: 8 VELDRA\r\n"
     " SG_ W5_C3_PWM : 8|16@1+ (1.5259,0) [0|100000]  \"%\" VELDRA\r\n",
     "CM_ SG_ 300 W5_C0 \"Drehzahl\";\r\n", ""},
    {"CounterTimeBases", CounterTimeBases, 0,
     "\r\nBO_ 10 W6_Botschaft1: 8 VELDRA\r\n"
     " SG_ W6_A_Freq : 0|16@1+ (0,0) [0|0] \"\" VELDRA\r\n"
     " SG_ W6_A_Count : 16|32@1+ (1,0) [0|4294967295]  \"\" VELDRA\r\n"
     "\r\nBO_ 11 W6_Botschaft2: 8 VELDRA\r\n"
     " SG_ W6_B_Freq : 0|16@1+ (0.2,0) [0|13107] \"\" VELDRA\r\n"
     " SG_ W6_B_Count : 16|32@1+ (1,0) [0|4294967295]  \"\" VELDRA\r\n"
     "\r\nBO_ 12 W6_Botschaft3: 8 VELDRA\r\n"
     " SG_ W6_C_Freq : 0|16@1+ (0.2,0) [0|13107] \"\" VELDRA\r\n"
     " SG_ W6_C_Count : 16|32@1+ (1,0) [0|4294967295]  \"\" VELDRA\r\n"
     "\r\nBO_ 13 W6_Botschaft4: 8 VELDRA\r\n"
     " SG_ W6_D_PWM : 0|16@1+ (1,0) [0|65535] \"\" VELDRA\r\n",
     "", ""},
    {"QuvenaFrequencyAndCarriedRange", Quvena, 0,
     "\r\nBO_ 768 Q1234_Botschaft1: 8 VELDRA\r\n"
     " SG_ Q1234_F0 : 0|32@1+ (1,0) [0|4.29497e+009] \"\" VELDRA\r\n"
     " SG_ Q1234_F1 : 32|32@1- (1,0) [-2.14748e+009|2.14748e+009] \"\" VELDRA\r\n"
     "\r\nBO_ 769 Q1234_Botschaft2: 8 VELDRA\r\n"
     " SG_ Q1234_F2 : 0|24@1+ (0.5,0) [0|8.38861e+006] \"\" VELDRA\r\n"
     " SG_ Q1234_A3 : 24|16@1- (3.05176e-007,0) [-0.01|0.01] \"V\" VELDRA\r\n"
     " SG_ Q1234_A4 : 40|16@1- (3.05176e-007,0) [-0.01|0.01] \"V\" VELDRA\r\n",
     "", ""},
    {"FlowRate", [] { return FlowRate(500); }, 0,
     "\r\nBO_ 1000 VOSK_FlowRate_9_Botschaft1: 4 VELDRA\r\n"
     " SG_ VOSK_FlowRate_9_Flow : 0|32@1- (1,0) [0|500] \"l/min\" VELDRA\r\n",
     "", "SIG_VALTYPE_ 1000 VOSK_FlowRate_9_Flow : 1;\r\n"},
    // The float and the 64-bit count lie least significant byte first in
    // either byte order, as the live display reads them.
    {"FlowRateMostSignificantFirst",
     [] {
         DbcModuleView m = FlowRate(500);
         // The expected lines are those of the other byte order: start bit 0 and @1, not 7 and @0.
         m.byteOrder = 2;
         return m;
     },
     0,
     "\r\nBO_ 1000 VOSK_FlowRate_9_Botschaft1: 4 VELDRA\r\n"
     " SG_ VOSK_FlowRate_9_Flow : 0|32@1- (1,0) [0|500] \"l/min\" VELDRA\r\n",
     "", "SIG_VALTYPE_ 1000 VOSK_FlowRate_9_Flow : 1;\r\n"},
    {"ClockMostSignificantFirst",
     [] {
         DbcModuleView m = Clock();
         m.byteOrder = 2;
         return m;
     },
     0,
     "\r\nBO_ 50 C3_Botschaft1: 8 VELDRA\r\n"
     " SG_ C3_Time : 0|64@1+ (1,0) [0|1.84467e+019] \"s\" VELDRA\r\n",
     "", ""},
    {"OverlappingRowsLeaveOutTheOverwrittenOne", QuvenaOverlap, 0,
     "\r\nBO_ 768 Q1234_Botschaft1: 8 VELDRA\r\n"
     " SG_ Q1234_F1 : 32|32@1- (1,0) [-2.14748e+009|2.14748e+009] \"\" VELDRA\r\n"
     " SG_ Q1234_A5 : 16|16@1- (3.05176e-007,0) [-0.01|0.01] \"V\" VELDRA\r\n"
     "\r\nBO_ 769 Q1234_Botschaft2: 8 VELDRA\r\n"
     " SG_ Q1234_F2 : 0|24@1+ (0.5,0) [0|8.38861e+006] \"\" VELDRA\r\n"
     " SG_ Q1234_A3 : 24|16@1- (3.05176e-007,0) [-0.01|0.01] \"V\" VELDRA\r\n"
     " SG_ Q1234_A4 : 40|16@1- (3.05176e-007,0) [-0.01|0.01] \"V\" VELDRA\r\n",
     "CM_ SG_ 768 Q1234_A5 \"Spannung\";\r\n", ""},
    {"FlowRateZeroCalibrationCountsAsUnset", [] { return FlowRate(0); }, 0,
     "\r\nBO_ 1000 VOSK_FlowRate_9_Botschaft1: 4 VELDRA\r\n"
     " SG_ VOSK_FlowRate_9_Flow : 0|32@1- (1,0) [0|10000] \"l/min\" VELDRA\r\n",
     "", "SIG_VALTYPE_ 1000 VOSK_FlowRate_9_Flow : 1;\r\n"},
    {"Clock", Clock, 0,
     "\r\nBO_ 50 C3_Botschaft1: 8 VELDRA\r\n"
     " SG_ C3_Time : 0|64@1+ (1,0) [0|1.84467e+019] \"s\" VELDRA\r\n",
     "", ""},
    {"Pt100", Pt100, 0,
     "\r\nBO_ 600 P42_Botschaft1: 8 VELDRA\r\n"
     " SG_ P42_T1 : 0|16@1+ (0.00762939,-50) [-50|450] \"\xB0"
     "C\" VELDRA\r\n",
     "CM_ SG_ 600 P42_T1 \"Vorlauf 'warm'\";\r\n", ""},
    {"Universal", Universal, 0,
     "\r\nBO_ 400 U11_Botschaft1: 8 VELDRA\r\n"
     " SG_ U11_K0 : 7|16@0- (3.05176e-005,0) [-1|1] \"\" VELDRA\r\n"
     " SG_ U11_K1 : 23|16@0- (3.05176e-005,0) [-1|1] \"V\" VELDRA\r\n"
     " SG_ U11_K2 : 39|16@0+ (0.00762939,-50) [-50|450] \"\" VELDRA\r\n"
     " SG_ U11_K3 : 55|16@0+ (0.0190735,-50) [-50|1200] \"\" VELDRA\r\n"
     "\r\nBO_ 401 U11_Botschaft2: 8 VELDRA\r\n"
     " SG_ U11_K4 : 7|16@0- (0.0038147,0) [-125|125] \"\" VELDRA\r\n"
     " SG_ K5_Count : 39|32@0+ (1,0) [0|4294967295]  \"\" VELDRA\r\n"
     " SG_ U11_K5 : 23|16@0+ (0.0744324,0) [0|4878] \"\" VELDRA\r\n",
     "CM_ SG_ 401 U11_K5 \"Impulse\";\r\n", ""},
    {"SensorRange", [] { return Sensor("P_0p10_bar", 2, 1); }, 0,
     "\r\nBO_ 700 S20_Botschaft1: 8 VELDRA\r\n"
     " SG_ S20_P : 0|16@1+ (0.000305176,1) [1|21] \"bar\" VELDRA\r\n",
     "", ""},
    {"SensorFractions", [] { return Sensor("P_0.5p2.5_V", 1, 0); }, 0,
     "\r\nBO_ 700 S20_Botschaft1: 8 VELDRA\r\n"
     " SG_ S20_P : 0|16@1+ (3.05176e-005,0.5) [0.5|2.5] \"V\" VELDRA\r\n",
     "", ""},
    {"SensorPlainUnit", [] { return Sensor("bar", 1, 0); }, 0,
     "\r\nBO_ 700 S20_Botschaft1: 8 VELDRA\r\n"
     " SG_ S20_P : 0|16@1+ (0,0) [0|0] \"bar\" VELDRA\r\n",
     "", ""},
    {"SensorOneUnderscore", [] { return Sensor("P_1", 1, 0); }, 0,
     "\r\nBO_ 700 S20_Botschaft1: 8 VELDRA\r\n"
     " SG_ S20_P : 0|16@1+ (0,0) [0|0] \"1\" VELDRA\r\n",
     "", ""},
    {"SensorEmptyUnit", [] { return Sensor("", 1, 0); }, 0,
     "\r\nBO_ 700 S20_Botschaft1: 8 VELDRA\r\n"
     " SG_ S20_P : 0|16@1+ (0,0) [0|0] \"\" VELDRA\r\n",
     "", ""},
    {"FlowSensorPerSecond", [] { return FlowSensor("l/s", 120); }, 0,
     "\r\nBO_ 710 S21_Botschaft1: 8 VELDRA\r\n"
     " SG_ S21_Q : 0|16@1+ (3.0518e-005,0) [0|2] \"l/s\" VELDRA\r\n",
     "", ""},
    {"FlowSensorPerHour", [] { return FlowSensor("l/h", 1); }, 0,
     "\r\nBO_ 710 S21_Botschaft1: 8 VELDRA\r\n"
     " SG_ S21_Q : 0|16@1+ (0.000915541,0) [0|60] \"l/h\" VELDRA\r\n",
     "", ""},
    {"FlowSensorPerMinute", [] { return FlowSensor("l/min", 65536); }, 0,
     "\r\nBO_ 710 S21_Botschaft1: 8 VELDRA\r\n"
     " SG_ S21_Q : 0|16@1+ (1.00002,0) [0|65536] \"l/min\" VELDRA\r\n",
     "", ""},
    {"StrainGaugeByRangeCode", [] { return StrainGauge(false); }, 0,
     "\r\nBO_ 720 D30_Botschaft1: 8 VELDRA\r\n"
     " SG_ D30_S : 0|16@1- (0.000152588,0) [-5|5] \"mV/V\" VELDRA\r\n",
     "", ""},
    {"XcpStrainGaugeByRangeValue", [] { return StrainGauge(true); }, 0,
     "\r\nBO_ 720 VOSK_DMS4_30_Botschaft1: 2 VELDRA\r\n"
     " SG_ VOSK_DMS4_30_S : 0|16@1- (7.62939e-005,0) [-2.5|2.5] \"mV/V\" VELDRA\r\n",
     "", ""},
    {"Thermocouple", Thermocouple, 0,
     "\r\nBO_ 730 D40_Botschaft1: 8 VELDRA\r\n"
     " SG_ D40_T : 0|16@1+ (0.0190738,-50) [-50|1200] \"\xB0"
     "C\" VELDRA\r\n"
     " SG_ D40_U : 16|16@1+ (0.0274662,-50) [-50|1750] \"\" VELDRA\r\n"
     " SG_ D40_V : 32|16@1+ (3.0518e-005,-1) [-1|1] \"\" VELDRA\r\n",
     "", ""},
    {"XcpMessageLengths", XcpAnalog, 0,
     "\r\nBO_ 256 VOSK_A16_50_Botschaft1: 4 VELDRA\r\n"
     " SG_ VOSK_A16_50_A : 0|16@1+ (0.000152588,0) [-5|5] \"\" VELDRA\r\n"
     " SG_ VOSK_A16_50_B : 16|16@1+ (0.000152588,0) [-5|5] \"\" VELDRA\r\n"
     "\r\nBO_ 257 VOSK_A16_50_Botschaft2: 6 VELDRA\r\n"
     " SG_ VOSK_A16_50_C : 32|16@1+ (0.000152588,0) [-5|5] \"\" VELDRA\r\n"
     "\r\nBO_ 258 VOSK_A16_50_Botschaft3: 3 VELDRA\r\n"
     " SG_ VOSK_A16_50_D : 4|16@1+ (0.000152588,0) [-5|5] \"\" VELDRA\r\n",
     "", ""},
    {"ExtendedIdentifiers", Extended, 0,
     "\r\nBO_ 2047 Q31_Botschaft1: 8 VELDRA\r\n"
     " SG_ Q31_Grenze : 0|16@1+ (0,0) [0|0] \"\" VELDRA\r\n"
     "\r\nBO_ 2147485696 Q31_Botschaft2: 8 VELDRA\r\n"
     " SG_ Q31_Erste : 0|16@1+ (0,0) [0|0] \"\" VELDRA\r\n"
     "\r\nBO_ 2147549184 Q31_Botschaft3: 8 VELDRA\r\n"
     " SG_ Q31_Block : 0|16@1- (0.000305176,0) [-10|10] \"\" VELDRA\r\n"
     " SG_ Q31_Gesetzt : 16|16@1- (0.000305176,0) [-10|10] \"\" VELDRA\r\n",
     "CM_ SG_ 2047 Q31_Grenze \"11 Bit\";\r\n"
     "CM_ SG_ 2147485696 Q31_Erste \"29 Bit\";\r\n"
     "CM_ SG_ 2147549184 Q31_Gesetzt \"Bit 31\";\r\n",
     ""},
    {"ExtendedValueType", ExtendedFlowRate, 0,
     "\r\nBO_ 2566848544 VOSK_FlowRate_9_Botschaft1: 4 VELDRA\r\n"
     " SG_ VOSK_FlowRate_9_Flow : 0|32@1- (1,0) [0|500] \"l/min\" VELDRA\r\n",
     "", "SIG_VALTYPE_ 2566848544 VOSK_FlowRate_9_Flow : 1;\r\n"},
    {"MixedModule", [] { return Mixed(1); }, 0,
     "\r\nBO_ 1300 M52_Botschaft1: 8 VELDRA\r\n"
     " SG_ M52_Analog_1 : 0|16@1- (0.000305176,0) [-10|10] \"V\" VELDRA\r\n"
     "\r\nBO_ 2566848528 M52_Botschaft2: 8 VELDRA\r\n"
     " SG_ M52_Drehzahl : 0|16@1+ (1.6,0) [0|104856] \"Hz\" VELDRA\r\n"
     " SG_ M52_Tacho : 16|16@1+ (1.5259,0) [0|100000]  \"%\" VELDRA\r\n"
     " SG_ M52_Weg : 32|32@1- (0.25,0) [-5.36871e+008|5.36871e+008]  \"\" VELDRA\r\n",
     "CM_ SG_ 2566848528 M52_Drehzahl \"Welle\";\r\n", ""},
    // Counters start where the analog channels do in Motorola order.
    {"MixedModuleMotorola", [] { return Mixed(0); }, 0,
     "\r\nBO_ 1300 M52_Botschaft1: 8 VELDRA\r\n"
     " SG_ M52_Analog_1 : 7|16@0- (0.000305176,0) [-10|10] \"V\" VELDRA\r\n"
     "\r\nBO_ 2566848528 M52_Botschaft2: 8 VELDRA\r\n"
     " SG_ M52_Drehzahl : 7|16@0+ (1.6,0) [0|104856] \"Hz\" VELDRA\r\n"
     " SG_ M52_Tacho : 23|16@0+ (1.5259,0) [0|100000]  \"%\" VELDRA\r\n"
     " SG_ M52_Weg : 39|32@0- (0.25,0) [-5.36871e+008|5.36871e+008]  \"\" VELDRA\r\n",
     "CM_ SG_ 2566848528 M52_Drehzahl \"Welle\";\r\n", ""},
    {"Gateway", [] { return Nothing("Gateway"); }, 0, "", "", ""},
    {"DataLogger", [] { return Nothing("VanDrel"); }, 0, "", "", ""},
    {"CalibrationHardware", [] { return Nothing("CalibHw"); }, 0, "", "", ""},
    {"FormatOutOfRangeIsDefault", Pt100, 3,
     "\r\nBO_ 600 P42_Botschaft1: 8 VELDRA\r\n"
     " SG_ P42_T1 : 0|16@1+ (0.00762939,-50) [-50|450] \"\xB0"
     "C\" VELDRA\r\n",
     "CM_ SG_ 600 P42_T1 \"Vorlauf 'warm'\";\r\n", ""},
};

// Needs no members: each test takes its row through GetParam().
class DbcKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(DbcKinds, WritesExactlyTheseLines)
{
    const KindCase& c = GetParam();
    DbcModuleView m = c.build();
    dbc::DbcExportSettings settings;
    settings.dbcFormat = c.dbcFormat;
    dbc::DbcExportRun run;
    std::string messages;
    // Messages go first, as this call also fills run.valueTypes, which is checked below.
    dbc::WriteDbcMessages(messages, m, settings, run);
    std::string comments;
    dbc::WriteDbcComments(comments, m, settings);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(comments, c.comments);
    EXPECT_EQ(run.valueTypes, c.valueTypes);
    // The running number is only for modules without a name in format 1. The rows here use format
    // 0 or a value that falls back to it, so it must stay untouched.
    EXPECT_EQ(run.messageNumber, 0);
}

// German number formatting uses a decimal comma, which would turn (0.5,0) into (0,5,0) and make
// the line unreadable. The expected text is therefore the same as in the test above.
TEST_P(DbcKinds, SameLinesUnderAGermanLocale)
{
    dbctest::GermanLocale german;
    // Stops the test with a failure, because without the locale it would pass while checking
    // nothing.
    ASSERT_TRUE(german.available) << "de_DE.UTF-8 missing: run tools/install-deps.sh";
    const KindCase& c = GetParam();
    dbc::DbcExportSettings settings;
    settings.dbcFormat = c.dbcFormat;
    dbc::DbcExportRun run;
    std::string messages;
    dbc::WriteDbcMessages(messages, c.build(), settings, run);
    EXPECT_EQ(messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Table, DbcKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.label); });

// Moves on by one character after each hit, so overlapping hits count too. The parts searched for
// here cannot overlap themselves.
int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The overwritten row is left out wherever the file's lines are used: the
// logger's module entries, and the save's report names it once with the row
// that overwrites it.
TEST(DbcModuleExport, OverwrittenRowIsLeftOutOfLoggerEntriesAndNamed)
{
    // Frame 768 comes first with the channels 1 and 5, then frame 769 with 2, 3 and 4. The order
    // is by frame and not by channel number, and channel 0 is missing.
    const DbcModuleView m = QuvenaOverlap();
    std::vector<int> channels;
    for (const dbc::DbcChannelSignal& l : dbc::DbcChannelSignals(m, {}))
        channels.push_back(l.channel);
    EXPECT_EQ(channels, (std::vector<int>{1, 5, 2, 3, 4}));
    std::vector<std::string> list;
    std::string overwritten;
    dbc::BuildDbcText({m, QuvenaOverlap()}, {}, list, nullptr, "", nullptr, nullptr, nullptr, &overwritten);
    // The report counts channels from 1, so channels 0 and 5 appear as 1 and 6. Two equal modules
    // give two lines, one per module. The literal is split after FC, the Latin-1 byte for the u
    // umlaut, because the b that follows is a hex digit.
    EXPECT_EQ(overwritten, "Modul 1234 (Quvena8), BO_ 768: Kanal 1 \"F0\" (\xFC"
                           "berschrieben von Kanal 6)\r\n"
                           "Modul 1234 (Quvena8), BO_ 768: Kanal 1 \"F0\" (\xFC"
                           "berschrieben von Kanal 6)\r\n");
}

TEST(DbcModuleExport, DigitalModuleOf32ChannelsGivesTwoMessages)
{
    DbcModuleView m = Module("Nastiku32", "8", 0);
    for (int i = 0; i < 32; ++i) {
        m.channels[static_cast<size_t>(i)].name = "D" + std::to_string(i);
        // Every channel has its own identifier, but a digital module sends 16 inputs in one
        // message. Only the first channel of each group counts: 900 for 0 to 15 and 916 for 16 to
        // 31.
        m.channels[static_cast<size_t>(i)].identifier = 900 + static_cast<uint32_t>(i);
        m.channels[static_cast<size_t>(i)].bitOffset = static_cast<uint16_t>(i % 16);
    }
    std::string out;
    dbc::DbcExportRun run;
    dbc::WriteDbcMessages(out, m, {}, run);
    EXPECT_EQ(Count(out, "BO_ "), 2);
    EXPECT_NE(out.find("\r\nBO_ 900 N8_Botschaft1: 8 VELDRA\r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\nBO_ 916 N8_Botschaft2: 8 VELDRA\r\n"), std::string::npos);
    EXPECT_NE(out.find(" SG_ N8_D31 : 22|1@0+ "), std::string::npos);
    EXPECT_EQ(Count(out, " SG_ "), 32);
}

// Four channels of 16 bits fill a frame, so 32 channels give 8 messages. Every channel has a
// comment, so the limit of 8 CM_ lines comes from the writer and not from the data.
TEST(DbcModuleExport, ThirtyTwoPlusEightWritesThirtyTwoSignalsAndEightComments)
{
    DbcModuleView m = Module("Analog32+8", "60");
    for (int i = 0; i < 32; ++i) {
        Active(m, i, "A" + std::to_string(i), 1100 + static_cast<uint32_t>(i / 4), static_cast<uint16_t>(16 * (i % 4)))
            .comment = "c";
    }
    std::string messages, comments;
    dbc::DbcExportRun run;
    dbc::WriteDbcMessages(messages, m, {}, run);
    dbc::WriteDbcComments(comments, m, {});
    EXPECT_EQ(Count(messages, "BO_ "), 8);
    EXPECT_EQ(Count(messages, " SG_ "), 32);
    EXPECT_EQ(Count(comments, "CM_ SG_ "), 8);
}

TEST(DbcModuleExport, NamelessModulesCountMessagesAcrossModulesInFormat1)
{
    DbcModuleView a = Module("Analog8", "1");
    Active(a, 0, "Temp", 100, 0);
    Active(a, 1, "Druck", 101, 0);
    DbcModuleView b = Module("Analog8", "2");
    Active(b, 0, "Kraft", 102, 0);
    DbcModuleView named = Module("Analog8", "3");
    named.userName = "Motor";
    Active(named, 0, "Weg", 103, 0);
    Active(named, 1, "Zeit", 104, 0);

    dbc::DbcExportSettings settings;
    settings.dbcFormat = 1;
    // One run for all three modules. With a new one each time, the nameless modules would both
    // start at _Botschaft1 and the file would hold that message name twice.
    dbc::DbcExportRun run;
    std::string out;
    for (const DbcModuleView* m : {&a, &b, &named})
        dbc::WriteDbcMessages(out, *m, settings, run);
    EXPECT_EQ(out, "\r\nBO_ 100 _Botschaft1: 8 VELDRA\r\n"
                   " SG_ Temp : 0|16@1+ (0,0) [0|0] \"\" VELDRA\r\n"
                   "\r\nBO_ 101 _Botschaft2: 8 VELDRA\r\n"
                   " SG_ Druck : 0|16@1+ (0,0) [0|0] \"\" VELDRA\r\n"
                   "\r\nBO_ 102 _Botschaft3: 8 VELDRA\r\n"
                   " SG_ Kraft : 0|16@1+ (0,0) [0|0] \"\" VELDRA\r\n"
                   "\r\nBO_ 103 Motor_Botschaft1: 8 VELDRA\r\n"
                   " SG_ Weg : 0|16@1+ (0,0) [0|0] \"\" VELDRA\r\n"
                   "\r\nBO_ 104 Motor_Botschaft2: 8 VELDRA\r\n"
                   " SG_ Zeit : 0|16@1+ (0,0) [0|0] \"\" VELDRA\r\n");
    // Only the three messages of the nameless modules were counted. "Motor" numbers its own from 1
    // and leaves the running number as it is.
    EXPECT_EQ(run.messageNumber, 3);
}

// The first argument chooses between the short prefix, letter and serial number, and the full
// designation with the serial number. Format 1 puts the user name before messages, format 2 the
// long ZEB_ form, and both leave signal names bare. Values outside 0 to 2, here 7 and -1, act like
// 0.
TEST(DbcModuleExport, NameRulesPerFormat)
{
    DbcModuleView ccp = Module("Quvena8", "1234");
    ccp.userName = "Achse";
    DbcModuleView xcp = Module("Quvena8", "1234");
    xcp.usesXcp = true;
    xcp.fullDesignation = "VOSK_Q8";
    DbcChannelView ch;
    ch.name = "Kanal1";

    EXPECT_EQ(dbc::DbcMessageName(true, 2, ccp, 0), "Q1234_Botschaft2");
    EXPECT_EQ(dbc::DbcMessageName(false, 2, xcp, 0), "VOSK_Q8_1234_Botschaft2");
    EXPECT_EQ(dbc::DbcMessageName(true, 2, ccp, 1), "Achse_Botschaft2");
    EXPECT_EQ(dbc::DbcMessageName(true, 2, ccp, 2), "ZEB_Quvena8_1234_Botschaft2");
    EXPECT_EQ(dbc::DbcMessageName(true, 2, ccp, 7), "Q1234_Botschaft2");
    EXPECT_EQ(dbc::DbcSignalName(true, ccp, ch, 0), "Q1234_Kanal1");
    EXPECT_EQ(dbc::DbcSignalName(false, xcp, ch, 0), "VOSK_Q8_1234_Kanal1");
    EXPECT_EQ(dbc::DbcSignalName(true, ccp, ch, 1), "Kanal1");
    EXPECT_EQ(dbc::DbcSignalName(false, xcp, ch, 2), "Kanal1");
    EXPECT_EQ(dbc::DbcSignalName(true, ccp, ch, -1), "Q1234_Kanal1");
}

// The same module is written twice, so only the setting can make the difference. Code 14 is +-100
// with 200 / 65536 = 0.00305176; in volts both limits and factor shrink by 1000, to +-0.1 and
// 3.05176e-006.
TEST(DbcModuleExport, SiPreferenceGivesMillivoltRangesInVolts)
{
    DbcModuleView m = Module("Analog4", "7");
    Active(m, 0, "U", 20, 0).rangeCode = 14;
    dbc::DbcExportSettings si;
    si.forceSiUnits = true;
    std::string plain, volts;
    dbc::DbcExportRun run;
    dbc::WriteDbcMessages(plain, m, {}, run);
    dbc::WriteDbcMessages(volts, m, si, run);
    EXPECT_NE(plain.find("(0.00305176,0) [-100|100]"), std::string::npos) << plain;
    EXPECT_NE(volts.find("(3.05176e-006,0) [-0.1|0.1]"), std::string::npos) << volts;
}

TEST(DbcModuleExport, ZeroScaleNeverPrintsNonFiniteNumbers)
{
    DbcModuleView m = Module("Dobrix4", "7");
    DbcChannelView& a = Active(m, 0, "A", 20, 0);
    a.rangeCode = 1;
    // A zero scale is the case where a division could give inf or nan, which no DBC reader takes
    // as a number.
    a.scale = 0;
    a.offset = 5;
    DbcChannelView& b = Active(m, 1, "B", 20, 16);
    b.typeCode = 3;
    b.scale = 0;
    std::string out;
    dbc::DbcExportRun run;
    dbc::WriteDbcMessages(out, m, {}, run);
    // Searches the whole text, names included, so no module or channel name in this test may
    // contain "nan" or "inf".
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
    EXPECT_EQ(out.find("inf"), std::string::npos) << out;
    // The thermocouple's word is degrees over its fixed span, whatever the scale.
    EXPECT_NE(out.find(" SG_ D7_A : 0|16@1+ (0.0190738,-50) [-50|1200] \"\" VELDRA\r\n"), std::string::npos) << out;
}

// Checks form and not values: the modules are joined into one file, so frame section, module lines
// and appended file must also fit together. It covers every name format with both GPS settings.
TEST(DbcModuleExport, ConfigurationOfEveryKindPassesTheGrammarCheck)
{
    std::vector<DbcModuleView> modules = {Digital(),
                                          Counter(),
                                          CounterTimeBases(),
                                          Quvena(),
                                          FlowRate(500),
                                          Clock(),
                                          Pt100(),
                                          Universal(),
                                          Sensor("P_0p10_bar", 2, 1),
                                          FlowSensor("l/s", 120),
                                          StrainGauge(true),
                                          Thermocouple(),
                                          XcpAnalog(),
                                          Extended(),
                                          ExtendedFlowRate(),
                                          Mixed(1),
                                          Nothing("Gateway")};
    for (int32_t format : {0, 1, 2}) {
        for (int32_t gps : {1, 2}) {
            dbc::DbcFrameSettings settings;
            settings.lines.dbcFormat = format;
            settings.speedDbc = 1;
            settings.gpsDbc = gps;
            // Created anew in each round, so no build starts with a list that an earlier one has
            // used. The file in it brings foreign lines with CRLF ends into the text.
            std::vector<std::string> list{TestData() + "/dbc_append/crlf.dbc"};
            std::string text = dbc::BuildDbcText(modules, settings, list, nullptr, "");
            std::vector<std::string> faults = dbctest::CheckDbcGrammar(text);
            EXPECT_TRUE(faults.empty()) << "format " << format << " gps " << gps << ": " << faults.size()
                                        << " faults, first: " << (faults.empty() ? "" : faults.front());
        }
    }
}

} // namespace
