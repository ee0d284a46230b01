#pragma once
// Start and end of every test that opens CAN drivers or puts modules on the virtual bus.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/TestWorld.h"

// A temporary folder that takes the protocol log, and an empty virtual bus;
// the folder's path, "" when none could be made.
inline std::string StartBusTestWorld(const std::string& name)
{
    std::string dir = "/tmp/morvalink_" + name + "_XXXXXX";
    if (mkdtemp(dir.data()) == nullptr)
        return {};
    ResetCanLog(dir + "/CCP_Protokoll.log");
    candrv::VirtualCanBus::ResetAll();
    return dir;
}

// Resets the shared test world and removes the test's temporary folder (which
// held the protocol log).
inline void ResetBusTestWorld(const std::string& tempDir)
{
    ResetTestWorld();
    std::error_code ec;
    std::filesystem::remove_all(tempDir, ec);
}

// Test-name part of a back-end.
inline const char* BackendName(CanBackendKind kind)
{
    switch (kind) {
    case CanBackendKind::Kvaser:
        return "Kvaser";
    case CanBackendKind::Peak:
        return "Peak";
    case CanBackendKind::VectorCan:
        return "VectorCan";
    case CanBackendKind::VectorXl:
        return "VectorXl";
    default:
        return "None";
    }
}
