#pragma once
// A small IPv4 UDP socket over POSIX sockets, for short request/reply
// exchanges with devices on the local network. Waits run on platform::Clock,
// so tests run them in fake time; every wait has a deadline.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// An IPv4 address and port, both in host byte order.
struct UdpEndpoint {
    uint32_t address = 0;
    uint16_t port = 0;

    bool operator==(const UdpEndpoint&) const = default;
};

// Dotted decimal "a.b.c.d", each part 0-255 in decimal digits; false on anything else.
bool ParseIpv4(std::string_view text, uint32_t* address);
std::string FormatIpv4(uint32_t address);

struct UdpDatagram {
    std::string data; // at most the maximum asked for
    UdpEndpoint from;
    bool truncated = false; // the datagram was longer than the maximum
};

class UdpSocket {
public:
    enum class Receive { Datagram, TimedOut, Failed };

    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Creates the socket (non-blocking); false when the system refuses one.
    bool Open();
    // Binds to a local address (0 = any) and port (0 = chosen by the system).
    bool Bind(uint32_t address = 0, uint16_t port = 0);
    bool SendTo(const UdpEndpoint& to, std::string_view data);
    // Waits until a datagram is there or the clock reaches `deadlineMs`
    // (platform::NowMs scale), then takes one datagram of up to `maxBytes`.
    Receive ReceiveUntil(uint64_t deadlineMs, std::size_t maxBytes, UdpDatagram* out);
    // Takes one datagram if one is waiting, without waiting.
    Receive TryReceive(std::size_t maxBytes, UdpDatagram* out);
    // The bound local port (host order), 0 when unknown.
    uint16_t LocalPort() const;
    bool IsOpen() const { return m_fd >= 0; }
    // The descriptor, for test peers that wait on it in real time.
    int Handle() const { return m_fd; }
    void Close();

private:
    int m_fd = -1;
};

} // namespace platform
