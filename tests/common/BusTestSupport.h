#pragma once
// End of every test that opened CAN drivers or put modules on the virtual bus.
#include <filesystem>
#include <string>
#include <system_error>

#include "common/TestWorld.h"

// Resets the shared test world and removes the test's temporary folder (which
// held the protocol log).
inline void ResetBusTestWorld(const std::string& tempDir)
{
    ResetTestWorld();
    std::error_code ec;
    std::filesystem::remove_all(tempDir, ec);
}
