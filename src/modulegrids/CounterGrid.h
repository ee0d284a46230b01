#pragma once
// Channel table of the older counter (frequency) modules: on/off, name,
// comment, identifier, bit offset, frequency range, measuring mode, switching
// threshold, sensor supply, sample rate, unit, offset, scaling and the live value.
#include "model/GridColumns.h"
#include "modulegrids/ModuleGrid.h"

class CCounterGrid : public CModuleGrid, public CounterGridColumns {
public:
    // Row r shows channel firstChannel + r of the module at `moduleIndex`
    // (the mixed modules keep their counters behind their analog channels).
    explicit CCounterGrid(int moduleIndex, int32_t firstChannel = 0);
    ~CCounterGrid() override;

    // Fills every row from the module's live record.
    virtual void LoadFromModule();
    int GetColumnKind(int32_t col) const override;
    int32_t FirstChannel() const { return m_firstChannel; }
    int32_t RowChannel(int32_t row) const override { return m_firstChannel + row; }
    // A grid without a module was never filled: the transfer refuses it.
    bool CanTransfer() const override { return GetLiveModule() != nullptr; }
    bool IsNumericCell(int32_t col, int32_t row) const override;
    bool IsScaleCell(int32_t col, int32_t row) const override;

protected:
    void OnInitGrid() override;
    void OnFetchCell(int32_t col, int32_t row, CGridCell* cell) override;
    void OnStoreCell(int32_t col, int32_t row, CGridCell* cell) override;
    int OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;

private:
    // The measuring-mode entries a row offers.
    QString ModeList(int32_t row) const;
    bool m_pwm = false; // the module offers PWM on every row
    int32_t m_firstChannel = 0;
};

// The counter grid of the hosting dialog (null while none is open); the type-code transfer (CProgramGridTransfer) reads
// it.
extern CCounterGrid* g_pCounterGrid;
