#pragma once
// Faults on the virtual bus for one answer of a bus job: of the frames a
// predicate picks, the k-th is lost, has one byte changed, or loses its last
// byte. Tests run a job once per answer and fault and judge the outcome.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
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

// A drop, a cut and changed bytes (0, 1 and one data byte) of the first and
// the last answer of every kind, where kindOfAnswer[k - 1] names the kind of
// answer k (the command it answers, and whom): a fault of each kind on each
// kind of answer, for a sweep that must stay short.
inline std::vector<WireFault> FaultsPerAnswerKind(const std::vector<int>& kindOfAnswer)
{
    std::map<int, std::pair<int, int>> span;
    for (size_t i = 0; i < kindOfAnswer.size(); ++i) {
        const int k = static_cast<int>(i) + 1;
        auto it = span.find(kindOfAnswer[i]);
        if (it == span.end())
            span[kindOfAnswer[i]] = {k, k};
        else
            it->second.second = k;
    }
    std::vector<int> answers;
    for (const auto& [kind, firstLast] : span) {
        answers.push_back(firstLast.first);
        if (firstLast.second != firstLast.first)
            answers.push_back(firstLast.second);
    }
    std::vector<WireFault> faults;
    for (int k : answers) {
        faults.push_back({WireFault::Drop, k, 0, 0});
        faults.push_back({WireFault::Shorten, k, 0, 0});
        for (int b : {0, 1, 2 + k % 6})
            faults.push_back({WireFault::Flip, k, b, static_cast<uint8_t>(1u << ((k + b) % 8))});
    }
    return faults;
}

// The whole sweep (every answer, every byte) runs only when asked for
// (make stress); the tests run the short one otherwise.
inline bool ExhaustiveFaults()
{
    const char* v = std::getenv("MORVALINK_EXHAUSTIVE_FAULTS");
    return v && *v && *v != '0';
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

    // Runs one exchange under the fault; true when the fault met an answer.
    template <class Run> bool HitBy(const WireFault& fault, Run&& run)
    {
        Arm(fault);
        run();
        const bool hit = Applied();
        Disarm();
        return hit;
    }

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

// Runs `change` as the k-th frame the predicate picks passes, before its
// receiver has it: a module that changes between two of its answers.
class WireChangeAt {
public:
    WireChangeAt(std::function<bool(const candrv::VirtualFrame&)> pick, std::function<void()> change, int channel = 0)
        : m_bus(candrv::VirtualCanBus::Channel(channel)), m_pick(std::move(pick)), m_change(std::move(change))
    {
        m_bus.SetGarbleFilter([this](candrv::VirtualFrame& f) {
            if (m_pick(f) && ++m_seen == m_at)
                m_change();
            return false;
        });
    }
    ~WireChangeAt() { m_bus.SetGarbleFilter(nullptr); }
    WireChangeAt(const WireChangeAt&) = delete;
    WireChangeAt& operator=(const WireChangeAt&) = delete;

    // Counts from 0 again; 0 counts only.
    void Arm(int at)
    {
        m_at = at;
        m_seen = 0;
    }
    int Seen() const { return m_seen; }

private:
    candrv::VirtualCanBus& m_bus;
    std::function<bool(const candrv::VirtualFrame&)> m_pick;
    std::function<void()> m_change;
    int m_at = 0;
    int m_seen = 0;
};

// The change points a sweep runs: every answer when asked for (make stress),
// else every `step`-th and the last.
inline std::vector<int> ChangePoints(int answers, int step)
{
    std::vector<int> points;
    for (int k = 1; k <= answers; k += ExhaustiveFaults() ? 1 : step)
        points.push_back(k);
    if (points.empty() || points.back() != answers)
        points.push_back(answers);
    return points;
}

} // namespace testutil
