/*
 * Implements the per-channel state beside the raw records and the values worked out from both.
 * Channel types live in their own array but are mirrored in bit 0x40 of the record's flag byte, so
 * the two module types have to be set before types are assigned or derived. The live values are
 * the part guarded by m_liveLock; the other arrays are read and written without it. Range and DBC
 * signal length are computed on request from the record's codes and, for the length, from the
 * module's designation.
 */
#include "model/ModuleChannelTable.h"

#include <cstring>

#include "model/CounterRowLayout.h"
#include "model/ModuleKinds.h"

namespace {

std::string TextOf(const char* field, size_t width)
{
    return model_detail::LoadText(reinterpret_cast<const uint8_t*>(field), width);
}

// Passing width - 1 as the text limit leaves the last byte for the terminator. The width must be
// at least 1, because the subtraction is unsigned.
void CopyText(char* field, size_t width, std::string_view text)
{
    model_detail::StoreText(reinterpret_cast<uint8_t*>(field), width, width - 1, text);
}

} // namespace

std::string CLiveValue::GetText() const
{
    return TextOf(text, kTextSize);
}

std::string CLiveValue::GetText2() const
{
    return TextOf(text2, kTextSize);
}

void CLiveValue::SetText(std::string_view t)
{
    CopyText(text, kTextSize, t);
}

void CLiveValue::SetText2(std::string_view t)
{
    CopyText(text2, kTextSize, t);
}

CModuleChannelTable::CModuleChannelTable()
{
    ResetCompanions();
}

// The lock is taken anew for each channel, so a reader in between can see some channels reset and
// others not yet. Of a live value only the two texts change; raw, value and value2 keep their
// contents.
void CModuleChannelTable::ResetCompanions()
{
    for (int n = 0; n < kChannels; ++n) {
        {
            std::lock_guard<std::mutex> lock(m_liveLock);
            CLiveValue& live = m_live[static_cast<size_t>(n)];
            live.SetText("0");
            live.SetText2("");
        }
        m_comment[static_cast<size_t>(n)].fill(0);
        m_calValue[static_cast<size_t>(n)] = 0.0;
        m_calSet[static_cast<size_t>(n)] = 0;
        // Besides the type this clears bit 0x40 in the record's flag byte, since type 0 never
        // counts as the second type.
        SetChannelType(n, 0);
    }
}

std::string CModuleChannelTable::GetComment(int n) const
{
    if (!IsChannelIndex(n))
        return std::string();
    return TextOf(m_comment[static_cast<size_t>(n)].data(), kCommentSize);
}

void CModuleChannelTable::SetComment(int n, std::string_view text)
{
    if (IsChannelIndex(n))
        CopyText(m_comment[static_cast<size_t>(n)].data(), kCommentSize, text);
}

CLiveValue CModuleChannelTable::GetLiveValue(int n) const
{
    if (!IsChannelIndex(n))
        return CLiveValue();
    std::lock_guard<std::mutex> lock(m_liveLock);
    return m_live[static_cast<size_t>(n)];
}

void CModuleChannelTable::SetLiveValue(int n, const CLiveValue& value)
{
    if (!IsChannelIndex(n))
        return;
    std::lock_guard<std::mutex> lock(m_liveLock);
    m_live[static_cast<size_t>(n)] = value;
}

// The pointer leads into the table's own array, so a later SetCalibrationValue for the channel
// shows through it. The separate set mark lets 0.0 be a valid calibration value.
const double* CModuleChannelTable::GetCalibrationValue(int n) const
{
    if (!IsChannelIndex(n) || !m_calSet[static_cast<size_t>(n)])
        return nullptr;
    return &m_calValue[static_cast<size_t>(n)];
}

bool CModuleChannelTable::SetCalibrationValue(int n, double value)
{
    if (!IsChannelIndex(n))
        return false;
    m_calValue[static_cast<size_t>(n)] = value;
    m_calSet[static_cast<size_t>(n)] = 1;
    return true;
}

int32_t CModuleChannelTable::GetChannelType(int n) const
{
    return IsChannelIndex(n) ? m_type[static_cast<size_t>(n)] : 0;
}

void CModuleChannelTable::SetChannelType(int n, int32_t type)
{
    if (!IsChannelIndex(n))
        return;
    m_type[static_cast<size_t>(n)] = type;
    CModuleChannel& ch = m_channels[static_cast<size_t>(n)];
    uint8_t flags = ch.GetFlags();
    // The test for 0 matters while m_secondType is still 0, when type 0 would otherwise set the
    // bit. With second type 2 and flags 0x01, type 2 gives 0x41 and type 0 leaves 0x01.
    if (type != 0 && type == m_secondType)
        flags |= CModuleChannel::kFlagSecondType;
    else
        flags &= static_cast<uint8_t>(~CModuleChannel::kFlagSecondType);
    ch.SetFlags(flags);
}

// Types and flag bytes already stored are not recomputed. Call this before SetChannelType or
// DeriveChannelTypes, which both compare against or pick from these two values.
void CModuleChannelTable::SetTypeValues(int32_t firstType, int32_t secondType)
{
    m_firstType = firstType;
    m_secondType = secondType;
}

