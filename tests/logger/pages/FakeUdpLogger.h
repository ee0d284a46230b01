#pragma once
// Test peer: a data logger on 127.0.0.1 that answers each request with the
// next scripted answer. It runs in the test's own thread, driven by
// FakeLoggerClock: whenever the code under test waits on the clock, the
// logger handles what has arrived, so exchanges run in fake time without
// races.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/UdpSocket.h"

namespace platform {

class FakeUdpLogger {
public:
    struct Answer {
        enum Kind { Reply, Silent, Foreign } kind = Reply;
        std::string data;     // sent back for Reply; for Foreign sent from another port
        uint32_t afterMs = 0; // fake time the logger takes before it answers
    };

    // Binds the logger (and the foreign sender) to 127.0.0.1, ports chosen by the system.
    bool Start();
    UdpEndpoint Endpoint() const;
    void Script(Answer answer) { m_script.push_back(std::move(answer)); }
    void ScriptReply(std::string data) { Script({Answer::Reply, std::move(data)}); }

    // Handles one waiting request. While a scripted answer is still unused it
    // waits for the request in real time (bounded), and after answering it
    // waits until the answer lies in the receiver's queue: the kernel may
    // deliver a loopback datagram after the sendto call has returned. An
    // answer that takes time goes out at the first pump once `nowMs` (fake
    // time) has reached its moment; Pump() sends it at once.
    void Pump(uint64_t nowMs = UINT64_MAX);

    const std::vector<std::string>& Requests() const { return m_requests; }

private:
    void Send(const Answer& answer, const UdpEndpoint& to);

    UdpSocket m_socket;
    UdpSocket m_foreign;
    std::deque<Answer> m_script;
    std::vector<std::string> m_requests;
    // An answer that takes time, to whom, and from when it goes out.
    std::optional<Answer> m_held;
    UdpEndpoint m_heldTo;
    uint64_t m_heldUntilMs = 0;
    bool m_gaveUp = false;
};

// Fake time that lets the fake logger work whenever the code under test sleeps.
class FakeLoggerClock : public FakeClock {
public:
    explicit FakeLoggerClock(FakeUdpLogger& logger) : m_logger(logger) {}
    void SleepMs(uint32_t ms) override
    {
        m_logger.Pump(NowMs());
        FakeClock::SleepMs(ms);
    }

private:
    FakeUdpLogger& m_logger;
};

} // namespace platform
