#pragma once
// End of every test that opened CAN drivers or put modules on the virtual bus.
#include <filesystem>
#include <string>
#include <system_error>

#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"

// Closes the back-ends, resets the stand-ins and the bus, and removes the
// test's temporary folder (which held the protocol log).
inline void ResetBusTestWorld(const std::string& tempDir)
{
    CloseCanBackends();
    g_CanHardwarePresent = 1;
    candrv::ResetStandIns();
    candrv::VirtualCanBus::ResetAll();
    std::error_code ec;
    std::filesystem::remove_all(tempDir, ec);
    ResetCanLog();
}
