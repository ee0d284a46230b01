#pragma once
// What the configuration and the module record need of the second-family
// module objects (kept by module index in the configuration's second-family
// list). The list implements it; without one, every module reads as having no
// object. Transfers answer 0 for done and a negative number for the failed step.
#include <cstdint>

struct CXcpSlaveInfo;

class IVoskObjects {
public:
    virtual ~IVoskObjects() = default;
    virtual bool HasObject(int index) const = 0;
    // Gives the object its CAN addressing (identifiers with their 29-bit flags)
    // and a copy of the record's slave information. Nothing is sent.
    virtual void Bind(int index, uint32_t masterToSlaveId, bool masterToSlaveExtended, uint32_t slaveToMasterId,
                      bool slaveToMasterExtended, const CXcpSlaveInfo& slaveInfo) = 0;
    virtual int BasicInit(int index) = 0;
    virtual int UploadParameters(int index) = 0;
    virtual int DownloadParameters(int index) = 0;
    // 1 when module and object agree.
    virtual int VerifyParameters(int index) = 0;
    virtual void ResetDefaults(int index) = 0;
    // The 24-byte user name into a flow or clock module.
    virtual int WriteUserName(int index, const uint8_t* name, uint32_t length) = 0;
    // Switches word of the module's user parameters: 0 done, non-zero failed.
    virtual int ReadSwitches(int index, uint32_t& word) = 0;
    virtual int WriteSwitches(int index, uint32_t word) = 0;
    // Factory option word (FABPARAM_OPTIONS); false without an object.
    virtual bool GetFactoryOptions(int index, uint32_t& options) const = 0;
};
