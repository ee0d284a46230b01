/*
 * Runs the command record of a simulated module from its write hook. A write that leaves the read
 * or write flag set starts Run, which puts its answer in the record's parameter words, where the
 * master reads it back.
 */
#include "SimXcpCommandResponder.h"

namespace sim {

namespace {

constexpr uint32_t kResponderReadFlag = SimXcpModule::kHeader + 2;
constexpr uint32_t kWriteFlag = SimXcpModule::kHeader + 3;
constexpr uint32_t kCommand = SimXcpModule::kHeader + 70;

bool Covers(uint32_t address, size_t elements, uint32_t at)
{
    // The end is exclusive: 2 elements at address 10 cover 10 and 11.
    return at >= address && at < address + elements;
}

} // namespace

SimXcpCommandResponder::SimXcpCommandResponder(SimXcpModule& module) : m_module(module)
{
    m_module.SetWriteHook([this](SimXcpModule& m, uint32_t address, size_t elements) {
        uint8_t flag = 0;
        // The stored flag is read back because writing 0 to it also gets here and must not run a
        // command.
        if ((Covers(address, elements, kResponderReadFlag) && m.Read(kResponderReadFlag, &flag, 1) && flag) ||
            (Covers(address, elements, kWriteFlag) && m.Read(kWriteFlag, &flag, 1) && flag))
            Run(m);
    });
}

SimXcpCommandResponder::~SimXcpCommandResponder()
{
    m_module.SetWriteHook(nullptr);
}

void SimXcpCommandResponder::Run(SimXcpModule& m)
{
    const uint16_t command = m.ReadU16(kCommand);
    commands.push_back(command);
    if (command == 254) {
        // Announce (parameter 0) or finish (parameter 1) the transfer.
        if (m.ReadU16(kCommand + 2) == 0)
            m.WriteU16(kCommand + 2, announce);
    } else if (command == 253) {
        m.WriteU16(kCommand + 2, blockSize);
        m.WriteU32(kCommand + 4, blockAddress);
    } else if (command >= 0x50 && command < 0x60) {
        // A channel that was never set answers 0, and the lookup adds it to the map.
        m.WriteU16(kCommand + 2, values[command - 0x50]);
    } else if (command >= 0x60 && command < 0x70) {
        values[command - 0x60] = m.ReadU16(kCommand + 2);
    }
}

} // namespace sim
