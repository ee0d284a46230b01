// Fill and transfer of the analog-family grids on their largest modules:
// thermocouple "DobrixBox128" (32 channels), analog "Quvena16p", PT100 16
// channels, a sensor module and the universal module; the strain-gauge grid
// of a 16-channel "DMS16"; the analog grid with the extended counter grid of
// a 16-channel module spoken to over XCP.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFrame>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/ConfigurationAccess.h"
#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "model/Configuration.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "model/VoskModule.h"
#include "model/VoskModuleList.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/DmsGrid.h"
#include "modulegrids/ExtCounterGrid.h"
#include "modulegrids/ProgramGridTransfer.h"
#include "modulegrids/Pt100Grid.h"
#include "modulegrids/SensorGrid.h"
#include "modulegrids/ThermoGrid.h"
#include "modulegrids/UniversalGrid.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"

namespace {

// Times building a module grid inside a dialog and transferring it to the module, once per pass.
// Setup provides the application, a configuration with one selected module and the global transfer
// object, and takes the globals down again in its destructor. FillAndTransfer does the pass for a
// single grid, and the thin benchmarks below choose its grid class, global pointer, designation
// and type code. The last benchmark repeats the sequence by hand, because it needs two grids in
// one dialog. In both, the global grid pointer is set before GridToModule runs and cleared before
// the dialog goes.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_module_grids";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

// A configuration holding one module of the designation, selected.
struct Setup {
    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    CProgramGridTransfer transfer;
    // Builds the module completely before giving it to the configuration. The protocol decides the
    // identifier, the version and whether a product number is set; CCP is the default, and only
    // the extended counter benchmark asks for XCP.
    explicit Setup(const char* designation, int32_t protocol = kProtocolCcp)
    {
        App();
        appconfig::EnsureConfiguration();
        uint8_t ident[48] = {};
        // The name field takes at most 15 characters, so its last byte stays zero: "DobrixBox128"
        // copies 12, a name of 16 or more is cut to 15.
        std::memcpy(ident + 32, designation, std::strlen(designation) < 16 ? std::strlen(designation) : 15);
        const bool xcp = protocol == kProtocolXcp;
        auto m = std::make_unique<CModule>(ident, sizeof ident, 7, xcp ? 0x5A0 : 0, protocol, kTransportCan, nullptr,
                                           nullptr);
        m->SetDesignation(designation);
        m->Header().SetVersion(xcp ? 6200 : 4100);
        if (xcp)
            m->SetProductNumber(731344);
        // Fills the whole channel table, not just the channels this module has. Names and CAN
        // identifiers differ per channel, from "Kanal_0" with 100 upwards.
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
            m->ChannelTable().Channel(n).SetName("Kanal_" + std::to_string(n));
            m->ChannelTable().Channel(n).SetCanId(100 + n);
            m->ChannelTable().Channel(n).SetFlags(1);
            m->ChannelTable().Channel(n).SetSampleRateCode(3);
        }
        // Ownership passes to the configuration here, so the code below reaches the module through
        // g_pConfiguration.
        g_pConfiguration->AddModule(std::move(m), false);
        shell.selectedModule = g_pConfiguration->GetModuleCount() - 1;
        // A channel parameter set of one record per channel, as read from the module.
        if (auto* vosk =
                dynamic_cast<CVoskAnalogModule*>(g_pConfiguration->GetVoskModuleList()->GetAt(shell.selectedModule)))
            vosk->ChannelParams().resize(
                static_cast<size_t>(g_pConfiguration->GetModule(shell.selectedModule)->GetChannelCount()));
        g_pGridTransfer = &transfer;
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while the
    // transfer object still exists.
    ~Setup()
    {
        g_pGridTransfer = nullptr;
        appconfig::DestroyConfiguration();
    }
};

// Pointer is a reference to the global variable itself, so assigning to it sets, for example,
// g_pThermoGrid. The type code must belong to the same grid class, as the callers below pair them:
// 1 with CThermoGrid, 5 with CPt100Grid.
template <class Grid, Grid*& Pointer>
void FillAndTransfer(benchmark::State& state, const char* designation, int32_t typeCode)
{
    Setup setup(designation);
    for (auto _ : state) {
        // The dialog lives for one pass only, so its creation and destruction are in the measured
        // time too.
        QWidget dialog;
        auto* placeholder = new QFrame(&dialog);
        placeholder->setProperty("controlId", 1000);
        placeholder->setGeometry(0, 0, 900, 400);
        auto* grid = new Grid(setup.shell.selectedModule.load());
        Pointer = grid;
        grid->AttachToDialogItem(&dialog, 1000);
        benchmark::DoNotOptimize(setup.transfer.GridToModule(typeCode, setup.shell.selectedModule, nullptr));
        Pointer = nullptr;
    }
}

void BM_ThermoGrid128(benchmark::State& state)
{
    FillAndTransfer<CThermoGrid, g_pThermoGrid>(state, "DobrixBox128", 1);
}
void BM_AnalogGrid16p(benchmark::State& state)
{
    FillAndTransfer<CAnalogGrid, g_pAnalogGrid>(state, "Quvena16p", 0);
}
void BM_Pt100Grid16(benchmark::State& state)
{
    FillAndTransfer<CPt100Grid, g_pPt100Grid>(state, "PT100_16", 5);
}
void BM_SensorGrid(benchmark::State& state)
{
    FillAndTransfer<CSensorGrid, g_pSensorGrid>(state, "SensorQJ", 6);
}

void BM_DmsGrid16(benchmark::State& state)
{
    FillAndTransfer<CDmsGrid, g_pDmsGrid>(state, "DMS16", 8);
}

void BM_UniversalGrid(benchmark::State& state)
{
    FillAndTransfer<CUniversalGrid, g_pUniversalGrid>(state, "Universal7", 3);
}

// Type code 0 reads the analog rows and the counter rows of the grid beside them.
void BM_AnalogWithExtCounterGrid16(benchmark::State& state)
{
    // The XCP protocol makes Setup use the other identifier and version and set the product
    // number.
    Setup setup("VOSK_Quvena16", kProtocolXcp);
    for (auto _ : state) {
        QWidget dialog;
        for (int id : {1000, 1001}) {
            auto* placeholder = new QFrame(&dialog);
            placeholder->setProperty("controlId", id);
            // The frames are stacked: 1000 fills the upper 400 pixels, 1001 the next 400.
            placeholder->setGeometry(0, id == 1000 ? 0 : 400, 900, 400);
        }
        // Both grids are attached and both global pointers set before the single transfer below.
        auto* counter = new CExtCounterGrid(setup.shell.selectedModule.load());
        g_pExtCounterGrid = counter;
        counter->AttachToDialogItem(&dialog, 1001);
        auto* analog = new CAnalogGrid(setup.shell.selectedModule.load());
        g_pAnalogGrid = analog;
        analog->AttachToDialogItem(&dialog, 1000);
        // The result is kept until both pointers are cleared, so the early exit on a refusal
        // leaves no pointer to a grid of the destroyed dialog.
        const bool stored = setup.transfer.GridToModule(0, setup.shell.selectedModule, nullptr);
        g_pAnalogGrid = nullptr;
        g_pExtCounterGrid = nullptr;
        if (!stored) {
            state.SkipWithError("the transfer refused the grids");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_AnalogWithExtCounterGrid16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniversalGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThermoGrid128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogGrid16p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pt100Grid16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SensorGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DmsGrid16)->Unit(benchmark::kMillisecond);
