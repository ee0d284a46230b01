// Module sections of the configuration file: the section constructor of the
// module record, its writer, and the channel keys of the channel table.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <vector>

#include "model/ConfigFile.h"
#include "model/GridCodeTables.h"
#include "model/IniDocument.h"
#include "model/LoggerSection.h"
#include "model/Module.h"
#include "model/ModuleChannelTable.h"
#include "model/ModuleKinds.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "protocol/XcpCanAddress.h"

namespace {

constexpr const char* kCantReadIni = "can't read INI";

// Built in one piece: an open or save of a set-up names keys millions of times.
std::string Key(const char* word, int n)
{
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    const std::size_t length = std::strlen(word);
    std::string key;
    key.reserve(length + static_cast<std::size_t>(end - digits));
    key.append(word, length).append(digits, static_cast<std::size_t>(end - digits));
    return key;
}

std::string FormatFloatExact(float value)
{
    std::string text = platform::FormatDoubleG(value, "%g");
    for (const char* more : {"%.7g", "%.8g", "%.9g"}) {
        if (static_cast<float>(platform::ParseLeadingDouble(text)) == value)
            break;
        text = platform::FormatDoubleG(value, more);
    }
    return text;
}

// Number of channels whose keys are written. The designation rules of the
// stored files ("32" decides last, so "QuvenaBox_32_8" writes 32), but never
// fewer than the module has: a "...128" device has 32 channels, where the
// old rules would have kept only 8 and dropped the rest on the next save.
int WrittenChannelCount(std::string_view designation)
{
    const ModuleKindSet kinds(designation, KindAspect::Capabilities);
    int count = DesignationCount(designation);
    if (count == 0 || kinds.Has(ModuleKind::Thermo4))
        count = 16;
    if (kinds.Has(ModuleKind::Sensor))
        count = 2;
    if (kinds.HasAny(ModuleKind::FlowSensor, ModuleKind::Pressure, ModuleKind::FlowRate, ModuleKind::CanClock))
        count = 1;
    if (NamesBoxOf128(designation))
        count = 32;
    if (kinds.Has(ModuleKind::Mixed))
        count = 8; // four analog channels, then four counters
    return std::min(count, CModuleChannelTable::kChannels);
}

// Channels whose keys are written: the designation's count, and every
// channel the module's dialogs show and read back where those go further
// (the digital outputs 16-31, the 16 gateway rules of a "Gateway4"), so that
// what a dialog applied comes back on the next open.
uint32_t WrittenChannels(std::string_view designation)
{
    const int count = WrittenChannelCount(designation);
    const uint32_t prefix = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
    return prefix | DialogChannelMask(designation);
}

// The keys of one channel, in the order the writer puts them out.
constexpr const char* kChannelKeys[] = {
    "KANALNAME_", "COMMENT_", "OUT_",        "IDENTIFIER_",       "BITOFFSET_",
    "RANGE_",     "SAMPL_",   "TCK_TYPE_",   "SENSPOWER_",        "KANAL_DUMMY_AUX_",
    "EINHEIT_",   "OFFSET_",  "SKALIERUNG_", "AUTO_ZERO_MANUEL_", "BETW_MEAS_POINT_AVERAGING_"};
constexpr int kChannelKeyCount = static_cast<int>(std::size(kChannelKeys));

} // namespace

