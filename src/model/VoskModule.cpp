// Base operations of the second-family module objects: identification, the
// address table, status, fab parameters, unlock, command-flag bits, the
// parameter sets of the channel table and the commit hand-shake.
#include "model/VoskModule.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "platform/Clock.h"
#include "protocol/XcpSeedKey.h"

// ---------------------------------------------------------------- records

std::string FilterRecord::GetName() const
{
    // The scan is bounded by the 38 bytes from the name offset to the end of the record, so a name
    // that fills them without a NUL is still read inside the record.
    const char* p = reinterpret_cast<const char*>(bytes + kNameOffset);
    size_t n = 0;
    while (n < kSize - kNameOffset && p[n] != '\0')
        ++n;
    return std::string(p, n);
}

// Writes only bytes 2 to 30 and leaves 31 to 39 as they were. The clearing comes first so that a
// shorter name leaves no tail of the old one: "FIR_fast" over "Butterworth" would otherwise read
// back as "FIR_fastrth".
void FilterRecord::SetName(const std::string& name)
{
    const size_t n = std::min(name.size(), kNameKept);
    std::memset(bytes + kNameOffset, 0, kNameKept);
    std::memcpy(bytes + kNameOffset, name.data(), n);
}

FilterTable BuildDefaultFilterTable()
{
    struct Entry {
        uint8_t percent;
        const char* name;
    };
    static const Entry kDefaults[kFilterRecordsInFile] = {
        {15, "Butterworth"}, {30, "Butterworth"}, {35, "Butterworth"}, {40, "Butterworth"},
        {45, "Butterworth"}, {30, "Chebyshev"},   {35, "Chebyshev"},   {40, "Chebyshev"},
        {45, "Chebyshev"},   {30, "Elliptic"},    {35, "Elliptic"},    {40, "Elliptic"},
        {45, "Elliptic"},    {40, "FIR_fast"},    {40, "FIR_slow"},    {100, "Off "},
    };
    // Value initialisation zeroes all 24 records; the loop fills only the first 16, and the
    // remaining eight keep those zeros.
    FilterTable table{};
    for (int i = 0; i < kFilterRecordsInFile; ++i) {
        table[static_cast<size_t>(i)].SetPercent(kDefaults[i].percent);
        table[static_cast<size_t>(i)].bytes[1] = ' ';
        table[static_cast<size_t>(i)].SetName(kDefaults[i].name);
    }
    return table;
}

// ---------------------------------------------------------------- object

CVoskModule::CVoskModule(const CVoskModule& source)
    : CModuleDescriptor(source), m_client(source.m_client), m_slave(source.m_slave),
      m_transportKind(source.m_transportKind), m_can(source.m_can), m_mta(source.m_mta), m_trace(source.m_trace),
      m_connection(source.m_connection), m_owner(source.m_owner)
{
}

// Copies made through the copy constructor share m_connection, so its use count is the number of
// objects on one connection. This object's own reference is still held while the body runs, which
// is why the last one sees 1 and not 0.
CVoskModule::~CVoskModule()
{
    // Only the last object of a connection that opened it closes it.
    if (m_owner && m_connection.use_count() == 1 && m_client)
        m_client->Disconnect(Transport(), m_slave);
}

void CVoskModule::TakeDescriptor(const CModuleDescriptor& descriptor)
{
    m_designation = descriptor.GetDescriptorDesignation();
    m_userName = descriptor.GetDescriptorUserName();
    m_channelCount = descriptor.GetDescriptorChannelCount();
}

void CVoskModule::SetCanTransport(uint32_t masterToSlaveId, bool m2sExtended, uint32_t slaveToMasterId,
                                  bool s2mExtended)
{
    m_transportKind = kXcpTransportCan;
    m_can.masterToSlaveId = masterToSlaveId;
    m_can.masterToSlaveExtended = m2sExtended ? 1 : 0;
    m_can.slaveToMasterId = slaveToMasterId;
    m_can.slaveToMasterExtended = s2mExtended ? 1 : 0;
}

void CVoskModule::ClearTransport()
{
    m_transportKind = 0;
    m_can = XcpCanParams{};
}

// The descriptor is built anew for each transfer, so a changed CAN setting takes effect with the
// next call. It points into this object's m_can and must not outlive the object. Without CAN
// addressing the pointer is null.
CXcpTransportDesc CVoskModule::Transport() const
{
    CXcpTransportDesc desc;
    desc.kind = m_transportKind;
    desc.can = m_transportKind == kXcpTransportCan ? &m_can : nullptr;
    return desc;
}

