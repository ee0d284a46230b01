#pragma once
// Start and end of every test that opens CAN drivers or puts modules on the virtual bus.
#include <algorithm>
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

// The back-ends of the table that carry XCP (they name an XCP driver kind),
// or with `carryXcp` false the ones that do not: every XCP test runs on each.
inline std::vector<CanBackendKind> TableBackendsCarryingXcp(bool carryXcp = true)
{
    std::vector<CanBackendKind> kinds;
    for (const CCanBackend* backend : CanBackendTable())
        if ((backend->XcpDriverKind() != kXcpDriverNone) == carryXcp)
            kinds.push_back(backend->Kind());
    return kinds;
}

// The XCP driver kinds the table's back-ends name, each once, in table order.
inline std::vector<uint32_t> TableXcpDriverKinds()
{
    std::vector<uint32_t> kinds;
    for (const CCanBackend* backend : CanBackendTable())
        if (backend->XcpDriverKind() != kXcpDriverNone &&
            std::find(kinds.begin(), kinds.end(), backend->XcpDriverKind()) == kinds.end())
            kinds.push_back(backend->XcpDriverKind());
    return kinds;
}

// Test-name part of an XCP driver kind: the first back-end of the table that names it.
inline std::string XcpDriverName(uint32_t driverKind)
{
    for (const CCanBackend* backend : CanBackendTable())
        if (backend->XcpDriverKind() == driverKind)
            return backend->Name();
    return "Driver" + std::to_string(driverKind);
}