std::string DescribeCutModuleSection(const platform::ProfileFile& profile, size_t section, bool endsMidLine,
                                     bool mustBeWhole)
{
    // The keys every save writes, in the writer's order: the header's, then
    // the logger's or every channel's of the designation's count. The further
    // channels some dialogs add count only where the section holds one of
    // them: older files never had them.
    std::vector<std::string> keys = {"MODUL_NAME",     "MODUL_NAME_USER",       "MODUL_VERSIONSNUMMER",
                                     "PRODUCT_NUMBER", "MEASCALIBPROTOCOLTYPE", "TRANSPORTLAYERTYPE"};
    if (profile.GetInt(section, "MEASCALIBPROTOCOLTYPE", kProtocolCcp) == kProtocolXcp &&
        profile.GetInt(section, "TRANSPORTLAYERTYPE", kTransportCan) == kTransportCan) {
        keys.emplace_back("XCPMASTERADDR");
        keys.emplace_back("XCPSLAVEADDR");
    }
    keys.emplace_back("VERSION");
    if (profile.GetInt(section, "VERSION", 3) == 1)
        keys.emplace_back("VERSION_EXTRA");
    for (const char* key :
         {"READ", "WRITE", "BAUDRATE", "BYTEORDER", "SENDMOD", "DUMMY_BYTE_SAVE", "MODULE_CAN_BAUDRATE"})
        keys.emplace_back(key);
    const int headerSize = static_cast<int>(keys.size());
    const std::string designation = profile.GetString(section, "MODUL_NAME", "");
    const bool logger = IsDataLogger(designation);
    std::vector<int> channels; // numbers, 1-based
    if (logger) {
        for (std::string& key : LoggerKeysAlwaysWritten())
            keys.push_back(std::move(key));
    } else if (!KindWithoutChannels(designation)) {
        const int count = WrittenChannelCount(designation);
        uint32_t mask = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
        const uint32_t further = WrittenChannels(designation) & ~mask;
        for (int i = 0; i < CModuleChannelTable::kChannels; ++i)
            if ((further >> i & 1u) != 0 && profile.HasKey(section, Key("KANALNAME_", i + 1)))
                mask |= further;
        for (int i = 0; i < CModuleChannelTable::kChannels; ++i)
            if ((mask >> i & 1u) != 0)
                channels.push_back(i + 1);
        for (int n : channels)
            for (const char* key : kChannelKeys)
                keys.push_back(Key(key, n));
    }
    const int total = static_cast<int>(keys.size());
    auto present = [&](int i) { return profile.HasKey(section, keys[static_cast<size_t>(i)]); };
    int first = 0; // the first missing key
    while (first < total && present(first))
        ++first;
    if (first == total) {
        // Every key there, but the file ends inside the last line: its value
        // may be cut.
        if (!(mustBeWhole && endsMidLine))
            return {};
    } else {
        // A file cut off ends a section early: from some key on, every key
        // is missing. Keys missing here and there are a file written by hand
        // or by another program, which reads with the defaults as it always
        // did; so is a section of header keys alone, unless the file ends
        // inside a line or in a section that must be whole.
        for (int i = first; i < total; ++i)
            if (present(i))
                return {};
        if (first <= headerSize && !endsMidLine && !mustBeWhole)
            return {};
    }
    const std::string serial = profile.GetString(section, "MODUL_VERSIONSNUMMER", "");
    std::string text = serial.empty() || designation.empty() ? "Abschnitt [" + profile.SectionName(section) + "]"
                                                             : "Modul " + serial + " " + designation;
    if (first == total)
        text += ": letzte Zeile abgeschnitten";
    else if (first < headerSize)
        text += ": Moduldaten ab " + keys[static_cast<size_t>(first)] +
                (logger ? " und die Datenlogger-Einstellungen" : (channels.empty() ? "" : " und alle Kanäle"_cp));
    else if (logger)
        text += ": Datenlogger-Einstellungen ab " + keys[static_cast<size_t>(first)];
    else if (const int from = channels[static_cast<size_t>((first - headerSize) / kChannelKeyCount)];
             from == channels.back())
        text += ": Kanal " + std::to_string(from);
    else
        text += ": Kanäle "_cp + std::to_string(from) + "-" + std::to_string(channels.back());
    return text;
}

