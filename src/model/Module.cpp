/*
 * Keeps the record of one module consistent while its parts change. The designation text and the
 * user name in the header image are the source of the descriptor's copies, so methods that replace
 * them refresh the descriptor. Protocol and transport decide which XCP blocks exist; protocol and
 * product number decide the two channel types of the table, so these are set again after a copy. A
 * mixed module's layout then overrides them channel by channel. A reset of the channel defaults
 * first fills the snapshot, from which the old values can be brought back.
 */
#include "model/Module.h"

#include <algorithm>
#include <cstring>

#include "model/MixModuleTransfer.h"
#include "model/ModuleKinds.h"
#include "platform/Numbers.h"

namespace {

std::string FieldText(const char* field, size_t width)
{
    return model_detail::LoadText(reinterpret_cast<const uint8_t*>(field), width);
}

// The callers here pass width - 1 as `keep`, which leaves one byte of the field for the
// terminator.
void SetFieldText(char* field, size_t width, size_t keep, std::string_view text)
{
    model_detail::StoreText(reinterpret_cast<uint8_t*>(field), width, keep, text);
}

// A plain range test does not depend on the locale and is defined for negative char values, which
// std::isdigit is not.
bool IsModuleDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// ---------------------------------------------------------------- descriptor

int32_t CModuleDescriptor::ParseChannelCount(std::string_view designation)
{
    // "AB16-2" gives 16, because reading stops at the first character after the run; "A200" gives
    // -1 as soon as the value passes 128.
    size_t pos = 0;
    while (pos < designation.size() && !IsModuleDigit(designation[pos]))
        ++pos;
    if (pos == 0 || pos >= designation.size())
        return -1;
    int64_t value = 0;
    for (; pos < designation.size() && IsModuleDigit(designation[pos]); ++pos) {
        value = value * 10 + (designation[pos] - '0');
        if (value > 128)
            return -1; // no count of any module; also bounds a long run of digits
    }
    return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------- snapshot

int CModuleSnapshot::Take(const CModuleHeader* header, const CModuleChannel* channels, int32_t count)
{
    if (!header)
        m_header.reset();
    else if (!m_header)
        m_header = std::make_unique<CModuleHeader>();
    // Records of another count, or no new records at all, drop the old copy, so that m_count
    // always matches the size of m_channels.
    if (!m_channels.empty() && (count != m_count || !channels)) {
        m_channels.clear();
        m_count = 0;
    }
    if (count <= 0)
        return 0;
    if (header)
        *m_header = *header;
    if (channels) {
        m_channels.assign(channels, channels + count);
        m_count = count;
    }
    return 1;
}

int CModuleSnapshot::Restore(CModuleHeader* header, CModuleChannel* channels) const
{
    bool any = false;
    if (m_header && header) {
        *header = *m_header;
        any = true;
    }
    if (!m_channels.empty() && channels) {
        // No size is passed in: the target must have room for as many channels as the last Take
        // copied.
        std::copy(m_channels.begin(), m_channels.end(), channels);
        any = true;
    }
    return any ? 1 : 0;
}

// ---------------------------------------------------------------- record

CModule::CModule(const uint8_t* identification, size_t length, int32_t serial, int32_t productNumber, int32_t protocol,
                 int32_t transport, const CXcpCanAddress* address, const CXcpSlaveInfo* slaveInfo)
{
    m_header.SetTypeText("THERMO");
    // At most the first 24 bytes are read as the name, and fewer when the image is shorter.
    if (identification && length > 0)
        m_header.SetUserName(FieldText(reinterpret_cast<const char*>(identification), std::min<size_t>(length, 24)));
    m_productNumber = productNumber;
    // The real length: a short image leaves the designation empty instead of
    // reading past the caller's buffer.
    SetDesignationFromIdentification(identification, identification ? length : 0);
    // The text keeps the full serial while the header word keeps its low 16 bits: 70000 is stored
    // as "70000" and as 4464.
    SetSerialNumberText(platform::FormatInt32(serial));
    m_header.SetSerialWord(static_cast<uint16_t>(serial));
    m_foundOnBus = 1;
    m_inSync = 1;
    SetStatusState(-1);
    m_moduleCanBaudrate = 500000;
    m_extraVersion = 0;
    SetProtocol(protocol, transport, address, slaveInfo, true);
    SyncDescriptor();
    // Comes last because the types follow from the product number, the protocol and the
    // designation, which must all be set by now.
    InitChannelTableTypes();
}

// The base starts with its default values instead of being copied; SyncDescriptor fills the
// designation, channel count and user name from this record's own fields.
CModule::CModule(const CModule& other) : CModuleDescriptor()
{
    m_header.SetTypeText("THERMO");
    m_productNumber = other.m_productNumber;
    std::memcpy(m_designationText, other.m_designationText, kDesignationSize);
    m_designationText[kDesignationSize - 1] = 0;
    std::memcpy(m_serialText, other.m_serialText, kSerialTextSize);
    m_serialText[kSerialTextSize - 1] = 0;
    m_foundOnBus = other.m_foundOnBus;
    m_inSync = other.m_inSync;
    m_moduleCanBaudrate = other.m_moduleCanBaudrate;
    m_extraVersion = other.m_extraVersion;
    SetStatusState(other.m_statusState);
    // Word and error list are copied after SetStatusState, which overwrites the word for states -2
    // to 1 and clears the list for any state but 1.
    m_statusWord = other.m_statusWord;
    m_statusErrors = other.m_statusErrors;
    // The blocks are created anew and filled by value, so the copy never shares XCP data with the
    // original.
    SetProtocol(other.m_protocol, other.m_transport, other.m_xcpAddress.get(), other.m_xcpSlaveInfo.get(), true);
    SyncDescriptor();
    // Flags 0 takes header, channels and protocol. The SetProtocol call inside finds protocol and
    // transport already equal and keeps the blocks made above.
    CopyParts(other, 0);
    SyncDescriptor();
    InitChannelTableTypes();
}

CModule::~CModule() = default;

void CModule::RestoreAfterFailedRead(const CModule& saved)
{
    if (&saved == this)
        return;
    std::memcpy(m_designationText, saved.m_designationText, kDesignationSize);
    std::memcpy(m_serialText, saved.m_serialText, kSerialTextSize);
    m_productNumber = saved.m_productNumber;
    m_foundOnBus = saved.m_foundOnBus;
    m_inSync = saved.m_inSync;
    m_moduleCanBaudrate = saved.m_moduleCanBaudrate;
    m_extraVersion = saved.m_extraVersion;
    // The status members are assigned directly; going through SetStatusState could replace the
    // saved word.
    m_statusState = saved.m_statusState;
    m_statusWord = saved.m_statusWord;
    m_statusErrors = saved.m_statusErrors;
    m_header = saved.m_header;
    m_table->CopyChannels(*saved.m_table);
    SyncDescriptor();
    // Runs after the product number and designation are back, since a failed read may have changed
    // both and the types depend on them.
    InitChannelTableTypes();
}

void CModule::InitChannelTableTypes()
{
    // The module's two types, so that SetChannelType keeps bit 0x40 right on a
    // new record or a working copy before the next read.
    m_table->SetTypeValues(GetFirstChannelType(), GetSecondChannelType());
    ApplyLayoutChannelTypes();
}

bool CModule::IsXcpModule() const
{
    return m_productNumber != 0 && m_protocol == kProtocolXcp;
}

std::string CModule::GetDesignation() const
{
    return FieldText(m_designationText, kDesignationSize);
}

void CModule::SetDesignation(std::string_view designation)
{
    // The channel count is parsed from the designation, so the descriptor must be refreshed with
    // it.
    SetFieldText(m_designationText, kDesignationSize, kDesignationSize - 1, designation);
    SyncDescriptor();
}

std::string CModule::GetSerialNumberText() const
{
    return FieldText(m_serialText, kSerialTextSize);
}

void CModule::SetSerialNumberText(std::string_view text)
{
    SetFieldText(m_serialText, kSerialTextSize, kSerialTextSize - 1, text);
}

int32_t CModule::GetSerialNumber() const
{
    return platform::ParseLeadingInt32(GetSerialNumberText());
}

bool CModule::SetSerialNumber(int32_t serial)
{
    // Only XCP on CAN derives identifiers from the serial; with another protocol or transport any
    // serial is accepted.
    bool xcpOnCan = m_protocol == kProtocolXcp && m_transport == kTransportCan && m_xcpAddress;
    if (xcpOnCan) {
        // The identifiers carry the full serial; refuse one that leaves the 29-bit range.
        if (serial < 0 || static_cast<uint32_t>(serial) > kMaxExtendedId - kXcpSlaveIdBase)
            return false;
        // Serial 1000 (0x3E8) gives 0x0C0003E8 and 0x140003E8. The largest serial accepted is
        // 0x0BFFFFFF; checking the slave identifier is enough because its base is the higher one.
        m_xcpAddress->masterToSlaveId = kXcpMasterIdBase + static_cast<uint32_t>(serial);
        m_xcpAddress->slaveToMasterId = kXcpSlaveIdBase + static_cast<uint32_t>(serial);
    }
    m_header.SetSerialWord(static_cast<uint16_t>(serial));
    SetSerialNumberText(platform::FormatInt32(serial));
    return true;
}

void CModule::SetUserName(std::string_view name)
{
    m_header.SetUserName(name);
    // Read back from the header, so that the descriptor shows the name as the header image kept
    // it, not as it was passed in.
    m_userName = m_header.GetUserName();
}

std::string CModule::GetCopyTargetSerial() const
{
    return FieldText(m_copyTargetSerial, kCopyTargetSerialSize);
}

void CModule::SetCopyTargetSerial(std::string_view text)
{
    SetFieldText(m_copyTargetSerial, kCopyTargetSerialSize, kCopyTargetSerialSize - 1, text);
}

// Designation, serial, product number, status and logger settings of this record stay as they are,
// whatever the flags.
void CModule::CopyParts(const CModule& other, uint32_t flags)
{
    if (&other == this)
        return;
    if (!(flags & kKeepHeader))
        m_header = other.m_header;
    if (!(flags & kKeepChannels))
        m_table->CopyChannels(*other.m_table);
    if (!(flags & kKeepProtocol)) {
        // Through SetProtocol, so that the XCP parts always match the protocol.
        SetProtocol(other.m_protocol, other.m_transport, nullptr, nullptr, false);
        // SetProtocol was given no address, so the two identifiers and their flags are taken over
        // here. Blocks exist on both sides only when both records use XCP on CAN.
        if (m_xcpAddress && other.m_xcpAddress) {
            m_xcpAddress->masterToSlaveId = other.m_xcpAddress->masterToSlaveId;
            m_xcpAddress->slaveToMasterId = other.m_xcpAddress->slaveToMasterId;
            m_xcpAddress->masterToSlaveFlags = other.m_xcpAddress->masterToSlaveFlags;
            m_xcpAddress->slaveToMasterFlags = other.m_xcpAddress->slaveToMasterFlags;
        }
        InitChannelTableTypes();
    }
    // A copied header may bring another user name, which the descriptor has to follow.
    SyncDescriptor();
}

int ExtractTypeFromIdentification(const uint8_t* data, size_t length, char* out, size_t outSize)
{
    if (!data || length < CModule::kIdentificationMinSize)
        return -1;
    // The output needs 17 bytes: 16 of type text and the terminator. The 48-byte minimum above is
    // exactly offset 32 plus these 16, so the copy stays inside the image.
    if (!out || outSize <= CModule::kIdentTypeSize)
        return -2;
    std::memcpy(out, data + CModule::kIdentTypeOffset, CModule::kIdentTypeSize);
    out[CModule::kIdentTypeSize] = 0;
    return 1;
}

int CModule::SetDesignationFromIdentification(const uint8_t* data, size_t length)
{
    char type[CModule::kIdentTypeSize + 1];
    if (ExtractTypeFromIdentification(data, length, type, sizeof type) != 1)
        return -1;
    std::string text = FieldText(type, sizeof type);
    // Both sides went through FieldText, so they compare as texts and not by the bytes behind the
    // end. An equal text leaves the record untouched.
    if (text == GetDesignation())
        return 0;
    SetDesignation(text);
    return 1;
}

int CModule::MatchesIdentification(const uint8_t* data, size_t length) const
{
    char type[CModule::kIdentTypeSize + 1];
    if (ExtractTypeFromIdentification(data, length, type, sizeof type) != 1)
        return -1;
    return FieldText(type, sizeof type) == GetDesignation() ? 1 : 0;
}

// Both blocks are dropped first, so their contents are lost and pointers from GetXcpAddress or
// GetXcpSlaveInfo become invalid. XCP then gets an empty slave info on every transport, but an
// address only on CAN; other protocols get neither.
void CModule::CreateXcpBlocks(int32_t protocol, int32_t transport, bool /*fresh*/)
{
    m_xcpAddress.reset();
    m_xcpSlaveInfo.reset();
    if (protocol == kProtocolXcp) {
        if (transport == kTransportCan)
            m_xcpAddress = std::make_unique<CXcpCanAddress>();
        m_xcpSlaveInfo = std::make_unique<CXcpSlaveInfo>();
    }
}

// Blocks are rebuilt only on a change or when `fresh` is set; otherwise their contents survive the
// call. The arguments are copied after the rebuild, so they must not point into this record's own
// blocks.
void CModule::SetProtocol(int32_t protocol, int32_t transport, const CXcpCanAddress* address,
                          const CXcpSlaveInfo* slaveInfo, bool fresh)
{
    if (protocol != m_protocol || transport != m_transport || fresh)
        CreateXcpBlocks(protocol, transport, fresh);
    if (address && protocol == kProtocolXcp) {
        if (transport == kTransportCan && m_xcpAddress)
            *m_xcpAddress = *address;
        if (slaveInfo && m_xcpSlaveInfo)
            *m_xcpSlaveInfo = *slaveInfo;
    }
    // Stored last, because the test at the top compares the new values with the old ones.
    m_protocol = protocol;
    m_transport = transport;
}

void CModule::SyncDescriptor()
{
    m_designation = GetDesignation();
    m_channelCount = ParseChannelCount(m_designation);
    m_userName = m_header.GetUserName();
}

int32_t CModule::GetDefaultChannelType() const
{
    return GetSecondChannelType() == 3 ? 2 : 0;
}

int32_t CModule::GetFirstChannelType() const
{
    return GetSecondChannelType() == 3 ? 2 : 0;
}

// An XCP record with an analog product number gets the type pair 2 and 3; any other record,
// including one with product number 0, gets 0 and 0.
int32_t CModule::GetSecondChannelType() const
{
    if (!IsXcpModule())
        return 0;
    return IsAnalogProductNumber() ? 3 : 0;
}

int CModule::LastSerialDigit() const
{
    // The last decimal digit of the full serial number (box devices have
    // serials above 65535, so never of its 16-bit form); -1 for a negative one.
    int32_t serial = GetSerialNumber();
    return serial < 0 ? -1 : serial % 10;
}

// The order matters: deriving needs the two type values, and the layout types must come after it
// because they replace what was derived from the flag bytes.
void CModule::SetupChannelGroups()
{
    m_table->SetTypeValues(GetFirstChannelType(), GetSecondChannelType());
    m_table->DeriveChannelTypes();
    ApplyLayoutChannelTypes();
}

void CModule::ApplyLayoutChannelTypes()
{
    // The mixed module's channels are analog inputs, then counters, whatever
    // its flag bytes say: the type decides its DBC signals and keys, so it
    // must not wait for the dialog's apply (which sets the same types).
    if (!BehavesLike(GetDesignation(), ModuleKind::Mixed, KindAspect::Dbc))
        return;
    for (int n = 0; n < kMixAnalogChannels; ++n)
        m_table->SetChannelTypeOnly(n, kMixAnalogChannelType);
    for (int n = kMixFirstCounterChannel; n < kMixFirstCounterChannel + kMixCounterChannels; ++n)
        m_table->SetChannelTypeOnly(n, kMixCounterChannelType);
}

// Bits 0 to 6 stand for errors 1 to 7: word 5 has bits 0 and 2 set, so the list becomes 1, 3 and
// the state 1. Higher bits stay in the stored word but add no error and leave the state at 0.
void CModule::SetStatusWord(int32_t word)
{
    m_statusState = 0;
    m_statusErrors.clear();
    m_statusWord = static_cast<int16_t>(word);
    for (int bit = 0; bit < 7; ++bit) {
        if (word & (1 << bit)) {
            m_statusState = 1;
            m_statusErrors.push_back(bit + 1);
        }
    }
}

void CModule::SetStatusState(int32_t state)
{
    if (state != 1)
        m_statusErrors.clear();
    m_statusState = state;
    // States -2 to 0 are mirrored in the word, and state 1 resets it to 0. Other states, such as
    // kStatusForeignModule (-3), leave the last word in place.
    if (state >= -2 && state <= 0)
        m_statusWord = static_cast<int16_t>(state);
    else if (state == 1)
        m_statusWord = 0;
}

int32_t CModule::GetStatusError(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_statusErrors.size()))
        return 0;
    return m_statusErrors[static_cast<size_t>(index)];
}

