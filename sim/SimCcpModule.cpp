/*
 * Simulates a CCP slave: a sparse byte memory and a command interpreter that works on it. A frame
 * enters at OnFrame, Handle decides whether this station is concerned and carries out the command,
 * and SendAnswer puts the reply on the bus. After a download, Downloaded plays the module's own
 * reactions to the header's flags and serial word and then calls the write hook. Session flag,
 * memory transfer address (MTA) and fault knobs persist between commands, and OnFrame holds a
 * recursive mutex while a command is handled.
 */
#include "SimCcpModule.h"

#include <algorithm>
#include <cstring>

#include "SimCcpStations.h"
#include "bus/ModuleMemoryMap.h"
#include "model/ModuleKinds.h"
#include "protocol/Crc16.h"

namespace sim {

namespace {

// The first page at or after `number` in pages sorted by number.
template <typename Pages> auto LowerPage(Pages& pages, uint32_t number)
{
    // The binary search relies on the pages staying sorted, which TouchPage ensures by inserting
    // at this position.
    return std::lower_bound(pages.begin(), pages.end(), number,
                            [](const auto& page, uint32_t n) { return page.number < n; });
}

} // namespace

const SimMemory::Page* SimMemory::FindPage(uint32_t number) const
{
    auto it = LowerPage(m_pages, number);
    return it != m_pages.end() && it->number == number ? &*it : nullptr;
}

// Inserting may move the other pages, so a Page pointer or reference taken earlier must not be
// used after this call.
SimMemory::Page& SimMemory::TouchPage(uint32_t number)
{
    auto it = LowerPage(m_pages, number);
    if (it == m_pages.end() || it->number != number) {
        it = m_pages.insert(it, Page{});
        it->number = number;
    }
    return *it;
}

uint8_t SimMemory::Read8(uint32_t address) const
{
    // The upper address bits select the page, the lower ones the byte in it. Reading an address
    // whose page does not exist gives 0 and creates no page.
    const Page* page = FindPage(address >> kPageBits);
    return page ? page->bytes[address & (kPageSize - 1)] : 0;
}

void SimMemory::Write8(uint32_t address, uint8_t value)
{
    TouchPage(address >> kPageBits).bytes[address & (kPageSize - 1)] = value;
    ++m_generation;
}

uint16_t SimMemory::Read16(uint32_t address) const
{
    // Low byte first: 0x34 at the address and 0x12 after it read as 0x1234. The bytes are fetched
    // singly, so a word may straddle two pages.
    return static_cast<uint16_t>(Read8(address) | (Read8(address + 1) << 8));
}

void SimMemory::Write16(uint32_t address, uint16_t value)
{
    Write8(address, static_cast<uint8_t>(value));
    Write8(address + 1, static_cast<uint8_t>(value >> 8));
}

uint32_t SimMemory::Read32(uint32_t address) const
{
    return static_cast<uint32_t>(Read16(address)) | (static_cast<uint32_t>(Read16(address + 2)) << 16);
}

void SimMemory::Write32(uint32_t address, uint32_t value)
{
    Write16(address, static_cast<uint16_t>(value));
    Write16(address + 2, static_cast<uint16_t>(value >> 16));
}

void SimMemory::Read(uint32_t address, uint8_t* out, uint32_t count) const
{
    // Page by page; the address wraps at 4 GiB as the byte-wise reads did.
    for (uint32_t done = 0; done < count;) {
        const uint32_t at = address + done;
        const uint32_t offset = at & (kPageSize - 1);
        // Each round stops at the end of the page or of the request, whichever comes first.
        const uint32_t chunk = std::min(count - done, kPageSize - offset);
        const Page* page = FindPage(at >> kPageBits);
        if (page)
            std::memcpy(out + done, page->bytes.data() + offset, chunk);
        else
            std::memset(out + done, 0, chunk);
        done += chunk;
    }
}

void SimMemory::Write(uint32_t address, const uint8_t* data, uint32_t count)
{
    for (uint32_t done = 0; done < count;) {
        const uint32_t at = address + done;
        const uint32_t offset = at & (kPageSize - 1);
        const uint32_t chunk = std::min(count - done, kPageSize - offset);
        std::memcpy(TouchPage(at >> kPageBits).bytes.data() + offset, data + done, chunk);
        done += chunk;
    }
    m_generation += count; // one per byte, as writing them singly counts
}

std::vector<uint8_t> SimMemory::Bytes(uint32_t address, uint32_t count) const
{
    std::vector<uint8_t> bytes(count);
    Read(address, bytes.data(), count);
    return bytes;
}

SimCcpModule::SimCcpModule(const SimCcpConfig& config)
    : m_config(config), m_bus(candrv::VirtualCanBus::Channel(config.busChannel))
{
    const std::string& d = m_config.designation;
    // These modules have their tables at fixed places, so addresses given in the configuration are
    // overridden.
    if (IsFixedAddressModule(d)) {
        m_config.headerAddress = 0xF800;
        m_config.channelAddress = 0xF900;
    }
    // A negative count means "as the kind of module has"; 0 is kept and gives a module without
    // channel records.
    if (m_config.channelRecords < 0)
        m_config.channelRecords = KindBusRecords(d);
    m_config.channelRecords = std::clamp(m_config.channelRecords, 0, 32);
    // The type text occupies identification bytes 32 to 47, so anything shorter than 48 would be
    // written past its end.
    m_config.identificationLength = std::max<uint8_t>(m_config.identificationLength, 48);
    WriteDefaultImage();
    // The modules on one CRO identifier share one node of the bus, which hands
    // each command only to the modules it can concern.
    m_stations = SimCcpStations::Join(*this);
    // The counters belong to the shared node and may already have run. With 7 CONNECTs counted
    // before joining and 10 now, CommandCount(0x01) gives 3.
    for (int code = 0; code < 256; ++code)
        m_countBase[code] = m_stations->Count(static_cast<uint8_t>(code));
}

SimCcpModule::~SimCcpModule()
{
    m_stations->Leave(*this);
}

void SimCcpModule::Watch(candrv::IVirtualNode* watcher)
{
    m_stations->Watch(*this, watcher);
}

void SimCcpModule::Unwatch(candrv::IVirtualNode* watcher)
{
    m_stations->Unwatch(*this, watcher);
}

// Changes the configured station and tells the shared node, but leaves the serial word in the
// header memory as it is.
void SimCcpModule::SetStation(uint16_t station)
{
    m_config.station = station;
    m_stations->Restation(*this, station);
}

int SimCcpModule::CommandCount(uint8_t code) const
{
    return static_cast<int>(m_stations->Count(code) - m_countBase[code]);
}

void SimCcpModule::WriteDefaultImage()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const uint32_t h = m_config.headerAddress;
    // Bytes 2 and 3, the read and write flags, start at 0. Multi-byte values are stored low byte
    // first.
    uint8_t header[42] = {};
    header[0] = static_cast<uint8_t>(m_config.version);
    header[1] = static_cast<uint8_t>(m_config.version >> 8);
    header[4] = 3; // baud-rate code
    header[5] = 1; // byte order
    header[6] = 1; // send mode
    header[8] = static_cast<uint8_t>(m_config.station);
    header[9] = static_cast<uint8_t>(m_config.station >> 8);
    // A designation of 8 characters fills its field without a terminating zero. The user name is
    // cut to 23 characters, which leaves byte 41 as its zero.
    std::memcpy(&header[10], m_config.designation.data(), std::min<size_t>(8, m_config.designation.size()));
    std::memcpy(&header[18], m_config.userName.data(), std::min<size_t>(23, m_config.userName.size()));
    m_memory.Write(h, header, sizeof header);

