#pragma once
// What the model asks of the bus layer. The bus implements these interfaces
// and installs them (InstallModuleBusFactory); the model never includes the
// bus. Without them a configuration works offline: no CAN back-end is chosen
// and every bus operation of the model reports failure.
#include <cstdint>
#include <functional>

// The global settings the CAN back-ends read.
struct CanBackendSettings {
    int32_t activeCanHardware = 0;   // ACTIVE_CAN_HARDWARE: 1 Vector, 2 Softing, 3 PEAK, 4 Kvaser, 6 none
    int32_t canBusBaudrate = 500000; // CAN_BUS_BAUDRATE in bit/s
    int32_t peakHardwareHandle = 1;  // PEAK_HARDWARE_HANDLE
    int32_t peakBaudrate = 3;        // PEAK_BAUDRATE code
    int32_t kvaserChannel = 1;       // KVASER_CHANNEL, 1-based
    uint32_t dtoId = 0x7E1;          // DTO_ID, registered with the PEAK client
};

// Choosing, closing and re-timing the CAN back-ends.
struct CanBackendControl {
    // Opens the drivers and takes the wanted back-end, else the first ready one
    // (writing its value into settings.activeCanHardware).
    std::function<void(CanBackendSettings& settings)> choose;
    std::function<void()> close;
    // 0 = changed; non-zero = failed.
    std::function<int32_t(int32_t activeCanHardware, uint32_t bitrate)> setBitrate;
};
void SetCanBackendControl(CanBackendControl control);
const CanBackendControl& GetCanBackendControl();

// The module bus facade as the model uses it; modules by their index in the
// configuration.
class IModuleBusAccess {
public:
    virtual ~IModuleBusAccess() = default;
    // 1 read from the module (version: major x 10 + minor); 0 the record's own version.
    virtual int GetFirmwareVersion(int index, uint32_t& version, uint32_t flags) = 0;
    virtual int ReadMemory(int index, uint32_t address, uint8_t extension, uint32_t length, uint8_t* destination,
                           uint32_t flags) = 0;
    virtual int ConnectXcpAndMark(int index, uint32_t flags) = 0;
    virtual int DisconnectXcpAndMark(int index, uint32_t flags) = 0;
    virtual int DisconnectAllXcp() = 0;
    // Hands the chosen CAN back-end to the XCP path again; 0 without one.
    virtual int BindCanDriver() = 0;
};
