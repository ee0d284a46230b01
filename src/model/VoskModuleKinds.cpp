// The second-family module kinds: thermocouple, analog, strain gauge, flow and
// clock, with the parameter structures each keeps and their transfers.
#include <algorithm>

#include "model/FlowCalibrationBlock.h"
#include "model/ModuleChannelTable.h"
#include "model/VoskModule.h"
#include "protocol/Crc16.h"

namespace {

// Builds the typed copy and then takes over the parameters and the current record. The connection
// members stay as the constructor left them, so each Clone that uses this function has to replace
// them on the result.
template <typename Kind> std::unique_ptr<CVoskModule> CloneKind(const Kind& self)
{
    auto copy = std::make_unique<Kind>(self);
    copy->CopyParametersFrom(self);
    copy->Current() = self.Current();
    return copy;
}

} // namespace

// ---------------------------------------------------------------- thermocouple

std::unique_ptr<CVoskModule> CVoskThermoModule::Clone() const
{
    // The cast selects the constructor that takes the base class, so the current record has to be
    // carried over separately below.
    auto copy = std::make_unique<CVoskThermoModule>(static_cast<const CVoskModule&>(*this));
    copy->Current() = Current();
    // A copy opens no connection of its own.
    copy->m_connection = std::make_shared<int>(0);
    copy->m_owner = false;
    return copy;
}

int CVoskThermoModule::WriteSwitches(uint32_t value)
{
    // The word goes out as its four bytes in memory order, without any swapping. Every failure
    // code of the transfer is folded into -1.
    return DownloadUser(kSwitchesOffset, 4, reinterpret_cast<const uint8_t*>(&value)) == 0 ? 0 : -1;
}

int CVoskThermoModule::ReadSwitches(uint32_t& value)
{
    uint32_t v = 0;
    // The upload goes into a local, so the caller's value stays unchanged when the transfer fails.
    if (UploadUser(kSwitchesOffset, 4, reinterpret_cast<uint8_t*>(&v)) != 0)
        return -1;
    value = v;
    return 0;
}

// The LED byte is all that is read here. A failed LED read answers -2 in the other kinds' uploads
// too.
int CVoskThermoModule::UploadParameters()
{
    uint8_t led = 0;
    if (UploadUser(kLedOffset, 1, &led) != 0)
        return -2;
    m_current.ledIntensity = led;
    return 0;
}

// ---------------------------------------------------------------- analog and strain gauge

template <typename Record>
CVoskChannelParamModule<Record>::CVoskChannelParamModule(const CVoskModule& source) : CVoskModule(source)
{
    // Sized by RecordCount, not ParamCount, so a record exists even for channels whose parameters
    // do not fit into the module's memory.
    m_params.resize(static_cast<size_t>(RecordCount()));
}

// Number of records kept in the object. ParamCount gives how many of them are also transferred,
// and the loops take the smaller of the two.
template <typename Record> int32_t CVoskChannelParamModule<Record>::RecordCount() const
{
    return std::clamp<int32_t>(m_channelCount, 0, CModuleChannelTable::kChannels);
}

template <typename Record> int32_t CVoskChannelParamModule<Record>::ParamCount() const
{
    // Callers cast the result to size_t, where a negative count would turn into a huge one and
    // defeat their limit.
    if (m_channelCount <= 0)
        return 0;
    // Both kinds keep their LED byte behind the records; derived classes give
    // the offset, but it is needed from the constructor on: use the kind's constant.
    const uint32_t led = Record::kSize == DUDChannelParams::kSize ? 863u : 895u;
    // The division rounds down, so a record that would run into the LED byte is not counted. The
    // subtraction is unsigned and needs kParamsOffset to be no greater than the LED offset.
    const int32_t room = static_cast<int32_t>((led - kParamsOffset) / Record::kSize);
    return std::min(m_channelCount, room);
}

// Reads the records that fit and leaves those behind them as the caller passed them in. With
// nothing to read it answers 0 without a transfer. After a failed upload the list may have a new
// length, but no record has been overwritten.
template <typename Record> int CVoskChannelParamModule<Record>::ReadChannelParams(std::vector<Record>& list)
{
    list.resize(static_cast<size_t>(RecordCount()));
    const size_t count = std::min(list.size(), static_cast<size_t>(ParamCount()));
    if (count == 0)
        return 0;
    // The records lie back to back: one upload (and one check of it) for all.
    std::vector<uint8_t> bytes(count * Record::kSize);
    if (UploadUser(kParamsOffset, static_cast<uint32_t>(bytes.size()), bytes.data()) != 0)
        return -1;
    for (size_t i = 0; i < count; ++i)
        std::copy_n(bytes.data() + i * Record::kSize, Record::kSize, list[i].bytes);
    return 0;
}

