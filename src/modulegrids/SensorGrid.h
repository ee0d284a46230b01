#pragma once
// Table of a single-channel analog sensor module: the channel settings and the
// sensor's electrical and physical ranges and unit, which the record keeps
// packed into the channel's unit text ("4e20_0p100_bar").
#include <string>

#include "model/GridColumns.h"
#include "modulegrids/ModuleGrid.h"

class CSensorGrid : public CModuleGrid, public SensorGridColumns {
public:
    explicit CSensorGrid(int moduleIndex, QWidget* parent = nullptr);
    ~CSensorGrid() override;

    int GetColumnKind(int32_t col) const override;
    bool IsNumericCell(int32_t col, int32_t row) const override;
    bool IsScaleCell(int32_t col, int32_t row) const override;
    static int32_t DisplayColumn() { return kColDisplay; }
    virtual void LoadFromModule();

    // The five parts of a packed unit text; false (all in `unit`) when it is not packed.
    struct UnitParts {
        std::string elecMin, elecMax, physMin, physMax, unit;
    };
    static bool SplitUnit(const std::string& packed, UnitParts& parts);
    static std::string PackUnit(const UnitParts& parts);

protected:
    void OnInitGrid() override;
    void OnFetchCell(int32_t col, int32_t row, CGridCell* cell) override;
    int OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
};

// The sensor dialog's grid (null while none is open); the type-code transfer (CProgramGridTransfer) reads it.
extern CSensorGrid* g_pSensorGrid;
