#pragma once
// The record of one measurement module or data logger of the configuration:
// identity, header image, channel table, XCP addressing and status. The record
// talks to no bus and shows no window; the designation, capability and
// firmware questions about a module are answered here from its fields.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/LoggerRecords.h"
#include "model/ModuleChannelTable.h"
#include "model/ModuleHeader.h"
#include "protocol/XcpCanAddress.h"
#include "protocol/XcpSlaveInfo.h"

namespace platform {
class ProfileFile;
}

// Base of the module record and of the second-family module objects.
class CModuleDescriptor {
public:
    virtual ~CModuleDescriptor() = default;
    virtual bool IsXcpModule() const = 0;

    const std::string& GetDescriptorDesignation() const { return m_designation; }
    const std::string& GetDescriptorUserName() const { return m_userName; }
    int32_t GetDescriptorChannelCount() const { return m_channelCount; }
    int32_t GetDescriptorValueA() const { return m_valueA; }
    int32_t GetDescriptorValueB() const { return m_valueB; }

    // Channel count of a designation: the first run of digits, when it starts at
    // position 1 or later; -1 when there is none, it starts the text, or it is
    // no plausible count (above 128, which also keeps long runs from overflowing).
    static int32_t ParseChannelCount(std::string_view designation);

protected:
    CModuleDescriptor() = default;
    CModuleDescriptor(const CModuleDescriptor&) = default;
    CModuleDescriptor& operator=(const CModuleDescriptor&) = default;

    std::string m_designation;
    std::string m_userName;
    int32_t m_valueA = -1; // meaningful only in second-family objects
    int32_t m_valueB = -1;
    int32_t m_channelCount = -1;
};

// Copy of the header image and channel records, taken before a reset of the
// channel defaults so that the reset can be undone.
class CModuleSnapshot {
public:
    // 1 when copied, 0 for count 0 (nothing copied), -1/-2 when a copy could not
    // be made. Only the parts given are copied; a null part releases its copy.
    int Take(const CModuleHeader* header, const CModuleChannel* channels, int32_t count);
    // Copies back what the snapshot holds; 1 when it held anything, else 0.
    int Restore(CModuleHeader* header, CModuleChannel* channels) const;

    int32_t GetCount() const { return m_count; }
    bool HasHeader() const { return m_header != nullptr; }
    bool HasChannels() const { return !m_channels.empty(); }

private:
    int32_t m_count = 0;
    std::unique_ptr<CModuleHeader> m_header;
    std::vector<CModuleChannel> m_channels;
};

// Result bits of CModule::CompareKind.
enum : int32_t {
    kKindSame = 3,     // same kind of module (callers test (r & kKindSame) == kKindSame)
    kKindSameLink = 4, // same protocol and transport type
};

enum : int32_t { kProtocolCcp = 1, kProtocolXcp = 2 };
// Status state of a module at whose address another module (another serial
// number) answers.
enum : int32_t { kStatusForeignModule = -3 };
enum : int32_t { kTransportCan = 1 };

class CModule : public CModuleDescriptor {
public:
    static constexpr size_t kDesignationSize = 100; // 99 characters kept
    static constexpr size_t kSerialTextSize = 100;  // 99 characters kept
    static constexpr size_t kCopyTargetSerialSize = 101;
    static constexpr size_t kIdentificationMinSize = 48;
    static constexpr size_t kIdentTypeOffset = 32;
    static constexpr size_t kIdentTypeSize = 16;
    static constexpr uint32_t kXcpMasterIdBase = 0x0C000000;
    static constexpr uint32_t kXcpSlaveIdBase = 0x14000000;
    static constexpr uint32_t kMaxExtendedId = 0x1FFFFFFF;

    // A new module from an identification image (user name at byte 0, type
    // text at byte 32): found on a bus search, typed, imported or duplicated.
    CModule(const uint8_t* identification, size_t length, int32_t serial, int32_t productNumber, int32_t protocol,
            int32_t transport, const CXcpCanAddress* address, const CXcpSlaveInfo* slaveInfo);
    // A module from a section of the configuration file (implemented with the
    // configuration file reader).
    CModule(const platform::ProfileFile& profile, size_t section);
    // Working copy for the grids: identity, header, channel table, protocol and
    // XCP parts; no logger settings, comments or calibration values.
    CModule(const CModule& other);
    CModule& operator=(const CModule&) = delete;
    ~CModule() override;

