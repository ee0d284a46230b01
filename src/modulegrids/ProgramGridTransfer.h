#pragma once
// The program's grid transfer. The dialogs hand their grids over themselves
// (CModuleGrid::TransferToModule); this adds the road by a type code alone,
// which reads the grid that the program-wide pointer of that type designates
// (the grid pointers each hosting dialog sets), for a caller that holds only
// a type code and the module index.
#include "model/GridTransfer.h"

class CAnalogGrid;
class CCounterGrid;

class CProgramGridTransfer : public CGridTransfer {
protected:
    bool ProgramGrids(int32_t typeCode, TransferGrid& map, TransferSources& grids) const override;
};

// The mixed analog/counter dialog's two grids (null while it is closed); the
// pointers of the analog and counter dialogs are not touched by it.
extern CAnalogGrid* g_pMixAnalogGrid;
extern CCounterGrid* g_pMixCounterGrid;
