#include "instruments/DigistantCalibrator.h"

#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "platform/WaitLook.h"

CDigistantCalibrator g_DigistantCalibrator;

namespace {

constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CR = 0x0D;
constexpr double kCommandPause = 0.5;

const char* ThermocoupleCommand(int type)
{
    switch (type) {
    case 1:
        return "CONF:TEMP:TCO J";
    case 2:
        return "CONF:TEMP:TCO K";
    case 3:
        return "CONF:TEMP:TCO R";
    case 4:
        return "CONF:TEMP:TCO S";
    default:
        return nullptr;
    }
}

} // namespace

int CDigistantCalibrator::Open(int comPort)
{
    m_comPort = comPort;
    // Whatever answers on the newly opened port has not been set up by us yet.
    m_outputMode = 0;
    m_thermocoupleType = 0;
    const std::string name = platform::FormatC("COM%d:", comPort);
    const uint32_t t = static_cast<uint32_t>(m_timeoutFactor) * 1000;
    if (m_serial.Open(name.c_str(), 1024, 1024, static_cast<uint32_t>(m_baud), 8, 0, 0, t, t, t, 100, 100) != 0) {
        m_serial.Close();
        m_open = 0;
        return -1;
    }
    m_open = 1;
    return 0;
}

int CDigistantCalibrator::Close()
{
    if (m_open)
        m_serial.Close();
    m_open = 0;
    return 0;
}

int CDigistantCalibrator::SendCommand(const char* text)
{
    if (text == nullptr)
        return -1;
    m_command = text;
    if (m_command.empty() || m_command.size() > kMaxCommand)
        return -2;
    std::string frame;
    frame.reserve(m_command.size() + 3);
    frame.push_back(static_cast<char>(STX));
    frame += m_command;
    frame.push_back(static_cast<char>(LF));
    frame.push_back(static_cast<char>(ETX));
    if (m_serial.Write(frame.data(), static_cast<int>(frame.size())) < 0)
        return -1;
    uint8_t answer = 0;
    int got = 0;
    if (m_serial.Read(&answer, 1, &got) != 0 || got != 1 || answer != ACK)
        return -2;
    return 0;
}

int CDigistantCalibrator::ReadReply(std::string& answer)
{
    const uint8_t eot = EOT;
    if (m_serial.Write(&eot, 1) < 0)
        return -1;
    uint8_t buffer[200];
    int count = 0;
    m_serial.ReadUntil(buffer, 199, &count, ETX, m_replyTimeout);
    // The answer is framed: its first byte is the frame start, its text ends at CR.
    const std::string bytes(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count));
    const size_t cr = bytes.size() > 1 ? bytes.find(static_cast<char>(CR), 1) : std::string::npos;
    if (cr == std::string::npos)
        return -1;
    answer = bytes.substr(1, cr - 1);
    const uint8_t ack = ACK;
    if (m_serial.Write(&ack, 1) < 0)
        return -1;
    m_serial.ReadUntil(buffer, 199, &count, EOT, m_replyTimeout);
    return 0;
}

int CDigistantCalibrator::SendAndPause(const std::string& text)
{
    platform::CommandPoint();
    int result = SendCommand(text.c_str());
    Wait(kCommandPause);
    return result;
}

int CDigistantCalibrator::SetVoltageMode()
{
    // Set once acknowledged: a run that leaves before the command (its
    // cancel) must not find the mode as set.
    m_outputMode = 0;
    int result = SendAndPause("SOUR:VOLT:RANG:AUTO 1");
    if (result == 0)
        m_outputMode = 1;
    return result;
}

int CDigistantCalibrator::SetThermocoupleMode(int type)
{
    type &= 0xFF;
    const char* typeCommand = ThermocoupleCommand(type);
    // An unknown type would leave the source simulating whatever it did before.
    if (typeCommand == nullptr)
        return -2;
    // Set once every command was acknowledged, as the voltage mode.
    m_outputMode = 0;
    m_thermocoupleType = 0;
    for (const char* text :
         {typeCommand, "CONF:TEMP:SCAL ITS90", "UNIT:TEMP:TCO CEL", "SENS:TCO:REFJ RJ-EXT", "DISP:MENU PT100"}) {
        int result = SendAndPause(text);
        if (result != 0)
            return result;
    }
    m_outputMode = 2;
    m_thermocoupleType = type;
    return 0;
}

int CDigistantCalibrator::SetVoltage(double volts)
{
    if (m_outputMode != 1) {
        int result = SetVoltageMode();
        if (result != 0)
            return result;
    }
    return SendAndPause(platform::FormatC("SV %f", volts));
}

int CDigistantCalibrator::SetTemperature(double celsius, int type)
{
    // The type is part of the cached mode: a type-K module must not be
    // adjusted against the type-J voltages of the module before it.
    if (m_outputMode != 2 || m_thermocoupleType != (type & 0xFF)) {
        int result = SetThermocoupleMode(type);
        if (result != 0)
            return result;
    }
    return SendAndPause(platform::FormatC("ST %f", celsius));
}

std::string CDigistantCalibrator::Identify()
{
    if (SendCommand("*IDN?") != 0) {
        m_identification = "--";
        return m_identification;
    }
    Wait(kCommandPause);
    if (ReadReply(m_identification) != 0)
        m_identification = "--";
    return m_identification;
}

void CDigistantCalibrator::Wait(double seconds)
{
    if (seconds > 0)
        platform::SleepMs(static_cast<uint32_t>(seconds * 1000));
}