    bool IsXcpModule() const override;

    // --- identity ---
    std::string GetDesignation() const;
    // Keeps 99 characters and refreshes the descriptor.
    void SetDesignation(std::string_view designation);
    // The serial number as stored (key MODUL_VERSIONSNUMMER); see GetSerialText for display.
    std::string GetSerialNumberText() const;
    void SetSerialNumberText(std::string_view text); // keeps 99 characters; header word untouched
    // The serial text read as a decimal number (leading number; 0 when none).
    int32_t GetSerialNumber() const;
    // Stores the serial as decimal text and its low 16 bits as the header word;
    // for XCP on CAN also the identifiers 0x0C000000/0x14000000 + serial. False
    // (nothing changed) when those identifiers would pass 0x1FFFFFFF.
    bool SetSerialNumber(int32_t serial);
    int32_t GetProductNumber() const { return m_productNumber; }
    void SetProductNumber(int32_t v) { m_productNumber = v; }
    uint8_t IsFoundOnBus() const { return m_foundOnBus; }
    void SetFoundOnBus(uint8_t v) { m_foundOnBus = v; }
    uint8_t IsInSync() const { return m_inSync; }
    void SetInSync(uint8_t v) { m_inSync = v; }
    int32_t GetModuleCanBaudrate() const { return m_moduleCanBaudrate; }
    void SetModuleCanBaudrate(int32_t v) { m_moduleCanBaudrate = v; }
    int32_t GetExtraVersion() const { return m_extraVersion; }
    void SetExtraVersion(int32_t v) { m_extraVersion = v; }

    // User name of the header image (23 characters kept); refreshes the descriptor.
    std::string GetUserName() const { return m_header.GetUserName(); }
    void SetUserName(std::string_view name);

    // In-memory marks of the shell's commands (never saved).
    int32_t GetDeletionMark() const { return m_deletionMark; }
    void SetDeletionMark(int32_t v) { m_deletionMark = v; }
    // Multi-copy: this module takes the settings of another one (the target
    // serial names the module whose settings are copied onto this one).
    uint8_t GetCopyTargetMark() const { return m_copyTargetMark; }
    void SetCopyTargetMark(uint8_t v) { m_copyTargetMark = v; }
    std::string GetCopyTargetSerial() const;
    void SetCopyTargetSerial(std::string_view text); // keeps 100 characters
    int32_t GetCopyTargetNumber() const { return m_copyTargetNumber; }
    void SetCopyTargetNumber(int32_t v) { m_copyTargetNumber = v; }

    // --- images ---
    CModuleHeader& Header() { return m_header; }
    const CModuleHeader& Header() const { return m_header; }
    CModuleChannelTable& ChannelTable() { return *m_table; }
    const CModuleChannelTable& ChannelTable() const { return *m_table; }

    // Copies parts of another record: flag 1 keeps this header image, flag 2
    // this channel table, flag 4 this protocol, transport and XCP address.
    void CopyParts(const CModule& other, uint32_t flags);
    enum : uint32_t { kKeepHeader = 1, kKeepChannels = 2, kKeepProtocol = 4 };

    // --- identification image ---
    // 1 replaced, 0 already equal, -1 image shorter than 48 bytes (record unchanged).
    int SetDesignationFromIdentification(const uint8_t* data, size_t length);
    // 1 type text equals the designation, 0 not, -1 image shorter than 48 bytes.
    int MatchesIdentification(const uint8_t* data, size_t length) const;

    // --- protocol and XCP parts ---
    int32_t GetProtocolType() const { return m_protocol; }
    int32_t GetTransportType() const { return m_transport; }
    void SetProtocol(int32_t protocol, int32_t transport, const CXcpCanAddress* address, const CXcpSlaveInfo* slaveInfo,
                     bool fresh);
    void CreateXcpBlocks(int32_t protocol, int32_t transport, bool fresh);
    // Null when the record has none (address: protocol 2 on CAN only; slave info: protocol 2).
    CXcpCanAddress* GetXcpAddress() { return m_xcpAddress.get(); }
    const CXcpCanAddress* GetXcpAddress() const { return m_xcpAddress.get(); }
    CXcpSlaveInfo* GetXcpSlaveInfo() { return m_xcpSlaveInfo.get(); }
    const CXcpSlaveInfo* GetXcpSlaveInfo() const { return m_xcpSlaveInfo.get(); }

