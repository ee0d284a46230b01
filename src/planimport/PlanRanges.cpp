/*
 * Translates range texts into the channel's range codes, and picks or lists range texts for a
 * module kind by testing its designation. A lookup tries the universal input's codes first, then
 * the analog dialog's table, then the shared table here. Choosing by value works the other way
 * round: the designation selects a ladder of thresholds, and the upper value picks the rung.
 * Nothing is kept between calls. The order of the designation tests decides the result, because
 * one designation can pass several of them.
 */
#include "planimport/PlanRanges.h"

#include <string_view>

#include "model/AnalogFamilyTransfer.h"
#include "model/ModuleKinds.h"
#include "model/TextFunctions.h"
#include "platform/Cp1252Literal.h"
#include "platform/TextParts.h"

namespace {

// The text is compared byte for byte, so case and the one-byte degree sign matter. Several texts
// may share a code, so a code does not lead back to a single text.
struct RangeEntry {
    const char* text;
    uint8_t code;
};

// First equal text wins. The plain millivolt texts 3 to 400 mV and their
// mV/V forms share the bridge codes. The analog input's ranges ("+-25mV" to
// "+-60V", and the volt forms the LV rule writes) come from the analog
// dialog's own table, so that the import and the dialog agree on them.
constexpr RangeEntry kRanges[] = {
    {"-50+200°C"_cp, 1}, {"-50+1200°C"_cp, 2}, {"-50+450°C"_cp, 3}, {"+-20mA", 10},   {"+-40mA", 11},
    {"+-80mA", 12},      {"0-5kHz", 30},       {"0-20kHz", 31},     {"+-3mV", 33},    {"+-6mV", 34},
    {"+-12mV", 35},      {"+-50mV", 37},       {"+-200mV", 39},     {"+-400mV", 40},  {"+-3mV/V", 33},
    {"+-6mV/V", 34},     {"+-12mV/V", 35},     {"+-25mV/V", 36},    {"+-50mV/V", 37}, {"+-100mV/V", 38},
    {"+-200mV/V", 39},   {"+-200mv/V", 39},    {"+-400mV/V", 40},   {"+-15mV", 41},   {"+-30mV", 42},
    {"+-60mV", 43},      {"+-125mV", 44},      {"+-250mV", 45},     {"+-2000mV", 48},
};

// The universal input has its own codes for the four analog millivolt texts.
constexpr RangeEntry kUniversalRanges[] = {{"+-25mV", 36}, {"+-100mV", 38}, {"+-500mV", 46}, {"+-1000mV", 47}};

constexpr const char* kPlainList = "+-5V\n+-10V\n+-20V\n+-60V\n";
constexpr const char* kAnalogMvList = "+-25mV\n+-100mV\n+-500mV\n+-1V\n+-5V\n+-10V\n+-20V\n+-60V\n";
constexpr const char* kLvList = "+-25mV\n+-100mV\n+-500mV\n+-1000mV\n";
constexpr const char* kThermoList = "-50+1200°C\n"_cp;
constexpr const char* kPt100List = "-50+450°C\n"_cp;
// "+-200mv/V" is spelled with a small v here. Since lookups compare exactly, kRanges carries this
// spelling beside "+-200mV/V", both with code 39.
constexpr const char* kUniversalList =
    "-50+450°C\n-50+1200°C\n+-20mA\n+-5V\n+-10V\n+-20V\n+-60V\n0-5kHz\n0-20kHz\n"
    "+-3mV/V\n+-6mV/V\n+-12mV/V\n+-25mV/V\n+-50mV/V\n+-100mV/V\n+-200mv/V\n+-400mV/V\n"
    "+-15mV\n+-30mV\n+-60mV\n+-125mV\n+-250mV\n+-500mV\n+-1000mV\n+-2000mV\n"_cp;

// The upper value of "type(lower/upper)": between the first "/" and the next ")".
double UpperValue(const std::string& text)
{
    // "X(-5/10)" gives 10. Without a closing bracket the rest of the text is read. Without "/" the
    // result is 0, which selects the smallest range of a ladder.
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return 0.0;
    const size_t close = text.find(')', slash + 1);
    const std::string_view part = std::string_view(text).substr(
        slash + 1, close == std::string::npos ? std::string_view::npos : close - slash - 1);
    return ParseLocaleDouble(part);
}

// The comparisons are strict, so a value equal to a limit stays in that range: 10 gives "+-10V",
// 10.5 gives "+-20V". Everything above 20 gets "+-60V".
std::string PlainRange(double x)
{
    if (x > 20)
        return "+-60V";
    if (x > 10)
        return "+-20V";
    if (x > 5)
        return "+-10V";
    return "+-5V";
}

// One rung of a ladder: the text applies to values strictly greater than `above`.
struct Step {
    double above;
    const char* text;
};

// The steps must be in descending order, because the first one exceeded wins. With the HT ladder,
// 0.3 is not above 0.5 but is above 0.1, so it gives "+-500mV"; 0.02 exceeds none and gives the
// smallest text.
template <size_t N> std::string FirstAbove(const Step (&steps)[N], double x, const char* smallest)
{
    for (const Step& s : steps) {
        if (x > s.above)
            return s.text;
    }
    return smallest;
}

// "PT" of a plan's module type, or a kind that works like the PT100 module.
bool HoldsPtWord(const std::string& designation)
{
    return platform::Contains(designation, "PT") ||
           BehavesLike(designation, ModuleKind::Pt100, KindAspect::Capabilities);
}

} // namespace

