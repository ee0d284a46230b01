#pragma once
// Automatic CAN identifiers: every channel of the chosen modules gets an
// identifier and a bit offset, the channels of one module packed one after
// the other into 64-bit messages, modules taken in the module list's row order.
#include <climits>
#include <cstdint>

// Which modules are numbered: 1 the selected rows, 2 the modules found on the
// bus, 3 all modules. Kept for the program run.
extern int g_nIdSelectionMode;
// Where identifiers come from: 1 from g_nIdStartValue, 2 each module at its serial number x 10.
extern int g_nIdMode;
extern int g_nIdStartValue;

inline constexpr int kMaxChannelCanId = 2030;
// AssignCanIds without a configuration or modules (61429 has been shown).
inline constexpr int kAssignNoModules = INT_MIN;

// Numbers the modules. Returns the count of modules numbered (>= 0); -k when
// the identifier limit was passed in the k-th numbered module (numbering
// stops there, earlier channels keep their new identifiers); kAssignNoModules.
// CRO_ID and DTO_ID are never given to a channel; modules without measuring
// channels are left alone.
int AssignCanIds();
