// What a module can do, from its designation, product number and firmware
// version (all version comparisons unsigned), and its firmware version on the bus.
#include <algorithm>
#include <cmath>
#include <string>

#include "model/BusAccess.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "model/VoskObjects.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/TextParts.h"

namespace {

// Row of the status / bit-rate / 83.3 kbit/s tables (first match on the designation).
int CapabilityRow(const std::string& d)
{
    // The order of the tests picks the row: a designation that fits several gets the first. An
    // analog one containing both "p" and "HT" lands in row 1, because "p" is tested before "HT".
    bool quvena = BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities);
    if (quvena && platform::Contains(d, "p"))
        return 1;
    if (quvena && platform::Contains(d, "HT"))
        return 2;
    if (quvena)
        return 3;
    if (BehavesLike(d, ModuleKind::Dms, KindAspect::Capabilities))
        return 4;
    if (BehavesLike(d, ModuleKind::Pt100, KindAspect::Capabilities))
        return 5;
    const auto plainLike = [&](ModuleKind kind) { return IsKindWordLike(d, kind, KindAspect::Capabilities); };
    if (plainLike(ModuleKind::Pressure) || plainLike(ModuleKind::FlowSensor))
        return 6;
    if (plainLike(ModuleKind::FlowRate) || plainLike(ModuleKind::CanClock))
        return 7;
    if (BehavesLike(d, ModuleKind::Sensor, KindAspect::Capabilities))
        return 8;
    if (BehavesLike(d, ModuleKind::Counter, KindAspect::Capabilities)) {
        // Only the 4- and 8-channel counters have a version threshold. Any other count gives row
        // 11, which Evaluate answers with false at every version.
        const int32_t channels = DesignationCount(d, {4, 8});
        return channels == 4 ? 9 : channels == 8 ? 10 : 11;
    }
    if (BehavesLike(d, ModuleKind::Digital, KindAspect::Capabilities))
        return 12;
    if (BehavesLike(d, ModuleKind::UniWord, KindAspect::Capabilities))
        return 13;
    if (BehavesLike(d, ModuleKind::Thermo, KindAspect::Capabilities))
        return 14;
    // No kind matched: row 15 makes all three table questions false.
    return 15;
}

// Thresholds of one table: "V > above[row]" for the simple rows; rows 3 and 14
// have their own windows, given by the low bound of row 3 and the limit of row 14.
struct CapabilityTable {
    // The tables below list values for rows 0 to 13 only, so the language sets the last two
    // entries to 0. Evaluate handles rows 14 and 15 before it reads this array. CapabilityRow
    // starts at 1, so row 0 is just a filler that keeps index and row equal.
    uint32_t above[16]; // index = row; unused for rows 3, 7, 11, 14, 15
    uint32_t row3Low;   // 3: row3Low < V < 1100 or V > 1199
    uint32_t row14;     // 14: V > row14, or 48 <= V <= 999
};

// Shared by the three table-driven tests: the designation picks the row, then the row's rule is
// applied to the version. A new row needs a value in each table, or its own case here if one lower
// threshold can't express it.
bool Evaluate(const CapabilityTable& t, const std::string& d, uint32_t v)
{
    int row = CapabilityRow(d);
    switch (row) {
    case 3:
        // With row3Low = 1008, versions 1009 to 1099 pass, 1100 to 1199 fail, and 1200 upwards
        // pass again. The comparison is strict, so 1008 itself fails.
        return (v > t.row3Low && v < 1100) || v > 1199;
    case 7:
        // Row 7 has the capability at every version, including 0.
        return true;
    case 11:
    case 15:
        return false;
    case 14:
        // Two number ranges meet here: short versions such as 48, shown as 4.8, and four-digit
        // ones. With row14 = 4010, 47 fails, 48 passes, 1000 to 4010 fail and 4011 passes.
        return v > t.row14 || (v >= 48 && v <= 999);
    default:
        return v > t.above[row];
    }
}

