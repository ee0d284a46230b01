#pragma once
// Start and end of every test that opens CAN drivers or puts modules on the virtual bus.
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "common/TestWorld.h"

// A temporary folder that takes the protocol log, and an empty virtual bus;
// the folder's path, "" when none could be made.
inline std::string StartBusTestWorld(const std::string& name)
{
    std::string dir = (std::filesystem::temp_directory_path() / ("morvalink_" + name + "_XXXXXX")).string();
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

// Test-name part of a back-end: its name in the table.
inline const char* BackendName(CanBackendKind kind)
{
    const CCanBackend* backend = CanBackendOf(kind);
    return backend ? backend->Name() : "None";
}

// Failures name the back-end.
inline void PrintTo(CanBackendKind kind, std::ostream* os)
{
    *os << BackendName(kind);
}

// Every back-end of the table, in its order: the parameters of the tests that
// must hold on each.
inline std::vector<CanBackendKind> TableBackends()
{
    std::vector<CanBackendKind> kinds;
    for (const CCanBackend* backend : CanBackendTable())
        kinds.push_back(backend->Kind());
    return kinds;
}
