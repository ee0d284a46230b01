#pragma once
// A scripted XCP-on-CAN slave for tests: each command frame on its identifier
// is answered from a script (request bytes and their number -> the answers,
// each with its own length code and delay; none = silent).
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "candrv/VirtualCanBus.h"

namespace sim {

struct Reply {
    std::vector<uint8_t> bytes;
    uint32_t delayMs = 0;
};

// A slave whose answers come from a script: request bytes (and their number,
// counted from 0) -> the answers to send (none = silent).
class ScriptedSlave : public candrv::IVirtualNode {
public:
    using Script = std::function<std::vector<Reply>(const std::vector<uint8_t>& request, int index)>;
    ScriptedSlave(uint32_t rxId, uint32_t txId, Script script, int channel = 0)
        : m_bus(candrv::VirtualCanBus::Channel(channel)), m_rx(rxId), m_tx(txId), m_script(std::move(script))
    {
        m_bus.Attach(this);
    }
    ~ScriptedSlave() override { m_bus.Detach(this); }

    void OnFrame(const candrv::VirtualFrame& f) override
    {
        if (f.id != m_rx)
            return;
        std::vector<uint8_t> request(f.data, f.data + f.dlc);
        requests.push_back(request);
        for (const Reply& r : m_script(request, static_cast<int>(requests.size()) - 1)) {
            candrv::VirtualFrame a;
            a.id = m_tx;
            a.extended = true;
            a.dlc = static_cast<uint8_t>(r.bytes.size());
            std::memcpy(a.data, r.bytes.data(), std::min<size_t>(r.bytes.size(), 8));
            // The bus stamps the delay when the frame is sent.
            const uint32_t oldDelay = m_bus.DelayMs();
            m_bus.SetDelayMs(oldDelay + r.delayMs);
            m_bus.Send(this, a);
            m_bus.SetDelayMs(oldDelay);
        }
    }
    std::vector<std::vector<uint8_t>> requests;

private:
    candrv::VirtualCanBus& m_bus;
    uint32_t m_rx;
    uint32_t m_tx;
    Script m_script;
};

} // namespace sim