//                                       row: 0  1     2     3  4     5     6     7  8     9     10    11 12    13
constexpr CapabilityTable kStatusQuery = {
    {0, 1013, 1099, 0, 1014, 1005, 1099, 0, 1100, 1104, 1012, 0, 1101, 1018}, 1008, 4010};
// Differs from kStatusQuery in rows 1, 4 and 5 and in both row limits. In row 3, version 1009 can
// be asked for its status but can't change the bit rate; 1010 can do both.
constexpr CapabilityTable kBaudrateChange = {
    {0, 1014, 1099, 0, 1015, 1007, 1099, 0, 1100, 1104, 1012, 0, 1101, 1018}, 1009, 4009};
constexpr CapabilityTable k83kBaud = {
    {0, 1015, 1099, 0, 1018, 1008, 1099, 0, 1100, 1104, 1012, 0, 1101, 1018}, 1010, 4010};

// Replaces each "%s" of a table text in turn; texts from the table are never used as printf formats.
std::string Substitute(const std::string& text, std::initializer_list<std::string> args)
{
    // The output is built separately and inserted arguments are not scanned again, so a "%s"
    // inside a designation stays as it is.
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        // Once the arguments run out, a further "%s" is copied literally; surplus arguments are
        // dropped. A "%" at the very end is copied too, since the length check comes before the
        // look at the next character.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && arg != args.end()) {
            out += *arg++;
            // Skips the "s"; the loop's own increment has only moved past the "%".
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Callers must test the result: it is null without a configuration.
IVoskObjects* VoskObjects()
{
    return g_pConfiguration ? g_pConfiguration->GetVoskObjects() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- versions

uint32_t CModule::GetFirmwareVersion() const
{
    // A header word of 1 is a marker, not a version: the real number is then in m_extraVersion.
    // Any other word is the version itself, so 1104 is returned as 1104.
    uint16_t word = m_header.GetVersion();
    return word == 1 ? static_cast<uint32_t>(m_extraVersion) : word;
}

std::string CModule::GetFirmwareVersionText() const
{
    return FormatFirmwareVersion(GetFirmwareVersion(), GetDesignation());
}

// Decides, together with a header word of 1, where the bus functions below read and store the
// version. The "HT" test comes first and overrides both later conditions.
bool UsesExtraVersionNumber(std::string_view designation)
{
    if (platform::Contains(designation, "HT") || platform::Contains(designation, "ht"))
        return false;
    return BehavesLike(designation, ModuleKind::Thermo, KindAspect::Firmware) ||
           HasSecondFamilyWord(designation, SecondFamilyWord::Jugan);
}

// Yields one of two notations: "4.8" for thermo designations that pass all the exclusions,
// "1.1.04" for the rest. The designation has to be the module's own, because the number alone
// doesn't tell which applies.
std::string FormatFirmwareVersion(uint32_t version, std::string_view designation)
{
    // Only the low 16 bits count, so the value is never negative and the digits carry no sign.
    int32_t v = static_cast<int32_t>(version & 0xFFFF);
    if (BehavesLike(designation, ModuleKind::Thermo, KindAspect::Firmware) && !platform::Contains(designation, "HT") &&
        !HasSecondFamilyWord(designation, SecondFamilyWord::Vosk) &&
        !HasSecondFamilyWord(designation, SecondFamilyWord::Jugan)) {
        // Padding to two digits guarantees a digit before the point: 48 becomes "4.8" and 5
        // becomes "05", then "0.5". The split is counted from the end, so 123 gives "12.3".
        std::string t = platform::FormatC("%02d", v);
        return t.substr(0, t.size() - 1) + "." + t.substr(t.size() - 1);
    }
    // Padding to four digits keeps n - 3 at 1 or more, so the cuts below stay inside the text.
    // 1104 becomes "1.1.04", 23 becomes "0.0.23", and a five-digit 12345 becomes "12.3.45".
    std::string t = platform::FormatC("%04d", v);
    size_t n = t.size();
    return t.substr(0, n - 3) + "." + t.substr(n - 3, 1) + "." + t.substr(n - 2);
}

// ---------------------------------------------------------------- capability tests

bool CModule::IsAnalogProductNumber() const
{
    // The analog kind's products; of a combined box, the analog half.
    if (ProductBehavesLike(m_productNumber, ModuleKind::Analog, KindAspect::Capabilities))
        return true;
    // A combined box is one product number for two halves; the last digit of the serial number
    // tells them apart, and 2 is the analog half. An unknown product number gives null and so
    // false.
    const KindProduct* product = KindProductOf(m_productNumber);
    return product && product->box == ProductBox::Combined && LastSerialDigit() == 2;
}

bool CModule::SupportsStatusQuery() const
{
    return Evaluate(kStatusQuery, GetDesignation(), GetFirmwareVersion());
}

bool CModule::SupportsCanBaudrateChange() const
{
    return Evaluate(kBaudrateChange, GetDesignation(), GetFirmwareVersion());
}

bool CModule::Supports83kBaud() const
{
    return Evaluate(k83kBaud, GetDesignation(), GetFirmwareVersion());
}

bool CModule::IsAveragingCapable() const
{
    std::string d = GetDesignation();
    // An analog "HT" type is excluded unless it also contains "p". The version limit means 1200,
    // shown as 1.2.00, is the first to pass.
    if (BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities))
        return (platform::Contains(d, "p") || !platform::Contains(d, "HT")) && GetFirmwareVersion() > 1199;
    // DMS designations qualify at any version.
    return BehavesLike(d, ModuleKind::Dms, KindAspect::Capabilities);
}

bool CModule::IsDmsOrAnalogProduct() const
{
    // The CCP route has no version limit; the XCP route below needs an analog product from 4800
    // on.
    if (m_protocol == kProtocolCcp && IsDmsModule())
        return true;
    return UsesXcp() && IsAnalogProductNumber() && GetFirmwareVersion() >= 4800;
}

bool CModule::IsXcpAnalogProduct() const
{
    // Stricter than the XCP half of IsDmsOrAnalogProduct: the designation must be analog as well
    // as the product number.
    return BehavesLike(GetDesignation(), ModuleKind::Analog, KindAspect::Capabilities) && UsesXcp() &&
           IsAnalogProductNumber() && GetFirmwareVersion() >= 4800;
}

bool CModule::IsXcpAnalogProductAlt() const
{
    // The same conditions as IsXcpAnalogProduct with a later start, so a module at 4800 to 6199
    // passes that test but not this one.
    return BehavesLike(GetDesignation(), ModuleKind::Analog, KindAspect::Capabilities) && UsesXcp() &&
           IsAnalogProductNumber() && GetFirmwareVersion() >= 6200;
}

bool CModule::IsCcpAnalogPlain() const
{
    std::string d = GetDesignation();
    // Uses the same analog rule as IsAveragingCapable, but only for CCP modules and without the
    // DMS kind.
    return m_protocol == kProtocolCcp && BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities) &&
           (platform::Contains(d, "p") || !platform::Contains(d, "HT")) && GetFirmwareVersion() > 1199;
}

