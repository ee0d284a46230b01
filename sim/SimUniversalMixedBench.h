#pragma once
// Demo runs (MORVALINK_INSTRUMENTS=sim): the universal and mixed modules of
// the bus on the calibration bench. Each module takes its calibration
// commands by the write-flag hand-shake (SimUniversal, SimMixed), and sends
// its readings as live frames that follow the bench: a channel's word is its
// reading in the unit of the range its own channel record holds, as the
// device measures it (the PT100 range carries -50..450 °C as 0..500). The
// meter reads the references and supplies that "CalibHw" routes to it for
// these modules.
#include <memory>
#include <string>
#include <vector>

namespace sim {

class SimCalibHardware;

class SimUniversalMixedBench {
public:
    // Attaches to every universal and mixed module of the bus; live frames every 50 ms.
    explicit SimUniversalMixedBench(SimCalibHardware& calib);
    ~SimUniversalMixedBench();
    SimUniversalMixedBench(const SimUniversalMixedBench&) = delete;
    SimUniversalMixedBench& operator=(const SimUniversalMixedBench&) = delete;

    // One entry per module it attached to (SimInstrumentBench::modulesUnderTest).
    std::vector<std::shared_ptr<void>> Modules() const;

    // What the meter reads for `function` while the switches route a
    // reference or a switched-on supply of these modules; false otherwise.
    bool MeterValue(const std::string& function, double* value) const;

private:
    struct Universal;
    struct Mixed;
    SimCalibHardware& m_calib;
    std::vector<std::shared_ptr<Universal>> m_universal;
    std::vector<std::shared_ptr<Mixed>> m_mixed;
};

} // namespace sim
