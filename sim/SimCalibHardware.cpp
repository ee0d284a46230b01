/*
 * Models a bank of calibration switches on top of a simulated CCP module. A command written into
 * the module's memory reaches OnCommand through the hook on SimModuleMemory, and Set enters at the
 * same point without bus traffic. OnCommand updates the switch states and the log, and the meter
 * methods compute their values from those states on demand. One non-recursive mutex guards
 * switches, log, references and resistors.
 */
#include "SimCalibHardware.h"

#include "SimCommandJournal.h"

namespace sim {

SimCalibHardware::SimCalibHardware(uint16_t station, int busChannel) : m_station(station)
{
    // Zero records is an explicit choice: a negative count would make SimCcpModule look one up by
    // designation. With autoClearFlags on, the module would zero a raised flag before its write
    // hook runs.
    SimCcpConfig config;
    config.station = station;
    config.designation = "CalibHw";
    config.userName = "Kalibrierhardware";
    config.busChannel = busChannel;
    config.channelRecords = 0;
    config.autoClearFlags = false;
    m_module = std::make_unique<SimCcpModule>(config);
    // The memory side works on the module by reference, so the module has to exist first.
    m_memory = std::make_unique<SimModuleMemory>(*m_module);
    m_memory->StoreImageCrcs();
    m_memory->SetCommandHook([this](SimModuleMemory&, const SimCommand& command) { OnCommand(command); });
}

void SimCalibHardware::OnCommand(const SimCommand& command)
{
    if (command.command != kSwitchCommand)
        return;
    // The high byte is the switch, the low byte its state: 5633 = 22 * 256 + 1 turns switch 22 on.
    const int number = command.parameterWord >> 8;
    const int state = command.parameterWord & 0xFF;
    std::lock_guard lock(m_mutex);
    m_log.push_back({number, state});
    if (m_journal)
        m_journal->Add("calib", std::to_string(number) + "=" + std::to_string(state));
    // Numbers from 48 to 255 fit in the byte but have no switch; they are still logged above.
    if (number < kSwitches)
        m_on[number] = state != 0;
}

void SimCalibHardware::Set(int number, bool on)
{
    SimCommand command;
    command.command = kSwitchCommand;
    command.parameterWord = static_cast<uint16_t>(number << 8 | (on ? 1 : 0));
    OnCommand(command);
}

void SimCalibHardware::SetJournal(SimCommandJournal* journal)
{
    std::lock_guard lock(m_mutex);
    m_journal = journal;
}

bool SimCalibHardware::IsOn(int number) const
{
    std::lock_guard lock(m_mutex);
    return number >= 0 && number < kSwitches && m_on[number];
}

std::vector<int> SimCalibHardware::SwitchesOn() const
{
    std::lock_guard lock(m_mutex);
    std::vector<int> on;
    for (int n = 0; n < kSwitches; ++n)
        if (m_on[n])
            on.push_back(n);
    return on;
}

std::vector<SimCalibHardware::Switching> SimCalibHardware::Log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void SimCalibHardware::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

void SimCalibHardware::SetReference(int number, double volts)
{
    std::lock_guard lock(m_mutex);
    m_references[number] = volts;
}

void SimCalibHardware::SetReferenceGate(int number, int gate)
{
    std::lock_guard lock(m_mutex);
    m_referenceGates[number] = gate;
}

double SimCalibHardware::MeterVoltage() const
{
    std::lock_guard lock(m_mutex);
    // An out-of-range number, as a gate may be, counts as off.
    auto on = [this](int n) { return n >= 0 && n < kSwitches && m_on[n]; };
    double sum = 0.0;
    for (const auto& [number, volts] : m_references) {
        const auto gate = m_referenceGates.find(number);
        // A reference without a gate entry needs only its own switch; with one, both must be on.
        if (on(number) && (gate == m_referenceGates.end() || on(gate->second)))
            sum += volts;
    }
    return sum;
}

void SimCalibHardware::SetResistance(int number, double ohms, int gate)
{
    std::lock_guard lock(m_mutex);
    m_resistors[number] = {ohms, gate};
}

// Takes the mutex itself, so a caller must not hold it.
double SimCalibHardware::OneResistor(bool gated) const
{
    std::lock_guard lock(m_mutex);
    auto on = [this](int n) { return n >= 0 && n < kSwitches && m_on[n]; };
    double ohms = 0.0;
    int count = 0;
    for (const auto& [number, r] : m_resistors) {
        if (on(number) && (!gated || on(r.gate))) {
            ohms = r.ohms;
            ++count;
        }
    }
    // Two resistors switched in at once give 0, not a parallel value.
    return count == 1 ? ohms : 0.0;
}

double SimCalibHardware::MeterResistance() const
{
    return OneResistor(true);
}

double SimCalibHardware::SwitchedResistance() const
{
    return OneResistor(false);
}

} // namespace sim