bool CModule::HasFirmwareAbove() const
{
    if (m_protocol != kProtocolCcp)
        return false;
    std::string d = GetDesignation();
    uint32_t v = GetFirmwareVersion();
    if (BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities)) {
        // "p" is tested before "HT", so a type with both starts at 1200. A plain "HT" type starts
        // at 1202, and DMS below at 1026.
        if (platform::Contains(d, "p"))
            return v > 1199;
        if (platform::Contains(d, "HT"))
            return v > 1201;
        return v > 1199;
    }
    return BehavesLike(d, ModuleKind::Dms, KindAspect::Capabilities) && v > 1025;
}

bool CModule::HasSensorSupply() const
{
    // For XCP modules the product table alone decides and the designation is never looked at. An
    // unknown product number counts as None.
    if (UsesXcp()) {
        const KindProduct* product = KindProductOf(m_productNumber);
        switch (product ? product->supply : ProductSupply::None) {
        case ProductSupply::Every:
            return true;
        case ProductSupply::FromSecond:
            // The last serial digit selects the unit within the product: here 2 to 9 have the
            // supply, 0 and 1 don't.
            return LastSerialDigit() >= 2;
        case ProductSupply::AnalogHalf:
            return LastSerialDigit() == 2;
        case ProductSupply::None:
            break;
        }
        return false;
    }
    std::string d = GetDesignation();
    // An analog designation ending in "p" is turned down here unless it contains "HP"; it can
    // still pass through one of the kinds below.
    if (BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities) &&
        (platform::Contains(d, "HP") || d.back() != 'p'))
        return true;
    return BehavesLike(d, ModuleKind::Dms, KindAspect::Capabilities) ||
           BehavesLike(d, ModuleKind::Counter, KindAspect::Capabilities) ||
           BehavesLike(d, ModuleKind::UniversalWord, KindAspect::Capabilities);
}

