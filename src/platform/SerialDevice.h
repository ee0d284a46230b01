#pragma once
// Serial devices of the instrument drivers: one small byte interface, a
// termios implementation for real ports and pseudo-terminals, and the mapping
// of the instruments' "COMn" names to device paths.
//
// Every wait of a read is bounded and goes through platform::Clock (the device
// polls without blocking and sleeps on the clock between polls), so drivers
// behind an in-process device run in fake time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Line settings with the Windows codes the drivers pass: parity 0 none,
// 1 odd, 2 even; stop bits 0 one, 2 two.
struct SerialLineSettings {
    uint32_t baud = 9600;
    int dataBits = 8;
    int parity = 0;
    int stopBits = 0;
};

class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;
    // Applies the line settings (raw mode, no flow control). False with the
    // reason in `error` when the device refuses them.
    virtual bool Configure(const SerialLineSettings& settings, std::string* error) = 0;
    // Discards received bytes not yet read / bytes not yet sent.
    virtual bool Purge(bool input, bool output) = 0;
    // Bytes written (all of them, unless the device failed); -1 on failure.
    virtual int Write(const void* data, size_t count) = 0;
    // 1 with a byte; 0 when none came within `timeoutMs` (clock time); -1 when
    // the device failed or its other end has gone.
    virtual int ReadByte(uint8_t& byte, uint32_t timeoutMs) = 0;
};

// Opens a device path for reading and writing, exclusively (a second opener
// is refused while it is open). Null with the system's reason in `error`.
using SerialDeviceOpener = std::function<std::unique_ptr<ISerialDevice>(const std::string& path, std::string* error)>;
std::unique_ptr<ISerialDevice> OpenSerialDevice(const std::string& path, std::string* error);
// Replaces the opener (tests put in-process instruments behind device names);
// null restores the termios opener.
void SetSerialDeviceOpener(SerialDeviceOpener opener);

// The termios device on an open descriptor (taken over); used by the opener
// and by instruments that sit on the master side of a pseudo-terminal.
std::unique_ptr<ISerialDevice> MakeTermiosDevice(int fd);

// ----- COM port names -----
// Device of "COMn": a per-port override when one is set, else the prefix
// followed by n - 1 (default prefix "/dev/ttyS", so COM1 is /dev/ttyS0).
std::string ComDevicePath(int comNumber);
void SetComDevicePrefix(const std::string& prefix);
// An empty path removes the override.
void SetComDeviceOverride(int comNumber, const std::string& path);
void ClearComDeviceOverrides();

// Port name as the drivers give it ("COM3:", "COM3", "//./com3" or a device
// path) -> COM number (0 when the name holds none) and device path (empty when
// the name names none).
struct ResolvedPort {
    int comNumber = 0;
    std::string device;
};
ResolvedPort ResolveSerialPortName(const std::string& name);
// "COM3 (/dev/ttyS2)" for messages; the bare path for a name without a number.
std::string DescribePort(const ResolvedPort& port);

} // namespace platform
