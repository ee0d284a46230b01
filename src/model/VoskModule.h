#pragma once
// Second-family module objects: what a module spoken to over XCP keeps beyond
// its module record (the firmware parameter structures and where they lie in
// the module), transferred in blocks through the configuration's XCP client.
// One object per second-family module, of the module's kind; the objects are
// kept by module index in CVoskModuleList. Transfers return 0 for done and a
// negative number for the failed step unless an operation says otherwise.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Module.h"
#include "model/XcpClientAccess.h"
#include "protocol/XcpSlaveInfo.h"

// ---------------------------------------------------------------- records crossing to the module
// All records are byte images in the module's (little-endian) layout.

// Analog channel parameters (16 bytes per channel).
struct DUDChannelParams {
    static constexpr size_t kSize = 16;
    uint8_t bytes[kSize] = {};

    int32_t GetHighWaterMark() const { return static_cast<int32_t>(model_detail::LoadU32(bytes + 0)); }
    void SetHighWaterMark(int32_t v) { model_detail::StoreU32(bytes + 0, static_cast<uint32_t>(v)); }
    int32_t GetLowWaterMark() const { return static_cast<int32_t>(model_detail::LoadU32(bytes + 4)); }
    void SetLowWaterMark(int32_t v) { model_detail::StoreU32(bytes + 4, static_cast<uint32_t>(v)); }
    uint8_t GetDenoise() const { return bytes[8]; }
    void SetDenoise(uint8_t v) { bytes[8] = v; }
    uint8_t GetPredivider() const { return bytes[9]; }
    void SetPredivider(uint8_t v) { bytes[9] = v; }
    uint16_t GetTimeout() const { return model_detail::LoadU16(bytes + 10); }
    void SetTimeout(uint16_t v) { model_detail::StoreU16(bytes + 10, v); }
    uint16_t GetFilter() const { return model_detail::LoadU16(bytes + 12); }
    void SetFilter(uint16_t v) { model_detail::StoreU16(bytes + 12, v); }
};
static_assert(sizeof(DUDChannelParams) == DUDChannelParams::kSize);

// Strain-gauge channel parameters (20 bytes per channel); the bytes not named
// here are carried unchanged between module and object.
struct DmsChannelParams {
    static constexpr size_t kSize = 20;
    uint8_t bytes[kSize] = {};

    uint8_t GetPredivider() const { return bytes[13]; }
    void SetPredivider(uint8_t v) { bytes[13] = v; }
    uint16_t GetTimeout() const { return model_detail::LoadU16(bytes + 14); }
    void SetTimeout(uint16_t v) { model_detail::StoreU16(bytes + 14, v); }
    uint16_t GetFilter() const { return model_detail::LoadU16(bytes + 16); }
    void SetFilter(uint16_t v) { model_detail::StoreU16(bytes + 16, v); }
};
static_assert(sizeof(DmsChannelParams) == DmsChannelParams::kSize);

// Factory parameters (96 bytes); the last word holds the module's option bits.
struct TFabParams {
    static constexpr size_t kSize = 96;
    uint8_t bytes[kSize] = {};

    uint32_t GetOptions() const { return model_detail::LoadU32(bytes + 92); }
    void SetOptions(uint32_t v) { model_detail::StoreU32(bytes + 92, v); }
};
static_assert(sizeof(TFabParams) == TFabParams::kSize);

// Flow and clock parameters (12 bytes): two IEEE single floats and a signed word.
struct FlowParams {
    static constexpr size_t kSize = 12;
    uint8_t bytes[kSize] = {};

    float GetWeightOfLastSampled() const { return LoadFloat(0); }
    void SetWeightOfLastSampled(float v) { StoreFloat(0, v); }
    float GetMinWeightOfLastSample() const { return LoadFloat(4); }
    void SetMinWeightOfLastSample(float v) { StoreFloat(4, v); }
    int32_t GetCutOffTime() const { return static_cast<int32_t>(model_detail::LoadU32(bytes + 8)); }
    void SetCutOffTime(int32_t v) { model_detail::StoreU32(bytes + 8, static_cast<uint32_t>(v)); }

private:
    float LoadFloat(size_t at) const
    {
        const uint32_t raw = model_detail::LoadU32(bytes + at);
        float v;
        std::memcpy(&v, &raw, sizeof v);
        return v;
    }
    void StoreFloat(size_t at, float v)
    {
        uint32_t raw;
        std::memcpy(&raw, &v, sizeof raw);
        model_detail::StoreU32(bytes + at, raw);
    }
};
static_assert(sizeof(float) == 4 && sizeof(FlowParams) == FlowParams::kSize);

