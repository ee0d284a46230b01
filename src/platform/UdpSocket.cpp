/*
 * Wraps one non-blocking IPv4 datagram descriptor and does its waiting on the program's clock.
 * Open must come first: without a descriptor sends, binds and receives fail and the local port
 * reads 0. ReceiveUntil polls with a zero timeout, hands a ready socket to TryReceive and sleeps
 * in short steps between tries, so no system call blocks past the clock. Endpoints stay in host
 * byte order and are converted only around the system calls.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/Clock.h"

namespace platform {
namespace {

// Short enough that a real reply is taken without a noticeable delay, long
// enough that an idle wait does not spin.
constexpr uint32_t kUdpPollStepMs = 5;

sockaddr_in ToSockaddr(const UdpEndpoint& e)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(e.address);
    a.sin_port = htons(e.port);
    return a;
}

} // namespace

bool ParseIpv4(std::string_view text, uint32_t* address)
{
    uint32_t value = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        const std::size_t start = pos;
        uint32_t n = 0;
        // At most three digits are taken, so n cannot overflow. A fourth digit then stands where a
        // dot or the end is expected, and the text is refused. Leading zeros are read as decimal:
        // "010" is 10.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3)
            n = n * 10 + static_cast<uint32_t>(text[pos++] - '0');
        if (pos == start || n > 255)
            return false;
        value = (value << 8) | n;
    }
    if (pos != text.size())
        return false;
    if (address != nullptr)
        *address = value;
    return true;
}

std::string FormatIpv4(uint32_t a)
{
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
           "." + std::to_string(a & 0xFF);
}

UdpSocket::~UdpSocket()
{
    Close();
}

void UdpSocket::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool UdpSocket::Open()
{
    // Opening again drops the old descriptor first, and its binding with it.
    Close();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

bool UdpSocket::Bind(uint32_t address, uint16_t port)
{
    if (m_fd < 0)
        return false;
    const sockaddr_in a = ToSockaddr({address, port});
    return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool UdpSocket::SendTo(const UdpEndpoint& to, std::string_view data)
{
    if (m_fd < 0)
        return false;
    const sockaddr_in a = ToSockaddr(to);
    ssize_t sent;
    do {
        sent = ::sendto(m_fd, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(data.size());
}

UdpSocket::Receive UdpSocket::TryReceive(std::size_t maxBytes, UdpDatagram* out)
{
    if (m_fd < 0)
        return Receive::Failed;
    // One byte more than asked shows whether the datagram was longer (the
    // system cuts it silently); MSG_TRUNC gives its real length as well.
    std::vector<char> buffer(maxBytes + 1);
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n;
    do {
        n = ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
    } while (n < 0 && errno == EINTR);
    // An empty queue counts as TimedOut, which ReceiveUntil takes as a reason to go on waiting.
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? Receive::TimedOut : Receive::Failed;
    const std::size_t length = static_cast<std::size_t>(n);
    if (out != nullptr) {
        // The reported length can exceed the buffer, so the copy is capped: a datagram of 10 bytes
        // with maxBytes 4 stores 4 and sets truncated.
        out->data.assign(buffer.data(), std::min(length, maxBytes));
        out->truncated = length > maxBytes;
        out->from = {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    }
    return Receive::Datagram;
}

UdpSocket::Receive UdpSocket::ReceiveUntil(uint64_t deadlineMs, std::size_t maxBytes, UdpDatagram* out)
{
    if (m_fd < 0)
        return Receive::Failed;
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        // The socket is asked before the clock, so a waiting datagram is still taken when the
        // deadline has already passed.
        const int ready = ::poll(&p, 1, 0);
        if (ready < 0 && errno != EINTR)
            return Receive::Failed;
        if (ready > 0) {
            if ((p.revents & (POLLERR | POLLNVAL)) != 0 && (p.revents & POLLIN) == 0)
                return Receive::Failed;
            const Receive r = TryReceive(maxBytes, out);
            if (r != Receive::TimedOut)
                return r;
        }
        const uint64_t now = NowMs();
        if (now >= deadlineMs)
            return Receive::TimedOut;
        // The last step is cut to the time left: 3 ms before the deadline it sleeps 3, not 5.
        SleepMs(static_cast<uint32_t>(std::min<uint64_t>(deadlineMs - now, kUdpPollStepMs)));
    }
}

uint16_t UdpSocket::LocalPort() const
{
    if (m_fd < 0)
        return 0;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

} // namespace platform