// One bit can tell only two types apart, so a channel that held any third type, or 0, comes back
// as the first type.
void CModuleChannelTable::DeriveChannelTypes()
{
    for (size_t n = 0; n < kChannels; ++n)
        m_type[n] = (m_channels[n].GetFlags() & CModuleChannel::kFlagSecondType) ? m_secondType : m_firstType;
}

void CModuleChannelTable::SetChannelTypeOnly(int n, int32_t type)
{
    if (IsChannelIndex(n))
        m_type[static_cast<size_t>(n)] = type;
}

void CModuleChannelTable::CopyChannels(const CModuleChannelTable& other)
{
    // Without this exit a self-copy would lock the same non-recursive mutex twice.
    if (&other == this)
        return;
    m_channels = other.m_channels;
    m_sensor = other.m_sensor;
    m_extFlag = other.m_extFlag;
    {
        // Lock order by address, so two tables copying into each other cannot deadlock.
        std::mutex* first = &m_liveLock < &other.m_liveLock ? &m_liveLock : &other.m_liveLock;
        std::mutex* second = first == &m_liveLock ? &other.m_liveLock : &m_liveLock;
        std::lock_guard<std::mutex> a(*first);
        std::lock_guard<std::mutex> b(*second);
        m_live = other.m_live;
    }
    m_autoZero = other.m_autoZero;
    m_type = other.m_type;
}

double CModuleChannelTable::GetRangeValue(int n) const
{
    if (!IsChannelIndex(n))
        return 0.0;
    const CModuleChannel& ch = m_channels[static_cast<size_t>(n)];
    double mv = 0.0;
    switch (ch.GetRangeCode()) {
    case 1:
        mv = 1;
        break;
    case 2:
        mv = 2;
        break;
    case 5:
        mv = 5;
        break;
    case 10:
        mv = 10;
        break;
    case 20:
        mv = 20;
        break;
    case 50:
        mv = 50;
        break;
    case 100:
        mv = 100;
        break;
    case 200:
        mv = 200;
        break;
    case 254:
        mv = 2000;
        break;
    case 255:
        mv = 40000;
        break;
    default:
        mv = 0;
        break;
    }
    // The supply code is the voltage in tenths with the rest cut off, so 12 stands for 1.25 V.
    // Range code 10 with supply code 50 gives 10 / 5.0 = 2 mV/V.
    if (ch.GetInputMode() & 0x10) {
        // Relative range (mV/V): divide by the bridge supply voltage. A supply
        // code without a voltage has no range; 0 instead of a non-finite value.
        switch (ch.GetSensorSupply()) {
        case 12:
            return mv / 1.25;
        case 25:
            return mv / 2.5;
        case 50:
            return mv / 5.0;
        case 100:
            return mv / 10.0;
        default:
            return 0.0;
        }
    }
    // Values above 1000 mV are returned in volts: code 254 gives 2000 mV and so 2, code 255 gives
    // 40, while code 200 stays 200 in mV. The number alone does not tell the unit.
    return mv > 1000 ? mv * 0.001 : mv;
}

int32_t CModuleChannelTable::GetDbcBitLength(std::string_view designation, int n) const
{
    if (!IsChannelIndex(n))
        return 16;
    return DbcBitLength(ModuleKindSet(designation, KindAspect::SignalWidth), n);
}

std::array<int32_t, CModuleChannelTable::kChannels>
CModuleChannelTable::GetDbcBitLengths(std::string_view designation) const
{
    const ModuleKindSet kinds(designation, KindAspect::SignalWidth);
    std::array<int32_t, kChannels> bits{};
    for (int n = 0; n < kChannels; ++n)
        bits[static_cast<size_t>(n)] = DbcBitLength(kinds, n);
    return bits;
}

// The order of the tests decides when a designation belongs to several kinds: digital wins over
// counter, counter over the rest. The index must already be checked, since the records are read
// directly.
int32_t CModuleChannelTable::DbcBitLength(const ModuleKindSet& kinds, int n) const
{
    auto counterWidth = [this](int c) { return (m_channels[static_cast<size_t>(c)].GetFlags() >> 1) & 0x03; };
    if (kinds.Has(ModuleKind::Digital))
        return 1;
    // Only odd channels look at n - 1, so the index never drops below 0. Flags 0x02 on channel 4
    // mean width 1: channel 4 gets 32 bits and channel 5 gets 0, whatever its own flags say.
    if (kinds.Has(ModuleKind::Counter)) {
        // A 48-bit counter in width 1 takes the odd neighbour's slot.
        if ((n % 2) == 1 && counterWidth(n - 1) == 1)
            return 0;
        switch (counterWidth(n)) {
        case 0:
            return 48;
        case 1:
            return 32;
        default:
            return 16;
        }
    }
    if (kinds.Has(ModuleKind::Analog) && GetChannelType(n) == 3)
        return ExtCounterBits(m_channels[static_cast<size_t>(n)].GetInputMode());
    if (kinds.Has(ModuleKind::FlowRate))
        return 32;
    if (kinds.Has(ModuleKind::CanClock))
        return 64;
    return 16;
}