    // Records lie 76 bytes apart. For n = 3 this writes "Kanal 4" with identifier 0x103 at
    // channelAddress + 228.
    for (int n = 0; n < m_config.channelRecords; ++n) {
        uint8_t record[76] = {};
        const std::string name = "Kanal " + std::to_string(n + 1);
        std::memcpy(record, name.data(), name.size());
        const uint32_t id = 0x100 + static_cast<uint32_t>(n);
        std::memcpy(&record[32], &id, 4);
        record[38] = 1;    // sample-rate code
        record[39] = 1;    // range code
        record[40] = 1;    // input mode
        record[41] = 0x01; // channel on
        record[42] = 1;    // sensor supply
        // Offset 0 and scale 1 leave a measured value unchanged, in the unit "V".
        const double offset = 0.0, scale = 1.0;
        std::memcpy(&record[44], &offset, 8);
        std::memcpy(&record[52], &scale, 8);
        std::memcpy(&record[60], "V", 1);
        m_memory.Write(m_config.channelAddress + 76u * static_cast<uint32_t>(n), record, sizeof record);
    }

    // Identification: user name at its start, type text in bytes 32-47.
    std::vector<uint8_t> ident(m_config.identificationLength, 0);
    // At most 31 characters, so byte 31 stays zero and separates the name from the type text.
    std::memcpy(ident.data(), m_config.userName.data(), std::min<size_t>(31, m_config.userName.size()));
    std::memcpy(&ident[32], m_config.designation.data(), std::min<size_t>(16, m_config.designation.size()));
    m_memory.Write(m_config.identificationAddress, ident.data(), static_cast<uint32_t>(ident.size()));
}

