/*
 * Carries frames between the nodes of an in-process channel and buffers them at ports until they
 * are due. Send checks, filters and stamps a frame, queues it and, unless a delivery is already
 * running, drains the queue to the receivers in attach order. A port's OnFrame only stores the
 * frame; its receive calls compare the stamp with the platform clock, so a delay holds frames back
 * at the port and not on the bus. The bus lock is recursive because nodes may send, attach or
 * detach from inside OnFrame.
 */
#include "candrv/VirtualCanBus.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

#include "platform/Clock.h"

namespace candrv {
namespace {

std::mutex g_channelsMutex;
// Callers hold g_channelsMutex. Each bus has its own heap object and is not erased, so the
// references that ports keep stay valid as the map grows.
std::map<int, std::unique_ptr<VirtualCanBus>>& Channels()
{
    static std::map<int, std::unique_ptr<VirtualCanBus>> channels;
    return channels;
}

} // namespace

VirtualCanBus& VirtualCanBus::Channel(int channel)
{
    std::lock_guard<std::mutex> lock(g_channelsMutex);
    auto& slot = Channels()[channel];
    if (!slot)
        slot = std::make_unique<VirtualCanBus>();
    return *slot;
}

void VirtualCanBus::ResetAll()
{
    std::lock_guard<std::mutex> lock(g_channelsMutex);
    for (auto& [ch, bus] : Channels())
        bus->Reset();
}

// The order counter runs on, so a node attached after a reset gets a number that no earlier
// membership had.
void VirtualCanBus::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_members.clear();
    m_hearAll.clear();
    m_byId.clear();
    m_queue.clear();
    m_loss = nullptr;
    m_garble = nullptr;
    m_delayMs = 0;
    m_sent = 0;
}

void VirtualCanBus::Attach(IVirtualNode* node)
{
    Attach(node, {});
}

void VirtualCanBus::Attach(IVirtualNode* node, const std::vector<Listen>& identifiers)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_members.count(node) != 0)
        Detach(node); // attached again: from now on with this filter, last in order
    Membership member;
    member.order = m_nextOrder++;
    for (const Listen& l : identifiers) {
        // The key separates the two identifier formats: standard 0x123 gives 0x123, extended 0x123
        // gives 0x100000123.
        const uint64_t key = KeyOf(l.id, l.extended);
        // A repeated identifier is dropped; otherwise the node would stand twice in one list and
        // hear each such frame twice.
        if (std::find(member.keys.begin(), member.keys.end(), key) == member.keys.end())
            member.keys.push_back(key);
    }
    ++m_changes;
    const Node entry{member.order, node};
    if (member.keys.empty())
        m_hearAll.push_back(entry);
    for (uint64_t key : member.keys)
        m_byId[key].push_back(entry);
    m_members.emplace(node, std::move(member));
}

void VirtualCanBus::Detach(IVirtualNode* node)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_members.find(node);
    if (it != m_members.end()) {
        ++m_changes;
        const auto sameNode = [node](const Node& n) { return n.node == node; };
        if (it->second.keys.empty())
            std::erase_if(m_hearAll, sameNode);
        for (uint64_t key : it->second.keys) {
            const auto list = m_byId.find(key);
            if (list == m_byId.end())
                continue;
            std::erase_if(list->second, sameNode);
            // Empty lists go too, so identifiers nobody listens to any more do not pile up in the
            // map.
            if (list->second.empty())
                m_byId.erase(list);
        }
        m_members.erase(it);
    }
    // Frames the node has already sent are still delivered, but without a sender: the node may be
    // destroyed next, and a new one at the same address must not be taken for the sender.
    for (auto& entry : m_queue) {
        if (entry.first == node)
            entry.first = nullptr;
    }
}

bool VirtualCanBus::IsAttached(IVirtualNode* node)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_members.count(node) != 0;
}

// Call with the bus lock held. A node is either in m_hearAll or in identifier lists, so the merge
// cannot yield it twice: orders 0, 3 and 1, 5 give 0, 1, 3, 5.
void VirtualCanBus::CollectReceivers(const VirtualFrame& frame)
{
    m_receivers.clear();
    const auto listed = m_byId.find(KeyOf(frame.id, frame.extended));
    if (listed == m_byId.end()) {
        m_receivers.insert(m_receivers.end(), m_hearAll.begin(), m_hearAll.end());
        return;
    }
    // Both lists are in attach order; so is their merge.
    std::merge(m_hearAll.begin(), m_hearAll.end(), listed->second.begin(), listed->second.end(),
               std::back_inserter(m_receivers), [](const Node& a, const Node& b) { return a.order < b.order; });
}

void VirtualCanBus::SetLossFilter(std::function<bool(const VirtualFrame&)> filter)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_loss = std::move(filter);
}

void VirtualCanBus::SetGarbleFilter(std::function<bool(VirtualFrame&)> filter)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_garble = std::move(filter);
}

void VirtualCanBus::SetDelayMs(uint32_t ms)
{
    m_delayMs = ms;
}

