/*
 * Puts the time-out rules and numeric result codes of a Windows-style port on top of one
 * ISerialDevice. Open resolves the name, opens, configures and purges in that order and sets the
 * open flag last. Reading and writing depend on the held device, not on that flag. ReadUntil is
 * built from one-byte Reads, so the port's own time-outs apply inside its longer one.
 */
#include "platform/SerialPort.h"

#include <algorithm>
#include <limits>

#include "platform/Clock.h"

namespace {

// "No total time-out" still ends: no instrument here pauses this long.
constexpr uint64_t kUnboundedReadMs = 60000;
constexpr uint32_t kMaxDword = std::numeric_limits<uint32_t>::max();

} // namespace

int CSerialPort::Open(const char* name, uint32_t inQueue, uint32_t outQueue, uint32_t baud, uint8_t byteSize,
                      uint8_t parity, uint8_t stopBits, uint32_t readInterval, uint32_t readTotalMultiplier,
                      uint32_t readTotalConstant, uint32_t /*writeTotalMultiplier*/, uint32_t /*writeTotalConstant*/)
{
    if (m_open)
        return -99;
    if (name == nullptr || *name == '\0')
        return -1;
    m_port = platform::ResolveSerialPortName(name);
    m_lastError.clear();
    m_device = platform::OpenSerialDevice(m_port.device, &m_lastError);
    if (!m_device)
        return -2;
    // From here on a failure leaves the device held. Call Close before another try: the old device
    // still has its lock while the new one is being opened, so the same path would be refused as
    // busy.
    if (inQueue == 0 || outQueue == 0)
        return -3;
    platform::SerialLineSettings line;
    line.baud = baud;
    line.dataBits = byteSize;
    line.parity = parity;
    line.stopBits = stopBits;
    if (!m_device->Configure(line, &m_lastError))
        return -4;
    m_readInterval = readInterval;
    m_readTotalMultiplier = readTotalMultiplier;
    m_readTotalConstant = readTotalConstant;
    if (!m_device->Purge(true, true))
        return -7;
    m_open = 1;
    return 0;
}

int CSerialPort::Write(const void* bytes, int count)
{
    if (bytes == nullptr)
        return -1;
    if (!m_device)
        return -2;
    // Drops late bytes of an earlier reply, so that the next read starts with the answer to this
    // command. It happens before the count check, so a count of 0 purges too.
    if (!m_device->Purge(true, false))
        return -3;
    if (count <= 0)
        return 0;
    int written = m_device->Write(bytes, static_cast<size_t>(count));
    if (written < 0)
        return -4;
    if (written < count)
        return -5;
    return written;
}

int CSerialPort::Read(uint8_t* buffer, int count, int* received)
{
    if (buffer == nullptr)
        return -1;
    if (!m_device)
        return -2;
    int got = 0;
    if (received)
        *received = 0;
    // The Windows convention for "return what is already there": interval at its maximum, both
    // totals 0.
    const bool immediate = m_readInterval == kMaxDword && m_readTotalMultiplier == 0 && m_readTotalConstant == 0;
    // Ten bytes at multiplier 2 and constant 50 give 70 ms. The product is formed in 64 bits so
    // that it cannot wrap.
    const uint64_t total = uint64_t(m_readTotalMultiplier) * uint64_t(std::max(count, 0)) + m_readTotalConstant;
    const uint64_t deadline = platform::NowMs() + (total > 0 ? total : kUnboundedReadMs);
    while (got < count) {
        const uint64_t now = platform::NowMs();
        // The comparison guards the unsigned subtraction, which would wrap to a huge wait once the
        // deadline has passed.
        uint64_t wait = immediate ? 0 : (deadline > now ? deadline - now : 0);
        // Between bytes the interval time-out ends the call early.
        if (got > 0 && m_readInterval > 0 && !immediate)
            wait = std::min<uint64_t>(wait, m_readInterval);
        uint8_t byte = 0;
        int r = m_device->ReadByte(byte, static_cast<uint32_t>(wait));
        if (r < 0)
            return -3;
        // A time-out is not an error: the result is 0 and the caller compares `received` with
        // `count`.
        if (r == 0)
            break;
        buffer[got++] = byte;
        if (received)
            *received = got;
    }
    return 0;
}

int CSerialPort::ReadUntil(uint8_t* buffer, int maxCount, int* received, uint8_t endChar, int timeoutSeconds)
{
    if (buffer == nullptr)
        return -1;
    if (!m_device)
        return -2;
    // Written before maxCount is looked at, so the buffer needs room for one byte even when
    // maxCount is 0.
    buffer[0] = 0;
    int count = 0;
    if (received)
        *received = 0;
    const uint64_t deadline = platform::NowMs() + uint64_t(std::max(timeoutSeconds, 0)) * 1000;
    for (;;) {
        uint8_t byte = 0;
        int got = 0;
        if (Read(&byte, 1, &got) != 0)
            return -3;
        if (got == 1) {
            if (count >= maxCount)
                return -4;
            buffer[count++] = byte;
            if (received)
                *received = count;
            if (count == maxCount || (endChar != 0 && byte == endChar))
                return 0;
        }
        // Checked after each Read, with or without a byte, so a steady stream lacking endChar ends
        // too. A Read under way is not cut short, so the call can overrun by that one wait. Bytes
        // stored so far stay counted in `received`.
        if (platform::NowMs() > deadline)
            return -5;
    }
}

int CSerialPort::Close()
{
    // Destroying the device closes its descriptor, which also releases the lock. Calling this
    // again does no harm.
    m_device.reset();
    m_open = 0;
    return 0;
}
