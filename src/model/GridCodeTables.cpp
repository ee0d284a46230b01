/*
 * Translates between the texts shown in grid cells and the small codes kept in module records, and
 * derives row counts and channel masks from a module's designation. The rate, supply and auto-zero
 * lookups compare whole texts and leave the caller's value alone on a miss, so a map can keep what
 * the record already holds. The row counts feed the channel mask, which joins the rows of the
 * dialogs that a designation opens. No state is kept between calls.
 */
#include "model/GridCodeTables.h"

#include <algorithm>
#include <cmath>

#include "model/ExtCounterParams.h"
#include "model/MixModuleTransfer.h"
#include "model/ModuleKinds.h"
#include "model/TextFunctions.h"
#include "platform/StringTable.h"

namespace {

struct TextCode {
    const char* text;
    uint8_t code;
};

constexpr TextCode kRates[] = {{"1Hz", 1},   {"2Hz", 2},   {"5Hz", 3},   {"10Hz", 4},  {"20Hz", 5},
                               {"50Hz", 6},  {"100Hz", 7}, {"200Hz", 8}, {"500Hz", 9}, {"1kHz", 10},
                               {"2kHz", 11}, {"5kHz", 12}, {"10kHz", 13}};
constexpr uint8_t kPeriodeCode = 65;

// The order matters for code 0: SupplyTextFromCode returns the first match, so "AUS" is what gets
// shown while "OFF" is only accepted as input. The codes are tenths of a volt, with 1.25 V cut to
// 12.
constexpr TextCode kSupplyCodes[] = {{"AUS", 0}, {"OFF", 0},   {"1,25V", 12}, {"2,5V", 25}, {"5V", 50},
                                     {"8V", 80}, {"10V", 100}, {"12V", 120},  {"15V", 150}, {"20V", 200}};

// Filters by code instead of text, so both spellings of code 0 pass in each list.
bool SupplyInList(uint8_t code, SupplyList list)
{
    switch (list) {
    case SupplyList::Analog:
        return code == 0 || code == 50 || code == 80 || code == 100 || code == 120 || code == 150 || code == 200;
    case SupplyList::Universal:
        return code == 0 || code == 50 || code == 80 || code == 100 || code == 120;
    case SupplyList::Dms:
        return code == 0 || code == 12 || code == 25 || code == 50 || code == 100;
    }
    return false;
}

// String-table ids of the auto-zero texts by mode.
constexpr uint32_t kAutoZeroIds[] = {61288, 61283, 61290, 61289, 61337, 61340};

} // namespace

bool RateCodeFromText(std::string_view text, RateList list, uint8_t& code)
{
    // The highest code the list admits; the analog list keeps 13. "2kHz" has code 11, so it is
    // found for Analog and refused for Standard.
    uint8_t last = 13;
    if (list == RateList::Thermo)
        last = 7;
    else if (list == RateList::Standard || list == RateList::Universal)
        last = 10;
    for (const TextCode& r : kRates) {
        if (r.code <= last && text == r.text) {
            code = r.code;
            return true;
        }
    }
    if (list == RateList::Universal && text == "Periode") {
        code = kPeriodeCode;
        return true;
    }
    return false;
}

std::string RateTextFromCode(uint8_t code)
{
    // Code 65 lies outside the rate table and would otherwise come back as an empty text.
    if (code == kPeriodeCode)
        return "Periode";
    for (const TextCode& r : kRates) {
        if (r.code == code)
            return r.text;
    }
    return {};
}

