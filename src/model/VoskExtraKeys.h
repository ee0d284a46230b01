#pragma once
// The second-family extra keys of a module section, read with the loader's
// defaults. The configuration's loader fills its objects with them; the
// simulated modules made from a set-up hold the same values, so that a read
// of such a module gives what the file says.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/VoskModule.h"

namespace platform {
class ProfileFile;
}

// LED_INTENSITY (default 255, low 8 bits kept).
uint8_t ReadLedIntensityKey(const platform::ProfileFile& profile, size_t section);
// FABPARAM_OPTIONS: the option bits of the factory parameters (default 0).
uint32_t ReadFactoryOptionsKey(const platform::ProfileFile& profile, size_t section);
// The AC_* keys of channels 1 to `count`.
std::vector<DUDChannelParams> ReadAnalogParamKeys(const platform::ProfileFile& profile, size_t section, size_t count);
// FILTER_NAME_n and FILTER_PERCENT_n into records 1 to 16; nothing else of the table changes.
void ReadFilterKeys(const platform::ProfileFile& profile, size_t section, FilterTable& table);
// The FL_* keys of the one flow record.
FlowParams ReadFlowParamKeys(const platform::ProfileFile& profile, size_t section);
