#pragma once
// The parser of "COMn" port names the settings and the calibration dialogs share.
#include <string>

// The number after "COM" in a port name; -1 when there is none ("Port3",
// "COMX", "COM-3": message 61395), -2 outside the int range (61395); above
// 255 the user confirms (61396), Cancel gives 0.
int ParseComPortNumber(const std::string& text);
