#pragma once
// The inputs and the outputs of a digital module, each in its own grid.
// The inputs share one identifier and lie in consecutive bits from the first
// row's offset; every output has its own identifier and offset and can be
// inverted. Output row r is channel 16 + r.
#include "model/GridCodeTables.h"
#include "model/GridColumns.h"
#include "modulegrids/ModuleGrid.h"

struct CanTxMessage;

class CDigitalInGrid : public CModuleGrid, public DigitalInGridColumns {
public:
    explicit CDigitalInGrid(int moduleIndex);
    int GetColumnKind(int32_t col) const override;
    // The inputs go back with the outputs, which the sheet's other page keeps.
    TransferSources TransferGrids() override;
    // A grid without a module was never filled: the transfer refuses it.
    bool CanTransfer() const override { return GetLiveModule() != nullptr; }

protected:
    void OnInitGrid() override;
    void OnFetchCell(int32_t col, int32_t row, CGridCell* cell) override;
    void OnStoreCell(int32_t col, int32_t row, CGridCell* cell) override;
    int OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled) override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;
};

class CDigitalOutGrid : public CModuleGrid, public DigitalOutGridColumns {
public:
    static constexpr int32_t kFirstChannel = kDigitalOutputChannel;
    explicit CDigitalOutGrid(int moduleIndex);
    int GetColumnKind(int32_t col) const override;
    // The outputs go back with the inputs, which the sheet's other page keeps.
    TransferSources TransferGrids() override;
    // A grid without a module was never filled: the transfer refuses it.
    bool CanTransfer() const override { return GetLiveModule() != nullptr; }
    // The frame releasing the left button over the "Invertiert" heading sends.
    CanTxMessage InvertedHeadingFrame() const;

protected:
    void OnInitGrid() override;
    void OnColumnHeadingLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point,
                                int handled) override;
    int OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled) override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;
};

// The grids of the hosting pages (null while none is open). Each page of the
// digital property sheet keeps its grid here: the sheet's apply and write
// hand both grids to the transfer, whichever page is open, and the type-code
// transfer (CProgramGridTransfer) reads them.
extern CDigitalInGrid* g_pDigitalInGrid;
extern CDigitalOutGrid* g_pDigitalOutGrid;

// Rows of a digital grid: 16, or the last of "4", "8", "16" the designation holds.
int32_t DigitalGridRows(const std::string& designation);
