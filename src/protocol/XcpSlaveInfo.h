#pragma once
// What one XCP slave reported at CONNECT and GET_STATUS, and where its memory
// transfer address stands. Plain data, zero-initialised so that an unconnected
// slave never yields garbage packet sizes.
#include <cstdint>

struct CXcpSlaveInfo {
    uint8_t transportLayerVersion = 0;
    uint8_t protocolLayerVersion = 0;
    int32_t maxCto = 0;
    int32_t maxDto = 0;
    uint8_t calPagAvailable = 0;
    uint8_t daqAvailable = 0;
    uint8_t stimAvailable = 0;
    uint8_t pgmAvailable = 0;
    uint8_t intelByteOrder = 0;
    uint8_t slaveBlockMode = 0;
    uint8_t addressGranularity = 0;
    uint8_t optionalCommMode = 0;
    uint32_t mtaAddress = 0;
    uint8_t mtaExtension = 0;
    uint8_t mtaKnown = 0;
    uint8_t storeCalRequested = 0;
    uint8_t storeDaqRequested = 0;
    uint8_t clearDaqRequested = 0;
    uint8_t daqRunning = 0;
    uint8_t resumeMode = 0;
    uint8_t calPagProtected = 0;
    uint8_t daqProtected = 0;
    uint8_t stimProtected = 0;
    uint8_t pgmProtected = 0;
    uint8_t spare = 0;
    uint16_t sessionConfigId = 0;
    uint8_t unused[6] = {};
};
