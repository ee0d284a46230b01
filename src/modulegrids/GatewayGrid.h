#pragma once
// Table of a gateway module: rows 0-14 are forwarding rules (input identifier
// under a mask to output identifier), row 15 switches repeater mode, in which
// every message goes from bus A to bus B and the rules are shown disabled.
#include "model/GridCodeTables.h"
#include "model/GridColumns.h"
#include "modulegrids/ModuleGrid.h"

class CGatewayGrid : public CModuleGrid, public GatewayGridColumns {
public:
    static constexpr int32_t kRows = kGatewayGridRows;
    static constexpr int32_t kRepeaterRow = 15;

    explicit CGatewayGrid(int moduleIndex);
    int GetColumnKind(int32_t col) const override;
    // A grid without a module was never filled: the transfer refuses it.
    bool CanTransfer() const override { return GetLiveModule() != nullptr; }

protected:
    void OnInitGrid() override;
    int OnEditKey(int32_t col, int32_t row, QWidget* edit, uint32_t* key) override;
    int OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled) override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;

private:
    // Greys rows 0-14 while repeater mode is on.
    void ShowRepeaterState();
    void MarkRowsNotOnModule();
};

// The gateway grid of the hosting dialog (null while none is open); the type-code transfer (CProgramGridTransfer) reads
// it.
extern CGatewayGrid* g_pGatewayGrid;
