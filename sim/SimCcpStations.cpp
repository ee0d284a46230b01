/*
 * Shares one bus node among the simulated modules on the same channel and CRO identifier. Join
 * finds or creates the node and files the module; Restation and Follow refile it, and Leave takes
 * it out. OnFrame gathers its targets from the station, follower and connected lists, runs each
 * module and then its watchers, and reads the module's session state back into the connected list.
 * The lists stay sorted by join order, which the merging relies on, and m_mutex guards them.
 */
#include "SimCcpStations.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "SimCcpModule.h"

namespace sim {
namespace {

constexpr uint8_t kConnect = 0x01, kTest = 0x05;

// Held across lookup and creation, so two modules joining at once cannot each create a node for
// the same channel and identifier.
std::mutex g_registryMutex;
std::map<std::pair<candrv::VirtualCanBus*, uint32_t>, std::weak_ptr<SimCcpStations>>& Registry()
{
    // Weak pointers leave ownership with the holders of Join's result; once the last one lets go,
    // the slot yields null and the next Join refills it.
    static std::map<std::pair<candrv::VirtualCanBus*, uint32_t>, std::weak_ptr<SimCcpStations>> registry;
    return registry;
}

} // namespace

std::shared_ptr<SimCcpStations> SimCcpStations::Join(SimCcpModule& module)
{
    candrv::VirtualCanBus& bus = candrv::VirtualCanBus::Channel(module.Config().busChannel);
    std::shared_ptr<SimCcpStations> stations;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        std::weak_ptr<SimCcpStations>& slot = Registry()[{&bus, module.Config().croId}];
        stations = slot.lock();
        // A bus reset detached the node: its modules stay deaf, as modules
        // attached on their own would; newcomers get a node of their own.
        if (!stations || !bus.IsAttached(stations.get())) {
            stations = std::make_shared<SimCcpStations>(bus, module.Config().croId);
            slot = stations;
        }
    }
    std::lock_guard<std::recursive_mutex> lock(stations->m_mutex);
    Entry entry;
    entry.order = stations->m_nextOrder++;
    entry.station = module.Config().station;
    entry.follower = module.Config().followSerialWord;
    stations->m_entries[&module] = entry;
    stations->AddTo(stations->m_byStation[entry.station], {entry.order, &module});
    if (entry.follower)
        stations->AddTo(stations->m_followers, {entry.order, &module});
    return stations;
}

SimCcpStations::SimCcpStations(candrv::VirtualCanBus& bus, uint32_t croId) : m_bus(bus), m_croId(croId)
{
    m_bus.Attach(this, {{croId, false}});
}

SimCcpStations::~SimCcpStations()
{
    m_bus.Detach(this);
}

void SimCcpStations::AddTo(std::vector<Node>& list, const Node& node)
{
    // Keeps the list sorted: adding order 1 to 0, 3 gives 0, 1, 3.
    list.insert(std::upper_bound(list.begin(), list.end(), node), node);
}

void SimCcpStations::RemoveFrom(std::vector<Node>& list, const SimCcpModule* module)
{
    std::erase_if(list, [module](const Node& n) { return n.module == module; });
}

void SimCcpStations::Leave(SimCcpModule& module)
{
    // Waits for a delivery running on another thread, which holds this lock, so the module is out
    // of the lists before another frame is handed out.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_entries.find(&module);
    if (it == m_entries.end())
        return;
    const auto station = m_byStation.find(it->second.station);
    if (station != m_byStation.end()) {
        RemoveFrom(station->second, &module);
        if (station->second.empty())
            m_byStation.erase(station);
    }
    RemoveFrom(m_followers, &module);
    RemoveFrom(m_connected, &module);
    m_entries.erase(it);
}

