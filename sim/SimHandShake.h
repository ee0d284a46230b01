#pragma once
// Module commands of a simulated module that clears its flags itself (demo
// runs): a command runs when the write flag is written after the command word.
#include <cstdint>
#include <functional>
#include <memory>

#include "SimCcpModule.h"

namespace sim {

// Takes over the module's write hook; clear it with SetWriteHook(nullptr).
inline void WatchModuleCommands(SimCcpModule& module, std::function<void(uint16_t command, uint16_t parameter)> run)
{
    constexpr uint32_t kCommandWord = 70, kParameterWord = 72, kWriteFlag = 3;
    auto pending = std::make_shared<bool>(false);
    module.SetWriteHook([run = std::move(run), pending](SimCcpModule& m, uint32_t address, uint32_t length) {
        const uint32_t h = m.Config().headerAddress;
        auto covers = [&](uint32_t at) { return at >= address && at < address + length; };
        if (covers(h + kCommandWord))
            *pending = true;
        if (covers(h + kWriteFlag) && *pending) {
            *pending = false;
            run(m.Memory().Read16(h + kCommandWord), m.Memory().Read16(h + kParameterWord));
        }
    });
}

} // namespace sim
