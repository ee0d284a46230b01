#include "FakeUdpLogger.h"

#include <poll.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform {
namespace {

constexpr uint32_t kLoopback = 0x7F000001;
// A safety bound only: loopback delivery takes microseconds.
constexpr int kRealWaitMs = 2000;

bool WaitReadable(const UdpSocket& s, int ms)
{
    pollfd p{s.Handle(), POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Bytes waiting in the receive queue of the UDP socket bound to `port`, from
// the kernel's socket table.
long QueuedAt(uint16_t port)
{
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line); // heading
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues;
        if (!(in >> slot >> local >> remote >> state >> queues))
            continue;
        const std::size_t colon = local.find(':');
        const std::size_t qcolon = queues.find(':');
        if (colon == std::string::npos || qcolon == std::string::npos)
            continue;
        if (std::stoul(local.substr(colon + 1), nullptr, 16) == port)
            return std::stol(queues.substr(qcolon + 1), nullptr, 16);
    }
    return -1;
}

// The code under test is blocked in the clock while this runs (one thread),
// so it cannot take the datagram meanwhile: wait until it lies in its queue.
void WaitQueued(uint16_t port)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRealWaitMs);
    while (QueuedAt(port) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace

bool FakeUdpLogger::Start()
{
    return m_socket.Open() && m_socket.Bind(kLoopback, 0) && m_foreign.Open() && m_foreign.Bind(kLoopback, 0);
}

UdpEndpoint FakeUdpLogger::Endpoint() const
{
    return {kLoopback, m_socket.LocalPort()};
}

void FakeUdpLogger::Pump(uint64_t nowMs)
{
    if (m_held && nowMs >= m_heldUntilMs) {
        Send(*m_held, m_heldTo);
        m_held.reset();
    }
    const bool expecting = !m_script.empty() && !m_gaveUp;
    if (expecting && !WaitReadable(m_socket, kRealWaitMs)) {
        m_gaveUp = true; // the code under test sent nothing: do not wait again
        return;
    }
    UdpDatagram request;
    if (m_socket.TryReceive(4096, &request) != UdpSocket::Receive::Datagram)
        return;
    m_requests.push_back(request.data);
    if (m_script.empty())
        return;
    const Answer answer = m_script.front();
    m_script.pop_front();
    if (answer.afterMs > 0 && nowMs != UINT64_MAX) {
        m_held = answer;
        m_heldTo = request.from;
        m_heldUntilMs = nowMs + answer.afterMs;
        return;
    }
    Send(answer, request.from);
}

void FakeUdpLogger::Send(const Answer& answer, const UdpEndpoint& to)
{
    if (answer.kind == Answer::Reply) {
        m_socket.SendTo(to, answer.data);
        WaitQueued(to.port);
    } else if (answer.kind == Answer::Foreign) {
        m_foreign.SendTo(to, answer.data);
        WaitQueued(to.port);
    }
}

} // namespace platform
