#include "SimMultimeter.h"

#include <algorithm>
#include <cctype>

#include "platform/Numbers.h"

namespace sim {

namespace {

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

} // namespace

SimMultimeter::SimMultimeter()
{
    m_source = [](const std::string&) { return 0.0; };
}

void SimMultimeter::SetValueSource(ValueSource source)
{
    std::lock_guard lock(Mutex());
    m_source = std::move(source);
}

std::vector<std::string> SimMultimeter::Commands() const
{
    std::lock_guard lock(Mutex());
    return m_commands;
}

std::string SimMultimeter::Function() const
{
    std::lock_guard lock(Mutex());
    return m_function;
}

bool SimMultimeter::AveragingOn() const
{
    std::lock_guard lock(Mutex());
    return m_averaging;
}

bool SimMultimeter::Local() const
{
    std::lock_guard lock(Mutex());
    return m_local;
}

int SimMultimeter::Queries() const
{
    std::lock_guard lock(Mutex());
    return m_queries;
}

std::string SimMultimeter::FormatReading(double value)
{
    // Reading and channel, as the set-up's ":FORM:ELEM READ, CHAN" asks.
    return platform::FormatC("%+.8E,+000", value);
}

void SimMultimeter::OnBytes(const uint8_t* data, size_t count, uint64_t nowMs)
{
    for (size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\r' || c == '\n') {
            if (!m_partial.empty())
                Line(m_partial, nowMs);
            m_partial.clear();
        } else {
            m_partial.push_back(c);
        }
    }
}

void SimMultimeter::OnIdle(uint64_t nowMs)
{
    if (!m_partial.empty())
        Line(m_partial, nowMs);
    m_partial.clear();
}

void SimMultimeter::Line(const std::string& line, uint64_t nowMs)
{
    m_commands.push_back(line);
    // A line may hold several commands separated by ';'.
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(';', start);
        const std::string cmd = Upper(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (cmd.rfind(":SENS:FUNC", 0) == 0) {
            size_t q1 = cmd.find('\'');
            size_t q2 = q1 == std::string::npos ? q1 : cmd.find('\'', q1 + 1);
            if (q2 != std::string::npos)
                m_function = cmd.substr(q1 + 1, q2 - q1 - 1);
            m_local = false;
        } else if (cmd.find(":AVER:STAT ON") != std::string::npos) {
            m_averaging = true;
        } else if (cmd.find(":AVER:STAT OFF") != std::string::npos) {
            m_averaging = false;
        } else if (cmd == ":SYST:LOC") {
            m_local = true;
        } else if (cmd == "READ?" || cmd == ":READ?") {
            ++m_queries;
            QueueAnswer("", FormatReading(m_source(m_function)), "\r\n", "", nowMs + m_faults.replyDelayMs);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

} // namespace sim
