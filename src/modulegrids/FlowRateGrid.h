#pragma once
// The one-row grid of a single-channel module (flow sensor, flow rate, clock):
// name, comment, identifier, sample rate, the chosen flow characteristic with
// its range and calibration date, the unit, two fixed timing cells and the
// live value. The five characteristic headers belong to the hosting dialog.
#include "model/FlowCharacteristicHeader.h"
#include "model/GridColumns.h"
#include "model/GridTransferChannelMaps.h"
#include "modulegrids/ModuleGrid.h"

class CFlowRateGrid : public CModuleGrid, public FlowRateGridColumns, public IFlowCharacteristicSource {
public:
    enum Kind : int { kFlowSensor = 1, kFlowRate = 2, kClock = 3 };

    // The grid of the module at `moduleIndex`, of a kind above.
    CFlowRateGrid(int moduleIndex, int kind);

    int GetKind() const { return m_kind; }
    // The dialog's five headers (kept, not owned); null: none yet.
    void SetCharacteristicTable(const FlowCharacteristicHeader* headers) { m_headers = headers; }
    // The five labels as the list's entries; row 0 shows the module's characteristic.
    void UpdateCharacteristicColumn();
    // Fills row 0 from channel 0 of the grid's module.
    void LoadFromModule();
    int GetColumnKind(int32_t col) const override;
    // A grid without a module was never filled: the transfer refuses it.
    bool CanTransfer() const override { return GetLiveModule() != nullptr; }

    // IFlowCharacteristicSource; no labels while there is no table.
    bool HasCharacteristicTable() const override { return m_headers != nullptr; }
    std::string GetCharacteristicLabel(int k) const override;

    // Full scale of a header in a unit, "%.2f" (empty for the clock).
    std::string FormatRange(const FlowCharacteristicHeader& header, const std::string& unit) const;

protected:
    void OnInitGrid() override;
    void OnFetchCell(int32_t col, int32_t row, CGridCell* cell) override;
    int OnQuerySizeColumn(int32_t col) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;

private:
    // Range and date of every characteristic whose label the text contains.
    void ApplyCharacteristic(int32_t row, const std::string& text);

    int m_kind;
    const FlowCharacteristicHeader* m_headers = nullptr;
};

// The flow grid of the hosting dialog (null while none is open); the type-code transfer (CProgramGridTransfer) reads
// it.
extern CFlowRateGrid* g_pFlowRateGrid;
