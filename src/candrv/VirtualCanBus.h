#pragma once
// An in-process CAN bus. Driver-library stand-ins and simulated modules attach
// as nodes; a frame sent by one node reaches every other node of the channel in
// the order sent, and the nodes hear it in the order they attached. Simulated
// modules answer from inside OnFrame, so an answer is queued at the master's
// port before its Send returns.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace candrv {

struct VirtualFrame {
    uint32_t id = 0;
    bool extended = false; // 29-bit identifier
    bool rtr = false;
    uint8_t dlc = 0;
    uint8_t data[8] = {};
    uint64_t timeMs = 0;       // platform clock when sent (plus delay)
    uint32_t extraDelayMs = 0; // this frame arrives so much later than the channel's delay (late answers)
};

class IVirtualNode {
public:
    virtual ~IVirtualNode() = default;
    // Called for every frame another node sent. May send frames itself.
    virtual void OnFrame(const VirtualFrame& frame) = 0;
};

class VirtualCanBus {
public:
    // The bus of one channel (0, 1, ...), created on first use.
    static VirtualCanBus& Channel(int channel);
    // Detaches every node and clears the fault knobs of every channel (tests).
    static void ResetAll();

    // One identifier a node listens to.
    struct Listen {
        uint32_t id = 0;
        bool extended = false;
    };
    // The node hears every frame.
    void Attach(IVirtualNode* node);
    // The node hears only frames with one of these identifiers: with hundreds
    // of simulated modules on a channel, a frame then costs the same whatever
    // their number.
    void Attach(IVirtualNode* node, const std::vector<Listen>& identifiers);
    void Detach(IVirtualNode* node);
    // False once detached, also by ResetAll.
    bool IsAttached(IVirtualNode* node);

    // Sends from `from` (may be null) to every other attached node.
    // Returns false when the frame is malformed (dlc > 8, identifier too wide).
    bool Send(IVirtualNode* from, const VirtualFrame& frame);

    // Fault knobs. A frame for which the loss filter answers true is dropped.
    void SetLossFilter(std::function<bool(const VirtualFrame&)> filter);
    // Runs on every frame after the loss filter and may change its bytes or
    // length on the way (a garbled or cut frame); the receivers get the
    // result. A frame for which it answers true is dropped.
    void SetGarbleFilter(std::function<bool(VirtualFrame&)> filter);
    // Frames become receivable at a port only this many ms after sending.
    void SetDelayMs(uint32_t ms);
    uint32_t DelayMs() const { return m_delayMs; }

    uint64_t FramesSent() const { return m_sent; }

private:
    struct Node {
        uint64_t order = 0; // attach order
        IVirtualNode* node = nullptr;
    };
    struct Membership {
        uint64_t order = 0;
        std::vector<uint64_t> keys; // empty: hears every frame
    };
    static uint64_t KeyOf(uint32_t id, bool extended) { return (uint64_t{extended} << 32) | id; }
    void Reset();
    // The nodes that hear `frame`, in attach order, into m_receivers.
    void CollectReceivers(const VirtualFrame& frame);

    std::recursive_mutex m_mutex;
    uint64_t m_nextOrder = 0;
    uint64_t m_changes = 0; // attaches and detaches so far
    std::unordered_map<IVirtualNode*, Membership> m_members;
    std::vector<Node> m_hearAll;
    std::unordered_map<uint64_t, std::vector<Node>> m_byId;
    std::vector<Node> m_receivers; // scratch of the frame being delivered
    std::deque<std::pair<IVirtualNode*, VirtualFrame>> m_queue;
    bool m_delivering = false;
    std::function<bool(const VirtualFrame&)> m_loss;
    std::function<bool(VirtualFrame&)> m_garble;
    uint32_t m_delayMs = 0;
    uint64_t m_sent = 0;
};

// A node with a receive queue, as a driver's port has. Attaches on
// construction, detaches on destruction.
class VirtualPort : public IVirtualNode {
public:
    explicit VirtualPort(int channel = 0);
    ~VirtualPort() override;
    VirtualPort(const VirtualPort&) = delete;
    VirtualPort& operator=(const VirtualPort&) = delete;

    // Leaves the bus; no OnFrame runs or starts once this returns (a sender
    // delivers under the bus's lock). A derived port or its owner calls it
    // before tearing down anything OnFrame touches. Idempotent.
    void Detach();

    bool Send(const VirtualFrame& frame) { return m_bus.Send(this, frame); }
    // Takes the oldest frame whose time has come; false when none.
    bool Receive(VirtualFrame& frame);
    // True when a frame can be received now (its time has come).
    bool HasReady();
    // Takes the oldest ready frame that `match` accepts. With dropSkipped the
    // ready frames before it are discarded, otherwise they stay queued.
    bool ReceiveMatching(const std::function<bool(const VirtualFrame&)>& match, VirtualFrame& frame, bool dropSkipped);
    // True when a ready frame that `match` accepts is queued.
    bool HasReadyMatching(const std::function<bool(const VirtualFrame&)>& match);
    void Flush();

    void OnFrame(const VirtualFrame& frame) override;
    VirtualCanBus& Bus() { return m_bus; }

protected:
    // For a derived port whose OnFrame needs its own members: it attaches at
    // the end of its constructor, so that no sender reaches it half built.
    struct AttachLater {};
    VirtualPort(int channel, AttachLater);
    void Attach();

private:
    VirtualCanBus& m_bus;
    std::atomic<bool> m_attached{false};
    std::mutex m_mutex;
    std::deque<VirtualFrame> m_queue;
};

// Polls `ready` through the platform clock until it holds (true) or the
// time is up (false): the wait of a stand-in library with a time-out.
bool WaitUntil(const std::function<bool()>& ready, uint32_t timeoutMs);

} // namespace candrv
