#pragma once
// Faults on the virtual bus for one answer of a bus job: of the frames a
// predicate picks, the k-th is lost, has one byte changed, or loses its last
// byte. Tests run a job once per answer and fault and judge the outcome.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "candrv/VirtualCanBus.h"

namespace testutil {

struct WireFault {
    enum Kind { Drop, Flip, Shorten };
    Kind kind = Drop;
    int answer = 0;      // 1-based number among the picked frames
    int byte = 0;        // Flip: the byte changed
    uint8_t mask = 0x01; // Flip: the bits changed

    std::string Name() const
    {
        const char* names[] = {"drop", "flip", "shorten"};
        std::string text = std::string(names[kind]) + " answer " + std::to_string(answer);
        if (kind == Flip)
            text += " byte " + std::to_string(byte) + " mask " + std::to_string(mask);
        return text;
    }
};

// Every fault for answers 1..answers: a drop, a cut, and a changed byte at
// each of the 8 positions (a different bit per answer and position); with
// `everyByte` false at bytes 0 and 1 and one data byte that moves with the
// answer's number, for long reads.
inline std::vector<WireFault> EveryFault(int answers, bool everyByte = true)
{
    std::vector<WireFault> faults;
    for (int k = 1; k <= answers; ++k) {
        faults.push_back({WireFault::Drop, k, 0, 0});
        faults.push_back({WireFault::Shorten, k, 0, 0});
        for (int b = 0; b < 8; ++b) {
            if (everyByte || b < 2 || b == 2 + k % 6)
                faults.push_back({WireFault::Flip, k, b, static_cast<uint8_t>(1u << ((k + b) % 8))});
        }
    }
    return faults;
}

class WireFaultInjector {
public:
    explicit WireFaultInjector(std::function<bool(const candrv::VirtualFrame&)> pick, int channel = 0)
        : m_bus(candrv::VirtualCanBus::Channel(channel)), m_pick(std::move(pick))
    {
        m_bus.SetGarbleFilter([this](candrv::VirtualFrame& f) { return Apply(f); });
    }
    ~WireFaultInjector() { m_bus.SetGarbleFilter(nullptr); }
    WireFaultInjector(const WireFaultInjector&) = delete;
    WireFaultInjector& operator=(const WireFaultInjector&) = delete;

    // Counts from 0 again; the fault hits the fault.answer-th picked frame.
    void Arm(const WireFault& fault)
    {
        m_fault = fault;
        m_seen = 0;
        m_applied = false;
    }
    // Counting only.
    void Disarm() { Arm(WireFault{WireFault::Drop, 0, 0, 0}); }
    int Seen() const { return m_seen; }
    // Whether the fault met its frame (a byte beyond a short frame's length cannot change).
    bool Applied() const { return m_applied; }

private:
    bool Apply(candrv::VirtualFrame& f)
    {
        if (!m_pick(f) || ++m_seen != m_fault.answer)
            return false;
        switch (m_fault.kind) {
        case WireFault::Drop:
            m_applied = true;
            return true;
        case WireFault::Shorten:
            if (f.dlc == 0)
                return false;
            --f.dlc;
            f.data[f.dlc] = 0; // what the cut frame no longer carries
            m_applied = true;
            return false;
        case WireFault::Flip:
            if (m_fault.byte >= f.dlc)
                return false;
            f.data[m_fault.byte] ^= m_fault.mask;
            m_applied = true;
            return false;
        }
        return false;
    }

    candrv::VirtualCanBus& m_bus;
    std::function<bool(const candrv::VirtualFrame&)> m_pick;
    WireFault m_fault;
    int m_seen = 0;
    bool m_applied = false;
};

} // namespace testutil
