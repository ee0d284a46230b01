#pragma once
// Channel table of the universal module: six rows of fixed input kinds
// (voltage, current, PT100, thermocouple K, strain gauge, frequency), of
// which exactly one is switched on.
#include "model/GridCodeTables.h"
#include "model/GridColumns.h"
#include "modulegrids/ModuleGrid.h"

class CChannelRules;

class CUniversalGrid : public CModuleGrid, public UniversalGridColumns {
public:
    enum : int32_t { kRows = kUniversalGridRows };

    explicit CUniversalGrid(int moduleIndex, QWidget* parent = nullptr);
    ~CUniversalGrid() override;

    int GetColumnKind(int32_t col) const override;
    bool IsNumericCell(int32_t col, int32_t row) const override;
    bool IsScaleCell(int32_t col, int32_t row) const override;
    static int32_t DisplayColumn() { return kColDisplay; }
    virtual void LoadFromModule();
    // Makes `row` the one switched-on kind.
    void ActivateRow(int32_t row);

protected:
    void OnInitGrid() override;
    void OnFetchCell(int32_t col, int32_t row, CGridCell* cell) override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;

private:
    // The rate list of the strain-gauge row follows its range, the range
    // of the frequency row its rate.
    void NormaliseRow4();
    void ApplyRowRules(const CChannelRules& rules);
    void NormaliseRow5();
    // The grid's column of a field, -1 for none.
    static int32_t ColumnOf(ChannelField field);
    void SetRowLabel(int32_t col, int32_t row, const char* entries);
    void ColourRows(int32_t active);
};

// The universal dialog's grid (null while none is open); the type-code transfer (CProgramGridTransfer) reads it.
extern CUniversalGrid* g_pUniversalGrid;
