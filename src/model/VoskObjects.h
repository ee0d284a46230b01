#pragma once
// What the module record's capability code needs of the second-family module
// objects (kept by module index in the configuration's second-family list).
// The list implements it; without one, every module reads as having no object.
#include <cstdint>

class IVoskObjects {
public:
    virtual ~IVoskObjects() = default;
    virtual bool HasObject(int index) const = 0;
    // Switches word of the module's user parameters: 0 done, non-zero failed.
    virtual int ReadSwitches(int index, uint32_t& word) = 0;
    virtual int WriteSwitches(int index, uint32_t word) = 0;
    // Factory option word (FABPARAM_OPTIONS); false without an object.
    virtual bool GetFactoryOptions(int index, uint32_t& options) const = 0;
};
