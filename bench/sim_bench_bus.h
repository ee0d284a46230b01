#pragma once
// The end of a benchmark's set-up on the simulated bus: the configuration
// goes first (it closes its sessions while the modules still answer), then
// back-ends, simulated modules and the virtual bus.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "SimBus.h"
#include "bus/CanBackends.h"
#include "bus/ModuleBus.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"

// The set-up at `path` opened on the bus that `setupText` describes (as
// MORVALINK_CAN does, simulated modules included), with the program's bus
// facade; `modules` records expected. Null facade, or a skip, when not so.
inline CModuleBus* OpenOnSimulatedBus(benchmark::State& state, const std::string& path, const std::string& setupText,
                                      int modules, std::unique_ptr<CConfiguration>& config)
{
    candrv::SetStandInSetup(candrv::ParseCanEnvironment(setupText.c_str()));
    if (!sim::AttachSimulatedModulesFromEnvironment().empty())
        state.SkipWithError("simulated modules not attached");
    g_GlobalSettings = GlobalSettings{};
    InstallModuleBusFactory();
    config = std::make_unique<CConfiguration>(path);
    g_pConfiguration = config.get();
    CModuleBus* bus = ModuleBusOf(config.get());
    if (!bus || config->GetModuleCount() != modules)
        state.SkipWithError("configuration not loaded");
    return bus;
}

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
