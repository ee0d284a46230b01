#include "candrv/VirtualCanBus.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/Clock.h"

namespace candrv {
namespace {

std::mutex g_channelsMutex;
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

void VirtualCanBus::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_nodes.clear();
    m_queue.clear();
    m_loss = nullptr;
    m_delayMs = 0;
    m_sent = 0;
}

void VirtualCanBus::Attach(IVirtualNode* node)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_nodes.push_back(node);
}

void VirtualCanBus::Detach(IVirtualNode* node)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::erase(m_nodes, node);
    for (auto& entry : m_queue) {
        if (entry.first == node)
            entry.first = nullptr;
    }
}

void VirtualCanBus::SetLossFilter(std::function<bool(const VirtualFrame&)> filter)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_loss = std::move(filter);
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
    ++m_sent;
    if (m_loss && m_loss(frame))
        return true; // lost on the wire: the sender cannot tell
    VirtualFrame stamped = frame;
    stamped.timeMs = platform::NowMs() + m_delayMs + frame.extraDelayMs;
    m_queue.emplace_back(from, stamped);
    if (m_delivering)
        return true; // a node answered from inside OnFrame: delivered after the current frame
    m_delivering = true;
    while (!m_queue.empty()) {
        auto [sender, f] = m_queue.front();
        m_queue.pop_front();
        // Copy: a node may attach or detach while it handles the frame.
        std::vector<IVirtualNode*> nodes = m_nodes;
        for (IVirtualNode* node : nodes) {
            if (node != sender && std::find(m_nodes.begin(), m_nodes.end(), node) != m_nodes.end())
                node->OnFrame(f);
        }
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
    if (!m_attached.exchange(true))
        m_bus.Attach(this);
}

VirtualPort::~VirtualPort()
{
    Detach();
}

void VirtualPort::Detach()
{
    if (m_attached.exchange(false))
        m_bus.Detach(this);
}

void VirtualPort::OnFrame(const VirtualFrame& frame)
{
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(frame);
        notify = m_notify;
    }
    if (notify)
        notify();
}

bool VirtualPort::Receive(VirtualFrame& frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue.empty() || m_queue.front().timeMs > platform::NowMs())
        return false;
    frame = m_queue.front();
    m_queue.pop_front();
    return true;
}

size_t VirtualPort::Pending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

bool VirtualPort::HasReady()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_queue.empty() && m_queue.front().timeMs <= platform::NowMs();
}

bool VirtualPort::ReceiveMatching(const std::function<bool(const VirtualFrame&)>& match, VirtualFrame& frame,
                                  bool dropSkipped)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t now = platform::NowMs();
    for (auto it = m_queue.begin(); it != m_queue.end() && it->timeMs <= now; ++it) {
        if (match(*it)) {
            frame = *it;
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
    m_queue.clear();
}

void VirtualPort::SetNotify(std::function<void()> notify)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notify = std::move(notify);
}

} // namespace candrv
