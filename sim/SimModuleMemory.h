#pragma once
// The module side of the memory jobs for a simulated first-family module:
// the read/write-flag engine (the module clears a raised flag after it was
// polled a given number of times, optionally to another value or never), the
// image take-over with its CRC check, the command records (CRC-checked,
// executed when the command word arrives) and hand-shake commands, and the
// control-data, information and calibration regions.
//
// Attach it to a SimCcpModule built with autoClearFlags = false. It sees every
// download through the module's write hook and every command frame after the
// module answered it (it attaches to the same channel after the module).
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "SimCcpModule.h"

namespace sim {

struct SimFlagPolicy {
    int clearAfterReads = 0; // 0: at once; n: after the master read it set n times; -1: never
    uint8_t clearTo = 0;     // what the module leaves in the flag
};

struct SimCommand {
    uint16_t command = 0;
    uint16_t parameterWord = 0;
    uint32_t parameter = 0;
    bool record = false; // came as a command record (2-byte command word), not by hand-shake
    bool crcOk = false;  // record only
};

struct SimWrite {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

class SimModuleMemory : public candrv::IVirtualNode {
public:
    // Where the regions behind the header pointers lie.
    static constexpr uint32_t kControlHeaderAt = 0x00FD0000;
    static constexpr uint32_t kChannelControlAt = 0x00FD0100;
    static constexpr uint32_t kInfoBlockAt = 0x00FD0200;

    explicit SimModuleMemory(SimCcpModule& module);
    ~SimModuleMemory() override;
    SimModuleMemory(const SimModuleMemory&) = delete;
    SimModuleMemory& operator=(const SimModuleMemory&) = delete;

    SimFlagPolicy readFlag;
    SimFlagPolicy writeFlag;
    // Once the master has written extended channel parameters, the module
    // never clears the write flag raised to take them over (a hand-shake
    // command still runs and clears it).
    bool keepsWriteFlagAfterParameters = false;
    // Runs once, when the module has served its next read hand-shake (a
    // fault that comes between the read and the write of a job).
    std::function<void(SimModuleMemory&)> afterNextRead;
    // Runs once, when the master next connects to the module.
    std::function<void(SimModuleMemory&)> afterNextConnect;
    // The module refuses downloads (DNLOAD and DNLOAD_6 answer "access
    // denied"): -1 every one from now on, n > 0 the next n, 0 none.
    void RefuseDownloads(int count);

    // Writes the image CRCs into H+42/H+46 (a module whose image is consistent).
    void StoreImageCrcs();
    // Control header (10 bytes) and channel control data at their regions,
    // the pointers at H+58/H+62; a null part leaves its pointer 0.
    void SetControlData(const uint8_t* header, const uint8_t* channels, uint32_t channelLength);
    // The information block (34 bytes) and its pointer at H+66.
    void SetInfoBlock(const uint8_t* block);
    // The module answers a command with this value in H+72.
    void SetQueryAnswer(uint16_t command, uint16_t value) { m_answers[command] = value; }
    // The extended channel parameters of a plain analog module: blocks of
    // `blockSize` bytes from `address`, announced by command record 254 and
    // located by 253. Without this call the module knows neither command.
    void SetExtendedParameters(uint32_t address, uint16_t blockSize);
    using CommandHook = std::function<void(SimModuleMemory&, const SimCommand&)>;
    void SetCommandHook(CommandHook hook) { m_hook = std::move(hook); }

    SimCcpModule& Module() { return m_module; }
    uint32_t Header() const { return m_module.Config().headerAddress; }

    // What the master did.
    const std::vector<SimWrite>& WriteLog() const { return m_writes; }
    const std::vector<SimCommand>& Commands() const { return m_commands; }
    int ImagesAccepted() const { return m_imagesAccepted; }
    int ImagesRejected() const { return m_imagesRejected; }
    int ControlDataAdopted() const { return m_controlAdopted; }
    int ControlDataRejected() const { return m_controlRejected; }
    // Uploads of the read (2) or write (3) flag since it was last raised.
    int FlagReads(int flagOffset) const { return flagOffset == 2 ? m_readFlagReads : m_writeFlagReads; }

    void OnFrame(const candrv::VirtualFrame& frame) override;

private:
    void Downloaded(uint32_t address, uint32_t length);
    void Raised(int offset);
    void Clear(int offset);
    void Execute(const SimCommand& command);
    bool Covers(uint32_t address, uint32_t length, uint32_t at) const { return at >= address && at < address + length; }

    SimCcpModule& m_module;
    candrv::VirtualCanBus& m_bus;
    std::map<uint16_t, uint16_t> m_answers;
    CommandHook m_hook;
    std::vector<SimWrite> m_writes;
    std::vector<SimCommand> m_commands;
    bool m_readRaised = false;
    bool m_writeRaised = false;
    int m_readFlagReads = 0;
    int m_writeFlagReads = 0;
    bool m_commandPending = false;
    uint32_t m_channelControlLength = 0;
    bool m_parametersWritten = false; // extended channel parameters came since the last take-over
    uint32_t m_extendedAddress = 0;
    uint16_t m_extendedBlockSize = 0;
    int m_imagesAccepted = 0;
    int m_imagesRejected = 0;
    int m_controlAdopted = 0;
    int m_controlRejected = 0;
    int m_downloadsToRefuse = 0;
};

} // namespace sim
