#include "model/AnalogFamilyTransfer.h"
#include "model/GridTransfer.h"
#include "model/GridTransferChannelMaps.h"
#include "model/MixModuleTransfer.h"

// One line per grid class whose column map exists; a type whose grid class
// has no map transfers nothing and reports failure.
void InstallGridTransferMaps(CGridTransfer& transfer)
{
    transfer.SetMap(TransferGrid::Analog, &TransferAnalogRows);
    transfer.SetMap(TransferGrid::Thermo, &TransferThermoRows);
    transfer.SetMap(TransferGrid::Sensor, &TransferSensorRows);
    transfer.SetMap(TransferGrid::Universal, &TransferUniversalRows);
    transfer.SetMap(TransferGrid::Pt100, &TransferPt100Rows);
    transfer.SetMap(TransferGrid::Counter, &CounterTransferMap);
    transfer.SetMap(TransferGrid::DigitalIn, &DigitalTransferMap);
    transfer.SetMap(TransferGrid::Dms, &DmsTransferMap);
    transfer.SetMap(TransferGrid::Gateway, &GatewayTransferMap);
    transfer.SetMap(TransferGrid::FlowRate, &FlowTransferMap);
    transfer.SetMap(TransferGrid::MixAnalog, &TransferMixRows);
}
