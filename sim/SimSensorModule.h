#pragma once
// A simulated single-channel analog sensor module ("SensorQJ", header at
// 0xF800) on the calibration bench: its input is shorted by switch 5 and gets
// the 4 V reference of the calibration module through switches 1 and 6; it
// reads gain x input + offset, with a gain and offset error until module
// command 32 corrects them (parameter 0: zero; else the reference voltage in
// steps of 5 V / 65535), and sends its reading over 0..5 V as live frames.
// Switch 4 puts its sensor supply on the meter.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "SimBenchFrames.h"
#include "SimCalibHardware.h"
#include "SimModuleMemory.h"

namespace sim {

class SimSensorModule : public SimBenchFrames {
public:
    static constexpr double kReference = 4.0;
    static constexpr double kSupply = 9.987;
    static constexpr double kFullScale = 5.0;
    static constexpr double kInitialGain = 1.0004;
    static constexpr double kInitialOffset = 0.0021;

    // Puts the reference and the supply into `calib`.
    SimSensorModule(SimCcpModule& module, SimCalibHardware& calib);
    ~SimSensorModule() override;

    // Commands through the module side of the memory jobs (tests).
    void AttachTo(SimModuleMemory& memory);
    // Commands of a module that clears its flags itself (demo runs): a
    // command runs when the write flag is written after it.
    void WatchHandShake();
    void OnCommand(uint16_t command, uint16_t parameter);

    double InputVolts() const;
    double Reading() const;
    double Gain() const;
    double Offset() const;
    static uint16_t RawOf(double volts);

protected:
    void Update(SimLiveFrames& frames) override;

private:
    SimCcpModule& m_module;
    SimCalibHardware& m_calib;
    mutable std::mutex m_mutex;
    double m_gain = kInitialGain;
    double m_offset = kInitialOffset;
    bool m_watching = false;
};

// Demo runs: the bench for every simulated module of the bus whose
// designation names "SensorQJ", live frames every 50 ms.
std::vector<std::shared_ptr<void>> AttachSensorModules(SimCalibHardware& calib);

} // namespace sim
