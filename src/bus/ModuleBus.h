#pragma once
// Module access by module index: the bus facade of the configuration. The
// operations the model calls are declared here as an interface, so that the
// model is built and tested before and without the bus layer's facade (tests
// pass fakes). Results: 1 done, 0 nothing done / not read, negative failed.
#include <cstdint>

class CModuleBus {
public:
    virtual ~CModuleBus() = default;

    // The firmware version the module reports (out: version). 1 read from the
    // module; 0 not read (version then holds the record's own); negative failed.
    virtual int GetFirmwareVersion(int index, uint32_t& version, uint32_t flags) = 0;
    // Reads `length` bytes of module memory at address/extension into destination; 1 or negative.
    virtual int ReadMemory(int index, uint32_t address, uint8_t extension, uint32_t length, uint8_t* destination,
                           uint32_t flags) = 0;
    // XCP session of one module (connect / disconnect and mark the record), and of all.
    virtual int ConnectXcpAndMark(int index, uint32_t flags) = 0;
    virtual int DisconnectXcpAndMark(int index, uint32_t flags) = 0;
    virtual int DisconnectAllXcp() = 0;
    // Hands the chosen CAN back-end to the XCP session again.
    virtual int BindCanDriver() = 0;
};
