#pragma once
// The multimeter's port link: opens the port for every single command and
// every single reply and closes it again, always 9600 baud 8N1. Port failures
// are shown to the user here, in message boxes that name the port, its device
// and the system's reason.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SerialDevice.h"

class CComPort {
public:
    // Longest reply kept (the original's 100-byte buffer with its terminator).
    static constexpr size_t kMaxReply = 99;
    // Longest command sent.
    static constexpr size_t kMaxCommand = 500;

    CComPort() = default;
    ~CComPort() { ClosePort(); }
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // 1 when the port's device could be opened, else 0 (no message).
    int OpenPort(unsigned portNumber);
    // Parity and stop bits in the Windows codes. 1 done; 0 failed, after a
    // message and with the port closed.
    int SetLineSettings(uint32_t baud, uint8_t byteSize, uint32_t parityCheck, uint8_t parity, uint8_t stopBits);
    // 1 done; 0 failed.
    int SetTimeouts(uint32_t readInterval, uint32_t readTotalMultiplier, uint32_t readTotalConstant,
                    uint32_t writeTotalMultiplier, uint32_t writeTotalConstant);
    int WriteByte(uint8_t byte);
    // 1 when one byte came within the read time-out; else `c` = 0 and 0.
    int ReadByte(char& c);
    void ClosePort();

    // Sends at most the first 500 characters of `text`, no terminator added.
    // 1 sent; 0 the port failed (one message shown).
    int SendString(const std::string& text, unsigned portNumber);
    // Waits 1000 ms after opening, then reads until a pause of 100 ms.
    // 1 a reply ending in CR or LF came; 0 the port failed (one message shown,
    // reply empty); -1 no usable reply: none, one without a line end (cut at a
    // pause) or one longer than 99 characters. -1 shows nothing; LastError()
    // says why. The reply keeps what came (at most 99 characters).
    int ReceiveString(std::string& reply, unsigned portNumber);

    // Reason of the last failure, in German, naming the port.
    const std::string& LastError() const { return m_lastError; }
    const platform::ResolvedPort& Port() const { return m_port; }

private:
    // Opens and sets the port up as every command and reply does; false after one message.
    bool OpenConfigured(unsigned portNumber);
    void Report(const std::string& text, const std::string& caption);

    std::unique_ptr<platform::ISerialDevice> m_device;
    platform::SerialLineSettings m_line;
    uint32_t m_readTotalMultiplier = 0;
    uint32_t m_readTotalConstant = 0;
    int32_t m_lastResult = 0;
    uint32_t m_bytesWritten = 0;
    platform::ResolvedPort m_port;
    std::string m_systemError;
    std::string m_lastError;
};
