#pragma once
// A simulated second-family module: an XCP-on-CAN slave on the virtual bus.
// It takes commands on 0x0C000000 + serial and answers on 0x14000000 +
// serial (29-bit identifiers), serves a memory image (header, channel table,
// parameter structures, identification), GET_ID, seed and key, the user
// command 0x80 and BUILD_CHECKSUM, and has fault knobs for the tests.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "candrv/VirtualCanBus.h"

namespace sim {

struct SimXcpConfig {
    uint32_t serial = 1234;
    int busChannel = 0;
    bool bigEndian = false;  // byte order of multi-byte values in packets and memory
    uint8_t granularity = 1; // bytes per address element: 1, 2 or 4
    uint8_t maxCto = 8;
    uint16_t maxDto = 8;
    std::string designation = "VOSK-AI8"; // type text of the identification (bytes 32-47)
    std::string userName = "Modul";       // bytes 0-31 of the identification
    uint32_t productNumber = 4711;
    uint16_t channelCount = 8;
    std::vector<uint8_t> seed = {0x3A, 0x91, 0x5C, 0x07, 0xE2, 0x48};
    bool locked = true; // calibration resource protected until UNLOCK
    // Element ranges {address, count} that a DOWNLOAD may change only after
    // UNLOCK. Empty: the calibration block, and for flow and clock modules
    // ("FlowRate", "CAN_Clock") also their flow parameters.
    std::vector<std::pair<uint32_t, uint32_t>> protectedRanges = {};
    // The factory parameters at kFabPara (at most 96 bytes, the rest zero):
    // a module made from a set-up holds its option bits in the last word.
    std::vector<uint8_t> factoryParameters = {};

    // 0x60, 0x61, ...: factory parameters no other block holds, for tests
    // that check that a read took them over.
    static std::vector<uint8_t> CountingFactoryParameters();
};

// Fault knobs.
struct SimXcpFaults {
    bool silent = false;                 // answers nothing at all
    int busyCount = 0;                   // the next n commands are answered ERR_CMD_BUSY
    uint8_t busyCommand = 0;             // ... only this command (0 = any)
    std::map<uint8_t, uint8_t> errorFor; // command code -> error code it is answered with
    int errorForCount = -1;              // errorFor answers only so many more commands (-1: all)
    bool padAnswers = false;             // every answer padded to 8 bytes
    uint8_t padByte = 0xAA;
    std::set<int> dropAnswers;  // numbers (1-based) of answers lost on the wire
    bool searchTwice = false;   // the slave search is answered twice
    bool searchIdBit31 = true;  // bit 31 set in the identifier of the search answer
    bool searchSilent = false;  // no answer to the slave search
    int64_t getIdLength = -1;   // announced identification length (-1: the real one)
    uint8_t getIdMode = 0;      // mode byte of the GET_ID answer
    int flagClearReads = 1;     // polls of a raised flag until the module clears it (-1 never)
    uint32_t answerDelayMs = 0; // every answer arrives this much later
    uint32_t searchDelayMs = 0; // the slave-search answer arrives this much later
    // UPLOADs from an address in [silentFrom, silentTo) go unanswered (a
    // module that stops answering in the middle of a block's read).
    uint32_t silentFrom = 0;
    uint32_t silentTo = 0;
};

class SimXcpModule : public candrv::IVirtualNode {
public:
    // Element addresses of the memory image.
    static constexpr uint32_t kMemoryBase = 0x80000;
    static constexpr uint32_t kMemoryElements = 0x20000;
    static constexpr uint32_t kHeader = 0x81B00;
    static constexpr uint32_t kChannels = 0x81C00;
    static constexpr uint32_t kChannelSize = 76;
    static constexpr uint32_t kFabPara = 0x90000; // 96 B
    static constexpr uint32_t kCalPara = 0x90100; // 3880 B
    static constexpr uint32_t kUserPara = 0x92000;
    static constexpr uint32_t kFilterPara = 0x94000;  // 24 x 40 B
    static constexpr uint32_t kCommandFlag = 0x95000; // bit 0 read, bit 1 write
    static constexpr uint32_t kIdentification = 0x9F000;
    static constexpr uint32_t kIdentificationLength = 48;

