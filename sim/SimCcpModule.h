#pragma once
// A simulated first-family module: a CCP slave at its station address (its
// serial number) on a virtual CAN channel, with one flat, sparse,
// little-endian memory (header, channel table, identification) and fault
// knobs. Answers go out from inside OnFrame, so they are queued at the
// master's port before the master's send returns.
//
// Extending it (module jobs): SetWriteHook sees every download into memory
// (flag hand-shakes, command records); SetCommandHandler takes over or adds
// a command code.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "candrv/VirtualCanBus.h"

namespace sim {

class SimCcpStations;

class SimMemory {
public:
    uint8_t Read8(uint32_t address) const;
    void Write8(uint32_t address, uint8_t value);
    uint16_t Read16(uint32_t address) const;
    void Write16(uint32_t address, uint16_t value);
    uint32_t Read32(uint32_t address) const;
    void Write32(uint32_t address, uint32_t value);
    void Read(uint32_t address, uint8_t* out, uint32_t count) const;
    void Write(uint32_t address, const uint8_t* data, uint32_t count);
    std::vector<uint8_t> Bytes(uint32_t address, uint32_t count) const;
    void Clear()
    {
        m_pages.clear();
        ++m_generation;
    }
    // Counts writes: readers that keep a copy see when it is stale.
    uint64_t Generation() const { return m_generation; }

private:
    // Only written pages exist, sorted by number; unwritten bytes read as 0.
    // A module touches a dozen pages, so lookups stay short and the bytes
    // lie together instead of one heap node each.
    static constexpr uint32_t kPageBits = 8;
    static constexpr uint32_t kPageSize = 1u << kPageBits;
    struct Page {
        uint32_t number = 0;
        std::array<uint8_t, kPageSize> bytes{};
    };
    const Page* FindPage(uint32_t number) const;
    Page& TouchPage(uint32_t number);

    std::vector<Page> m_pages;
    uint64_t m_generation = 0;
};

struct SimCcpConfig {
    uint16_t station = 1; // = serial number
    std::string designation = "Quvena4HT";
    std::string userName = "Simulation";
    uint16_t version = 100;
    uint32_t headerAddress = 0x81B00;  // MODUL_ADRESSE (0xF800 for "Sensor"/"DRK73")
    uint32_t channelAddress = 0x81C00; // KANAL_ADRESSE (0xF900 for those)
    int channelRecords = -1;           // -1: from the designation
    uint32_t croId = 0x667;
    uint32_t dtoId = 0x7E1;
    uint16_t slaveAddr = 0x39; // DISCONNECT may name this instead of the station
    int busChannel = 0;
    uint32_t identificationAddress = 0x00FE0000; // outside header and table
    uint8_t identificationLength = 48;           // 48..255
    uint8_t availabilityMask = 0x03;
    uint8_t protectionMask = 0x00;
    bool autoClearFlags = true; // the module takes a raised read/write flag over at once
    // Also answers at the serial word in its header (H+8) once that differs
    // from the station: a module that was given a new serial number.
    bool followSerialWord = false;
    // Takes a serial word written whole into its header (H+8, both bytes in
    // one download) as its station address at once and answers only there
    // from then on: the counter modules, whose number changes without
    // command 158.
    bool stationFromSerialWord = false;
};

struct SimCcpFaults {
    bool silent = false;                               // never answers
    int busyCount = 0;                                 // the next n commands answer 0x10 (CMD Busy)
    uint8_t errorCode = 0;                             // every command answers with this error code
    std::map<uint8_t, uint8_t> errorFor;               // command code -> error code
    bool wrongCounter = false;                         // answers carry counter + 1
    int dropAnswers = 0;                               // the next n answers are lost
    uint32_t answerDelayMs = 0;                        // answers arrive this late (platform time)
    std::vector<std::array<uint8_t, 8>> foreignFrames; // sent on DTO_ID before every answer
    bool shortUploads = false;                         // UPLOAD answers with length 3
    bool keepsWriteFlag = false; // a raised write flag (H+3) is never cleared, nor its command run
};

class SimCcpModule : public candrv::IVirtualNode {
public:
    explicit SimCcpModule(const SimCcpConfig& config);
    ~SimCcpModule() override;
    SimCcpModule(const SimCcpModule&) = delete;
    SimCcpModule& operator=(const SimCcpModule&) = delete;

    const SimCcpConfig& Config() const { return m_config; }
    // A module that took a new serial number answers only at it from now on.
    void SetStation(uint16_t station);
    SimMemory& Memory() { return m_memory; }
    SimCcpFaults& Faults() { return m_faults; }
    // Guards memory, knobs and session state against the bus thread.
    std::recursive_mutex& Mutex() { return m_mutex; }

    bool Connected() const { return m_connected; }
    uint32_t Mta() const { return m_mta; }
    void SetMta(uint32_t address) { m_mta = address; }
    int CommandCount(uint8_t code) const;
    // The header (42 bytes) and channel table of the default image.
    void WriteDefaultImage();

    // Called after a download wrote [address, address + length).
    using WriteHook = std::function<void(SimCcpModule&, uint32_t address, uint32_t length)>;
    void SetWriteHook(WriteHook hook) { m_writeHook = std::move(hook); }
    const WriteHook& GetWriteHook() const { return m_writeHook; }
    // Takes over a command code. The answer is preset to FF 00 counter;
    // return false to stay silent.
    using CommandHandler = std::function<bool(SimCcpModule&, const uint8_t* command, uint8_t* answer)>;
    void SetCommandHandler(uint8_t code, CommandHandler handler) { m_handlers[code] = std::move(handler); }

    void OnFrame(const candrv::VirtualFrame& frame) override;
    // A companion (memory hand-shakes, poll counting) hears every frame the
    // module hears, right after the module handled it; until Unwatch.
    void Watch(candrv::IVirtualNode* watcher);
    void Unwatch(candrv::IVirtualNode* watcher);

private:
    bool Handle(const uint8_t* cro, uint8_t* answer);
    void Downloaded(uint32_t address, uint32_t length);
    void SendAnswer(const uint8_t* answer, uint8_t length);
    bool IsStation(uint16_t station) const;

    SimCcpConfig m_config;
    candrv::VirtualCanBus& m_bus;
    std::recursive_mutex m_mutex;
    SimMemory m_memory;
    SimCcpFaults m_faults;
    std::atomic<bool> m_connected{false};
    uint32_t m_mta = 0;
    uint8_t m_answerLength = 8;
    // Every CRO on the identifier since the module joined counts, by command code.
    std::shared_ptr<SimCcpStations> m_stations;
    std::array<uint32_t, 256> m_countBase{};
    WriteHook m_writeHook;
    std::map<uint8_t, CommandHandler> m_handlers;
};

} // namespace sim
