#pragma once
// Channel table of the thermocouple modules: on/off, name, comment,
// identifier, bit offset, range, sample rate, thermocouple type and the live
// display. Filled once from the live record at set-up.
#include "model/GridColumns.h"
#include "modulegrids/ModuleGrid.h"

class CThermoGrid : public CModuleGrid, public ThermoGridColumns {
public:
    explicit CThermoGrid(int moduleIndex, QWidget* parent = nullptr);
    ~CThermoGrid() override;

    int GetColumnKind(int32_t col) const override;
    // The display column (heading "Anzeige") that the dialog's timer repaints.
    static int32_t DisplayColumn() { return kColDisplay; }

    // The type letters a module offers, one per line ("K\nJ\nR\nS\n" ...).
    static std::string TypeList(const CModule& module);
    // The sample rates a module offers, one per line.
    static std::string RateList(const CModule& module);

protected:
    void OnInitGrid() override;
    void OnFetchCell(int32_t col, int32_t row, CGridCell* cell) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;

private:
    int32_t ChannelRowCount() const;
};

// The grid the thermocouple dialog shows (null while none); the type-code transfer (CProgramGridTransfer) reads it.
extern CThermoGrid* g_pThermoGrid;