    // Designation string, channel count and user name of the descriptor from the record.
    void SyncDescriptor();

    // --- channel types ---
    int32_t GetDefaultChannelType() const;
    int32_t GetFirstChannelType() const;
    int32_t GetSecondChannelType() const;
    // The table takes the module's two types and derives each channel's type
    // from its flag byte (after a channel table was uploaded).
    void SetupChannelGroups();
    // Channels whose type the module's layout fixes (the mixed module's four
    // analog inputs and four counters) get that type.
    void ApplyLayoutChannelTypes();

    // --- status ---
    void SetStatusWord(int32_t word);
    int16_t GetStatusWord() const { return m_statusWord; }
    void SetStatusState(int32_t state);
    int32_t GetStatusState() const { return m_statusState; }
    // Error number (1..7) at a position of the list; 0 outside the list.
    int32_t GetStatusError(int index) const;
    int GetStatusErrorCount() const { return static_cast<int>(m_statusErrors.size()); }

    // --- channel defaults ---
    bool ResetChannelDefaults();
    bool RestoreSnapshot();
    // Puts back everything a read from the module may change (designation,
    // serial text, product number, flags, versions, status, header, channel
    // table) from a copy taken before the read; the XCP addressing, which
    // follows the module on the bus, stays.
    void RestoreAfterFailedRead(const CModule& saved);
    const CModuleSnapshot& Snapshot() const { return m_snapshot; }

    // --- configuration file (implemented with the configuration file writer) ---
    // False when the section could not be written whole (a logger's WLAN key
    // that cannot be encrypted); `error` then says why.
    bool WriteSection(const std::string& section, std::string* error = nullptr) const;

    // --- data-logger settings (empty unless the designation contains "VanDrel";
    // the copy constructor leaves them empty) ---
    LoggerSettings& Logger() { return m_logger; }
    const LoggerSettings& Logger() const { return m_logger; }

    // ===== designations and type codes =====
    int32_t GetTypeCode() const;
    int32_t GetChannelCount() const;
    int32_t GetThermoVariant() const;
    std::string GetFullDesignation() const;
    std::string GetDisplayName() const;
    std::string GetSerialText(bool withChannels) const;
    int32_t GetBoxChannelOffset() const;
    bool UsesXcp() const;
    bool IsXcp() const { return UsesXcp(); }
    int32_t GetXcpProductNumber() const;
    bool IsBoxDevice() const;
    bool IsMultiDeviceBox() const;
    bool IsDmsModule() const;
    bool IsXcpDmsModule() const;
    bool IsXcpFlowModule() const;
    bool HasMeasurementChannels() const;
    bool IsScalableChannel(int n) const;
    // `serial` is the 16-bit serial a module reports on the bus: compared with
    // the low 16 bits of the record's serial (box devices go above 65535).
    bool Matches(int32_t serial, int32_t productNumber) const;
    int32_t CompareKind(const CModule& other) const;

    // ===== capabilities and firmware versions =====
    uint32_t GetFirmwareVersion() const;
    std::string GetFirmwareVersionText() const;
    bool SupportsStatusQuery() const;
    bool SupportsCanBaudrateChange() const;
    bool Supports83kBaud() const;
    bool IsAveragingCapable() const;
    bool IsDmsOrAnalogProduct() const;
    bool IsXcpAnalogProduct() const;
    bool IsXcpAnalogProductAlt() const;
    bool IsCcpAnalogPlain() const;
    bool HasFirmwareAbove() const;
    bool HasSensorSupply() const;
    bool IsAnalogHpNew() const;
    bool IsAnalogLv() const;
    bool IsAnalogHtNew() const;
    bool SupportsCurrentAndIcpInputs() const;
    bool IsNewFirmware8or4() const;
    bool IsNewAnalog() const;
    bool IsStandardLineProduct() const;
    bool IsKnownProductOrSl() const;
    bool HasNewAnalogOrThermoFirmware() const;
    bool IsAnalogProduct() const;
    bool IsAnalogWithScaling() const;
    bool HasFactoryOption(uint32_t optionBits) const;
    int32_t GetCommandSettleTime() const;
    int32_t GetResponseTimeout() const;
    int32_t GetConnectTimeout() const { return 3000; }

