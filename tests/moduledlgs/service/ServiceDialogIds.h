#pragma once
// The controls of the module service dialog, by their ids.

namespace servicetest {

enum : int {
    kChannel = 1076, // the relay's
    kState = 1077,
    kSet = 1078,
    kChangeSerial = 1092,
    kNewSerial = 1093,
    kMaster = 1094,
    kSlave = 1095,
    kErase = 1217,
    kTakeIds = 1269,
    kCommand = 1331,
    kBinary = 1346,
    kData = 1357,
    kAnswer = 1500, // the line that says what the module answered
};

} // namespace servicetest
