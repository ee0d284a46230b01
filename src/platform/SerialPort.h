#pragma once
// The kept-open serial port of the calibration source. It shows nothing and
// reports every failure as a small negative number naming the failed step.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SerialDevice.h"

class CSerialPort {
public:
    CSerialPort() = default;
    // No work of its own: the owner closes the port.
    ~CSerialPort() = default;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Port name "COMn:" (or a device path). Parity and stop bits in the
    // Windows codes (0 = none / one). Time-outs in ms.
    // 0 done; -99 already open; -1 no name; -2 cannot be opened; -3 queue
    // sizes refused; -4 line settings refused; -5/-6 time-outs refused;
    // -7 buffers cannot be purged. After a failure past -2 the device stays
    // held (open flag clear) until Close.
    int Open(const char* name, uint32_t inQueue, uint32_t outQueue, uint32_t baud, uint8_t byteSize, uint8_t parity,
             uint8_t stopBits, uint32_t readInterval, uint32_t readTotalMultiplier, uint32_t readTotalConstant,
             uint32_t writeTotalMultiplier, uint32_t writeTotalConstant);
    // Discards unread input, then writes. The count written; -1 no buffer;
    // -2 no port; -3 purge failed; -4 write failed; -5 fewer bytes written.
    int Write(const void* bytes, int count);
    // Reads byte by byte until `endChar` (stored and counted; 0 = none) or
    // `maxCount` bytes, for at most `timeoutSeconds` on the clock. The buffer is
    // not terminated. 0 done; -1 no buffer; -2 no port; -3 read failed; -4 a
    // byte came with no room (maxCount <= 0); -5 time-out.
    int ReadUntil(uint8_t* buffer, int maxCount, int* received, uint8_t endChar, int timeoutSeconds);
    // One read under the port's time-outs; `received` may be less than
    // `count`. 0 done; -1 no buffer; -2 no port; -3 read failed.
    int Read(uint8_t* buffer, int count, int* received);
    // Always 0.
    int Close();

    bool IsOpen() const { return m_open != 0; }
    // The port of the last Open and the system's reason of its last failure.
    const platform::ResolvedPort& Port() const { return m_port; }
    const std::string& LastError() const { return m_lastError; }

private:
    int32_t m_open = 0;
    std::unique_ptr<platform::ISerialDevice> m_device;
    uint32_t m_readInterval = 0;
    uint32_t m_readTotalMultiplier = 0;
    uint32_t m_readTotalConstant = 0;
    platform::ResolvedPort m_port;
    std::string m_lastError;
};