bool CModule::IsAnalogHpNew() const
{
    std::string d = GetDesignation();
    // "HP" passes at any version; other analog types need 2000 or later. IsAnalogHtNew follows the
    // same pattern with "HT".
    return BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities) &&
           (platform::Contains(d, "HP") || GetFirmwareVersion() >= 2000);
}

bool CModule::IsAnalogLv() const
{
    std::string d = GetDesignation();
    return BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities) && platform::Contains(d, "LV");
}

bool CModule::IsAnalogHtNew() const
{
    std::string d = GetDesignation();
    return BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities) &&
           (platform::Contains(d, "HT") || GetFirmwareVersion() >= 2000);
}

bool CModule::SupportsCurrentAndIcpInputs() const
{
    return UsesXcp() && IsAnalogProductNumber() && GetFirmwareVersion() >= 6402;
}

bool CModule::IsNewFirmware8or4() const
{
    std::string d = GetDesignation();
    uint32_t v = GetFirmwareVersion();
    const int32_t channels = DesignationCount(d, {4, 8});
    // For 8 channels two ranges pass: up to 22, and 1000 to 4010. So 22 passes, 23 and 999 fail,
    // 1000 passes. For 4 channels the limit is 28, and any other count is false.
    if (channels == 8)
        return (v >= 1000 && v <= 4010) || v < 23;
    return channels == 4 && v < 29;
}

bool CModule::IsNewAnalog() const
{
    std::string d = GetDesignation();
    // The two protocols use separate version ranges: XCP analog modules start at 4602, others at
    // 1300. "HP" is excluded only in the second case.
    if (UsesXcp())
        return BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities) && GetFirmwareVersion() > 4601;
    return BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities) && !platform::Contains(d, "HP") &&
           GetFirmwareVersion() > 1299;
}

bool CModule::IsStandardLineProduct() const
{
    const KindProduct* product = KindProductOf(m_productNumber);
    // The product is tested for null before its line is read, because unknown product numbers have
    // no table entry.
    return UsesXcp() && product && product->line == ProductLine::Standard;
}

bool CModule::IsKnownProductOrSl() const
{
    const KindProduct* product = KindProductOf(m_productNumber);
    // Includes everything IsStandardLineProduct accepts and adds the Sl line, again for XCP only.
    return IsStandardLineProduct() || (UsesXcp() && product && product->line == ProductLine::Sl);
}

bool CModule::HasNewAnalogOrThermoFirmware() const
{
    std::string d = GetDesignation();
    uint32_t v = GetFirmwareVersion();
    // Analog starts at 4600, thermo at 7000. GetSwitchBit0 and SetSwitchBit0 both depend on this
    // test, so changing a limit also changes which modules have their switches read and written.
    return UsesXcp() && ((BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities) && v > 4599) ||
                         (BehavesLike(d, ModuleKind::Thermo, KindAspect::Capabilities) && v > 6999));
}

