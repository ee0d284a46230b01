/*
 * Builds a simulated calibration bench and takes it apart again. Start puts meter and source on
 * pseudo-terminals, ties the bus modules to one SimCalibHardware, gives the meter a callback that
 * picks its reading from the switches, and last points the two COM numbers at the terminals. The
 * teardown order matters because threads, callbacks and modules all refer to objects that the
 * bench owns. ServeInProcess later swaps the terminals for in-process ports while the wiring
 * stays.
 */
#include "SimInstruments.h"

#include <cstdlib>

#include "SimAnalogBench.h"
#include "SimBenchFrames.h"
#include "SimBus.h"
#include "SimCalibHardware.h"
#include "SimCalibrationSource.h"
#include "SimCounterSupplies.h"
#include "SimModuleUnderTest.h"
#include "SimMultimeter.h"
#include "SimPt100Module.h"
#include "SimSensorModule.h"
#include "SimSerialInstrument.h"
#include "SimStrainGaugeBench.h"
#include "SimUniversalMixedBench.h"
#include "platform/SerialDevice.h"

namespace sim {

struct SimInstrumentBench::Hosts {
    std::unique_ptr<SimPtyHost> meter;
    std::unique_ptr<SimPtyHost> source;
};

SimInstrumentBench::SimInstrumentBench()
    : meter(std::make_unique<SimMultimeter>()), source(std::make_unique<SimCalibrationSource>())
{
}

SimInstrumentBench::~SimInstrumentBench()
{
    // The hosts' threads use the instruments: stop them first.
    m_hosts.reset();
    // Members are destroyed in reverse order, calib before meter, so a callback left in place
    // would keep its shared bench modules alive past the calib they use.
    meter->SetValueSource(nullptr);
    modulesUnderTest.clear();
    // These modules come from the shared bus, not from this bench, and Start wired their inputs to
    // calib and source.
    for (SimThermoModule* thermo : SimBus::Instance().ThermoModules())
        thermo->SetInput(nullptr);
    // calib exists only once Start has passed the host check, so a bench that failed there leaves
    // the COM overrides alone.
    if (calib) {
        platform::SetComDeviceOverride(kMeterCom, "");
        platform::SetComDeviceOverride(kSourceCom, "");
    }
}

bool SimInstrumentBench::Start(std::string* error)
{
    // Held locally until the end: a failed host check returns before the bench or the bus is
    // changed, and both hosts close on the way out.
    auto hosts = std::make_unique<Hosts>();
    hosts->meter = std::make_unique<SimPtyHost>(*meter);
    hosts->source = std::make_unique<SimPtyHost>(*source);
    for (const auto* host : {hosts->meter.get(), hosts->source.get()}) {
        if (!host->Ok()) {
            if (error)
                *error = "Simulierte Instrumente: " + host->Error();
            return false;
        }
    }
    calib = std::make_unique<SimCalibHardware>();
    calib->SetReference(22, SimCalibHardware::kDefaultReference22);
    SimCalibHardware* hw = calib.get();
    // The typed list stays for the meter callback, while modulesUnderTest holds the same objects
    // as untyped shared pointers just to keep them alive.
    auto counters = AttachCounterSupplies();
    for (const auto& c : counters)
        modulesUnderTest.push_back(c);
    auto universalMixed = std::make_shared<SimUniversalMixedBench>(*hw);
    for (std::shared_ptr<void>& m : universalMixed->Modules())
        modulesUnderTest.push_back(std::move(m));
    auto underTest = std::make_shared<SimModuleUnderTest>(SimBus::Instance().CcpModules());
    auto gauges = AttachStrainGauges(*hw, *source, underTest);
    for (const auto& g : gauges)
        modulesUnderTest.push_back(g);
    auto analogs = AttachAnalogModules(*hw, underTest);
    for (const auto& a : analogs)
        modulesUnderTest.push_back(a);
    underTest->Settle();
    // A strain-gauge or analog module under test has the meter where its wiring
    // routes something (their switches overlap the other kinds'); else switch 7
    // carries the thermocouple voltages to the meter and the thermocouple
    // modules, switch 18 the range references of the analog modules, an odd
    // switch a counter module's sensor supply.
    meter->SetValueSource([hw, counters, universalMixed, gauges, analogs](const std::string& function) {
        if (function == "FRES")
            return hw->MeterResistance();
        double value = 0.0;
        // The first bench that claims the meter fills value and ends the search, so the order of
        // these checks is the priority between overlapping switches.
        if (function == "VOLT:DC" && (StrainGaugeAtMeter(gauges, &value) || AnalogSupplyAtMeter(analogs, &value)))
            return value;
        // Asked before the voltage filter below, so this bench can answer other meter functions
        // too.
        if (universalMixed->MeterValue(function, &value))
            return value;
        if (function != "VOLT:DC")
            return 0.0;
        if (CounterSupplyAtMeter(counters, *hw, &value))
            return value;
        if (hw->IsOn(7))
            return BenchThermoVolts(*hw);
        return AnalogBenchRouted(*hw) ? AnalogBenchVolts(*hw) : hw->MeterVoltage();
    });
    for (auto* attach : {&AttachPt100Channels, &AttachSensorModules})
        for (std::shared_ptr<void>& m : attach(*calib))
            modulesUnderTest.push_back(std::move(m));
    for (SimThermoModule* thermo : SimBus::Instance().ThermoModules())
        WireThermoInputsToBench(*thermo, *hw, *source);
    platform::SetComDeviceOverride(kMeterCom, hosts->meter->SlavePath());
    platform::SetComDeviceOverride(kSourceCom, hosts->source->SlavePath());
    // Moving the pointer leaves the host objects where they are, so the paths handed out above
    // stay served.
    m_hosts = std::move(hosts);
    return true;
}

void SimInstrumentBench::ServeInProcess(SimInProcessPorts& ports)
{
    m_hosts.reset();
    SimBenchFrames::StopAllSenders();
    ports.AttachCom(kMeterCom, *meter);
    ports.AttachCom(kSourceCom, *source);
}

std::unique_ptr<SimInstrumentBench> StartSimulatedInstrumentsFromEnvironment(std::string* error)
{
    const char* value = std::getenv("MORVALINK_INSTRUMENTS");
    // Unset or empty is a normal run without a bench: null with error untouched, which is how a
    // caller tells it from a failure.
    if (value == nullptr || *value == '\0')
        return nullptr;
    if (std::string(value) != "sim") {
        if (error)
            *error = std::string("MORVALINK_INSTRUMENTS: unbekannter Wert \"") + value + "\" (erlaubt: sim)";
        return nullptr;
    }
    auto bench = std::make_unique<SimInstrumentBench>();
    if (!bench->Start(error))
        return nullptr;
    return bench;
}

} // namespace sim
