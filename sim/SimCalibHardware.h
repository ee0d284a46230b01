#pragma once
// The simulated calibration module "CalibHw": a first-family module on the
// virtual bus whose 48 switches are set by module command 16 with the
// parameter switch x 256 + state. Every switching is logged in order. A
// simple reference model gives the voltage at the multimeter: the sum of the
// reference voltages of the switches that are on (SetReference).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "SimCcpModule.h"
#include "SimModuleMemory.h"

namespace sim {

class SimCommandJournal;

class SimCalibHardware {
public:
    static constexpr int kSwitches = 48;
    static constexpr uint16_t kSwitchCommand = 16;
    static constexpr uint16_t kDefaultStation = 29; // inside the default bus search range 1..30
    // The reference the in-program simulation puts behind switch 22.
    static constexpr double kDefaultReference22 = 4.9995;

    struct Switching {
        int number;
        int state;
    };

    explicit SimCalibHardware(uint16_t station = kDefaultStation, int busChannel = 0);

    SimCcpModule& Module() { return *m_module; }
    SimModuleMemory& Memory() { return *m_memory; }
    uint16_t Station() const { return m_station; }

    bool IsOn(int number) const;
    // What module command 16 does (tests of the bench's wiring).
    void Set(int number, bool on);
    std::vector<int> SwitchesOn() const;
    std::vector<Switching> Log() const;
    void ClearLog();
    // Also writes every switching into `journal` as "calib <number>=<state>" (null: no longer).
    void SetJournal(SimCommandJournal* journal);

    void SetReference(int number, double volts);
    // The reference of `number` reaches the meter only while `gate` is on too.
    void SetReferenceGate(int number, int gate);
    // Sum of the references of the switches that are on (and their gates).
    double MeterVoltage() const;

    // A reference resistor behind switch `number`; the meter's four-wire
    // leads reach it only while `gate` (the meter's switch) is on as well.
    void SetResistance(int number, double ohms, int gate);
    // What the meter measures in four-wire mode: the one resistor switched
    // to it, 0 (open leads) when none or more than one is.
    double MeterResistance() const;
    // The one resistor switched in, gate or not (what a module input sees);
    // 0 when none or more than one is.
    double SwitchedResistance() const;

private:
    void OnCommand(const SimCommand& command);

    uint16_t m_station;
    std::unique_ptr<SimCcpModule> m_module;
    std::unique_ptr<SimModuleMemory> m_memory;
    mutable std::mutex m_mutex;
    bool m_on[kSwitches] = {};
    std::vector<Switching> m_log;
    SimCommandJournal* m_journal = nullptr;
    std::map<int, double> m_references;
    std::map<int, int> m_referenceGates;
    struct Resistor {
        double ohms;
        int gate;
    };
    std::map<int, Resistor> m_resistors;
    double OneResistor(bool gated) const;
};

} // namespace sim
