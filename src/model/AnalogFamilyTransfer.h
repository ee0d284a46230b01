#pragma once
// Column maps of the analog-family grids: how their cells come back into the
// channel records (registered in InstallGridTransferMaps).
#include <cstdint>

#include "model/GridTransfer.h"

void TransferThermoRows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t typeCode,
                        int32_t channelCount);
void TransferPt100Rows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t typeCode,
                       int32_t channelCount);
