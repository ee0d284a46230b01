#pragma once
// A simulated laboratory multimeter: parses the SCPI commands of the meter
// driver (ended by CR, or by a pause for a last command without one), keeps
// the measuring function they select and answers every "read?" query with
// the value of a callback, 200-500 ms later (Faults().replyDelayMs).
#include <functional>
#include <string>
#include <vector>

#include "SimSerialInstrument.h"

namespace sim {

class SimMultimeter : public SimSerialInstrument {
public:
    // Function as the set-up names it: "VOLT:DC", "CURR:DC", "FRES" (empty before any).
    using ValueSource = std::function<double(const std::string& function)>;

    SimMultimeter();

    void SetValueSource(ValueSource source);
    // Commands received so far, one per CR-ended (or pause-ended) line.
    std::vector<std::string> Commands() const;
    std::string Function() const;
    bool AveragingOn() const;
    bool Local() const;
    int Queries() const;

    // The reply text of a reading (without the line end).
    static std::string FormatReading(double value);

protected:
    void OnBytes(const uint8_t* data, size_t count, uint64_t nowMs) override;
    void OnIdle(uint64_t nowMs) override;

private:
    void Line(const std::string& line, uint64_t nowMs);

    ValueSource m_source;
    std::string m_partial;
    std::vector<std::string> m_commands;
    std::string m_function;
    bool m_averaging = false;
    bool m_local = true;
    int m_queries = 0;
};

} // namespace sim