bool VirtualCanBus::Send(IVirtualNode* from, const VirtualFrame& frame)
{
    if (frame.dlc > 8 || frame.id > (frame.extended ? 0x1FFFFFFFu : 0x7FFu))
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Counted before the filters, so dropped frames are included but malformed ones are not.
    ++m_sent;
    if (m_loss && m_loss(frame))
        return true; // lost on the wire: the sender cannot tell
    VirtualFrame stamped = frame;
    if (m_garble) {
        if (m_garble(stamped))
            return true;
        // The filter runs after the length check and may have raised dlc; a 12 is cut to 8, the
        // size of data.
        stamped.dlc = std::min<uint8_t>(stamped.dlc, 8);
    }
    // At clock 1000 with a channel delay of 20 and an extra delay of 5, the frame is due at 1025.
    stamped.timeMs = platform::NowMs() + m_delayMs + frame.extraDelayMs;
    m_queue.emplace_back(from, stamped);
    if (m_delivering)
        return true; // a node answered from inside OnFrame: delivered after the current frame
    m_delivering = true;
    std::vector<Node> receivers;
    while (!m_queue.empty()) {
        auto [sender, f] = m_queue.front();
        m_queue.pop_front();
        CollectReceivers(f);
        // Swapping, here and after the loop, reuses the vectors' storage instead of allocating for
        // each frame.
        receivers.swap(m_receivers);
        // While the counter stands still, the list is current and the lookup per receiver is
        // skipped. A node attached during this frame is not in the list and first hears the next
        // one.
        const uint64_t changes = m_changes;
        for (const Node& r : receivers) {
            if (r.node == sender)
                continue;
            // A node may attach or detach while another handles the frame: one
            // that left (or came back since) does not hear it.
            if (m_changes != changes) {
                const auto member = m_members.find(r.node);
                if (member == m_members.end() || member->second.order != r.order)
                    continue;
            }
            r.node->OnFrame(f);
        }
        receivers.swap(m_receivers);
    }
    m_delivering = false;
    return true;
}

VirtualPort::VirtualPort(int channel) : m_bus(VirtualCanBus::Channel(channel))
{
    Attach();
}

VirtualPort::VirtualPort(int channel, AttachLater) : m_bus(VirtualCanBus::Channel(channel)) {}

void VirtualPort::Attach()
{
    // The exchange lets only the first of several calls reach the bus, so the port is not attached
    // twice.
    if (!m_attached.exchange(true))
        m_bus.Attach(this);
}

VirtualPort::~VirtualPort()
{
    // Must come before the members go: OnFrame uses the port's mutex and queue.
    Detach();
}

void VirtualPort::Detach()
{
    if (m_attached.exchange(false))
        m_bus.Detach(this);
}

void VirtualPort::OnFrame(const VirtualFrame& frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(frame);
}

bool VirtualPort::Receive(VirtualFrame& frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the front is examined, which keeps the order of arrival: with the front due at 1050 and
    // the next at 1010, nothing is received at 1020.
    if (m_queue.empty() || m_queue.front().timeMs > platform::NowMs())
        return false;
    frame = m_queue.front();
    m_queue.pop_front();
    return true;
}

bool VirtualPort::HasReady()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_queue.empty() && m_queue.front().timeMs <= platform::NowMs();
}

// match runs under the port's non-recursive mutex, so it must not call this port's receive or
// flush methods. When nothing matches, the queue stays as it is, even with dropSkipped.
bool VirtualPort::ReceiveMatching(const std::function<bool(const VirtualFrame&)>& match, VirtualFrame& frame,
                                  bool dropSkipped)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t now = platform::NowMs();
    // The search ends at the first frame not yet due, even if later ones are.
    for (auto it = m_queue.begin(); it != m_queue.end() && it->timeMs <= now; ++it) {
        if (match(*it)) {
            frame = *it;
            // With A, B, C queued and B matching, dropping leaves C; otherwise A and C remain.
            if (dropSkipped)
                m_queue.erase(m_queue.begin(), it + 1);
            else
                m_queue.erase(it);
            return true;
        }
    }
    return false;
}

bool VirtualPort::HasReadyMatching(const std::function<bool(const VirtualFrame&)>& match)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t now = platform::NowMs();
    for (auto it = m_queue.begin(); it != m_queue.end() && it->timeMs <= now; ++it) {
        if (match(*it))
            return true;
    }
    return false;
}

void VirtualPort::Flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Frames not yet due are discarded as well.
    m_queue.clear();
}

bool WaitUntil(const std::function<bool()>& ready, uint32_t timeoutMs)
{
    const uint64_t deadline = platform::NowMs() + timeoutMs;
    for (;;) {
        // Tested before the deadline, so a time-out of 0 still polls once, and a condition met
        // during the last sleep counts.
        if (ready())
            return true;
        if (platform::NowMs() >= deadline)
            return false;
        platform::SleepMs(1);
    }
}

} // namespace candrv