void CModuleChannelTable::ReadSection(const platform::ProfileFile& profile, size_t section, int32_t defaultType,
                                      int32_t firstType, int32_t secondType)
{
    SetTypeValues(firstType, secondType);
    ResetCompanions();
    // All 32 channels, whatever the module's channel count.
    for (int i = 0; i < kChannels; ++i) {
        const int n = i + 1;
        CModuleChannel& ch = Channel(i);
        ch.Clear();
        ch.SetName(profile.GetString(section, Key("KANALNAME_", n), kCantReadIni));
        SetComment(i, profile.GetString(section, Key("COMMENT_", n), ""));
        uint8_t flags = static_cast<uint8_t>(profile.GetInt(section, Key("OUT_", n), 2));
        ch.SetCanId(profile.GetInt(section, Key("IDENTIFIER_", n), 1001));
        ch.SetBitOffset(static_cast<uint16_t>(profile.GetInt(section, Key("BITOFFSET_", n), 0)));
        ch.SetRangeCode(static_cast<uint8_t>(profile.GetInt(section, Key("RANGE_", n), 1)));
        ch.SetSampleRateCode(static_cast<uint8_t>(profile.GetInt(section, Key("SAMPL_", n), 1)));
        ch.SetInputMode(static_cast<uint8_t>(profile.GetInt(section, Key("TCK_TYPE_", n), 1)));
        ch.SetSensorSupply(static_cast<uint8_t>(profile.GetInt(section, Key("SENSPOWER_", n), 1)));
        ch.SetAux(static_cast<uint8_t>(profile.GetInt(section, Key("KANAL_DUMMY_AUX_", n), 0)));
        ch.SetUnit(profile.GetString(section, Key("EINHEIT_", n), kCantReadIni));
        ch.SetOffset(platform::ParseLeadingDouble(profile.GetString(section, Key("OFFSET_", n), kCantReadIni)));
        ch.SetScale(platform::ParseLeadingDouble(profile.GetString(section, Key("SKALIERUNG_", n), kCantReadIni)));
        SetAutoZeroMode(i, profile.GetInt(section, Key("AUTO_ZERO_MANUEL_", n), 1));
        if (profile.GetInt(section, Key("BETW_MEAS_POINT_AVERAGING_", n), 0) != 0)
            flags |= CModuleChannel::kFlagAverageBetweenPoints;
        ch.SetFlags(flags);
        const bool extended = profile.GetInt(section, Key("EXTENDED_PARAMETERS_ACTIVATED_", n), 0) != 0;
        SetExtendedParamsFlag(i, extended ? 1 : 0);
        CSensorParams& sensor = SensorParams(i);
        if (extended) {
            sensor.offset = platform::ParseLeadingInt32(profile.GetString(section, Key("SENSOR_OFFSET_", n), "0"));
            sensor.gain = static_cast<float>(
                platform::ParseLeadingDouble(profile.GetString(section, Key("SENSOR_GAIN_", n), "1")));
        } else {
            sensor.offset = 0;
            sensor.gain = 1.0f;
        }
        SetChannelType(i, profile.GetInt(section, Key("CHANNEL_TYPE_", n), defaultType));
    }
}

