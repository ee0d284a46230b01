#pragma once
// The measurement frames a simulated module sends while it is measured: one
// frame per identifier of its active channels at the channel's sample rate
// (at most kMaxFramesPerSecond per identifier), every channel moving slowly
// inside its range (its own sine; the clock module counts milliseconds),
// encoded as the program decodes the module's kind. The module's memory is
// read again whenever it changed, so written settings take effect at once.
// Sends only when pumped, by the platform clock: no thread of its own.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "bus/LiveValues.h"
#include "candrv/VirtualCanBus.h"

class CModule;

namespace sim {

class SimModuleLive {
public:
    static constexpr uint32_t kMaxFramesPerSecond = 100;

    struct Source {
        candrv::IVirtualNode* node = nullptr; // the module: it does not hear its own frames
        int busChannel = 0;
        // Copies the module's header (42 bytes) and its 32 channel records
        // (76 bytes each); false when nothing changed since the last copy.
        std::function<bool(uint8_t* header, uint8_t* records)> read;
    };
    // What the module last sent of a channel.
    struct Sent {
        bool valid = false;
        double electrical = 0.0; // the value meant (before the raw form rounds it)
        uint32_t id = 0;         // comparison form (bit 31: 29-bit identifier)
        uint8_t data[8] = {};    // the whole frame it went in
        uint8_t dlc = 8;         // its length
        uint64_t atMs = 0;
    };

    // `record` is the module as its configuration describes it (channel
    // types, product number); its header and records follow the memory.
    SimModuleLive(std::unique_ptr<CModule> record, Source source);
    ~SimModuleLive();
    SimModuleLive(const SimModuleLive&) = delete;
    SimModuleLive& operator=(const SimModuleLive&) = delete;

    uint16_t Kind() const { return m_kind; }
    const candrv::IVirtualNode* Node() const { return m_source.node; }
    int32_t Serial() const;

    // The bench's value of a channel in place of the module's own (electrical,
    // in the unit the plan decodes); false keeps the module's own.
    using ValueSource = std::function<bool(const LiveModulePlan& plan, int channel, double* electrical)>;
    void SetValueSource(ValueSource source);

    // Sends every frame due at `nowMs`: at most one per identifier, so a late
    // call never floods the bus. The number sent.
    int Pump(uint64_t nowMs);
    Sent LastSent(int channel) const;

    // The value a channel of a kind shows at `nowMs` (inside its range).
    static double ChannelValue(uint16_t kind, const LiveModulePlan& plan, int channel, uint64_t nowMs);
    // Frame period of a sample-rate code, bounded by kMaxFramesPerSecond.
    static uint32_t FramePeriodMs(uint8_t rateCode);

private:
    struct Group {
        uint32_t id = 0; // comparison form
        uint32_t periodMs = 0;
        uint8_t dlc = 8;
        std::vector<int> channels;
    };
    void Refresh();

    std::unique_ptr<CModule> m_record;
    Source m_source;
    uint16_t m_kind = kLiveNone;
    mutable std::mutex m_mutex;
    LiveModulePlan m_plan;
    std::vector<Group> m_groups;
    std::vector<std::pair<uint32_t, uint64_t>> m_due; // identifier -> next send time
    std::array<Sent, 32> m_sent{};
    ValueSource m_valueSource;
};

} // namespace sim