// One analog filter record (40 bytes): signed cut-off factor, a blank, name.
struct FilterRecord {
    static constexpr size_t kSize = 40;
    static constexpr size_t kNameOffset = 2;
    static constexpr size_t kNameKept = 29;    // characters taken from the file
    static constexpr size_t kTransferred = 32; // bytes per record that go over the bus
    uint8_t bytes[kSize] = {};

    uint8_t GetPercent() const { return bytes[0]; }
    void SetPercent(uint8_t v) { bytes[0] = v; }
    // Name up to the first NUL (or the end of the record).
    std::string GetName() const;
    // Keeps at most 29 characters and fills the rest of those 29 with NUL.
    void SetName(const std::string& name);
};
static_assert(sizeof(FilterRecord) == FilterRecord::kSize);

inline constexpr int kFilterRecords = 24;
inline constexpr int kFilterRecordsInFile = 16;
using FilterTable = std::array<FilterRecord, kFilterRecords>;
// Records 1 to 16 with the built-in filters, 17 to 24 zero.
FilterTable BuildDefaultFilterTable();
// The table is read in one upload, from the first record to the last one's
// transferred bytes: one check instead of one per record.
inline constexpr uint32_t kFilterTableSpan = FilterRecord::kSize * (kFilterRecords - 1) + FilterRecord::kTransferred;
// Takes each record's transferred bytes from such an upload.
void TakeFilterSpan(const uint8_t (&span)[kFilterTableSpan], FilterTable& table);

inline constexpr size_t kFlowCalibrationSize = 3880;
inline constexpr size_t kFlowCalibrationRecord = 776;
inline constexpr size_t kFlowCalibrationData = 772;

// ---------------------------------------------------------------- object parts

struct MtaEntry {
    uint32_t address = 0;
    uint8_t extension = 0;
    uint8_t valid = 0; // 1 once the module reported the address
};

enum MtaIndex : int {
    kMtaFabPara = 0,
    kMtaCalPara = 1,
    kMtaUserPara = 2,
    kMtaAverPara = 3,
    kMtaBootPara = 4,
    kMtaFilterPara = 5,
    kMtaScratchpad = 6,
    kMtaCmdInterface = 7,
    kMtaCmdFlag = 8,
    kMtaModulePara = 9,
    kMtaCount = 10,
};

struct ParameterSet {
    uint8_t fabPresent = 0;
    TFabParams fab;
    std::vector<CModuleChannel> channels;
    uint8_t ledIntensity = 255;
};

// Second-family module kinds (CVoskModuleList::TypeFromIdentification).
enum VoskType : int32_t {
    kVoskNone = 0,
    kVoskThermo = 1,
    kVoskAnalog = 2,
    kVoskDms = 3,
    kVoskFlow = 4,
    kVoskClock = 5,
};

// Fixed places of a second-family module's header and channel table.
inline constexpr uint32_t kVoskHeaderAddress = 0x81B00;
inline constexpr uint32_t kVoskWriteFlagAddress = kVoskHeaderAddress + 3;
inline constexpr uint32_t kVoskChannelAddress = 0x81C00;

class CVoskModule : public CModuleDescriptor {
public:
    ~CVoskModule() override;
    CVoskModule& operator=(const CVoskModule&) = delete;

    bool IsXcpModule() const override { return true; }
    virtual int32_t GetDefaultChannelCount() const { return -1; }
    virtual int BuildParameterSets();
    virtual int DownloadSampleCode(int mode, uint32_t channelMask, uint8_t code);
    virtual int DownloadPendingChannelRecords();
    virtual int WriteSwitches(uint32_t value);
    virtual int ReadSwitches(uint32_t& value);
    virtual int BasicInit();
    virtual int UploadParameters() { return 0; }
    virtual int DownloadParameters() { return 0; }
    virtual int VerifyParameters() { return 0; }
    virtual void ResetDefaults() {}

    // Kind of the object and a typed copy of it (new connection count, not the owner).
    virtual int32_t Kind() const = 0;
    virtual std::unique_ptr<CVoskModule> Clone() const = 0;
    // The kind's parameters from another object of the same kind.
    virtual void CopyParametersFrom(const CVoskModule& source) = 0;

    // ----- addressing -----
    void SetClient(IXcpClientAccess* client) { m_client = client; }
    IXcpClientAccess* GetClient() const { return m_client; }
    // CAN addressing: kind 1 with the two identifiers and their 29-bit flags.
    void SetCanTransport(uint32_t masterToSlaveId, bool m2sExtended, uint32_t slaveToMasterId, bool s2mExtended);
    void ClearTransport();
    CXcpTransportDesc Transport() const;
    const XcpCanParams& CanParams() const { return m_can; }
    CXcpSlaveInfo& SlaveInfo() { return m_slave; }
    void SetSlaveInfo(const CXcpSlaveInfo& info) { m_slave = info; }
    void SetTrace(uint32_t trace) { m_trace = trace; }

