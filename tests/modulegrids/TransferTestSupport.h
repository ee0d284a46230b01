#pragma once
// A table of cell texts that the grid transfer reads like a grid.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "model/GridTransfer.h"
#include "model/Module.h"

namespace transfertest {

class FakeCellSource : public IGridCellSource {
public:
    explicit FakeCellSource(int32_t rows) : m_rows(rows) {}
    void Set(int32_t col, int32_t row, const std::string& text) { m_cells[{col, row}] = text; }
    bool ReadCellText(int32_t col, int32_t row, std::string& text) const override
    {
        text.clear();
        auto it = m_cells.find({col, row});
        if (it == m_cells.end())
            return false;
        text = it->second;
        return true;
    }
    int32_t GetTransferRowCount() const override { return m_rows; }

private:
    int32_t m_rows;
    std::map<std::pair<int32_t, int32_t>, std::string> m_cells;
};

// A map as the grids' maps read a row: name (column 1), comment (2),
// identifier (3) and offset (4) of up to 16 rows.
inline void NameCommentIdOffsetMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t)
{
    CModuleChannelTable& table = target.ChannelTable();
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(*s.grid, 16); ++row) {
        table.Channel(row).SetName(t.CellText(*s.grid, row, 1));
        table.SetComment(row, t.CellText(*s.grid, row, 2));
        table.Channel(row).SetCanId(t.CellIdentifier(*s.grid, row, 3));
        table.Channel(row).SetOffset(t.CellNumber(*s.grid, row, 4));
    }
}

// A first-family module record with a designation.
inline std::unique_ptr<CModule> MakeModule(const std::string& designation)
{
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, designation.data(), designation.size() < 16 ? designation.size() : 15);
    auto module =
        std::make_unique<CModule>(ident, sizeof ident, 1234, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    module->SetDesignation(designation);
    return module;
}

} // namespace transfertest