void CVoskModule::Trace(const char* format, ...) const
{
    if (m_trace == 0)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

// The client reports success as 1 and this class as 0. Each other client code is folded into -1
// here, so callers can't tell a session error from a refused transfer.
int CVoskModule::Upload(uint32_t address, uint8_t extension, uint32_t length, uint8_t* buffer)
{
    if (!m_client || !buffer)
        return -1;
    return m_client->Upload(Transport(), m_slave, address, extension, length, buffer) == 1 ? 0 : -1;
}

int CVoskModule::Download(uint32_t address, uint8_t extension, uint32_t length, const uint8_t* data)
{
    if (!m_client || !data)
        return -1;
    return m_client->Download(Transport(), m_slave, address, extension, length, data) == 1 ? 0 : -1;
}

int CVoskModule::UploadUser(uint32_t offset, uint32_t length, uint8_t* buffer)
{
    const MtaEntry& user = Mta(kMtaUserPara);
    if (!user.valid)
        return -1; // never relative to address 0
    return Upload(user.address + offset, user.extension, length, buffer);
}

int CVoskModule::DownloadUser(uint32_t offset, uint32_t length, const uint8_t* data)
{
    const MtaEntry& user = Mta(kMtaUserPara);
    if (!user.valid)
        return -1;
    return Download(user.address + offset, user.extension, length, data);
}

// The result follows its own scale: 1 for done and -2 for every failure, including an unknown user
// address. Use the checksum only after a 1, because a module that answers with another checksum
// type is also turned down.
int CVoskModule::ChecksumUser(uint32_t offset, uint32_t length, uint32_t& checksum)
{
    const MtaEntry& user = Mta(kMtaUserPara);
    if (!user.valid || !m_client)
        return -2;
    uint8_t type = 0;
    // Any failure of the exchange (the session's own codes included) means "no checksum".
    if (m_client->BuildChecksum(Transport(), m_slave, user.address + offset, user.extension, length, checksum, type) !=
            1 ||
        type != 8)
        return -2;
    return 1;
}

int CVoskModule::ReadIdentification()
{
    if (!m_client)
        return -1;
    std::vector<uint8_t> id;
    if (m_client->GetId(Transport(), m_slave, 0, id) != 1) {
        Trace("Error uploading identification from module!\n");
        return -1;
    }
    Trace("Upload identification successfully done!\n");
    // The text helper below doesn't check the size of id itself. This minimum has to cover both
    // the name field and the type field, or the helper would read past the end of the vector.
    if (id.size() < CModule::kIdentificationMinSize) {
        Trace("Identification string too short!\n");
        return -2;
    }
    // Cuts a fixed-width field at its first NUL. A field filled to the last byte has no
    // terminator, so the size limit ends it instead.
    auto text = [&](size_t from, size_t size) {
        size_t n = 0;
        while (n < size && id[from + n] != 0)
            ++n;
        return std::string(reinterpret_cast<const char*>(id.data() + from), n);
    };
    m_userName = text(0, 32);
    m_designation = text(CModule::kIdentTypeOffset, CModule::kIdentTypeSize);
    Trace("Module type %s found\n", m_designation.c_str());
    m_channelCount = ParseChannelCount(m_designation);
    // The fallback depends on the kind: the base class answers -1 and the flow kind 1. The count
    // can therefore stay negative after a successful read, and BuildParameterSets refuses to work
    // with such a count.
    if (m_channelCount < 0) {
        Trace("No number found in identification\n");
        m_channelCount = GetDefaultChannelCount();
    }
    Trace("Number of channels: %d\n", static_cast<int>(m_channelCount));
    return 0;
}

// The loop index is sent to the module as the user command number, so the order of MtaIndex and of
// the lines below is part of the exchange and can't be changed freely. A failed entry doesn't stop
// the loop or change the result of 0; it only stays invalid, and the caller has to check the
// entries it needs.
int CVoskModule::ReadMtas()
{
    static const char* const kLines[kMtaModulePara] = {
        "Reading MTA of Fab para\n",   "Reading MTAx of cal para\n",     "Reading MTA of user para\n",
        "Reading MTA of aver para\n",  "Reading MTA of boot para\n",     "Reading MTA of filter para\n",
        "Reading MTA of scratchpad\n", "Reading MTA of cmd interface\n", "Reading MTA of cmd flag\n",
    };
    Trace("Get MTAs of VexDataStructs\n");
    for (int i = 0; i < kMtaModulePara; ++i) {
        Trace("%s", kLines[i]);
        MtaEntry& entry = m_mta[static_cast<size_t>(i)];
        // An address of an earlier initialisation is never reused.
        entry = MtaEntry{};
        XcpUserCmdResult answer;
        if (m_client && m_client->UserCommand(Transport(), m_slave, static_cast<uint8_t>(i), answer) == 1) {
            entry.address = answer.address;
            entry.extension = answer.extension;
            entry.valid = 1;
            Trace("Get address with XCP user command succeeded\n");
            Trace("Got address extension:%X\n", static_cast<unsigned>(entry.extension));
            Trace("Got address (MTA):%" PRIX32 "\n", entry.address);
        } else {
            Trace("Get address with XCP user command failed\n");
        }
    }
    // This entry isn't asked from the module: its address is a constant, so it is valid even when
    // every command above failed.
    MtaEntry& module = m_mta[kMtaModulePara];
    module.address = kVoskHeaderAddress;
    module.extension = 0;
    module.valid = 1;
    Trace("Set fixed MTA of module para \n");
    Trace("Address extension:%X\n", static_cast<unsigned>(module.extension));
    Trace("Address (MTA):%" PRIX32 "\n", module.address);
    return 0;
}

int CVoskModule::ReadStatus()
{
    if (m_client && m_client->GetStatus(Transport(), m_slave) == 1) {
        Trace("Current session status successfully uploaded\n");
        return 0;
    }
    Trace("Upload of current session status failed\n");
    return -1;
}

// The steps run in a fixed order and the first failure ends them. Identification comes first
// because it sets the name, type and channel count; what was stored before a later failure is
// kept.
int CVoskModule::BasicInit()
{
    if (ReadIdentification() != 0) {
        Trace("Error uploading identification \n");
        return -1;
    }
    Trace("Identification successfully uploaded \n");
    ReadMtas();
    // Later transfers are relative to these entries: without them they would
    // address the wrong memory.
    for (int i = 0; i < kMtaModulePara; ++i) {
        // Only entries in the kind's mask are fatal. The strain-gauge kind has mask 0x5, so it
        // needs entries 0 and 2 and still starts when, say, entry 3 is missing.
        if ((RequiredMtaMask() & (1u << i)) && !m_mta[static_cast<size_t>(i)].valid) {
            Trace("Error uploading VOSK MTAs\n");
            return -1;
        }
    }
    Trace("VOSK MTA successfully intialised\n");
    if (ReadStatus() != 0)
        return -1;
    Trace("Session status inialised\n");
    Trace("Basic initialisation successful\n");
    return 0;
}

int CVoskModule::UploadFabParams(TFabParams& destination)
{
    const MtaEntry& fab = Mta(kMtaFabPara);
    // Reading into a scratch copy keeps the destination unchanged when the upload fails.
    TFabParams scratch;
    if (!fab.valid || Upload(fab.address, fab.extension, TFabParams::kSize, scratch.bytes) != 0) {
        Trace("Error uploading data from set mta!\n");
        return -1;
    }
    destination = scratch;
    Trace("Upload VexDataStruct TFabParams successfully done!\n");
    return 0;
}

int CVoskModule::UnlockCalibration()
{
    if (!m_client)
        return -1;
    return m_client->Unlock(Transport(), m_slave, 1, XcpSeedToKey) == 1 ? 0 : -1;
}

namespace {

// Reads the 16-bit word, changes one bit and writes the word back, so the other flags survive. The
// transfers come in as functions because Upload and Download are protected members that a free
// function can't call. Returns -1 when nothing was written and -2 when the write itself failed.
int ChangeFlagBit(CVoskModule& object, const MtaEntry& entry, uint16_t bit, bool on,
                  const std::function<int(uint32_t, uint8_t, uint32_t, uint8_t*)>& upload,
                  const std::function<int(uint32_t, uint8_t, uint32_t, const uint8_t*)>& download)
{
    (void)object;
    if (!entry.valid)
        return -1;
    uint8_t word[2] = {};
    if (upload(entry.address, entry.extension, 2, word) != 0)
        return -1;
    // The word is put together low byte first, whatever the host's byte order. Bytes 05 00 give
    // 0x0005; switching bit 0x2 on gives 0x0007, which goes back as 07 00.
    uint16_t value = static_cast<uint16_t>(word[0] | (word[1] << 8));
    value = on ? static_cast<uint16_t>(value | bit) : static_cast<uint16_t>(value & ~bit);
    word[0] = static_cast<uint8_t>(value);
    word[1] = static_cast<uint8_t>(value >> 8);
    return download(entry.address, entry.extension, 2, word) == 0 ? 0 : -2;
}

} // namespace

int CVoskModule::SetCommandFlagBit1(bool on)
{
    return ChangeFlagBit(
        *this, Mta(kMtaCmdFlag), 0x2, on,
        [this](uint32_t a, uint8_t e, uint32_t l, uint8_t* b) { return Upload(a, e, l, b); },
        [this](uint32_t a, uint8_t e, uint32_t l, const uint8_t* d) { return Download(a, e, l, d); });
}

int CVoskModule::SetCommandFlagBit0(bool on)
{
    return ChangeFlagBit(
        *this, Mta(kMtaCmdFlag), 0x1, on,
        [this](uint32_t a, uint8_t e, uint32_t l, uint8_t* b) { return Upload(a, e, l, b); },
        [this](uint32_t a, uint8_t e, uint32_t l, const uint8_t* d) { return Download(a, e, l, d); });
}

// Reads the channel table record by record and appends it as a new saved set. Success is 1 here,
// not 0. A channel count of 0 still appends a set, with no channels in it.
int CVoskModule::BuildParameterSets()
{
    if (m_channelCount < 0)
        return -1;
    // The module's table holds at most 32 records.
    const int32_t count = std::min<int32_t>(m_channelCount, 32);
    ParameterSet set;
    set.channels.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        if (Upload(kVoskChannelAddress + CModuleChannel::kSize * static_cast<uint32_t>(i), 0, CModuleChannel::kSize,
                   set.channels[static_cast<size_t>(i)].bytes) != 0)
            return -1;
    }
    // Reached only when every record was read, so a broken transfer never leaves a partial set in
    // m_saved.
    m_saved.push_back(std::move(set));
    return 1;
}

