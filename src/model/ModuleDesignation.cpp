// Designation vocabulary of the modules: type codes, channel counts, connector
// variants, full and display names, box devices and kind comparison. Every test
// is a byte-wise, case-sensitive substring test unless it says exact.
#include <string>

#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/Numbers.h"
#include "platform/TextParts.h"

namespace {

bool IsCombinedBox(const KindProduct* product)
{
    return product && product->box == ProductBox::Combined;
}

// A negative serial gives -1 and so matches neither half of a combined box; 12342 gives 2.
int LastDigitOf(int32_t serial)
{
    return serial < 0 ? -1 : serial % 10;
}

} // namespace

// Returns an empty string when the product is unknown or has no internal name, which
// GetFullDesignation uses as the signal to try the type name. For a combined box, serial 1231 puts
// the Dobrix32 prefix before the internal name, 1232 the Quvena8 prefix, and 1235 leaves the name
// bare.
std::string DesignationFromProductNumber(int32_t productNumber, int32_t serial)
{
    // The product tables are the rows' (ModuleKindRow::products).
    const KindProduct* product = KindProductOf(productNumber);
    if (!product || !product->internal)
        return std::string();
    std::string text = product->internal;
    if (IsCombinedBox(product)) {
        // Combined box: the device's half by the last digit of its full serial.
        switch (LastDigitOf(serial)) {
        case 1:
            return "VOSK_Dobrix32_" + text;
        case 2:
            return "VOSK_Quvena8_" + text;
        default:
            break;
        }
    }
    return text;
}

// The whole designation must equal a listed name; a longer word that merely contains one gives an
// empty string.
std::string DesignationFromTypeName(std::string_view designation)
{
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"Dobrix8HTL", "VOSK_Dobrix_8HTL_CAN"},  {"Dobrix8KXHTL", "VOSK_KX_Dobrix_8L_CAN"},
        {"Dobrix8L", "VOSK_Dobrix_8L_CAN"},      {"Dobrix32R", "VOSK_Dobrix32_JuganBox3"},
        {"Quvena8HT", "VOSK_Quvena8_JuganBox3"}, {"QuvenaBox8", "QuvenaBox_8"},
    };
    for (const auto& [name, internal] : kNames) {
        if (designation == name)
            return internal;
    }
    return std::string();
}

int32_t CModule::GetTypeCode() const
{
    return KindTypeCode(GetDesignation());
}

int32_t CModule::GetChannelCount() const
{
    return KindChannelCount(GetDesignation());
}

// Yields 0, 2 or 3 for thermocouple modules, 1 for Pt100 and 4 for everything else. The order
// matters: the kinds answering 4 are tested first, so a designation that also behaves like a
// thermocouple module does not reach the letter tests.
int32_t CModule::GetThermoVariant() const
{
    std::string d = GetDesignation();
    const auto like = [&](ModuleKind kind) { return BehavesLike(d, kind, KindAspect::Capabilities); };
    const auto plainLike = [&](ModuleKind kind) { return IsKindWordLike(d, kind, KindAspect::Capabilities); };
    if (plainLike(ModuleKind::Pressure) || plainLike(ModuleKind::Sensor) || plainLike(ModuleKind::FlowRate) ||
        plainLike(ModuleKind::CanClock))
        return 4;
    if (like(ModuleKind::Gateway) || like(ModuleKind::Analog) || like(ModuleKind::Dms))
        return 4;
    if (like(ModuleKind::Pt100))
        return 1;
    if (like(ModuleKind::Thermo)) {
        size_t digit = d.find_first_of("0123456789");
        if (digit == std::string::npos)
            return 3;
        // Only the part from the first digit on is searched, so letters in the leading word do not
        // count. L is tested before R: a tail of "8HTL" gives 0, "32R" gives 2 and a plain "8"
        // gives 3. The view points into d, which must stay unchanged while it is used.
        std::string_view tail = std::string_view(d).substr(digit);
        if (platform::Contains(tail, "L"))
            return 0;
        if (platform::Contains(tail, "R"))
            return 2;
        return 3;
    }
    return 4;
}

// An XCP module is named by product number first and by type name second, and the result is empty
// when neither is known. Other modules always get the prefixed designation.
std::string CModule::GetFullDesignation() const
{
    if (UsesXcp()) {
        std::string text = DesignationFromProductNumber(m_productNumber, GetSerialNumber());
        if (text.empty())
            text = DesignationFromTypeName(GetDesignation());
        return text;
    }
    return "ZEB_" + GetDesignation();
}

std::string CModule::GetDisplayName() const
{
    if (UsesXcp()) {
        const KindProduct* product = KindProductOf(m_productNumber);
        if (IsCombinedBox(product)) {
            const int digit = LastSerialDigit();
            // The halves array is indexed only for digits 1 and 2. Any other digit, or a half
            // without a name, ends in an empty string and not in the designation.
            const char* half = digit == 1 || digit == 2 ? product->halves[digit - 1] : nullptr;
            return half ? half : std::string();
        }
        if (product && product->display)
            return product->display;
    }
    return GetDesignation();
}

