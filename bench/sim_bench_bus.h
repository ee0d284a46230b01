#pragma once
// The end of a benchmark's set-up on the simulated bus: the configuration
// goes first (it closes its sessions while the modules still answer), then
// back-ends, simulated modules and the virtual bus.
#include <memory>

#include "SimBus.h"
#include "bus/CanBackends.h"
#include "bus/ModuleBus.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "model/Configuration.h"

inline void CloseSimulatedBus(std::unique_ptr<CConfiguration>& config)
{
    config.reset();
    g_pConfiguration = nullptr;
    SetModuleBusFactory(nullptr);
    CloseCanBackends();
    sim::SimBus::Instance().Clear();
    candrv::ResetStandIns();
    candrv::VirtualCanBus::ResetAll();
}