// Writes the code into byte 38 of the record of each channel in the mask, then commits once for
// all of them. Mask 0x5 writes channels 0 and 2. The mask isn't compared with the channel count. A
// failed write returns before the commit, with the earlier channels already written.
int CVoskModule::DownloadSampleCode(int mode, uint32_t channelMask, uint8_t code)
{
    if (mode != 0)
        return -1;
    for (uint32_t i = 0; i < 32; ++i) {
        if ((channelMask & (1u << i)) &&
            Download(kVoskChannelAddress + CModuleChannel::kSize * i + 38, 0, 1, &code) != 0)
            return -1;
    }
    return CommitAndWait(10000);
}

// Treats m_saved as a stack: the set saved last is written first. With no set saved it still
// commits whatever was written to the module before.
int CVoskModule::DownloadPendingChannelRecords()
{
    if (!m_saved.empty()) {
        const ParameterSet& set = m_saved.back();
        for (size_t i = 0; i < set.channels.size(); ++i) {
            if (Download(kVoskChannelAddress + CModuleChannel::kSize * static_cast<uint32_t>(i), 0,
                         CModuleChannel::kSize, set.channels[i].bytes) != 0)
                return -1;
        }
        // The set is dropped only after all its records went out, so a failed write leaves it in
        // place for another call. A failed commit doesn't bring it back.
        m_saved.pop_back();
    }
    return CommitAndWait(10000);
}