// Sends one download per record, record i going to kParamsOffset + i * kSize. The first failure
// ends the loop, and the records sent before it stay written in the module.
template <typename Record> int CVoskChannelParamModule<Record>::WriteChannelParams(const std::vector<Record>& list)
{
    const size_t count = std::min(list.size(), static_cast<size_t>(ParamCount()));
    for (size_t i = 0; i < count; ++i) {
        if (DownloadUser(kParamsOffset + static_cast<uint32_t>(i * Record::kSize), Record::kSize, list[i].bytes) != 0)
            return -1;
    }
    return 0;
}

template <typename Record> int CVoskChannelParamModule<Record>::ReadSwitches(uint32_t& value)
{
    uint32_t v = 0;
    if (UploadUser(SwitchesOffset(), 4, reinterpret_cast<uint8_t*>(&v)) != 0)
        return -1;
    value = v;
    return 0;
}

// Compares by checksum instead of reading the records back: 1 for equal, 0 for different, -2 when
// the module gave no checksum. Carrying the CRC from record to record gives the same value as one
// pass over the contiguous block in the module.
template <typename Record> int CVoskChannelParamModule<Record>::VerifyParameters()
{
    // Only the records the module has room for are compared.
    const size_t count = std::min(m_params.size(), static_cast<size_t>(ParamCount()));
    uint16_t crc = kCrc16Start;
    for (size_t i = 0; i < count; ++i)
        crc = Crc16Continue(m_params[i].bytes, Record::kSize, crc);
    uint32_t checksum = 0;
    // ChecksumUser reports success as 1, unlike the upload and download helpers, which report it
    // as 0.
    if (ChecksumUser(kParamsOffset, static_cast<uint32_t>(count * Record::kSize), checksum) != 1)
        return -2;
    // The 16-bit CRC is widened for the comparison, so a module checksum with a bit set above bit
    // 15 counts as different.
    return checksum == crc ? 1 : 0;
}

// Reads everything into locals and takes it over at the end, so a failure leaves the object
// unchanged. The result is -1 for the records, -2 for the LED byte and -3 for the factory
// parameters. The callback runs after the records were read and is skipped when that read failed.
template <typename Record> int CVoskChannelParamModule<Record>::UploadCommon(const std::function<void()>& betweenReads)
{
    // Records beyond the module's room keep what the file gave them.
    std::vector<Record> params = m_params;
    if (ReadChannelParams(params) != 0)
        return -1;
    betweenReads();
    TFabParams fab = m_current.fab;
    // The result is only noted here, because the LED byte is still read afterwards. If both reads
    // fail, the caller gets -2.
    const bool fabRead = UploadFabParams(fab) == 0;
    uint8_t led = 0;
    if (UploadUser(LedOffset(), 1, &led) != 0)
        return -2;
    // A read that fails takes nothing over: the caller reports it and keeps
    // the record as it was.
    if (!fabRead)
        return -3;
    // A module that never had its channel parameters set reports predivider
    // 0; the file's loader reads 0 as 1, and so does a read: a factor of 0
    // would zero every 24-bit value.
    for (Record& p : params) {
        // Valid predividers are 1 to 16: 16 stays, while 0 and 17 both become 1. The loop also
        // covers records that were not read from the module.
        if (p.GetPredivider() == 0 || p.GetPredivider() > 16)
            p.SetPredivider(1);
    }
    // Nothing below can fail, so records, LED byte and factory parameters change together.
    m_params = std::move(params);
    m_current.ledIntensity = led;
    m_current.fab = fab;
    m_current.fabPresent = 1;
    return 0;
}

// The template's members are defined in this source file, so a further record type needs its own
// instantiation here to link.
template class CVoskChannelParamModule<DUDChannelParams>;
template class CVoskChannelParamModule<DmsChannelParams>;

CVoskAnalogModule::CVoskAnalogModule(const CVoskModule& source)
    : CVoskChannelParamModule<DUDChannelParams>(source), m_filters(BuildDefaultFilterTable())
{
}

