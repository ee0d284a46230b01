#pragma once
// Channel table of the PT100 modules: on/off, name, comment, identifier, bit
// offset, the fixed range -50..+450 °C, sample rate and the live display.
#include "model/GridColumns.h"
#include "modulegrids/ModuleGrid.h"

class CPt100Grid : public CModuleGrid, public Pt100GridColumns {
public:
    explicit CPt100Grid(int moduleIndex, QWidget* parent = nullptr);
    ~CPt100Grid() override;

    int GetColumnKind(int32_t col) const override;
    static int32_t DisplayColumn() { return kColDisplay; }
    // Refills every row from the live record.
    virtual void LoadFromModule();

protected:
    void OnInitGrid() override;
    void OnFetchCell(int32_t col, int32_t row, CGridCell* cell) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;
};

// The PT100 dialog's grid (null while none is open); the type-code transfer (CProgramGridTransfer) reads it.
extern CPt100Grid* g_pPt100Grid;