// The base class has no place for switches, so it refuses both directions; kinds that keep
// switches override the pair.
int CVoskModule::WriteSwitches(uint32_t)
{
    return -1;
}

int CVoskModule::ReadSwitches(uint32_t&)
{
    return -1;
}

int CVoskModule::StartCommit()
{
    const uint8_t one = 1;
    if (Download(kVoskWriteFlagAddress, 0, 1, &one) != 0) {
        Trace("Data committing failed\n");
        return -1;
    }
    Trace("Sucessfully started committing\n");
    return 0;
}

int CVoskModule::ReadCommitFlag()
{
    uint8_t flag = 0;
    if (Upload(kVoskWriteFlagAddress, 0, 1, &flag) != 0)
        return -1;
    return flag != 0 ? 1 : 0;
}

// Sets the write flag and polls until it reads 0. The budget counts only the pauses, not the
// transfers: 10000 allows at most 100 pauses, and 250 allows three, as it runs 150, 50, -50.
int CVoskModule::CommitAndWait(int32_t budgetMs)
{
    if (StartCommit() != 0)
        return -1;
    int flag = ReadCommitFlag();
    while (flag == 1 && budgetMs > 0) {
        platform::SleepMs(100);
        budgetMs -= 100;
        flag = ReadCommitFlag();
    }
    // The loop ended before the budget did, or the first read already settled it: 0 means
    // committed, -1 a failed read.
    if (flag != 1)
        return flag;
    // The flag was still set at the last poll, so it gets one more read, and only a cleared flag
    // counts as committed.
    return ReadCommitFlag() == 0 ? 0 : 1;
}

// ---------------------------------------------------------------- generic

CVoskGenericModule::CVoskGenericModule(const CModuleDescriptor& descriptor, IXcpClientAccess* client)
{
    // Only the descriptor's fields and the client are taken. Transport, slave data and addresses
    // stay at their defaults and have to be set before the first transfer.
    TakeDescriptor(descriptor);
    m_client = client;
}

std::unique_ptr<CVoskModule> CVoskGenericModule::Clone() const
{
    // Goes through the descriptor constructor, not the copy constructor, so the copy has its own
    // connection count and isn't the owner. Destroying it can't close this object's connection.
    auto copy = std::make_unique<CVoskGenericModule>(*this, m_client);
    copy->m_userName = m_userName;
    return copy;
}
