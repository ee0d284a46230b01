#pragma once
// The channel table of a module record: the 32 channel records of the module's
// memory image and, beside them, the per-channel values that never go to the
// module (sensor parameters, live values, auto-zero mode, comments,
// calibration values, channel types).
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "model/ModuleChannel.h"

class ModuleKindSet;

namespace platform {
class ProfileFile;
}

// Extended sensor parameters of one channel.
struct CSensorParams {
    int32_t offset = 0;
    float gain = 0.0f;
};

// Live value of one channel, written by the receive thread and read by the
// dialogs. Copied whole under the table's lock; nothing may depend on its size.
struct CLiveValue {
    static constexpr size_t kTextSize = 64;
    char text[kTextSize] = {};  // current value as text
    char text2[kTextSize] = {}; // second text
    int32_t raw = 0;
    double value = 0.0;
    double value2 = 0.0;

    std::string GetText() const;
    std::string GetText2() const;
    void SetText(std::string_view t);
    void SetText2(std::string_view t);
};

class CModuleChannelTable {
public:
    static constexpr int kChannels = 32;
    static constexpr size_t kCommentSize = 128; // 127 characters kept

    // Empty table: types 0, live text "0", empty comments, calibration values
    // cleared. Channel records, sensor parameters, extended-parameter flags and
    // auto-zero values are zero until the reader or the bus fills them.
    CModuleChannelTable();
    CModuleChannelTable(const CModuleChannelTable&) = delete;
    CModuleChannelTable& operator=(const CModuleChannelTable&) = delete;

    // Sets the constructor's empty state for all 32 channels (records untouched).
    void ResetCompanions();

    static bool IsChannelIndex(int n) { return n >= 0 && n < kChannels; }

    // Per-channel accessors: n must lie in 0..31 (IsChannelIndex); callers
    // check numbers that come from outside before they index.
    CModuleChannel& Channel(int n) { return m_channels[static_cast<size_t>(n)]; }
    const CModuleChannel& Channel(int n) const { return m_channels[static_cast<size_t>(n)]; }
    // All 32 records contiguous (76 bytes each), for the bus transfers and the CRC.
    uint8_t* RecordData() { return m_channels[0].bytes; }
    const uint8_t* RecordData() const { return m_channels[0].bytes; }
    CModuleChannel* Records() { return m_channels.data(); }
    const CModuleChannel* Records() const { return m_channels.data(); }

    CSensorParams& SensorParams(int n) { return m_sensor[static_cast<size_t>(n)]; }
    const CSensorParams& SensorParams(int n) const { return m_sensor[static_cast<size_t>(n)]; }
    uint8_t GetExtendedParamsFlag(int n) const { return m_extFlag[static_cast<size_t>(n)]; }
    void SetExtendedParamsFlag(int n, uint8_t v) { m_extFlag[static_cast<size_t>(n)] = v; }
    int32_t GetAutoZeroMode(int n) const { return m_autoZero[static_cast<size_t>(n)]; }
    void SetAutoZeroMode(int n, int32_t v) { m_autoZero[static_cast<size_t>(n)] = v; }

    std::string GetComment(int n) const;
    void SetComment(int n, std::string_view text); // keeps 127 bytes

    // Live values, shared with the receive thread: always copied under the lock.
    // Bad indices read an empty value and write nothing.
    CLiveValue GetLiveValue(int n) const;
    void SetLiveValue(int n, const CLiveValue& value);

    // Calibration values. Get: pointer to the value when it was set, else null
    // (also for a bad index). Set: false for a bad index.
    const double* GetCalibrationValue(int n) const;
    bool SetCalibrationValue(int n, double value);

    // Channel types. Set keeps bit 0x40 of the flag byte: set exactly when the
    // type is non-zero and equals the second channel type.
    int32_t GetChannelType(int n) const;
    void SetChannelType(int n, int32_t type);
    void SetTypeValues(int32_t firstType, int32_t secondType);
    int32_t GetFirstType() const { return m_firstType; }
    int32_t GetSecondType() const { return m_secondType; }
    // Channel type of every channel from bit 0x40 of its flag byte.
    void DeriveChannelTypes();
    // The type alone, the flag byte as it stands (as read from the module).
    void SetChannelTypeOnly(int n, int32_t type);

    // Copies records, sensor parameters, extended-parameter flags, live values,
    // auto-zero words and channel types of all 32 channels; comments,
    // calibration values and the two module types stay.
    void CopyChannels(const CModuleChannelTable& other);

    // Measuring range of a strain-gauge channel (mV, V, or mV/V when relative).
    double GetRangeValue(int n) const;
    // Signal length in bits for the DBC export.
    int32_t GetDbcBitLength(std::string_view designation, int n) const;
    // The same for every channel, the kind asked once (an export of hundreds of modules).
    std::array<int32_t, kChannels> GetDbcBitLengths(std::string_view designation) const;

    // Configuration-file section keys of the channels; implemented with the
    // configuration file (reading from a parsed profile, writing into the INI
    // document that is being built).
    void ReadSection(const platform::ProfileFile& profile, size_t section, int32_t defaultType, int32_t firstType,
                     int32_t secondType);
    void WriteSection(const std::string& section, const std::string& designation, bool withExtendedParams) const;

private:
    int32_t DbcBitLength(const ModuleKindSet& kinds, int n) const;
    std::array<CModuleChannel, kChannels> m_channels{};
    std::array<CSensorParams, kChannels> m_sensor{};
    std::array<uint8_t, kChannels> m_extFlag{};
    std::array<CLiveValue, kChannels> m_live{};
    std::array<int32_t, kChannels> m_autoZero{};
    std::array<std::array<char, kCommentSize>, kChannels> m_comment{};
    std::array<double, kChannels> m_calValue{};
    std::array<uint8_t, kChannels> m_calSet{};
    std::array<int32_t, kChannels> m_type{};
    int32_t m_firstType = 0;
    int32_t m_secondType = 0;
    mutable std::mutex m_liveLock;
};