void SimCcpModule::OnFrame(const candrv::VirtualFrame& frame)
{
    if (frame.extended || frame.rtr || frame.id != m_config.croId || frame.dlc < 2)
        return;
    // Out of session only CONNECT and TEST concern a module: with many modules
    // on the bus most of them see the frame without taking their lock.
    if (frame.data[0] != 0x01 && frame.data[0] != 0x05 && !m_connected)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Bytes beyond the frame's length read as 0 in Handle.
    uint8_t cro[8] = {};
    std::memcpy(cro, frame.data, frame.dlc);
    // A silent module returns before Handle, so its session, MTA and memory stay untouched as
    // well.
    if (m_faults.silent)
        return;
    // A reply starts with 0xFF, the return code (0 for success) and the command's counter, which
    // lets the master match it to its request. Handle fills in the rest, or returns false when
    // this module must not answer.
    uint8_t answer[8] = {0xFF, 0x00, cro[1], 0, 0, 0, 0, 0};
    m_answerLength = 8;
    if (!Handle(cro, answer))
        return;
    if (m_faults.wrongCounter)
        answer[2] = static_cast<uint8_t>(cro[1] + 1);
    SendAnswer(answer, m_answerLength);
}

void SimCcpModule::SendAnswer(const uint8_t* answer, uint8_t length)
{
    candrv::VirtualFrame f;
    f.id = m_config.dtoId;
    f.dlc = 8;
    f.extraDelayMs = m_faults.answerDelayMs;
    // Foreign frames go out under the module's own answer identifier ahead of the real answer, and
    // also when that answer is then dropped.
    for (const auto& foreign : m_faults.foreignFrames) {
        std::memcpy(f.data, foreign.data(), 8);
        m_bus.Send(this, f);
    }
    // The command has already been carried out; only its answer is lost.
    if (m_faults.dropAnswers > 0) {
        --m_faults.dropAnswers;
        return;
    }
    f.dlc = length;
    std::memset(f.data, 0, 8);
    std::memcpy(f.data, answer, length);
    m_bus.Send(this, f);
}

// Called after the bytes are in memory, with the range just written. A flag is acted on only if
// that range covers it: a download of 5 bytes at h covers both h + 2 and h + 3, one of 2 bytes at
// h covers neither.
void SimCcpModule::Downloaded(uint32_t address, uint32_t length)
{
    const uint32_t h = m_config.headerAddress;
    // A module stuck with its write flag raised runs no hand-shake command.
    const bool writeFlagStays =
        m_faults.keepsWriteFlag && address <= h + 3 && h + 3 < address + length && m_memory.Read8(h + 3) == 1;
    if (m_config.autoClearFlags && !writeFlagStays) {
        // Command 158 by hand-shake: the module takes the new serial number and answers at it.
        if (address <= h + 3 && h + 3 < address + length && m_memory.Read8(h + 3) == 1 &&
            m_memory.Read16(h + 70) == 158) {
            // The serial number moves from the parameter word at h + 72 to the header. This must
            // precede the loop below, which clears the flag that marks the command as pending. The
            // configured station is still accepted afterwards.
            m_memory.Write16(h + 8, m_memory.Read16(h + 72));
            m_config.followSerialWord = true;
            m_stations->Follow(*this);
        }
        for (uint32_t flag : {h + 2, h + 3}) {
            if (flag >= address && flag < address + length)
                m_memory.Write8(flag, 0);
        }
    } else if (m_config.autoClearFlags && address <= h + 2 && h + 2 < address + length) {
        m_memory.Write8(h + 2, 0); // the read flag is served as ever
    }
    // Both bytes of the serial word must lie in this one download, so a half-written number is not
    // taken as a station.
    if (m_config.stationFromSerialWord && address <= h + 8 && h + 10 <= address + length) {
        const uint16_t word = m_memory.Read16(h + 8);
        if (word != m_config.station)
            SetStation(word);
    }
    // Called last, so the hook sees the flags already cleared and any new station in force. It
    // runs with the module's lock held during a bus command.
    if (m_writeHook)
        m_writeHook(*this, address, length);
}

bool SimCcpModule::IsStation(uint16_t station) const
{
    if (station == m_config.station)
        return true;
    // The serial word is read from memory at each check, so a later change to it takes effect at
    // once.
    return m_config.followSerialWord && station == m_memory.Read16(m_config.headerAddress + 8);
}