std::unique_ptr<CVoskModule> CVoskAnalogModule::Clone() const
{
    // CloneKind leaves the connection alone. The count and the owner flag are replaced afterwards
    // so that the clone neither shares the original's count nor owns a connection.
    auto copy = CloneKind(*this);
    static_cast<CVoskAnalogModule&>(*copy).m_connection = std::make_shared<int>(0);
    static_cast<CVoskAnalogModule&>(*copy).m_owner = false;
    return copy;
}

// A source of another kind is ignored without any report. The filter table travels with the
// records, but m_filtersRead is left as it is.
void CVoskAnalogModule::CopyParametersFrom(const CVoskModule& source)
{
    if (const auto* s = dynamic_cast<const CVoskAnalogModule*>(&source)) {
        m_params = s->m_params;
        m_filters = s->m_filters;
    }
}

uint32_t CVoskAnalogModule::RequiredMtaMask() const
{
    // Each table entry has one bit in the mask. The analog kind adds the filter entry to what its
    // base already asks for.
    return CVoskChannelParamModule<DUDChannelParams>::RequiredMtaMask() | (1u << kMtaFilterPara);
}

// The filter table has its own address entry and is not reached through the user parameters.
// Without a valid entry nothing is sent, and on any failure the table stays as it was.
int CVoskAnalogModule::ReadFilterRecords(FilterTable& table)
{
    const MtaEntry& filter = Mta(kMtaFilterPara);
    if (!filter.valid)
        return -1;
    uint8_t span[kFilterTableSpan];
    if (Upload(filter.address, filter.extension, kFilterTableSpan, span) != 0)
        return -1;
    TakeFilterSpan(span, table);
    return 0;
}

// Records lie kSize apart in the span, but only the first kTransferred bytes of each are copied.
// Any remaining bytes keep what the table held before, which is why the upload starts from a
// default table.
void TakeFilterSpan(const uint8_t (&span)[kFilterTableSpan], FilterTable& table)
{
    for (size_t i = 0; i < table.size(); ++i)
        std::copy_n(span + i * FilterRecord::kSize, FilterRecord::kTransferred, table[i].bytes);
}

int CVoskAnalogModule::UploadParameters()
{
    FilterTable filters = BuildDefaultFilterTable();
    bool filtersRead = false;
    // The filter read is hooked in between the record read and the factory read. Its outcome goes
    // into a flag, as UploadCommon takes no result from the callback.
    const int result = UploadCommon([&] { filtersRead = ReadFilterRecords(filters) == 0; });
    // The filter table is optional: its failure alone changes nothing else.
    m_filtersRead = result == 0 && filtersRead;
    // When the filters were not read, the previous table stays in place rather than the defaults
    // prepared above.
    if (m_filtersRead)
        m_filters = filters;
    return result;
}

// Changes the object only and sends nothing to the module. Record fields other than these three
// keep their values.
void CVoskAnalogModule::ResetDefaults()
{
    m_filters = BuildDefaultFilterTable();
    for (DUDChannelParams& p : m_params) {
        p.SetTimeout(3000);
        p.SetPredivider(1);
        p.SetFilter(15);
    }
}

CVoskDmsModule::CVoskDmsModule(const CVoskModule& source) : CVoskChannelParamModule<DmsChannelParams>(source) {}

std::unique_ptr<CVoskModule> CVoskDmsModule::Clone() const
{
    auto copy = CloneKind(*this);
    static_cast<CVoskDmsModule&>(*copy).m_connection = std::make_shared<int>(0);
    static_cast<CVoskDmsModule&>(*copy).m_owner = false;
    return copy;
}

void CVoskDmsModule::CopyParametersFrom(const CVoskModule& source)
{
    // The whole vector is assigned, so the target also takes the source's record count. The module
    // list therefore checks for equal channel counts first.
    if (const auto* s = dynamic_cast<const CVoskDmsModule*>(&source))
        m_params = s->m_params;
}

int CVoskDmsModule::UploadParameters()
{
    // This kind has no filter table, so the step between the reads is empty.
    return UploadCommon([] {});
}

void CVoskDmsModule::ResetDefaults()
{
    for (DmsChannelParams& p : m_params) {
        p.SetTimeout(3000);
        p.SetPredivider(1);
        p.SetFilter(15);
    }
}

// ---------------------------------------------------------------- flow and clock

CVoskFlowModule::CVoskFlowModule(const CVoskModule& source, int32_t kind) : CVoskModule(source), m_kind(kind) {}