    // ----- base operations -----
    int ReadIdentification();
    int ReadMtas();
    int ReadStatus();
    int UploadFabParams(TFabParams& destination);
    int UnlockCalibration();
    int SetCommandFlagBit1(bool on);
    int SetCommandFlagBit0(bool on);
    // 0 committed, 1 flag still set after the budget, -1 a transfer failed.
    int CommitAndWait(int32_t budgetMs);
    int StartCommit();
    int ReadCommitFlag();

    const MtaEntry& Mta(int entry) const { return m_mta[static_cast<size_t>(entry)]; }
    ParameterSet& Current() { return m_current; }
    const ParameterSet& Current() const { return m_current; }
    const std::vector<ParameterSet>& SavedSets() const { return m_saved; }
    long ConnectionCount() const { return m_connection.use_count(); }
    bool IsConnectionOwner() const { return m_owner; }
    void SetConnectionOwner(bool owner) { m_owner = owner; }

    // Designation, name and channel count from a descriptor (a module record).
    void TakeDescriptor(const CModuleDescriptor& descriptor);

protected:
    CVoskModule() = default;
    // Shares the source's connection count and takes its owner flag; the
    // parameter sets start empty (the creators' shared form).
    CVoskModule(const CVoskModule& source);

    // Upload/download through the client; 0 done, -1 failed (also without a client).
    int Upload(uint32_t address, uint8_t extension, uint32_t length, uint8_t* buffer);
    int Download(uint32_t address, uint8_t extension, uint32_t length, const uint8_t* data);
    // Relative to the user-parameter entry; -1 when its address is unknown.
    int UploadUser(uint32_t offset, uint32_t length, uint8_t* buffer);
    int DownloadUser(uint32_t offset, uint32_t length, const uint8_t* data);
    // Module checksum over user + offset: 1 done (type 8), -2 otherwise.
    int ChecksumUser(uint32_t offset, uint32_t length, uint32_t& checksum);
    // Entries this kind's transfers need: BasicInit fails when one is missing.
    virtual uint32_t RequiredMtaMask() const { return 1u << kMtaUserPara; }
    void Trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    IXcpClientAccess* m_client = nullptr;
    CXcpSlaveInfo m_slave{};
    int32_t m_transportKind = 0;
    XcpCanParams m_can{};
    std::array<MtaEntry, kMtaCount> m_mta{};
    uint32_t m_trace = 0;
    ParameterSet m_current;
    std::vector<ParameterSet> m_saved;
    std::shared_ptr<int> m_connection = std::make_shared<int>(0);
    bool m_owner = false;
};

// The plain object a typed one is made from.
class CVoskGenericModule : public CVoskModule {
public:
    CVoskGenericModule(const CModuleDescriptor& descriptor, IXcpClientAccess* client);
    int32_t Kind() const override { return kVoskNone; }
    std::unique_ptr<CVoskModule> Clone() const override;
    void CopyParametersFrom(const CVoskModule&) override {}
};

// ---------------------------------------------------------------- kinds

class CVoskThermoModule : public CVoskModule {
public:
    static constexpr uint32_t kLedOffset = 2783;
    static constexpr uint32_t kSwitchesOffset = 2800;
    explicit CVoskThermoModule(const CVoskModule& source) : CVoskModule(source) {}
    int32_t Kind() const override { return kVoskThermo; }
    std::unique_ptr<CVoskModule> Clone() const override;
    void CopyParametersFrom(const CVoskModule&) override {}
    int WriteSwitches(uint32_t value) override;
    int ReadSwitches(uint32_t& value) override;
    int UploadParameters() override;
    int DownloadParameters() override { return 0; }
    int VerifyParameters() override { return 1; }
};

