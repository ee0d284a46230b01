/*
 * Maps a module type code to a transfer layout and the one or two grids that supply its cells. The
 * grid pointers are read at the moment of the call, so the answer depends on which dialogs have
 * set them by then. A true result says that the code is known, not that a grid exists: a pointer
 * may still be null.
 */
#include "modulegrids/ProgramGridTransfer.h"

#include "modulegrids/AnalogGrid.h"
#include "modulegrids/CounterGrid.h"
#include "modulegrids/DigitalGrids.h"
#include "modulegrids/DmsGrid.h"
#include "modulegrids/ExtCounterGrid.h"
#include "modulegrids/FlowRateGrid.h"
#include "modulegrids/GatewayGrid.h"
#include "modulegrids/Pt100Grid.h"
#include "modulegrids/SensorGrid.h"
#include "modulegrids/ThermoGrid.h"
#include "modulegrids/UniversalGrid.h"

CAnalogGrid* g_pMixAnalogGrid = nullptr;
CCounterGrid* g_pMixCounterGrid = nullptr;

bool CProgramGridTransfer::ProgramGrids(int32_t typeCode, TransferGrid& map, TransferSources& grids) const
{
    switch (typeCode) {
    case 0:
        map = TransferGrid::Analog;
        // Two grids feed one layout here, and the order of the pair counts: analog first, counter
        // second, as in the mixed case below.
        grids = {g_pAnalogGrid, g_pExtCounterGrid};
        return true;
    case 1:
        map = TransferGrid::Thermo;
        grids = {g_pThermoGrid, nullptr};
        return true;
    case 2:
        map = TransferGrid::DigitalIn;
        grids = {g_pDigitalInGrid, g_pDigitalOutGrid};
        return true;
    case 3:
        map = TransferGrid::Universal;
        grids = {g_pUniversalGrid, nullptr};
        return true;
    case 4:
        map = TransferGrid::Counter;
        grids = {g_pCounterGrid, nullptr};
        return true;
    case 5:
        map = TransferGrid::Pt100;
        grids = {g_pPt100Grid, nullptr};
        return true;
    case 6:
        map = TransferGrid::Sensor;
        grids = {g_pSensorGrid, nullptr};
        return true;
    case 8:
        map = TransferGrid::Dms;
        grids = {g_pDmsGrid, nullptr};
        return true;
    case 9:
        map = TransferGrid::Gateway;
        grids = {g_pGatewayGrid, nullptr};
        return true;
    case 11: // flow sensor, flow rate, clock
    case 14:
    case 15:
        map = TransferGrid::FlowRate;
        grids = {g_pFlowRateGrid, nullptr};
        return true;
    case kMixGridTypeCode:
        map = TransferGrid::MixAnalog;
        grids = {g_pMixAnalogGrid, g_pMixCounterGrid};
        return true;
    // An unknown code leaves both output arguments as the caller passed them.
    default:
        return false;
    }
}
