#pragma once
// Simulated measurement modules on the virtual CAN bus (tests and demo run).
