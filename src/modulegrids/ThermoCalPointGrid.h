#pragma once
// The table of the thermo service dialog: one row per channel with its on/off
// box, number, reference pair, fit quality and status, the reference voltage
// and reading at the four adjustment temperatures, noise and change, and a
// free comment column. The dialog fills and reads the cells; the grid only
// lays them out and limits the texts of the reference and quality columns.
#include <cstdint>

#include "model/GridColumns.h"
#include "modulegrids/ModuleGrid.h"

class CThermoCalPointGrid : public CModuleGrid, public ThermoCalPointGridColumns {
public:
    enum : uint32_t { ID_POPUP_CUT = 1001, ID_POPUP_COPY = 1002, ID_POPUP_PASTE = 1003 };

    explicit CThermoCalPointGrid(int32_t rows, QWidget* parent = nullptr);
    ~CThermoCalPointGrid() override;

    int32_t GetChannelRows() const { return m_rows; }
    // Only the on/off column has a kind: the service gives the cells their meaning.
    int GetColumnKind(int32_t col) const override;

protected:
    void OnInitGrid() override;
    int OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;

private:
    int32_t m_rows;
};

// The one grid of the open thermo service dialog; null while none is open.
extern CThermoCalPointGrid* g_pThermoCalPointGrid;
