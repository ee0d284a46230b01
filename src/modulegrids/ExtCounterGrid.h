#pragma once
// Counter table of the second-family analog modules, whose inputs can also
// count: one row per channel beside the analog grid (a channel is either an
// analog or a counter channel), with the counter type and edge, the channel
// fields, and the counter parameters of the module's channel parameter set
// (trigger level, hysteresis, response delay, prescaler, time-out).
#include <string>
#include <vector>

#include "model/GridColumns.h"
#include "modulegrids/ModuleGrid.h"

class CVoskAnalogModule;

class CExtCounterGrid : public CModuleGrid, public ExtCounterGridColumns {
public:
    // Told when a row's channel is switched on or off (null: nobody listens).
    using ChannelSwitch = void (*)(intptr_t context, int row, bool on);

    // The grid of the module at `moduleIndex`.
    explicit CExtCounterGrid(int moduleIndex, ChannelSwitch notify = nullptr, intptr_t context = 0,
                             QWidget* parent = nullptr);
    ~CExtCounterGrid() override;

    int GetColumnKind(int32_t col) const override;
    bool IsNumericCell(int32_t col, int32_t row) const override;
    bool IsScaleCell(int32_t col, int32_t row) const override;
    int32_t GetOnOffChannelType() const override { return 3; }
    static int32_t DisplayColumn() { return kColDisplay; }

    // Fills every row from the live record. Nothing is filled (and the grid
    // refuses to be applied) without a second-family object holding one
    // parameter record per channel.
    virtual void LoadFromModule();
    // The counter parameters of rows first..last into the module object's parameter set.
    virtual void StoreRowOptions(int first, int last);
    void StoreRowOptions(int32_t row, CModule& target) override;
    bool CanTransfer() const override { return m_filled; }
    bool CheckCellsBeforeApply() override;
    bool IsFilled() const { return m_filled; }

    void EnableChannelRow(int row, bool disable) { EnableRow(row, !disable); }
    void EnableRow(int row, bool enable);
    // The row rule of the type the row's type cell names ("Zähler", "Frequenz", "PWM").
    void ApplyTypeToRow(int row);
    // The row rule of a counter type (CounterType).
    void ApplyCounterType(int row, int type);
    // The type entries row `row` offers, one per line.
    std::string TypeListFor(int row) const;

    // The refusal of a trigger or hysteresis entry given the row's other
    // level cell, or empty when it passes.
    std::string ThresholdError(int32_t col, int32_t row, const std::string& text);
    // The refusal of a prescaler or time-out entry, or empty when it passes.
    static std::string RangeError(int32_t col, const std::string& text);

protected:
    void OnInitGrid() override;
    void OnFetchCell(int32_t col, int32_t row, CGridCell* cell) override;
    int OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;

private:
    CVoskAnalogModule* VoskObject() const;
    void Notify(int row, bool on) const;
    void SetFrequencyRow(int row);
    void SetCounterRow(int row);
    void SetUpDownRow(int row);
    void SetPwmRow(int row);
    void EnablePrescalerCell(int row) { EnableParamCell(kColPrescaler, row); }
    void EnableHysteresisCell(int row) { EnableParamCell(kColHysteresis, row); }
    void DisablePrescalerCell(int row);
    void DisableHysteresisCell(int row);
    void EnableParamCell(int32_t col, int row);

    ChannelSwitch m_notify;
    intptr_t m_context;
    bool m_filled = false;
    bool m_pwm = false; // the module offers PWM counters
    // Trigger and hysteresis texts the fill showed per row: a row whose two
    // cells still show them keeps its levels as the module sent them.
    std::vector<std::pair<std::string, std::string>> m_shownLevels;
};

// The counter grid of the analog dialog (null while none is open): the
// dialog's channel switch reaches it here, and the type-code transfer (CProgramGridTransfer) reads it.
extern CExtCounterGrid* g_pExtCounterGrid;