void CModuleChannelTable::WriteSection(const std::string& section, const std::string& designation,
                                       bool withExtendedParams) const
{
    const uint32_t written = WrittenChannels(designation);
    for (int i = 0; i < kChannels; ++i) {
        if ((written >> i & 1u) == 0)
            continue;
        const int n = i + 1;
        const CModuleChannel& ch = Channel(i);
        IniSetString(section, Key("KANALNAME_", n), ch.GetName());
        IniSetString(section, Key("COMMENT_", n), GetComment(i));
        IniSetLong(section, Key("OUT_", n), ch.GetFlags());
        IniSetLong(section, Key("IDENTIFIER_", n), ch.GetCanId());
        IniSetLong(section, Key("BITOFFSET_", n), ch.GetBitOffset());
        IniSetLong(section, Key("RANGE_", n), ch.GetRangeCode());
        IniSetLong(section, Key("SAMPL_", n), ch.GetSampleRateCode());
        IniSetLong(section, Key("TCK_TYPE_", n), ch.GetInputMode());
        IniSetLong(section, Key("SENSPOWER_", n), ch.GetSensorSupply());
        IniSetLong(section, Key("KANAL_DUMMY_AUX_", n), ch.GetAux());
        IniSetString(section, Key("EINHEIT_", n), ch.GetUnit());
        // Exact: the CRC that decides "in sync" covers the channel record's bytes.
        IniSetString(section, Key("OFFSET_", n), platform::FormatDoubleExact(ch.GetOffset(), "%g"));
        IniSetString(section, Key("SKALIERUNG_", n), platform::FormatDoubleExact(ch.GetScale(), "%.15g"));
        IniSetLong(section, Key("AUTO_ZERO_MANUEL_", n), GetAutoZeroMode(i));
        IniSetLong(section, Key("BETW_MEAS_POINT_AVERAGING_", n),
                   (ch.GetFlags() & CModuleChannel::kFlagAverageBetweenPoints) ? 1 : 0);
        if (withExtendedParams) {
            const bool extended = GetExtendedParamsFlag(i) != 0;
            IniSetLong(section, Key("EXTENDED_PARAMETERS_ACTIVATED_", n), extended ? 1 : 0);
            if (extended) {
                IniSetLong(section, Key("SENSOR_OFFSET_", n), SensorParams(i).offset);
                IniSetString(section, Key("SENSOR_GAIN_", n), FormatFloatExact(SensorParams(i).gain));
            }
        }
        if (GetChannelType(i) != 0)
            IniSetLong(section, Key("CHANNEL_TYPE_", n), GetChannelType(i));
    }
}

CModule::CModule(const platform::ProfileFile& profile, size_t section)
{
    m_header.Clear();
    std::string designation = profile.GetString(section, "MODUL_NAME", kCantReadIni, kDesignationSize);
    std::memcpy(m_designationText, designation.data(), designation.size());
    m_header.SetUserName(profile.GetString(section, "MODUL_NAME_USER", kCantReadIni, 32));
    m_header.SetTypeText("THERMO");

    const std::string serial = profile.GetString(section, "MODUL_VERSIONSNUMMER", kCantReadIni, kSerialTextSize);
    std::memcpy(m_serialText, serial.data(), serial.size());
    m_productNumber = profile.GetInt(section, "PRODUCT_NUMBER", 0);
    m_foundOnBus = 0;
    m_inSync = 1;
    m_extraVersion = 0;

    m_header.SetVersion(static_cast<uint16_t>(profile.GetInt(section, "VERSION", 3)));
    if (m_header.GetVersion() == 1)
        m_extraVersion = profile.GetInt(section, "VERSION_EXTRA", 1);

    m_header.SetBaudRateCode(static_cast<uint8_t>(profile.GetInt(section, "BAUDRATE", 3)));
    m_header.SetDummyByte(static_cast<uint8_t>(profile.GetInt(section, "DUMMY_BYTE_SAVE", 0)));
    // Byte order and send mode are read back (the global settings dialog sets
    // them per module; the DBC export, the live decoding and the next write to
    // the module use them). Anything outside their ranges loads as 1, and the
    // read and write flags always load cleared.
    const int32_t byteOrder = profile.GetInt(section, "BYTEORDER", 1);
    m_header.SetByteOrder(static_cast<uint8_t>(byteOrder >= 1 && byteOrder <= 2 ? byteOrder : 1));
    const int32_t sendMode = profile.GetInt(section, "SENDMOD", 1);
    m_header.SetSendMode(static_cast<uint8_t>(sendMode >= 1 && sendMode <= 3 ? sendMode : 1));
    m_header.SetSerialWord(static_cast<uint16_t>(GetSerialNumber()));

    m_moduleCanBaudrate = profile.GetInt(section, "MODULE_CAN_BAUDRATE", 500000);
    m_protocol = profile.GetInt(section, "MEASCALIBPROTOCOLTYPE", kProtocolCcp);
    m_transport = profile.GetInt(section, "TRANSPORTLAYERTYPE", kTransportCan);
    if (m_protocol == kProtocolXcp) {
        m_transport = kTransportCan;
        CreateXcpBlocks(m_protocol, m_transport, true);
        auto readId = [&](const char* key) {
            const uint32_t id = static_cast<uint32_t>(profile.GetInt(section, key, 0));
            return (id == 0 || id > kMaxExtendedId) ? 0xFFFFFFFFu : id;
        };
        if (m_xcpAddress) {
            m_xcpAddress->masterToSlaveId = readId("XCPMASTERADDR");
            m_xcpAddress->slaveToMasterId = readId("XCPSLAVEADDR");
            m_xcpAddress->masterToSlaveFlags = kXcpFlagExtendedId;
            m_xcpAddress->slaveToMasterFlags = kXcpFlagExtendedId;
        }
    }
    SyncDescriptor();
    if (IsDataLogger(GetDesignation())) {
        int undecryptable = 0;
        std::string why;
        std::vector<std::string> changedPoints;
        ReadLoggerSection(profile, section, m_logger, &undecryptable, &why, &changedPoints);
        if (!changedPoints.empty())
            platform::ShowMessage(ChangedPointsNote(GetSerialNumberText(), changedPoints),
                                  platform::LoadStringResource(61385), platform::MB_OK | platform::MB_ICONWARNING);
        if (undecryptable > 0)
            platform::ShowMessage("Der WLAN-Schlüssel von "_cp + std::to_string(undecryptable) +
                                      " Accesspoint(s) des Datenloggers " + GetSerialNumberText() +
                                      " kann nicht entschlüsselt werden. "_cp + (why.empty() ? "" : why + " ") +
                                      "Er bleibt unverändert gespeichert."_cp,
                                  platform::LoadStringResource(61385), platform::MB_OK | platform::MB_ICONWARNING);
    }

    m_table->ReadSection(profile, section, GetDefaultChannelType(), GetFirstChannelType(), GetSecondChannelType());
    ApplyLayoutChannelTypes();
    SetStatusState(-1);
}

