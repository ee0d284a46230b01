#pragma once
// What one test can leave behind for the next in the same process: open CAN
// back-ends, the driver stand-ins and their set-up, the ports of the virtual
// bus, the simulated modules attached from a set-up, the protocol log and the
// global settings. Every fixture that touched any of them ends with
// ResetTestWorld(), so each test starts as in a fresh process.
#include "SimBus.h"
#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "model/GlobalSettings.h"

inline void ResetTestWorld()
{
    CloseCanBackends();
    g_CanHardwarePresent = 1;
    sim::SimBus::Instance().Clear();
    candrv::ResetStandIns();
    candrv::VirtualCanBus::ResetAll();
    ResetCanLog();
    // Global settings outlive configuration objects: back to the program's start values.
    g_GlobalSettings = GlobalSettings{};
}
