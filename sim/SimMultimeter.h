#pragma once
// A simulated laboratory multimeter, as strict as the real one: parses the
// SCPI commands of the meter driver (ended by CR, or by a pause for a last
// command without one; several per line with ';'), long and short forms,
// with or without the optional SENSe node. What it keeps decides a reading:
//  - the function ("VOLT:DC", "CURR:DC", "FRES"; empty before any);
//  - per function the range (a fixed one after RANG, else automatic): a value
//    beyond 120 % of the range reads as the overflow +9.9E37, and every
//    reading carries only the range's resolution (range / 10^(digits-1));
//  - integration time (NPLC): below 0.2 cycles 5.5 digits at most, below
//    0.02 cycles 4.5 digits;
//  - trigger: READ? with continuous initiation on is refused (-213), with a
//    trigger source other than IMM it waits for ever (no answer); trigger
//    count times sample count readings answer one query.
// An unknown, malformed or out-of-range command goes into the error queue
// (SYST:ERR? answers it, *CLS clears it) and the test's error list; the
// meter answers nothing to it. Every command line is logged.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SimSerialInstrument.h"

namespace sim {

class SimCommandJournal;

class SimMultimeter : public SimSerialInstrument {
public:
    // The meter's answer to a reading beyond its range.
    static constexpr double kOverflow = 9.9e37;

    // Function as the set-up names it: "VOLT:DC", "CURR:DC", "FRES" (empty before any).
    using ValueSource = std::function<double(const std::string& function)>;

    SimMultimeter();

    void SetValueSource(ValueSource source);
    // Commands received so far, one per CR-ended (or pause-ended) line.
    std::vector<std::string> Commands() const;
    // Also writes every command line into `journal` as "meter <line>" (null: no longer).
    void SetJournal(SimCommandJournal* journal);
    // Every error the meter raised ("-113,\"Undefined header\" <command>"), never cleared.
    std::vector<std::string> Errors() const;
    std::string Function() const;
    // Range of the present function: 0 when automatic.
    double Range() const;
    double Nplc() const;
    std::string TriggerSource() const;
    bool AveragingOn() const;
    bool Local() const;
    int Queries() const;

    // The reply text of a reading (without the line end).
    static std::string FormatReading(double value);

protected:
    void OnBytes(const uint8_t* data, size_t count, uint64_t nowMs) override;
    void OnIdle(uint64_t nowMs) override;

private:
    struct FunctionState {
        double range = 0.0; // 0: automatic
        double nplc = 1.0;
        int digits = 7;
        bool averaging = false;
        int averageCount = 10;
    };

    void Line(const std::string& line, uint64_t nowMs);
    void Execute(const std::string& header, const std::string& argument, bool query, const std::string& text,
                 uint64_t nowMs);
    void Error(int code, const char* message, const std::string& command);
    void Answer(const std::string& text, uint64_t nowMs);
    double Reading(const std::string& function) const;

    ValueSource m_source;
    std::string m_partial;
    std::vector<std::string> m_commands;
    std::vector<std::string> m_errors;
    std::deque<std::string> m_errorQueue;
    SimCommandJournal* m_journal = nullptr;
    std::string m_function;
    std::map<std::string, FunctionState> m_state;
    std::string m_triggerSource = "IMM";
    int m_triggerCount = 1;
    int m_sampleCount = 1;
    bool m_continuous = true; // as after power-on
    bool m_local = true;
    int m_queries = 0;
};

} // namespace sim