// Shared form of the analog and strain-gauge kinds: one record per channel at user + 688.
template <typename Record> class CVoskChannelParamModule : public CVoskModule {
public:
    static constexpr uint32_t kParamsOffset = 688;
    std::vector<Record>& ChannelParams() { return m_params; }
    const std::vector<Record>& ChannelParams() const { return m_params; }
    // Number of records the module keeps: the channel count, limited to the
    // room between the records and the LED byte (a longer list would overwrite
    // the LED intensity and the switches).
    int32_t ParamCount() const;
    // Number of records the object and the configuration file keep: one per
    // channel (at most 32), also beyond the module's room.
    int32_t RecordCount() const;
    int ReadChannelParams(std::vector<Record>& list);
    int WriteChannelParams(const std::vector<Record>& list);
    int WriteSwitches(uint32_t value) override { return DownloadUser(SwitchesOffset(), 4, Bytes(value)) == 0 ? 0 : -1; }
    int ReadSwitches(uint32_t& value) override;
    int DownloadParameters() override { return WriteChannelParams(std::vector<Record>(m_params)); }
    // 1 equal, 0 different, -2 the module's checksum could not be had.
    int VerifyParameters() override;

protected:
    explicit CVoskChannelParamModule(const CVoskModule& source);
    virtual uint32_t LedOffset() const = 0;
    virtual uint32_t SwitchesOffset() const = 0;
    // Channel parameters, fab parameters and LED intensity; the filter table
    // (analog) in between. Nothing is kept unless the required reads succeeded.
    int UploadCommon(const std::function<void()>& betweenReads);
    uint32_t RequiredMtaMask() const override { return (1u << kMtaUserPara) | (1u << kMtaFabPara); }
    static const uint8_t* Bytes(const uint32_t& v) { return reinterpret_cast<const uint8_t*>(&v); }

    std::vector<Record> m_params;
};

class CVoskAnalogModule : public CVoskChannelParamModule<DUDChannelParams> {
public:
    static constexpr uint32_t kLedOffset = 863;
    static constexpr uint32_t kSwitchesOffset = 880;
    explicit CVoskAnalogModule(const CVoskModule& source);
    int32_t Kind() const override { return kVoskAnalog; }
    std::unique_ptr<CVoskModule> Clone() const override;
    void CopyParametersFrom(const CVoskModule& source) override;
    int UploadParameters() override;
    void ResetDefaults() override;
    int ReadFilterRecords(FilterTable& table);
    FilterTable& Filters() { return m_filters; }
    const FilterTable& Filters() const { return m_filters; }
    // Whether the last UploadParameters took the filter table from the module
    // (it keeps its table when that part of the read failed).
    bool FiltersCameWithLastRead() const { return m_filtersRead; }

protected:
    uint32_t LedOffset() const override { return kLedOffset; }
    uint32_t SwitchesOffset() const override { return kSwitchesOffset; }
    uint32_t RequiredMtaMask() const override;

private:
    FilterTable m_filters;
    bool m_filtersRead = false;
};

class CVoskDmsModule : public CVoskChannelParamModule<DmsChannelParams> {
public:
    static constexpr uint32_t kLedOffset = 895;
    static constexpr uint32_t kSwitchesOffset = 912;
    explicit CVoskDmsModule(const CVoskModule& source);
    int32_t Kind() const override { return kVoskDms; }
    std::unique_ptr<CVoskModule> Clone() const override;
    void CopyParametersFrom(const CVoskModule& source) override;
    int UploadParameters() override;
    void ResetDefaults() override;

protected:
    uint32_t LedOffset() const override { return kLedOffset; }
    uint32_t SwitchesOffset() const override { return kSwitchesOffset; }
};

class CVoskFlowModule : public CVoskModule {
public:
    static constexpr uint32_t kUserNameOffset = 16;
    static constexpr uint32_t kFlowOffset = 156;
    static constexpr uint32_t kLedOffset = 187;
    explicit CVoskFlowModule(const CVoskModule& source, int32_t kind = kVoskFlow);
    int32_t Kind() const override { return m_kind; }
    int32_t GetDefaultChannelCount() const override { return 1; }
    std::unique_ptr<CVoskModule> Clone() const override;
    void CopyParametersFrom(const CVoskModule& source) override;
    int WriteSwitches(uint32_t) override { return -1; }
    int ReadSwitches(uint32_t&) override { return -1; }
    int UploadParameters() override;
    int DownloadParameters() override;
    int VerifyParameters() override { return 1; }

    int ReadFlowParams(std::vector<FlowParams>& list);
    int WriteFlowParams(const std::vector<FlowParams>& list);
    int ReadCalibrationBlock(uint8_t* destination);
    int WriteCalibrationBlock(const uint8_t* source);
    static int SealCalibrationRecords(uint8_t* block);
    int WriteUserName(const uint8_t* text, uint32_t length);

    std::vector<FlowParams>& Flow() { return m_flow; }
    const std::vector<FlowParams>& Flow() const { return m_flow; }
    std::vector<uint8_t>& CalibrationBlock() { return m_calibration; }

protected:
    uint32_t RequiredMtaMask() const override;

private:
    int32_t m_kind;
    std::vector<FlowParams> m_flow;
    std::vector<uint8_t> m_calibration = std::vector<uint8_t>(kFlowCalibrationSize, 0);
};