bool CModule::IsAnalogProduct() const
{
    // Second family: the analog products (a combined box's analog half only);
    // first family: every analog ("Quvena") designation.
    if (UsesXcp())
        return IsAnalogProductNumber();
    return BehavesLike(GetDesignation(), ModuleKind::Analog, KindAspect::Capabilities);
}

bool CModule::IsAnalogWithScaling() const
{
    // Second family: the analog products. First family: analog designations
    // without HP, DMS, counter or universal words; a "p" type only when the
    // "p" is the designation's last character.
    if (UsesXcp())
        return IsAnalogProductNumber();
    std::string d = GetDesignation();
    // The further kind tests matter because a designation may match more than one kind: one that
    // is analog and also DMS, counter or universal is refused.
    if (!BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities) || platform::Contains(d, "HP") ||
        BehavesLike(d, ModuleKind::Dms, KindAspect::Capabilities) ||
        BehavesLike(d, ModuleKind::Counter, KindAspect::Capabilities) ||
        BehavesLike(d, ModuleKind::UniversalWord, KindAspect::Capabilities))
        return false;
    return !platform::Contains(d, "p") || d.back() == 'p';
}

bool CModule::HasFactoryOption(uint32_t optionBits) const
{
    // These modules are answered from protocol, product and version, without asking for factory
    // options; optionBits has no effect on this path.
    if (GetFirmwareVersion() <= 4809 && platform::Contains(GetFullDesignation(), "JuganBox3"))
        return IsDmsOrAnalogProduct();
    // By the full serial, so that a grid's working copy finds its module too.
    int index = FindModuleBySerial(GetSerialNumber());
    IVoskObjects* vosk = VoskObjects();
    uint32_t options = 0;
    if (index < 0 || !vosk || !vosk->GetFactoryOptions(index, options))
        return false;
    // One matching bit is enough: with optionBits 6 and options 2 the answer is true. A caller
    // that needs several options together must ask for each separately.
    return (options & optionBits) != 0;
}

int32_t CModule::GetCommandSettleTime() const
{
    std::string d = GetDesignation();
    // "p" types need no settling, even when they also contain "HT", so this test must stay ahead
    // of the next one.
    if (!BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities) || platform::Contains(d, "p"))
        return 0;
    if (platform::Contains(d, "HT"))
        return 2000;
    uint32_t v = GetFirmwareVersion();
    // The waits apply to two version windows only: 1100 to 1199 gives 4000 and 1000 to 1010 gives
    // 2000. Versions between them, such as 1050, and from 1200 on give 0.
    if (v >= 1100 && v <= 1199)
        return 4000;
    if (v >= 1000 && v <= 1010)
        return 2000;
    return 0;
}

int32_t CModule::GetResponseTimeout() const
{
    // The count is used as an index limit for the channel table below, so it is held within the
    // table's size and can't be negative.
    int32_t count = std::clamp(GetChannelCount(), 0, CModuleChannelTable::kChannels);
    if (!IsAveragingCapable() || count == 0)
        return 10000;
    bool averaging = false, longAveraging = false;
    for (int n = 0; n < count; ++n) {
        int mode = m_table->Channel(n).GetFlags() & CModuleChannel::kFlagAveragingMask;
        // Mode 10 sets both flags: it counts as averaging and also earns the extra time at the
        // end.
        if (mode == 2 || mode == 4 || mode == 10)
            averaging = true;
        if (mode == 10)
            longAveraging = true;
    }
    double timeout = 10000;
    if (averaging && IsDmsOrAnalogProduct()) {
        for (int n = 0; n < count; ++n) {
            uint8_t tck = m_table->Channel(n).GetInputMode();
            // An input mode of 0 stands for a divisor of 1, which avoids dividing by zero. The
            // time for a channel is then 62000 for mode 0, 42000 for mode 1 and 27000 for mode 4.
            double d = tck == 0 ? 1.0 : 2.0 * tck;
            // The slowest channel decides. All channels are looked at once any one of them
            // averages, not just the averaging ones.
            timeout = std::max(timeout, 22000.0 + 40000.0 / d);
        }
    }
    int32_t result = static_cast<int32_t>(timeout);
    // Added once, however many channels use mode 10, and also when the product test above left the
    // base at 10000. One mode 10 channel with input mode 0 can reach 122000.
    if (longAveraging)
        result += 60000;
    return result;
}

