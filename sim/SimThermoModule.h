#pragma once
// A simulated thermocouple module: a first-family module (SimCcpModule with
// its SimModuleMemory) that answers the service and adjustment commands.
//
//   1      on/off: parameter word 1 or 0, the long is the status id
//   5      erase the EEPROM: control header and channel control data become 0
//   9      measure (parameter word = samples): the readings block is made at
//          once from the inputs; its address appears in H+78 once the master
//          has polled H+78 `resultPolls` times (0 until then)
//   11     adopt the control data (SimModuleMemory checks the CRCs)
//   48     internal test: word 2 address test (128-byte block), word 3 PT100
//          minimum/maximum (32-byte block), other words only logged
//   0xFF00 switch to the bootloader, only with kGuardBootloader as the long
// Any other command is logged and ignored.
//
// Readings block (52 signed 32-bit words): channel readings from index 0,
// the four PT100 readings (0.01 ohm) from index `controlChannels`, maxima
// from 20, minima from 36. A channel reading is its input in µV converted
// with the nominal 262144 counts per 51020 µV, then the channel's own error
// (offset in µV, gain factor) and the jitter hook applied.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SimCcpModule.h"
#include "SimModuleMemory.h"

namespace sim {

class SimCalibHardware;

class SimCalibrationSource;
class SimThermoModule;

// The program's simulated bench: with switch 7 of the calibration module on,
// its selectors 3, 2, 1 and 0 put the thermocouple voltages of 1150, 245, 62
// and -44 °C (type K) on the thermocouple modules' inputs and the meter;
// 0 V while switch 7 is off.
double BenchThermoVolts(const SimCalibHardware& calib);
// The module's thermocouple inputs on that bench: the reference line while
// switch 7 is on; else the calibration source's terminals, reached through
// thermocouple wire of the type the source simulates, so that each channel
// sees the source's voltage less that of its own cold junction.
void WireThermoInputsToBench(SimThermoModule& thermo, const SimCalibHardware& calib,
                             const SimCalibrationSource& source);

struct SimThermoConfig {
    uint16_t station = 4711;
    std::string designation = "Dobrix8";
    int channels = -1;        // -1: 4 / 8 / 16 from the designation
    int controlChannels = -1; // channels the firmware keeps control data for; -1: as `channels` (16: old firmware)
    int busChannel = 0;
    uint16_t version = 100; // header VERSION word
    uint32_t headerAddress = 0x81B00;
    uint32_t channelAddress = 0x81C00;
    int resultPolls = 3; // polls of H+78 answered with 0 after a measurement or test started
    std::array<int32_t, 4> pt100 = {10975, 10981, 10969, 10987};
    // The cold junctions: the channels in this many equal groups by connector,
    // group g at PT100 1, 0, 3, 2 (g = 0..3), each at the temperature its
    // resistance gives with R0 and alpha below.
    int coldJunctionGroups = 4;
    // Information block.
    uint16_t errorWord = 0;
    int16_t temperature = 2512; // 0.01 °C
    uint8_t firmwareVersion = 7;
    uint8_t firmwareRevision = 3;
    // Control data at start: PT100 R0 / alpha and per channel {reference low, reference high}.
    int32_t r0 = 10000;
    int32_t alpha = 3850;
    std::function<std::array<int32_t, 2>(int channel)> initialControl; // null: {-20 + ch, 51020 + 3 * ch}
};

class SimThermoModule {
public:
    // Where the result blocks lie in module memory.
    static constexpr uint32_t kReadingsAt = 0x00FD0400;
    static constexpr uint32_t kTest128At = 0x00FD0500;
    static constexpr uint32_t kTest32At = 0x00FD0600;
    static constexpr int kReadingWords = 52;
    static constexpr double kCountsPerMicrovolt = 262144.0 / 51020.0;

    explicit SimThermoModule(const SimThermoConfig& config = {});
    // With the CCP side given whole (a module of a configuration file); its
    // station, designation, addresses and bus channel win over `config`'s.
    SimThermoModule(const SimThermoConfig& config, SimCcpConfig ccp);
    ~SimThermoModule();
    SimThermoModule(const SimThermoModule&) = delete;
    SimThermoModule& operator=(const SimThermoModule&) = delete;

    SimCcpModule& Module() { return *m_module; }
    SimModuleMemory& Memory() { return *m_memory; }
    const SimThermoConfig& Config() const { return m_config; }
    int Channels() const { return m_channels; }
    int ControlChannels() const { return m_controlChannels; }

    // ----- inputs (read when a measurement starts) -----
    // µV at channel c's terminals; null: 0.
    void SetInput(std::function<double(int channel)> microvolts);
    // The temperature of channel c's cold junction, °C.
    double ColdJunctionCelsius(int channel) const;
    // The module's own error: reading = (µV - offset) x counts per µV x gain.
    void SetChannelError(int channel, double offsetMicrovolts, double gain);
    // Counts added to channel c's reading in measurement n (0, 1, ...).
    void SetJitter(std::function<int32_t(int channel, int measurement)> jitter);
    // Address test: entry (channels + i) answers this instead of i + 1.
    void SetAddressFault(int channel, int32_t answer);
    // The module never puts a result address into H+78.
    void SetNeverFinishes(bool never);

    // ----- what the master did -----
    bool IsOn() const;
    uint32_t StatusId() const;
    int Measurements() const;
    int Erases() const;
    bool InBootloader() const;
    int BootloaderRefusals() const;
    std::vector<uint16_t> TestCodes() const; // parameter words of command 48, in order
    // The control data as the module holds it (memory): header words and per channel {low, high}.
    int32_t ControlR0() const;
    int32_t ControlAlpha() const;
    std::array<int32_t, 2> ControlWords(int channel) const;
    std::vector<uint8_t> ControlHeaderBytes() const;
    std::vector<uint8_t> ChannelControlBytes() const; // 8 x controlChannels bytes
    int ControlDataAdopted() const { return m_memory->ControlDataAdopted(); }

    // The 52 words a measurement with the current inputs gives (no jitter of its own).
    std::vector<int32_t> ReadingsFor(int measurement) const;

private:
    void OnCommand(const SimCommand& command);
    void StartResult(uint32_t address);
    void OnUpload(uint32_t from, uint32_t size);
    void WriteControlData(const uint8_t* header, const std::vector<uint8_t>& channels);

    class PollWatch;

    SimThermoConfig m_config;
    int m_channels = 8;
    int m_controlChannels = 8;
    std::unique_ptr<SimCcpModule> m_module;
    std::unique_ptr<SimModuleMemory> m_memory;
    std::unique_ptr<PollWatch> m_watch;

    mutable std::mutex m_mutex;
    std::function<double(int)> m_input;
    std::function<int32_t(int, int)> m_jitter;
    std::vector<double> m_offsets;
    std::vector<double> m_gains;
    std::vector<int32_t> m_addressAnswers;
    bool m_on = false;
    uint32_t m_statusId = 0;
    int m_measurements = 0;
    int m_erases = 0;
    bool m_bootloader = false;
    int m_bootloaderRefusals = 0;
    std::vector<uint16_t> m_testCodes;
    // Result address waiting for its polls (0: none).
    uint32_t m_pendingAddress = 0;
    int m_pendingPolls = 0;
    bool m_neverFinishes = false;
};

} // namespace sim