bool LookupRangeCode(const std::string& text, const std::string& designation, uint8_t& code)
{
    // This must come before the analog table: "+-25mV" and its three companions are known there
    // too, and would otherwise get the analog code on a universal input.
    if (BehavesLike(designation, ModuleKind::UniWord, KindAspect::Capabilities)) {
        for (const RangeEntry& e : kUniversalRanges) {
            if (text == e.text) {
                code = e.code;
                return true;
            }
        }
    }
    if (AnalogVoltageRangeOfText(text, code))
        return true;
    for (const RangeEntry& e : kRanges) {
        if (text == e.text) {
            code = e.code;
            return true;
        }
    }
    return false;
}

uint8_t RangeCodeFromText(const std::string& text, uint8_t current, const std::string& designation)
{
    // The boolean result decides, not what a failed lookup may have left in `code`, so an unknown
    // text gives back `current`.
    uint8_t code = current;
    return LookupRangeCode(text, designation, code) ? code : current;
}

std::string RangeForValue(const std::string& designation, const std::string& valueText)
{
    const double x = UpperValue(valueText);
    // Thermocouple types such as "Dobrix8HTL" carry "HT" as well: the kind
    // is tested first.
    if (BehavesLike(designation, ModuleKind::Thermo, KindAspect::Capabilities))
        return "-50+1200°C"_cp;
    if (platform::Contains(designation, "HT")) {
        if (x > 1)
            return PlainRange(x);
        static constexpr Step kHt[] = {{0.5, "+-1V"}, {0.1, "+-500mV"}, {0.025, "+-100mV"}};
        return FirstAbove(kHt, x, "+-25mV");
    }
    if (platform::Contains(designation, "LV")) {
        static constexpr Step kLv[] = {{0.5, "+-1V"}, {0.1, "+-0.5V"}, {0.025, "+-0.1V"}};
        return FirstAbove(kLv, x, "+-0.025V");
    }
    if (BehavesLike(designation, ModuleKind::UniWord, KindAspect::Capabilities)) {
        // Each threshold is the full scale, in volts, of the next smaller range. A value of 0.04
        // is not above 0.05 but is above 0.03, so it needs "+-50mV". A new range needs its own
        // rung and a changed threshold on the rung above it.
        static constexpr Step kUni[] = {{1, "+-2000mV"},    {0.5, "+-1000mV"}, {0.25, "+-500mV"}, {0.2, "+-250mV"},
                                        {0.125, "+-200mV"}, {0.1, "+-125mV"},  {0.06, "+-100mV"}, {0.05, "+-60mV"},
                                        {0.03, "+-50mV"},   {0.025, "+-30mV"}, {0.015, "+-25mV"}, {0.012, "+-15mV"},
                                        {0.006, "+-12mV"},  {0.003, "+-6mV"}};
        return FirstAbove(kUni, x, "+-3mV");
    }
    if (HoldsPtWord(designation))
        return "-50+450°C"_cp;
    return PlainRange(x);
}

std::string RangeListForKind(const std::string& designation, bool withMillivolts)
{
    if (BehavesLike(designation, ModuleKind::Thermo, KindAspect::Capabilities))
        return kThermoList;
    if (platform::Contains(designation, "LV"))
        return kLvList;
    if (platform::Contains(designation, "HT"))
        return kAnalogMvList;
    if (HoldsPtWord(designation))
        return kPt100List;
    if (BehavesLike(designation, ModuleKind::UniWord, KindAspect::Capabilities))
        return kUniversalList;
    // The flag matters for the analog kind only; the kinds tested above get their list whatever it
    // says. Without it an analog module gets the plain volt list.
    if (withMillivolts && BehavesLike(designation, ModuleKind::Analog, KindAspect::Capabilities))
        return kAnalogMvList;
    return kPlainList;
}
