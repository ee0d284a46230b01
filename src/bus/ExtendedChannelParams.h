#pragma once
// Per-channel data that travels with a module's read and write besides its
// header and channel table: the extended parameter blocks of plain analog
// first-family modules (located through command records 254 and 253), the
// strain-gauge values of kind-8 channels (module commands 0x50/0x60 + channel)
// and the second-family parameters of the configuration. Everything goes
// through the module bus's protocol-independent operations, so it serves CCP
// and XCP modules alike.
#include <cstdint>

#include "bus/ModuleBus.h"

class CModuleBusExtensions : public IModuleBusExtensions {
public:
    static constexpr uint32_t kMaxBlock = 8;

    explicit CModuleBusExtensions(CModuleBus& bus) : m_bus(bus) {}

    // 0 done; -3, -21, -4, -5, -22, -6 by the failing step.
    int LocateExtendedParameters(int index, uint32_t& address, uint8_t& extension, uint32_t& blockSize, uint32_t flags);
    // 1 done; -12 when a channel's block failed; the locate result when locating failed.
    int ReadExtendedParameters(int index, uint32_t flags) override;
    // 1 done; the locate result; -6 a block, -7 the closing record, -8 the write flag.
    int WriteExtendedParameters(int index, uint32_t flags) override;
    // Locates the blocks of a plain analog module (the module answers the
    // hand-shakes); 1.
    int CheckExtendedParameters(int index, uint32_t flags) override;
    // 1 when every kind-8 channel's value came in (or there is none, or the
    // module is no strain-gauge module); -1 when one failed (it keeps its value).
    int ReadStrainGaugeValues(int index, uint32_t flags) override;
    // 1 when every value was taken; -1 when one failed; 0 for other modules.
    int WriteStrainGaugeValues(int index, uint32_t flags) override;
    int ReadXcpModuleParameters(int index) override;
    int WriteXcpModuleParameters(int index) override;
    int VerifyXcpModuleParameters(int index) override;

private:
    CModuleBus& m_bus;
};
