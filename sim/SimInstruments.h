#pragma once
// MORVALINK_INSTRUMENTS=sim: the simulated multimeter (COM1) and calibration
// source (COM2) on pseudo-terminals inside the program, and the calibration
// module "CalibHw" on the virtual bus, so a calibration can be run by hand
// without instruments.
#include <memory>
#include <string>
#include <vector>

namespace sim {

class SimMultimeter;
class SimCalibrationSource;
class SimCalibHardware;
class SimInProcessPorts;

struct SimInstrumentBench {
    static constexpr int kMeterCom = 1;
    static constexpr int kSourceCom = 2;

    SimInstrumentBench();
    ~SimInstrumentBench();
    SimInstrumentBench(const SimInstrumentBench&) = delete;
    SimInstrumentBench& operator=(const SimInstrumentBench&) = delete;

    // False with the reason when the pseudo-terminals cannot be made.
    bool Start(std::string* error);
    // Headless runs in fake time: meter and source answer in-process on their
    // COM numbers instead (their pseudo-terminals close; one transport only,
    // or the other would take their answers), and the modules under test send
    // their live frames only when asked (SimBenchFrames::SendAllFrames).
    void ServeInProcess(SimInProcessPorts& ports);

    std::unique_ptr<SimMultimeter> meter;
    std::unique_ptr<SimCalibrationSource> source;
    std::unique_ptr<SimCalibHardware> calib;
    // Simulated modules of the bus that follow the bench (they use `calib`, so they go first).
    std::vector<std::shared_ptr<void>> modulesUnderTest;

private:
    struct Hosts;
    std::unique_ptr<Hosts> m_hosts;
};

// Starts the bench when MORVALINK_INSTRUMENTS is "sim"; null otherwise (and
// with `error` set when the value is unknown or the bench cannot start).
std::unique_ptr<SimInstrumentBench> StartSimulatedInstrumentsFromEnvironment(std::string* error);

} // namespace sim
