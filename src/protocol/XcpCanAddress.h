#pragma once
// XCP-on-CAN address of one slave. Plain data: module records own one per
// second-family module and copy it whole; the XCP client builds one per call.
#include <cstdint>

struct CXcpCanAddress {
    uint32_t masterToSlaveId = 0;    // identifier the master sends commands on
    uint32_t slaveToMasterId = 0;    // identifier the slave answers on
    uint32_t masterToSlaveFlags = 0; // frame flags for sending; 4 = 29-bit identifier
    uint32_t slaveToMasterFlags = 0; // flags an answer may carry
    uint32_t answerTimeoutMs = 0;    // set per request by the transport
    uint32_t reserved = 0;

    CXcpCanAddress() = default;
    CXcpCanAddress(uint32_t m2s, uint32_t s2m, uint32_t m2sFlags, uint32_t s2mFlags)
        : masterToSlaveId(m2s), slaveToMasterId(s2m), masterToSlaveFlags(m2sFlags), slaveToMasterFlags(s2mFlags)
    {
    }
};

// Flag word bit of an extended (29-bit) identifier.
inline constexpr uint32_t kXcpFlagExtendedId = 4;
