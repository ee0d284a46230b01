/*
 * Exchanges text with a serial device, opening the port for each command or reply and closing it
 * before returning. SendString and ReceiveString both start in OpenConfigured, which opens the
 * device first because line settings, time-outs and the purge need m_device. The byte calls then
 * work on that device and return 0 without one. m_systemError holds the reason of a failure until
 * Report joins it with the port's description in m_lastError. m_port outlives the close, so
 * messages can still name the port.
 */
#include "platform/ComPort.h"

#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"

namespace {

constexpr uint32_t kReplyDelayMs = 1000;
// A device that streams without pause is drained this far at most.
constexpr size_t kMaxDrain = 8192;

} // namespace

int CComPort::OpenPort(unsigned portNumber)
{
    // The old device goes before the new one is opened; the assignment to m_device below would
    // free it only after OpenSerialDevice had run, with the port still held.
    ClosePort();
    m_port.comNumber = static_cast<int>(portNumber);
    m_port.device = platform::ComDevicePath(m_port.comNumber);
    m_systemError.clear();
    m_device = platform::OpenSerialDevice(m_port.device, &m_systemError);
    return m_device ? 1 : 0;
}

void CComPort::Report(const std::string& text, const std::string& caption)
{
    m_lastError = platform::DescribePort(m_port) + ": " + m_systemError;
    platform::ShowMessage(text + "\n" + m_lastError, caption, platform::MB_OK | platform::MB_ICONERROR);
}

int CComPort::SetLineSettings(uint32_t baud, uint8_t byteSize, uint32_t /*parityCheck*/, uint8_t parity,
                              uint8_t stopBits)
{
    if (!m_device)
        return 0;
    m_line.baud = baud;
    m_line.dataBits = byteSize;
    m_line.parity = parity;
    m_line.stopBits = stopBits;
    // Raw binary mode without any flow control, as the device layer sets it up.
    if (!m_device->Configure(m_line, &m_systemError)) {
        m_lastResult = 0;
        Report("SetCommState Error", "Error");
        ClosePort();
        return 0;
    }
    m_lastResult = 1;
    return 1;
}

int CComPort::SetTimeouts(uint32_t /*readInterval*/, uint32_t readTotalMultiplier, uint32_t readTotalConstant,
                          uint32_t /*writeTotalMultiplier*/, uint32_t /*writeTotalConstant*/)
{
    if (!m_device)
        return 0;
    m_readTotalMultiplier = readTotalMultiplier;
    m_readTotalConstant = readTotalConstant;
    m_lastResult = 1;
    return 1;
}

int CComPort::WriteByte(uint8_t byte)
{
    if (!m_device)
        return 0;
    int n = m_device->Write(&byte, 1);
    // A negative result counts as no bytes; the cast alone would turn -1 into 4294967295.
    m_bytesWritten = n > 0 ? static_cast<uint32_t>(n) : 0;
    return n == 1 ? 1 : 0;
}

int CComPort::ReadByte(char& c)
{
    c = 0;
    if (!m_device)
        return 0;
    uint8_t byte = 0;
    if (m_device->ReadByte(byte, m_readTotalMultiplier + m_readTotalConstant) != 1)
        return 0;
    c = static_cast<char>(byte);
    return 1;
}

void CComPort::ClosePort()
{
    m_device.reset();
}

bool CComPort::OpenConfigured(unsigned portNumber)
{
    m_lastError.clear();
    if (!OpenPort(portNumber)) {
        Report("Cannot open Communication Port.Please\nquit the application & re-start your PC.", "Error");
        return false;
    }
    if (!SetLineSettings(9600, 8, 0, 0, 0)) {
        platform::ShowMessage("Cannot Configure Communication Port", "Error", platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    // A one-byte read waits multiplier + constant = 100 + 0 = 100 ms, the pause that ends a reply
    // in ReceiveString.
    if (!SetTimeouts(0, 100, 0, 0, 0)) {
        platform::ShowMessage("Cannot Configure Communication Timeouts", "Error",
                              platform::MB_OK | platform::MB_ICONERROR);
        ClosePort();
        return false;
    }
    // A fresh open on the original platform had an empty input queue; a reply
    // that came too late for the last reading must not become the next one.
    m_device->Purge(true, false);
    return true;
}

int CComPort::SendString(const std::string& text, unsigned portNumber)
{
    if (!OpenConfigured(portNumber))
        return 0;
    const size_t count = std::min(text.size(), kMaxCommand);
    for (size_t i = 0; i < count; ++i) {
        if (!WriteByte(static_cast<uint8_t>(text[i]))) {
            // OpenPort emptied m_systemError and Write returns only a count, so a fixed text
            // supplies the reason that Report appends.
            m_systemError = "Schreiben fehlgeschlagen";
            Report("Cannot write to Communication Port", "Error");
            ClosePort();
            return 0;
        }
    }
    ClosePort();
    return 1;
}

int CComPort::ReceiveString(std::string& reply, unsigned portNumber)
{
    reply.clear();
    if (!OpenConfigured(portNumber))
        return 0;
    platform::SleepMs(kReplyDelayMs);
    size_t drained = 0;
    bool tooLong = false;
    char c = 0;
    // A time-out or a zero byte ends the reply; a line end does not, reading goes on past it.
    while (ReadByte(c) && c != 0) {
        if (reply.size() < kMaxReply) {
            reply.push_back(c);
        } else {
            tooLong = true;
            // Surplus bytes are read and dropped; the loop gives up at the 8192nd, after 99 + 8192
            // = 8291 bytes in all.
            if (++drained >= kMaxDrain)
                break;
        }
    }
    ClosePort();
    const std::string port = platform::DescribePort(m_port);
    if (reply.empty()) {
        m_lastError = port + ": keine Antwort";
        return -1;
    }
    if (tooLong) {
        m_lastError = port + ": Antwort länger als 99 Zeichen"_cp;
        return -1;
    }
    // Tested last, since an empty or overlong reply may lack a line end too and has a more exact
    // reason above.
    if (reply.find_first_of("\r\n") == std::string::npos) {
        m_lastError = port + ": Antwort ohne Zeilenende";
        return -1;
    }
    return 1;
}
