#include "SimCalibrationSource.h"

#include "platform/Numbers.h"

namespace sim {

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;

} // namespace

SimCalibrationSource::SimCalibrationSource() = default;

void SimCalibrationSource::SetIdentification(const std::string& text)
{
    std::lock_guard lock(Mutex());
    m_identification = text;
}

void SimCalibrationSource::SetCommandHook(std::function<void(const std::string&)> hook)
{
    std::lock_guard lock(Mutex());
    m_hook = std::move(hook);
}

std::vector<std::string> SimCalibrationSource::Commands() const
{
    std::lock_guard lock(Mutex());
    return m_commands;
}

int SimCalibrationSource::Mode() const
{
    std::lock_guard lock(Mutex());
    return m_mode;
}

char SimCalibrationSource::ThermocoupleType() const
{
    std::lock_guard lock(Mutex());
    return m_type;
}

double SimCalibrationSource::Voltage() const
{
    std::lock_guard lock(Mutex());
    return m_voltage;
}

double SimCalibrationSource::Temperature() const
{
    std::lock_guard lock(Mutex());
    return m_temperature;
}

void SimCalibrationSource::OnBytes(const uint8_t* data, size_t count, uint64_t nowMs)
{
    for (size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(data[i]);
        if (m_inFrame) {
            if (c == ETX) {
                m_inFrame = false;
                std::string text = m_frame;
                if (!text.empty() && text.back() == '\n')
                    text.pop_back();
                Command(text, nowMs);
            } else {
                m_frame.push_back(c);
            }
        } else if (c == STX) {
            m_inFrame = true;
            m_frame.clear();
        } else if (c == EOT) {
            // The program fetches the answer of the last query.
            if (!m_pendingAnswer.empty() || !m_faults.rawReply.empty()) {
                QueueAnswer(std::string(1, STX), m_pendingAnswer, "\r\n", std::string(1, ETX),
                            nowMs + m_faults.replyDelayMs);
                m_answerSent = !m_faults.silent;
            }
            m_pendingAnswer.clear();
        } else if (c == ACK && m_answerSent) {
            m_answerSent = false;
            Queue(std::string(1, EOT), nowMs + kAckDelayMs);
        }
    }
}

void SimCalibrationSource::Command(const std::string& text, uint64_t nowMs)
{
    m_commands.push_back(text);
    if (m_faults.silent)
        return;
    if (m_faults.nak) {
        Queue(std::string(1, NAK), nowMs + kAckDelayMs);
        return;
    }
    if (text == "*IDN?")
        m_pendingAnswer = m_identification;
    else if (text == "SOUR:VOLT:RANG:AUTO 1")
        m_mode = 1;
    else if (text.rfind("CONF:TEMP:TCO ", 0) == 0 && text.size() == 15) {
        m_mode = 2;
        m_type = text[14];
    } else if (text.rfind("SV ", 0) == 0)
        m_voltage = platform::ParseLeadingDouble(text.substr(3));
    else if (text.rfind("ST ", 0) == 0)
        m_temperature = platform::ParseLeadingDouble(text.substr(3));
    if (m_hook)
        m_hook(text);
    Queue(std::string(1, ACK), nowMs + kAckDelayMs);
}

} // namespace sim