// ---------------------------------------------------------------- firmware on the bus

bool CModule::ReadFirmwareVersionFromModule(uint16_t& version) const
{
    // A module without an index in the configuration can't be addressed on the bus, so the read
    // fails before any access.
    int index = IndexOfModule(this);
    IModuleBusAccess* bus = g_pConfiguration ? g_pConfiguration->GetBus() : nullptr;
    if (index < 0 || !bus)
        return false;
    // Mirrors where the version is stored: marker 1 in the header plus a suitable designation
    // means the separate number. IsFirmwareVersionInSync and UpdateFirmwareVersionFromModule
    // repeat this condition and must be changed with it.
    if (m_header.GetVersion() == 1 && UsesExtraVersionNumber(GetDesignation())) {
        uint32_t v = 0;
        // The bus calls report success as 1, unlike ReadSwitches and WriteSwitches below, where 0
        // is success.
        if (bus->GetFirmwareVersion(index, v, 0) != 1)
            return false;
        version = static_cast<uint16_t>(v);
        return true;
    }
    uint8_t bytes[2] = {};
    if (bus->ReadMemory(index, ModuleHeaderAddress(GetDesignation()), 0, 2, bytes, 0) != 1)
        return false;
    // The low byte comes first: the bytes 0x50, 0x04 give 0x0450, which is 1104.
    version = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

// Has three results: 1 for equal, 0 for different, -1 when the module could not be read. As -1
// counts as true in a condition, callers must compare with 1.
int CModule::IsFirmwareVersionInSync() const
{
    uint16_t v = 0;
    if (!ReadFirmwareVersionFromModule(v))
        return -1;
    bool extra = m_header.GetVersion() == 1 && UsesExtraVersionNumber(GetDesignation());
    uint32_t stored = extra ? static_cast<uint32_t>(m_extraVersion) : m_header.GetVersion();
    return stored == v ? 1 : 0;
}

bool CModule::UpdateFirmwareVersionFromModule()
{
    // The stored version is changed only after a successful read; on failure the module keeps what
    // it had.
    uint16_t v = 0;
    if (!ReadFirmwareVersionFromModule(v))
        return false;
    // Writes to the field the version was read for. With the marker in use the header word stays
    // 1, so GetFirmwareVersion continues to look in m_extraVersion.
    if (m_header.GetVersion() == 1 && UsesExtraVersionNumber(GetDesignation()))
        m_extraVersion = v;
    else
        m_header.SetVersion(v);
    return true;
}

bool CModule::ShowFirmwareVersionInfo() const
{
    uint16_t v = 0;
    if (!ReadFirmwareVersionFromModule(v))
        return false;
    // The arguments fill the text's placeholders in this order: designation, serial number, stored
    // version, version read from the module. A translated text must keep that order.
    std::string text = Substitute(platform::LoadStringResource(62001),
                                  {GetDesignation(), platform::FormatInt32(GetSerialNumber()), GetFirmwareVersionText(),
                                   FormatFirmwareVersion(v, GetDesignation())});
    // True only for Yes. No and a failed read both give false, so the caller can't tell them
    // apart.
    return platform::ShowMessage(text, platform::LoadStringResource(61385), platform::MB_YESNO) == platform::IDYES;
}

int32_t CModule::GetSwitchBit0() const
{
    if (!HasNewAnalogOrThermoFirmware())
        return 0;
    int index = IndexOfModule(this);
    IVoskObjects* vosk = VoskObjects();
    // Without an index or an object the bit is reported as 1, whereas a failed read or an
    // unsuitable module reports 0.
    if (index < 0 || !vosk || !vosk->HasObject(index))
        return 1;
    uint32_t word = 0;
    if (vosk->ReadSwitches(index, word) != 0)
        return 0;
    return static_cast<int32_t>(word & 1);
}

bool CModule::SetSwitchBit0(bool on)
{
    if (!HasNewAnalogOrThermoFirmware())
        return false;
    int index = IndexOfModule(this);
    IVoskObjects* vosk = VoskObjects();
    if (index < 0 || !vosk || !vosk->HasObject(index))
        return false;
    uint32_t word = 0;
    // The current word must be known before writing: a failed read stops here, since writing would
    // otherwise clear the other switches.
    if (vosk->ReadSwitches(index, word) != 0)
        return false;
    // Changes bit 0 and keeps the rest: switching off turns binary 1011 into 1010.
    word = on ? (word | 1u) : (word & ~1u);
    return vosk->WriteSwitches(index, word) == 0;
}

// ---------------------------------------------------------------- known versions

namespace {

// Cuts a comma-separated literal into its items, dropping spaces and empty items, so a doubled or
// trailing comma does no harm. The order of the literal is kept.
FirmwareVersionTable::List Split(const char* list)
{
    FirmwareVersionTable::List out;
    std::string item;
    for (const char* p = list;; ++p) {
        // The terminating zero is treated like a comma so that the last item is stored before the
        // function returns.
        if (*p == ',' || *p == 0) {
            if (!item.empty())
                out.push_back(item);
            item.clear();
            if (*p == 0)
                return out;
        } else if (*p != ' ') {
            item += *p;
        }
    }
}

} // namespace

FirmwareVersionTable::List FirmwareVersionTable::GetVoskAnalogVersions() const
{
    return Split("2.0.0, 2.2.0, 2.6.0, 3.0.0, 3.1.0, 3.3.0, 3.4.0, 3.6.0, 3.8.0, 3.9.0, 4.1.0, 4.1.3, 4.2.0, 4.4.0, "
                 "4.6.0, 4.6.2, 4.6.4, 4.8.2, 4.8.6, 5.0.0");
}
FirmwareVersionTable::List FirmwareVersionTable::GetVoskThermoVersions() const
{
    return Split("4.0.6, 4.0.9, 4.1.0, 4.2.0, 4.2.6, 4.2.7, 4.4.5, 4.4.6, 4.4.8, 4.5.0, 4.5.2, 4.6.0, 4.9.0, 5.0.1, "
                 "5.4.0, 6.0.0, 6.0.6");
}
FirmwareVersionTable::List FirmwareVersionTable::GetAnalogVersions() const
{
    return Split("1.0.04, 1.0.07, 1.0.08, 1.0.09, 1.0.10, 1.1.04, 1.2.00, 1.2.01, 1.2.02, 1.2.03, 1.2.04, 1.3.00");
}
FirmwareVersionTable::List FirmwareVersionTable::GetAnalogHtVersions() const
{
    return Split("1.0.00, 1.0.02, 1.0.04, 1.0.05, 1.2.00, 1.2.01, 1.2.02");
}
FirmwareVersionTable::List FirmwareVersionTable::GetAnalogPVersions() const
{
    return Split("1.0.01, 1.0.02, 1.0.03, 1.0.04, 1.0.05, 1.0.06, 1.0.07, 1.0.08, 1.0.09, 1.0.13, 1.0.16, 1.2.00, "
                 "1.2.01, 1.3.00");
}
FirmwareVersionTable::List FirmwareVersionTable::GetCounter4Versions() const
{
    return Split("1.1.04, 1.1.05, 1.2.02");
}
FirmwareVersionTable::List FirmwareVersionTable::GetCounterVersions() const
{
    return Split("1.0.11, 1.0.13, 1.0.14, 1.0.16, 1.1.05");
}
FirmwareVersionTable::List FirmwareVersionTable::GetDigitalVersions() const
{
    return Split("1.0.00, 1.0.01, 1.0.03, 1.0.19, 1.1.00, 1.1.01");
}
FirmwareVersionTable::List FirmwareVersionTable::GetDmsVersions() const
{
    return Split("1.0.07, 1.0.08, 1.0.13, 1.0.16, 1.0.18, 1.0.19, 1.0.21, 1.0.22, 1.0.23, 1.0.24, 1.0.25, 1.0.26, "
                 "1.0.27, 1.0.28, 1.0.29, 1.0.30, 1.0.32, 1.0.33, 1.0.35, 1.0.36, 1.0.37");
}
FirmwareVersionTable::List FirmwareVersionTable::GetPt100Versions() const
{
    return Split("1.0.01, 1.0.03, 1.0.06, 1.0.07, 1.0.09");
}
FirmwareVersionTable::List FirmwareVersionTable::GetThermoVersions() const
{
    // These entries use the short notation that FormatFirmwareVersion gives for plain thermo
    // designations, 48 as "4.8"; the HT list uses the long one, 4011 as "4.0.11".
    return Split("2.1, 2.2, 2.4, 3.2, 4.2, 4.4, 4.5, 4.6, 4.7, 4.8, 4.9, 5.0, 5.1, 5.3, 5.4");
}
FirmwareVersionTable::List FirmwareVersionTable::GetThermoHtVersions() const
{
    return Split("4.0.05, 4.0.06, 4.0.09, 4.0.11, 4.0.12");
}
FirmwareVersionTable::List FirmwareVersionTable::GetUniversalVersions() const
{
    return Split("1.0.18, 1.0.19");
}

// Goes from the most specific list to the general ones, and the first match wins.
FirmwareVersionTable::List FirmwareVersionTable::GetVersionsFor(std::string_view d) const
{
    // Must come before the general analog and thermo tests, which would otherwise return the
    // first-family lists. A Box or Qj designation of another kind falls through to the tests
    // below.
    if (HasSecondFamilyWord(d, SecondFamilyWord::Box) || HasSecondFamilyWord(d, SecondFamilyWord::Qj)) {
        if (BehavesLike(d, ModuleKind::Analog, KindAspect::Firmware))
            return GetVoskAnalogVersions();
        if (BehavesLike(d, ModuleKind::Thermo, KindAspect::Firmware))
            return GetVoskThermoVersions();
    }
    if (BehavesLike(d, ModuleKind::Analog, KindAspect::Firmware)) {
        // Here "HT" is tested before "p", the reverse of CapabilityRow: a designation with both
        // gets the HT list.
        if (platform::Contains(d, "HT"))
            return GetAnalogHtVersions();
        if (platform::Contains(d, "p"))
            return GetAnalogPVersions();
        return GetAnalogVersions();
    }
    if (BehavesLike(d, ModuleKind::Thermo, KindAspect::Firmware))
        return platform::Contains(d, "HT") ? GetThermoHtVersions() : GetThermoVersions();
    if (BehavesLike(d, ModuleKind::Counter, KindAspect::Firmware))
        return DesignationCount(d, {4, 8}) == 4 ? GetCounter4Versions() : GetCounterVersions();
    if (BehavesLike(d, ModuleKind::Digital, KindAspect::Firmware))
        return GetDigitalVersions();
    if (BehavesLike(d, ModuleKind::Dms, KindAspect::Firmware))
        return GetDmsVersions();
    if (BehavesLike(d, ModuleKind::Pt100Word, KindAspect::Firmware))
        return GetPt100Versions();
    if (BehavesLike(d, ModuleKind::UniWord, KindAspect::Firmware))
        return GetUniversalVersions();
    // An unmatched designation gives an empty list, so callers must not assume a first entry.
    return {};
}