    // ----- firmware version on the bus (through g_pConfiguration's bus) -----
    // The version word the module reports; false when it could not be read
    // (also for a record that is not in the module array).
    bool ReadFirmwareVersionFromModule(uint16_t& version) const;
    // 1 the module reports the stored version, 0 another one, -1 read failed.
    int IsFirmwareVersionInSync() const;
    // Stores the version the module reports; false (nothing stored) when the read failed.
    bool UpdateFirmwareVersionFromModule();
    // Asks (text 62001, Yes/No) whether to take the module's version; true for Yes.
    // False without asking when the version cannot be read.
    bool ShowFirmwareVersionInfo() const;

    // ----- Ethernet switch of second-family modules (bit 0 of the switches word) -----
    int32_t GetSwitchBit0() const;
    bool SetSwitchBit0(bool on);
    bool SetSwitchBit0On() { return SetSwitchBit0(true); }
    bool SetSwitchBit0Off() { return SetSwitchBit0(false); }

private:
    void InitChannelTableTypes();
    bool IsAnalogProductNumber() const; // analog product; combined boxes: analog half only
    int LastSerialDigit() const;        // last decimal digit of the full serial, -1 when negative

    char m_designationText[kDesignationSize] = {};
    char m_serialText[kSerialTextSize] = {};
    uint8_t m_foundOnBus = 0;
    uint8_t m_inSync = 0;
    int32_t m_moduleCanBaudrate = 500000;
    int32_t m_productNumber = 0;
    int32_t m_extraVersion = 0;
    uint8_t m_copyTargetMark = 0;
    char m_copyTargetSerial[kCopyTargetSerialSize] = "---";
    int32_t m_copyTargetNumber = 0;
    int32_t m_deletionMark = 0;
    CModuleSnapshot m_snapshot;
    CModuleHeader m_header;
    std::unique_ptr<CModuleChannelTable> m_table = std::make_unique<CModuleChannelTable>();
    LoggerSettings m_logger;
    int32_t m_protocol = kProtocolCcp;
    int32_t m_transport = kTransportCan;
    std::unique_ptr<CXcpCanAddress> m_xcpAddress;
    std::unique_ptr<CXcpSlaveInfo> m_xcpSlaveInfo;
    int16_t m_statusWord = -1;
    int32_t m_statusState = -1;
    std::vector<int32_t> m_statusErrors;
};

// Copies the 16-character type text at byte 32 of an identification image and
// terminates it: 1 done, -1 image shorter than 48 bytes, -2 output of 16 bytes or fewer.
int ExtractTypeFromIdentification(const uint8_t* data, size_t length, char* out, size_t outSize);

// Internal designation of a second-family product (combined boxes by the last
// digit of the serial); empty for an unknown product.
std::string DesignationFromProductNumber(int32_t productNumber, int32_t serial);
// Internal designation of a few typed first-family names; empty otherwise.
std::string DesignationFromTypeName(std::string_view designation);

// True when the designation keeps its firmware version in VERSION_EXTRA.
bool UsesExtraVersionNumber(std::string_view designation);
// Version text: "5.4" for the short thermocouple form, else "1.0.13" (version cut to 16 bits).
std::string FormatFirmwareVersion(uint32_t version, std::string_view designation);

// Known firmware versions per module kind, offered when a module is created by hand.
class FirmwareVersionTable {
public:
    using List = std::vector<std::string>;
    List GetVoskAnalogVersions() const;
    List GetVoskThermoVersions() const;
    List GetAnalogVersions() const;
    List GetAnalogHtVersions() const;
    List GetAnalogPVersions() const;
    List GetCounter4Versions() const;
    List GetCounterVersions() const;
    List GetDigitalVersions() const;
    List GetDmsVersions() const;
    List GetPt100Versions() const;
    List GetThermoVersions() const;
    List GetThermoHtVersions() const;
    List GetUniversalVersions() const;
    // The list that fits a designation (empty when none does).
    List GetVersionsFor(std::string_view designation) const;
};
