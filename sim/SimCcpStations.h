#pragma once
// The simulated first-family modules that share one CRO identifier on one
// channel, as a single node of the virtual bus. Every module hears its
// commands as before, but a command frame goes only to the modules it can
// concern: a CONNECT or TEST to the modules at its station address (and to
// the connected ones, whose session another station's CONNECT ends), any other
// command to the connected modules. The frames on the bus stay the same; a
// frame costs the same whatever the number of modules.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "candrv/VirtualCanBus.h"

namespace sim {

class SimCcpModule;

class SimCcpStations : public candrv::IVirtualNode {
public:
    // The node of the module's channel and CRO identifier (attached on first
    // use), with the module added last in order.
    static std::shared_ptr<SimCcpStations> Join(SimCcpModule& module);
    SimCcpStations(candrv::VirtualCanBus& bus, uint32_t croId);
    ~SimCcpStations() override;
    SimCcpStations(const SimCcpStations&) = delete;
    SimCcpStations& operator=(const SimCcpStations&) = delete;

    // No frame reaches the module once this returns.
    void Leave(SimCcpModule& module);
    // The module answers at another station address from now on.
    void Restation(SimCcpModule& module, uint16_t station);
    // The module also answers at the serial word in its memory, which may change
    // any time: it hears every CONNECT and TEST.
    void Follow(SimCcpModule& module);
    // The watcher hears every frame the module hears, right after it.
    void Watch(SimCcpModule& module, candrv::IVirtualNode* watcher);
    // No frame reaches the watcher once this returns.
    void Unwatch(SimCcpModule& module, candrv::IVirtualNode* watcher);
    // Command frames (at least two bytes) seen on the identifier, by code.
    uint32_t Count(uint8_t code) const { return m_counts[code].load(); }

    void OnFrame(const candrv::VirtualFrame& frame) override;

private:
    struct Node {
        uint64_t order = 0; // join order
        SimCcpModule* module = nullptr;
        bool operator<(const Node& other) const { return order < other.order; }
    };
    struct Entry {
        uint64_t order = 0;
        uint16_t station = 0;
        bool follower = false;
        bool connected = false;
        std::vector<candrv::IVirtualNode*> watchers;
    };
    void AddTo(std::vector<Node>& list, const Node& node);
    void RemoveFrom(std::vector<Node>& list, const SimCcpModule* module);

    candrv::VirtualCanBus& m_bus;
    uint32_t m_croId = 0;
    std::array<std::atomic<uint32_t>, 256> m_counts{};
    std::recursive_mutex m_mutex; // the lists below; held while a module handles a frame (which may restation it)
    uint64_t m_nextOrder = 0;
    std::unordered_map<SimCcpModule*, Entry> m_entries;
    std::unordered_map<uint16_t, std::vector<Node>> m_byStation;
    std::vector<Node> m_followers;
    std::vector<Node> m_connected;
    std::vector<Node> m_targets; // scratch of the frame being delivered
};

} // namespace sim