bool CModule::ResetChannelDefaults()
{
    // A designation without a usable count gives -1, which becomes 0; Take then returns 0 and the
    // reset ends without touching a channel.
    int32_t count = std::clamp(GetChannelCount(), 0, CModuleChannelTable::kChannels);
    // The snapshot must be taken before the first default is written, or there would be nothing to
    // go back to.
    if (m_snapshot.Take(&m_header, m_table->Records(), count) < 1)
        return false;
    using K = ModuleKind;
    // What the module works like decides its defaults, so a kind that behaves
    // like one of ours calibrates from the same starting values.
    const ModuleKindSet kinds(GetDesignation(), KindAspect::Capabilities);
    for (int n = 0; n < count; ++n) {
        CModuleChannel& ch = m_table->Channel(n);
        ch.SetOffset(0.0);
        ch.SetScale(1.0);
        ch.SetFlags(1);
        if (kinds.Has(K::Thermo)) {
            ch.SetOffset(-50.0);
            ch.SetScale(0.0190741);
        }
        if (kinds.Has(K::Analog))
            ch.SetUnit("V");
        // Tested after Analog, so a module that counts as both ends with "mV".
        if (kinds.Has(K::Dms))
            ch.SetUnit("mV");
        // The first matching group decides the rate: a module that is both Analog and Thermo gets
        // code 10, not 4, though it keeps the thermo offset and scale.
        if (kinds.HasAny(K::Analog, K::Dms, K::Sensor, K::Pressure))
            ch.SetSampleRateCode(10);
        else if (kinds.Has(K::Counter))
            ch.SetSampleRateCode(8);
        else if (kinds.HasAny(K::Pt100, K::Thermo))
            ch.SetSampleRateCode(4);
    }
    // Applies only when none of the kinds above matched, so the loop has set no sample rate yet.
    // Channels 2 and 3 then get their offset of -50 in place of the 0 from the loop.
    if (!kinds.HasAny(K::Analog, K::Dms, K::Sensor, K::Pressure, K::Counter, K::Pt100, K::Thermo) &&
        kinds.Has(K::UniWord)) {
        // Fixed layout of the universal module, whatever its channel count.
        static constexpr uint8_t kRates[6] = {8, 8, 3, 3, 8, 1};
        m_table->Channel(2).SetOffset(-50.0);
        m_table->Channel(3).SetOffset(-50.0);
        for (int n = 0; n < 6; ++n)
            m_table->Channel(n).SetSampleRateCode(kRates[n]);
    }
    return true;
}

// The snapshot is kept after restoring, so a second call puts back the same values; false means
// that no snapshot was held.
bool CModule::RestoreSnapshot()
{
    return m_snapshot.Restore(&m_header, m_table->Records()) > 0;
}