int RateHzFromCode(uint8_t code)
{
    static constexpr int kHz[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
    // Codes start at 1 and the array at 0, so code 10 reads kHz[9], which is 1000. The range test
    // also keeps 0 and 65 from indexing past the array.
    return code >= 1 && code <= 13 ? kHz[code - 1] : 0;
}

bool SupplyCodeFromText(std::string_view text, SupplyList list, uint8_t& code)
{
    for (const TextCode& s : kSupplyCodes) {
        // A known text still fails when the row's list lacks it: "15V" is accepted for Analog but
        // not for Universal.
        if (text == s.text && SupplyInList(s.code, list)) {
            code = s.code;
            return true;
        }
    }
    return false;
}

std::string SupplyTextFromCode(uint8_t code)
{
    for (const TextCode& s : kSupplyCodes) {
        if (s.code == code)
            return s.text;
    }
    return {};
}

int AutoZeroModeFromText(std::string_view text)
{
    // The position in kAutoZeroIds is the mode that gets stored, so reordering the ids would
    // change the meaning of existing flag bytes.
    for (int mode = 0; mode < 6; ++mode) {
        if (EqualsStringResource(text, kAutoZeroIds[mode]))
            return mode;
    }
    return -1;
}

std::string AutoZeroTextFromMode(int mode)
{
    if (mode < 0 || mode >= 6)
        return {};
    return platform::LoadStringResource(kAutoZeroIds[mode]);
}

bool ApplyAutoZeroText(std::string_view text, uint8_t& flags)
{
    const int mode = AutoZeroModeFromText(text);
    if (mode < 0)
        return false;
    // 0xF1 clears bits 1 to 3 and keeps the others. Mode 5 shifts to 0x0A, so flags of 0x81 become
    // 0x8B.
    flags = static_cast<uint8_t>((flags & 0xF1) | (mode << 1));
    return true;
}

uint8_t CounterModeFromTexts(std::string_view mode, std::string_view edge)
{
    uint8_t code = 0;
    if (EqualsStringResource(mode, 32812))
        code = 0;
    else if (EqualsStringResource(mode, 32811))
        code = 1;
    else if (EqualsStringResource(mode, 32814))
        code = 6;
    else if (EqualsStringResource(mode, 32815))
        code = 2;
    else if (EqualsStringResource(mode, 32819))
        code = 3;
    // The mode codes are all below 8, so adding 8 sets bit 3 without disturbing them: mode 6 with
    // this edge gives 14.
    if (EqualsStringResource(edge, 32817))
        code = static_cast<uint8_t>(code + 8);
    return code;
}

uint8_t SwitchingThresholdCode(double volts)
{
    // For 2.5 V the product is 10.625; the dropped 0.625 rounds it up to 11. A negative product is
    // only truncated, because its fraction is negative too.
    const double scaled = volts * 4.25;
    if (!std::isfinite(scaled))
        return 0;
    double whole = std::trunc(scaled);
    if (scaled - whole >= 0.5)
        whole += 1.0;
    // Only the low 8 bits are stored; fold through a 64-bit integer so that
    // out-of-range values wrap instead of being undefined.
    const double folded = std::fmod(whole, 256.0);
    // 61 V scales to 259.25 and is stored as 3; -10 is stored as 246.
    return static_cast<uint8_t>(static_cast<int64_t>(folded) & 0xFF);
}

int32_t TransferChannelCount(std::string_view designation)
{
    const int32_t count = DesignationCount(designation);
    return count ? count : 16;
}

int32_t AnalogRowCount(std::string_view designation)
{
    return DesignationRows(designation,
                           BehavesLike(designation, ModuleKind::Sensor, KindAspect::Capabilities) ? 1 : 16);
}

int32_t DigitalRowCount(std::string_view designation)
{
    return DesignationRows(designation, 16);
}

namespace {

// Bits of `count` channels from `first`, within the 32 of a table.
uint32_t ChannelBits(int32_t first, int32_t count)
{
    // The loop limits keep the shift within 0 to 31, since shifting a 32-bit value further is
    // undefined. Channels outside the table are dropped silently.
    uint32_t bits = 0;
    for (int32_t n = first; n < first + count && n < 32; ++n)
        if (n >= 0)
            bits |= 1u << n;
    return bits;
}

} // namespace

uint32_t DialogChannelMask(std::string_view d)
{
    // One line per dialog that opens, with the rows its grids fill and read back.
    const uint32_t dialogs = KindDialogs(d);
    // KindDialogs packs the dialogs into one word, with the enumerator's value as the bit number.
    const auto opens = [dialogs](ModuleDialog dialog) {
        return (dialogs & (1u << static_cast<unsigned>(dialog))) != 0;
    };
    // The ranges are joined by OR, so overlapping dialogs do no harm. A digital dialog with 8 rows
    // gives 0x00FF00FF: inputs in bits 0 to 7, outputs from bit 16.
    uint32_t mask = 0;
    if (opens(ModuleDialog::Analog)) // analog grid; the counter grid below it on XCP modules
        mask |= ChannelBits(0, std::max(AnalogRowCount(d), ExtCounterRowCount(d)));
    if (opens(ModuleDialog::Thermo) || opens(ModuleDialog::Pt100))
        mask |= ChannelBits(0, TransferChannelCount(d));
    if (opens(ModuleDialog::Digital))
        mask |= ChannelBits(0, DigitalRowCount(d)) | ChannelBits(kDigitalOutputChannel, DigitalRowCount(d));
    if (opens(ModuleDialog::Universal))
        mask |= ChannelBits(0, kUniversalGridRows);
    if (opens(ModuleDialog::Counter))
        mask |= ChannelBits(0, ExtCounterRowCount(d)); // the counter grid counts its rows the same way
    if (opens(ModuleDialog::Sensor) || opens(ModuleDialog::Dms))
        mask |= ChannelBits(0, AnalogRowCount(d));
    if (opens(ModuleDialog::SingleSensor) || opens(ModuleDialog::FlowRate))
        mask |= ChannelBits(0, 1);
    if (opens(ModuleDialog::Gateway))
        mask |= ChannelBits(0, kGatewayGridRows);
    if (opens(ModuleDialog::Mixed)) // the analog rows, then the counter rows
        mask |= ChannelBits(0, kMixAnalogChannels) | ChannelBits(kMixFirstCounterChannel, kMixAnalogChannels);
    return mask;
}

bool ChannelOnDevice(std::string_view designation, int32_t channel)
{
    return channel >= 0 && channel < KindBusRecords(designation);
}
