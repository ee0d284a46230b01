#pragma once
// A simulated calibration source: takes framed commands (STX text LF ETX),
// acknowledges each with ACK (NAK, or nothing, by its knobs), and hands out
// the answer of a query when asked with EOT (STX text CR LF ETX; after the
// program's ACK it ends the exchange with EOT). It keeps the output it was set to.
// As strict as the instrument: an unknown or malformed command, a voltage in
// thermocouple mode, a temperature outside thermocouple mode and a value
// beyond the output's range are refused with NAK and recorded (Errors()).
#include <functional>
#include <string>
#include <vector>

#include "SimSerialInstrument.h"

namespace sim {

class SimCommandJournal;

class SimCalibrationSource : public SimSerialInstrument {
public:
    static constexpr uint32_t kAckDelayMs = 20;

    SimCalibrationSource();

    // Sees every command text (the calibrations' fixtures move module inputs with it).
    void SetCommandHook(std::function<void(const std::string&)> hook);

    std::vector<std::string> Commands() const;
    // Also writes every command into `journal` as "source <command>" (null: no longer).
    void SetJournal(SimCommandJournal* journal);
    // Every refused command with the reason ("NAK <command>: <why>").
    std::vector<std::string> Errors() const;
    // The largest output voltage, in volts either way.
    static constexpr double kMaxVolts = 20.0;
    // 0 none yet, 1 DC voltage, 2 thermocouple simulation.
    int Mode() const;
    char ThermocoupleType() const;
    double Voltage() const;
    double Temperature() const;
    // What a thermocouple input wired to the terminals with thermocouple wire
    // of the simulated type sees, its junction at `junctionCelsius`: in
    // thermocouple mode the type's voltage of the set temperature less that of
    // the junction, in voltage mode the set voltage; µV.
    double TerminalMicrovolts(double junctionCelsius) const;

protected:
    void OnBytes(const uint8_t* data, size_t count, uint64_t nowMs) override;

private:
    void Command(const std::string& text, uint64_t nowMs);
    // Empty when the command is taken (and carried out), else why it is refused.
    std::string Execute(const std::string& text);

    std::string m_identification = "SIM,Kalibrierquelle,0,1.0";
    std::function<void(const std::string&)> m_hook;
    bool m_inFrame = false;
    bool m_answerSent = false;
    std::string m_frame;
    std::string m_pendingAnswer;
    std::vector<std::string> m_commands;
    std::vector<std::string> m_errors;
    SimCommandJournal* m_journal = nullptr;
    int m_mode = 0;
    char m_type = 0;
    double m_voltage = 0.0;
    double m_temperature = 0.0;
};

} // namespace sim
