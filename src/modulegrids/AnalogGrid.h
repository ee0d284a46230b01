#pragma once
// Channel table of the analog modules: on/off, name, comment, identifier,
// bit offset, range, auto-zero mode, sensor offset and factor, sample rate,
// averaging, filter, sensor supply, unit, offset, scaling and the live
// display. It edits the working copy, into which the dialog's online reading
// decodes the live values (MeasuredRecord).
#include <map>
#include <vector>

#include "model/GridColumns.h"
#include "modulegrids/ModuleGrid.h"

class CVoskAnalogModule;

class CAnalogGrid : public CModuleGrid, public AnalogGridColumns {
public:
    // Told when a row's channel is switched on or off (null: nobody listens).
    using ChannelSwitch = void (*)(intptr_t context, int row, bool on);

    // The grid of the module at `moduleIndex`.
    explicit CAnalogGrid(int moduleIndex, ChannelSwitch notify = nullptr, intptr_t context = 0,
                         QWidget* parent = nullptr);
    ~CAnalogGrid() override;

    int GetColumnKind(int32_t col) const override;
    bool IsNumericCell(int32_t col, int32_t row) const override;
    bool IsScaleCell(int32_t col, int32_t row) const override;
    bool PositiveScaleOnly() const override { return true; }
    std::vector<int32_t> HiddenColumns() const override;
    int32_t GetOnOffChannelType() const override { return 2; }
    static int32_t DisplayColumn() { return kColDisplay; }
    // The record the online reading decodes live values into: the working copy.
    CModule* MeasuredRecord() const { return GetWorkingCopy(); }

    // Fills every row from the record (null: the live record). Does nothing
    // (and the grid refuses to be applied) when the module's second-family
    // object does not hold one parameter record per channel.
    virtual void LoadFromModule(CModule* record);
    // The filter choices of rows first..last into the module object's parameter set.
    virtual void StoreRowOptions(int first, int last);
    void StoreRowOptions(int32_t row, CModule& target) override;
    bool CanTransfer() const override { return m_filled; }
    // Refused with a message when the grid could not be filled.
    bool CheckCellsBeforeApply() override;
    bool IsFilled() const { return m_filled; }

    int RangeCodeFromText(const QString& text) const;
    void EnableChannelRow(int row, bool disable) { EnableRow(row, !disable); }
    void EnableRow(int row, bool enable);
    // SAMPL of the chosen rate into the record's channel (position -1: the cell's text).
    void SetSampleRateCode(CModule* record, int row, int listPosition);
    void BuildFilterList(int row);
    void ApplyRangeDefaults(int rangeCode, int row);
    // The rate texts this module offers, one per line.
    static std::string RateListFor(const CModule& module);
    // The range codes this module offers, in list order.
    static std::vector<int> RangeCodesFor(const CModule& module);

protected:
    void OnInitGrid() override;
    void OnFetchCell(int32_t col, int32_t row, CGridCell* cell) override;
    int OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;

private:
    CVoskAnalogModule* VoskObject() const;
    bool HasBoxOption1() const;
    void Notify(int row, bool on) const;
    int32_t RowCountOf(const CModule& module) const;

    ChannelSwitch m_notify;
    intptr_t m_context;
    std::vector<int> m_rangeCodes; // list position -> range code
    std::string m_rates;
    std::vector<std::map<int, QString>> m_filterText; // per row: position -> text
    std::vector<std::map<QString, int>> m_filterPos;  // per row: text -> position
    bool m_filled = false;
    bool m_sensor = false;
};

// The analog dialog's grid (null while none is open): the counter grid beside
// it and the dialog's channel switch reach it here, and the type-code transfer (CProgramGridTransfer) reads it.
extern CAnalogGrid* g_pAnalogGrid;
