#pragma once
// Channel table of a strain-gauge module. First-family modules (CCP) have
// ranges in millivolts and a filter; second-family modules (XCP) have a
// channel kind (DMS or ANALOG), a bridge and a supply per channel, and range
// lists that follow kind and supply. The grid edits the working copy, which
// is also where the receive thread puts the live values it shows.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/GridColumns.h"
#include "model/GridTransferChannelMaps.h"
#include "modulegrids/ModuleGrid.h"

class CCcpMaster;

class CDmsGrid : public CModuleGrid, public DmsGridColumns, public IDmsRangeSource {
public:
    // Kind word of the receive thread for strain-gauge values.
    static constexpr uint16_t kMeasureKind = 8;

    // The grid of the module at `moduleIndex`. `master`: the hosting
    // dialog's CCP master, stopped and restarted around the zero-value reads
    // (the grid keeps one of its own when none is given).
    explicit CDmsGrid(int moduleIndex, CCcpMaster* master = nullptr);
    ~CDmsGrid() override;

    // Fills every row from `record`, or from the live record when null.
    void LoadFromModule(const CModule* record = nullptr);
    int GetColumnKind(int32_t col) const override;
    // A grid without a module was never filled: the transfer refuses it.
    bool CanTransfer() const override { return GetLiveModule() != nullptr; }
    bool IsNumericCell(int32_t col, int32_t row) const override;
    bool IsScaleCell(int32_t col, int32_t row) const override;
    bool IsXcp() const { return m_xcp; }

    // IDmsRangeSource: the code of a text in the channel's range list.
    bool FindRangeCode(const std::string& text, int32_t channel, uint8_t& code) const override;
    // Rebuilds a channel's range list from kind and supply of the working copy.
    void RefreshRangeList(int32_t row);
    // Supply and bridge lists of a channel; a DMS channel gets a supply, an
    // ANALOG channel loses the half bridge.
    void RefreshSupplyAndBridgeLists(int32_t row);
    // Reads the zero values of channels first..last-1 from the module; stops
    // at the first failure (that cell and the rest keep their values). True
    // when every read succeeded.
    bool ReadZeroValues(int32_t first, int32_t last);

protected:
    void OnInitGrid() override;
    void OnFetchCell(int32_t col, int32_t row, CGridCell* cell) override;
    void OnStoreCell(int32_t col, int32_t row, CGridCell* cell) override;
    int OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled) override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;

private:
    using RangeList = std::vector<std::pair<uint8_t, std::string>>;
    bool IsDmsChannel(int32_t row) const;
    void CopyToAllRows(int32_t col, int32_t row);
    // Editable and white (grey on odd rows) in mode "Manuell", else disabled.
    void ShowZeroCellState(int32_t row, bool manual);
    // Channels of "Alle Lesen": 4, 8 or 16 by the designation, else the rows.
    int32_t ReadAllCount() const;

    CCcpMaster* m_master = nullptr;
    std::unique_ptr<CCcpMaster> m_ownMaster;
    uint16_t m_kindWord = kMeasureKind;
    bool m_xcp = false;
    std::array<RangeList, 32> m_ranges;
};

// The strain-gauge grid of the hosting dialog (null while none is open);
// the type-code transfer (CProgramGridTransfer) reads it.
extern CDmsGrid* g_pDmsGrid;