// Gives the number of channels on the devices before this one in the box, assuming equal devices:
// with 8 channels, a serial ending in 3 gives 8 * 2 = 16.
int32_t CModule::GetBoxChannelOffset() const
{
    if (!UsesXcp() || !IsMultiDeviceBox())
        return 0;
    std::string serial = GetSerialNumberText();
    if (serial.empty())
        return 0;
    char last = serial.back();
    // Devices are numbered from 1; anything else has no place in the box.
    if (last < '1' || last > '9')
        return 0;
    return GetChannelCount() * (last - '1');
}

// The last character of a box serial is the device's place. In a combined box 12342 becomes
// "1234-2"; in a multi-device box with 8 channels per device it becomes "1234 (Ch 9-16)". Without
// the channel part, devices of one box that differ only in that digit show the same text.
std::string CModule::GetSerialText(bool withChannels) const
{
    std::string serial = GetSerialNumberText();
    if (!IsBoxDevice() || serial.empty())
        return serial;
    if (IsCombinedBox(KindProductOf(m_productNumber)))
        return serial.substr(0, serial.size() - 1) + "-" + serial.back();
    std::string text = serial.substr(0, serial.size() - 1);
    if (withChannels) {
        int32_t offset = GetBoxChannelOffset();
        text +=
            " (Ch " + platform::FormatInt32(offset + 1) + "-" + platform::FormatInt32(offset + GetChannelCount()) + ")";
    }
    return text;
}

bool CModule::UsesXcp() const
{
    return m_productNumber != 0 && m_protocol == kProtocolXcp;
}

int32_t CModule::GetXcpProductNumber() const
{
    return UsesXcp() ? m_productNumber : 0;
}

bool CModule::IsBoxDevice() const
{
    const KindProduct* product = KindProductOf(m_productNumber);
    return UsesXcp() && product && product->box != ProductBox::None;
}

// The protocol is not tested here, unlike in IsBoxDevice, so GetBoxChannelOffset asks UsesXcp
// separately.
bool CModule::IsMultiDeviceBox() const
{
    const KindProduct* product = KindProductOf(m_productNumber);
    return product && product->box == ProductBox::MultiDevice;
}

bool CModule::IsDmsModule() const
{
    return BehavesLike(GetDesignation(), ModuleKind::Dms, KindAspect::Capabilities);
}

bool CModule::IsXcpDmsModule() const
{
    return UsesXcp() && IsDmsModule();
}

bool CModule::IsXcpFlowModule() const
{
    return UsesXcp() && KindHasXcpFlowObject(GetDesignation());
}

bool CModule::HasMeasurementChannels() const
{
    return KindMeasures(GetDesignation());
}

bool CModule::IsScalableChannel(int n) const
{
    std::string d = GetDesignation();
    if (!BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities) &&
        !BehavesLike(d, ModuleKind::Dms, KindAspect::Capabilities))
        return false;
    // GetChannelType answers 0 for an index outside the table, so such an index counts as scalable
    // on these modules.
    int32_t type = m_table->GetChannelType(n);
    return type == 0 || type == 2;
}

// Both sides are masked, so a configured serial of 70002 matches a reported 4466. Serials that are
// 65536 apart are told apart by the product number alone.
bool CModule::Matches(int32_t serial, int32_t productNumber) const
{
    // The module reports only the low 16 bits of its serial; box devices
    // numbered serial x 10 + j easily go beyond that.
    return (static_cast<uint32_t>(GetSerialNumber()) & 0xFFFFu) == (static_cast<uint32_t>(serial) & 0xFFFFu) &&
           m_productNumber == productNumber;
}

// The result combines two independent bits, same kind and same link. XCP modules are compared by
// product number, the others by designation, and a mixed pair never gets the kind bit.
int32_t CModule::CompareKind(const CModule& other) const
{
    int32_t result = 0;
    bool mine = UsesXcp();
    bool theirs = other.UsesXcp();
    if (mine && theirs) {
        if (m_productNumber == other.m_productNumber)
            result = kKindSame;
    } else if (!mine && !theirs) {
        std::string a = GetDesignation();
        std::string b = other.GetDesignation();
        // The plain thermocouple word names the 16-channel module.
        const auto plainOf = [](const std::string& plain, const std::string& counted) {
            return IsKindWordLike(plain, ModuleKind::Thermo, KindAspect::Capabilities) && counted == plain + "16";
        };
        // Trying the plain word on either side keeps the comparison symmetric: a plain
        // thermocouple word equals the same word followed by 16, whichever module asks.
        if (a == b || plainOf(a, b) || plainOf(b, a))
            result = kKindSame;
    }
    if (m_protocol == other.m_protocol && m_transport == other.m_transport)
        result |= kKindSameLink;
    return result;
}