void SimCcpStations::Restation(SimCcpModule& module, uint16_t station)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_entries.find(&module);
    if (it == m_entries.end() || it->second.station == station)
        return;
    const auto old = m_byStation.find(it->second.station);
    if (old != m_byStation.end()) {
        RemoveFrom(old->second, &module);
        if (old->second.empty())
            m_byStation.erase(old);
    }
    // The join order stays, so the follower and connected lists need no change.
    it->second.station = station;
    AddTo(m_byStation[station], {it->second.order, &module});
}

void SimCcpStations::Follow(SimCcpModule& module)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_entries.find(&module);
    if (it == m_entries.end() || it->second.follower)
        return;
    it->second.follower = true;
    AddTo(m_followers, {it->second.order, &module});
}

void SimCcpStations::Watch(SimCcpModule& module, candrv::IVirtualNode* watcher)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_entries.find(&module);
    if (it != m_entries.end())
        it->second.watchers.push_back(watcher);
}

void SimCcpStations::Unwatch(SimCcpModule& module, candrv::IVirtualNode* watcher)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_entries.find(&module);
    if (it != m_entries.end())
        std::erase(it->second.watchers, watcher);
}

void SimCcpStations::OnFrame(const candrv::VirtualFrame& frame)
{
    if (frame.extended || frame.rtr || frame.id != m_croId || frame.dlc < 2)
        return;
    const uint8_t code = frame.data[0];
    // Counted before any target is sought, so commands to a station nobody has count too; the
    // counters are atomic and need no lock.
    ++m_counts[code];
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The modules the frame can concern, in join order, each once.
    m_targets.clear();
    if (code == kConnect || code == kTest) {
        // As the module reads it: bytes past the frame's length count as 0.
        const uint8_t low = frame.dlc > 2 ? frame.data[2] : 0, high = frame.dlc > 3 ? frame.data[3] : 0;
        // Low byte first: 0x39, 0x01 gives 0x0139; a three-byte frame ending in 0x39 gives 0x0039.
        const uint16_t station = static_cast<uint16_t>(low | (high << 8));
        const auto listed = m_byStation.find(station);
        if (listed != m_byStation.end())
            m_targets = listed->second;
        // Two sorted runs are merged in place; the border is kept as an index because insert may
        // move the storage. A station list of order 2 and followers 0, 2 become 2, 0, 2, then 0,
        // 2, 2.
        const size_t mid = m_targets.size();
        m_targets.insert(m_targets.end(), m_followers.begin(), m_followers.end());
        std::inplace_merge(m_targets.begin(), m_targets.begin() + static_cast<std::ptrdiff_t>(mid), m_targets.end());
        if (code == kConnect) {
            const size_t end = m_targets.size();
            m_targets.insert(m_targets.end(), m_connected.begin(), m_connected.end());
            std::inplace_merge(m_targets.begin(), m_targets.begin() + static_cast<std::ptrdiff_t>(end),
                               m_targets.end());
        }
        // A module can stand in several of the lists; equal orders are now neighbours, so unique
        // keeps one and no module handles the frame twice.
        m_targets.erase(std::unique(m_targets.begin(), m_targets.end(),
                                    [](const Node& a, const Node& b) { return a.module == b.module; }),
                        m_targets.end());
    } else {
        // A copy, since the loop below changes m_connected when a module disconnects.
        m_targets = m_connected;
    }
    for (const Node& target : m_targets) {
        target.module->OnFrame(frame);
        Entry& entry = m_entries[target.module];
        // By index, because a watcher may call Watch from its OnFrame (the mutex is recursive) and
        // push_back would invalidate iterators.
        for (std::size_t w = 0; w < entry.watchers.size(); ++w)
            entry.watchers[w]->OnFrame(frame);
        // Sessions begin and end only here: keep the connected list in step.
        const bool connected = target.module->Connected();
        if (connected == entry.connected)
            continue;
        entry.connected = connected;
        if (connected)
            AddTo(m_connected, target);
        else
            RemoveFrom(m_connected, target.module);
    }
}

} // namespace sim
