#pragma once
// One chronological log of the commands that the simulated instruments of a
// bench received ("meter <line>", "source <command>", "calib <switch>"), so
// that a test can compare a whole calibration's instrument traffic with a
// golden log.
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class SimCommandJournal {
public:
    void Add(const std::string& instrument, const std::string& command)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(instrument + " " + command);
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace sim