bool CModule::WriteSection(const std::string& section, std::string* error) const
{
    IniSetString(section, "MODUL_NAME", GetDesignation());
    IniSetString(section, "MODUL_NAME_USER", m_header.GetUserName());
    IniSetString(section, "MODUL_VERSIONSNUMMER", GetSerialNumberText());
    IniSetLong(section, "PRODUCT_NUMBER", m_productNumber);
    IniSetLong(section, "MEASCALIBPROTOCOLTYPE", m_protocol);
    IniSetLong(section, "TRANSPORTLAYERTYPE", m_transport);
    if (m_protocol == kProtocolXcp && m_transport == kTransportCan) {
        const CXcpCanAddress address = m_xcpAddress ? *m_xcpAddress : CXcpCanAddress{};
        IniSetLong(section, "XCPMASTERADDR", static_cast<int32_t>(address.masterToSlaveId));
        IniSetLong(section, "XCPSLAVEADDR", static_cast<int32_t>(address.slaveToMasterId));
    }
    IniSetLong(section, "VERSION", m_header.GetVersion());
    if (m_header.GetVersion() == 1)
        IniSetLong(section, "VERSION_EXTRA", static_cast<int32_t>(GetFirmwareVersion()));
    IniSetLong(section, "READ", m_header.GetReadFlag());
    IniSetLong(section, "WRITE", m_header.GetWriteFlag());
    IniSetLong(section, "BAUDRATE", m_header.GetBaudRateCode());
    IniSetLong(section, "BYTEORDER", m_header.GetByteOrder());
    IniSetLong(section, "SENDMOD", m_header.GetSendMode());
    IniSetLong(section, "DUMMY_BYTE_SAVE", m_header.GetDummyByte());
    IniSetLong(section, "MODULE_CAN_BAUDRATE", m_moduleCanBaudrate);

    const std::string designation = GetDesignation();
    if (IsDataLogger(designation))
        return WriteLoggerSection(section, m_logger, error);
    if (!KindWithoutChannels(designation))
        m_table->WriteSection(section, designation, IsCcpAnalogPlain());
    return true;
}