// Station and session are settled first, then an installed handler replaces the built-in command,
// then the faults apply, and last comes the command itself. A handler therefore bypasses the busy
// and error faults, and a CONNECT answered as busy has still opened the session.
bool SimCcpModule::Handle(const uint8_t* cro, uint8_t* answer)
{
    const uint8_t code = cro[0];
    const uint16_t station = static_cast<uint16_t>(cro[2] | (cro[3] << 8));
    if (code == 0x01) {
        // Another station's CONNECT ends this module's session.
        m_connected = IsStation(station);
        if (!m_connected)
            return false;
    } else if (code == 0x05) { // TEST: is this station there? No session needed.
        if (!IsStation(station))
            return false;
    } else if (!m_connected) {
        return false;
    }

    auto handler = m_handlers.find(code);
    if (handler != m_handlers.end())
        return handler->second(*this, cro, answer);

    // Each busy answer uses up one count and the command is not executed; with busyCount 2 the
    // third attempt gets through.
    if (m_faults.busyCount > 0) {
        --m_faults.busyCount;
        answer[1] = 0x10;
        return true;
    }
    auto error = m_faults.errorFor.find(code);
    if (error != m_faults.errorFor.end() || m_faults.errorCode != 0) {
        // An error set for this command code takes precedence over the general one.
        answer[1] = error != m_faults.errorFor.end() ? error->second : m_faults.errorCode;
        return true;
    }

    const auto putMta = [&] {
        answer[3] = 0; // address extension
        std::memcpy(&answer[4], &m_mta, 4);
    };
    switch (code) {
    case 0x01: // CONNECT
    case 0x05: // TEST
        return true;
    case 0x02: // SET_MTA: only MTA 0 is used
        // MTA 1 is acknowledged but not stored; higher numbers are refused as out of range (0x32).
        if (cro[2] > 1) {
            answer[1] = 0x32;
            return true;
        }
        if (cro[2] == 0)
            m_mta =
                static_cast<uint32_t>(cro[4] | (cro[5] << 8) | (cro[6] << 16) | (static_cast<uint32_t>(cro[7]) << 24));
        return true;
    case 0x03: { // DNLOAD
        // Three of the eight bytes are code, counter and size, which leaves room for at most 5
        // data bytes.
        const uint8_t size = cro[2];
        if (size < 1 || size > 5) {
            answer[1] = 0x32;
            return true;
        }
        const uint32_t at = m_mta;
        m_memory.Write(at, &cro[3], size);
        // The MTA moves past the data so that downloads can follow each other without SET_MTA: 4
        // bytes at 0xF800 are answered with 0xF804.
        m_mta += size;
        Downloaded(at, size);
        putMta();
        return true;
    }
    case 0x23: { // DNLOAD_6
        // There is no size byte here, so the data starts at byte 2 and its length is fixed.
        const uint32_t at = m_mta;
        m_memory.Write(at, &cro[2], 6);
        m_mta += 6;
        Downloaded(at, 6);
        putMta();
        return true;
    }
    case 0x04: { // UPLOAD
        const uint8_t size = cro[2];
        if (size < 1 || size > 5) {
            answer[1] = 0x32;
            return true;
        }
        m_memory.Read(m_mta, &answer[3], size);
        m_mta += size;
        // The answer is cut to its three leading bytes without data, yet the MTA has moved on as
        // after a full upload.
        if (m_faults.shortUploads)
            m_answerLength = 3;
        return true;
    }
    case 0x0E: { // BUILD_CHKSUM over [MTA, MTA + size)
        const uint32_t size =
            static_cast<uint32_t>(cro[2] | (cro[3] << 8) | (cro[4] << 16)) | (static_cast<uint32_t>(cro[5]) << 24);
        if (size > 0x10000) {
            answer[1] = 0x32;
            return true;
        }
        const std::vector<uint8_t> block = m_memory.Bytes(m_mta, size);
        const uint16_t crc = Crc16Continue(block.data(), size, kCrc16Start);
        // The 2 is the checksum's length in bytes; the checksum follows low byte first. The MTA
        // stays where it was, unlike after an upload.
        answer[3] = 2;
        answer[4] = static_cast<uint8_t>(crc);
        answer[5] = static_cast<uint8_t>(crc >> 8);
        return true;
    }
    case 0x17: // EXCHANGE_ID: the master uploads the identification next, without SET_MTA
        answer[3] = m_config.identificationLength;
        answer[4] = 0;
        answer[5] = m_config.availabilityMask;
        answer[6] = m_config.protectionMask;
        m_mta = m_config.identificationAddress;
        return true;
    case 0x1B: // GET_CCP_VERSION: 2.1
        answer[3] = 2;
        answer[4] = 1;
        return true;
    case 0x07: // DISCONNECT: the session's station, or SLAVE_ADDR
        // A DISCONNECT naming another station gets no answer and leaves this session open.
        if (!IsStation(static_cast<uint16_t>(cro[4] | (cro[5] << 8))) &&
            static_cast<uint16_t>(cro[4] | (cro[5] << 8)) != m_config.slaveAddr)
            return false;
        m_connected = false;
        return true;
    default:
        answer[1] = 0x30; // Unknown Command
        return true;
    }
}

} // namespace sim