std::unique_ptr<CVoskModule> CVoskFlowModule::Clone() const
{
    // The kind number is passed on so that the clone of a clock module stays a clock module.
    auto copy = std::make_unique<CVoskFlowModule>(static_cast<const CVoskModule&>(*this), m_kind);
    copy->CopyParametersFrom(*this);
    // CopyParametersFrom leaves the calibration out, so a clone has to take it separately. Copying
    // parameters between two modules leaves the target's calibration alone.
    copy->m_calibration = m_calibration;
    copy->Current() = Current();
    copy->m_connection = std::make_shared<int>(0);
    copy->m_owner = false;
    return copy;
}

void CVoskFlowModule::CopyParametersFrom(const CVoskModule& source)
{
    if (const auto* s = dynamic_cast<const CVoskFlowModule*>(&source))
        m_flow = s->m_flow;
}

uint32_t CVoskFlowModule::RequiredMtaMask() const
{
    // Replaces the base mask instead of extending it.
    return (1u << kMtaUserPara) | (1u << kMtaCalPara) | (1u << kMtaCmdFlag);
}

int CVoskFlowModule::ReadFlowParams(std::vector<FlowParams>& list)
{
    // The list is reset to one fresh record before the transfer, so its old content is gone even
    // on failure. UploadParameters passes a local for this reason.
    list.assign(1, FlowParams{});
    if (UploadUser(kFlowOffset, FlowParams::kSize, list[0].bytes) != 0) {
        Trace("Error uploading VexDataStruct DUDChannelParams!\n");
        return -1;
    }
    Trace("Download VexDataStruct DUDChannelParams successfully done!\n");
    return 0;
}

// Records are written back to back from kFlowOffset. An empty list counts as done, and after a
// failure the earlier records stay written.
int CVoskFlowModule::WriteFlowParams(const std::vector<FlowParams>& list)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (DownloadUser(kFlowOffset + static_cast<uint32_t>(FlowParams::kSize * i), FlowParams::kSize,
                         list[i].bytes) != 0) {
            Trace("Error downloading VexDataStruct DUDChannelParams!\n");
            return -1;
        }
    }
    Trace("Download VexDataStruct DUDChannelParams successfully done!\n");
    return 0;
}

// The destination must have room for kFlowCalibrationSize bytes, since the block is always read
// whole.
int CVoskFlowModule::ReadCalibrationBlock(uint8_t* destination)
{
    const MtaEntry& cal = Mta(kMtaCalPara);
    if (!cal.valid)
        return -1;
    return Upload(cal.address, cal.extension, kFlowCalibrationSize, destination) == 0 ? 0 : -1;
}

// The block is sent exactly as given. Sealing is a separate step that the caller runs beforehand
// through SealCalibrationRecords.
int CVoskFlowModule::WriteCalibrationBlock(const uint8_t* source)
{
    const MtaEntry& cal = Mta(kMtaCalPara);
    if (!cal.valid)
        return -1;
    return Download(cal.address, cal.extension, kFlowCalibrationSize, source) == 0 ? 0 : -1;
}

int CVoskFlowModule::SealCalibrationRecords(uint8_t* block)
{
    SealFlowCalibrationBlock(block);
    return 0;
}

int CVoskFlowModule::WriteUserName(const uint8_t* text, uint32_t length)
{
    // The module's field takes at most 64 bytes.
    const uint32_t n = length > 63 ? 64 : length;
    // A null text is accepted only together with length 0. Longer names are cut: a length of 100
    // sends 64 bytes, a length of 63 sends 63.
    if (!text && n > 0)
        return -1;
    return DownloadUser(kUserNameOffset, n, text) == 0 ? 0 : -1;
}

// All three reads go into locals first, so a failure in the last one still leaves LED value,
// calibration and flow parameters unchanged.
int CVoskFlowModule::UploadParameters()
{
    uint8_t led = 0;
    if (UploadUser(kLedOffset, 1, &led) != 0)
        return -2;
    std::vector<uint8_t> calibration(kFlowCalibrationSize);
    if (ReadCalibrationBlock(calibration.data()) != 0)
        return -3;
    std::vector<FlowParams> flow;
    if (ReadFlowParams(flow) != 0)
        return -4;
    m_current.ledIntensity = led;
    m_calibration = std::move(calibration);
    m_flow = std::move(flow);
    return 0;
}

int CVoskFlowModule::DownloadParameters()
{
    // The unlock comes before the write, and if it fails nothing is sent. Only the flow parameters
    // are written here, not the LED byte or the calibration block.
    if (UnlockCalibration() != 0)
        return -1;
    if (WriteFlowParams(m_flow) != 0)
        return -2;
    return 0;
}