    explicit SimXcpModule(const SimXcpConfig& config = SimXcpConfig());
    ~SimXcpModule() override;
    SimXcpModule(const SimXcpModule&) = delete;
    SimXcpModule& operator=(const SimXcpModule&) = delete;

    void OnFrame(const candrv::VirtualFrame& frame) override;

    uint32_t CommandId() const { return 0x0C000000u + m_config.serial; }
    uint32_t AnswerId() const { return 0x14000000u + m_config.serial; }
    const SimXcpConfig& Config() const { return m_config; }
    SimXcpFaults& Faults() { return m_faults; }

    // Memory image by element address; false outside the image.
    bool Read(uint32_t address, uint8_t* out, size_t count) const;
    bool Write(uint32_t address, const uint8_t* data, size_t count);
    // Multi-byte values in the module's byte order.
    uint16_t ReadU16(uint32_t address) const;
    uint32_t ReadU32(uint32_t address) const;
    void WriteU16(uint32_t address, uint16_t value);
    void WriteU32(uint32_t address, uint32_t value);

    // Called after every accepted DOWNLOAD with the element address and count
    // written, before the answer goes out (module behaviour built on the image).
    using WriteHook = std::function<void(SimXcpModule& module, uint32_t address, size_t elements)>;
    void SetWriteHook(WriteHook hook) { m_writeHook = std::move(hook); }
    const WriteHook& GetWriteHook() const { return m_writeHook; }

    bool Connected() const { return m_connected; }
    bool Locked() const { return m_locked; }
    uint32_t Mta() const { return m_mta; }
    // Data bytes of every command frame the module received, in order.
    const std::vector<std::vector<uint8_t>>& Requests() const { return m_requests; }
    void ClearRequests() { m_requests.clear(); }
    int AnswersSent() const { return m_answerCount; }

    // The modules' CRC-16 (the program's CRC-16/MCRF4XX) over a block.
    static uint16_t Crc16(const uint8_t* data, size_t count);

private:
    void Handle(const std::vector<uint8_t>& cmd);
    void HandleSearch(const std::vector<uint8_t>& cmd);
    void Answer(std::vector<uint8_t> bytes, size_t minLength = 0, uint32_t delayMs = 0);
    void Error(uint8_t code);
    void PutU32(std::vector<uint8_t>& bytes, uint32_t value) const;
    uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) const;
    size_t ByteOffset(uint32_t address) const;
    void WatchFlags(uint32_t address, size_t elements);
    void PollFlags(uint32_t address, size_t elements);

    void OnUpload(const std::vector<uint8_t>& cmd);
    void OnDownload(const std::vector<uint8_t>& cmd);
    void OnGetSeed(const std::vector<uint8_t>& cmd);
    void OnUnlock(const std::vector<uint8_t>& cmd);
    void OnChecksum(const std::vector<uint8_t>& cmd);
    void OnUserCmd(const std::vector<uint8_t>& cmd);

    SimXcpConfig m_config;
    SimXcpFaults m_faults;
    candrv::VirtualCanBus& m_bus;
    std::vector<uint8_t> m_memory;
    bool m_connected = false;
    bool m_locked = true;
    uint32_t m_mta = 0;
    uint8_t m_mtaExtension = 0;
    size_t m_seedSent = 0;
    bool m_seedRequested = false;
    std::vector<uint8_t> m_keyReceived;
    std::map<uint32_t, int> m_raisedFlags; // element address -> polls left
    std::vector<std::vector<uint8_t>> m_requests;
    int m_answerCount = 0;
    WriteHook m_writeHook;
};

} // namespace sim
