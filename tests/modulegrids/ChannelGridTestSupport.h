#pragma once
// Grid tests of the counter, digital, gateway, strain-gauge and flow grids:
// a module of the wanted kind appended to the fixture configuration and
// selected, the grid hosted in a dialog, cell access as the user's actions
// leave it (stored, never painted in between).
#include <cstring>
#include <memory>
#include <string>

#include "common/RecordingShellServices.h"
#include "grid/GridTestSupport.h"
#include "model/Module.h"
#include "modulegrids/ModuleGridTestSupport.h"
#include "modulegrids/TransferTestSupport.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

namespace gridtest {

// Appends a module with a designation (CCP unless said) and selects it.
inline int AddSelectedModule(RecordingShellServices& shell, const std::string& designation,
                             int32_t protocol = kProtocolCcp)
{
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, designation.data(), designation.size() < 16 ? designation.size() : 15);
    auto module = std::make_unique<CModule>(ident, sizeof ident, 321, protocol == kProtocolXcp ? 0x5A0 : 0, protocol,
                                            kTransportCan, nullptr, nullptr);
    module->SetDesignation(designation);
    g_pConfiguration->AddModule(std::move(module), false);
    shell.selectedModule = g_pConfiguration->GetModuleCount() - 1;
    return shell.selectedModule;
}

inline std::string GridStringBytes(uint32_t id)
{
    return platform::LoadStringResource(id);
}

inline std::string Text(CCellGrid* grid, int32_t col, int32_t row)
{
    QString t;
    grid->GetCellText(col, row, &t);
    return platform::FromQString(t);
}

inline std::string Stored(CCellGrid* grid, int32_t col, int32_t row)
{
    CGridCell cell;
    grid->ReadCell(col, row, &cell);
    return cell.GetTextPtr() != nullptr ? platform::FromQString(*cell.GetTextPtr()) : std::string();
}

inline void Put(CCellGrid* grid, int32_t col, int32_t row, const std::string& text)
{
    grid->SetCellText(col, row, platform::ToQString(text));
}

// One edit of a cell run to its end; 1 when the grid accepted the text.
inline int Edit(CCellGrid* grid, int32_t col, int32_t row, const std::string& text)
{
    grid->BeginEditAt(col, row, 0);
    const int accepted = grid->FinishCellEdit(platform::ToQString(text), 0, 0, col, row);
    if (grid->IsEditing())
        grid->CancelCellEdit();
    return accepted;
}

inline GridColor BackColor(CCellGrid* grid, int32_t col, int32_t row)
{
    CGridCell cell;
    grid->ReadCell(col, row, &cell);
    return cell.IsPropertySet(GCP_BACKCOLOR) ? cell.GetBackColor() : 0xFFFFFFFFu;
}

inline void Command(CCellGrid* grid, int32_t col, int32_t row, uint32_t id)
{
    grid->OnPopupMenuCommand(col, row, 0, id);
}

// Snapshot of a channel table's records for "nothing but these fields changed".
struct TableBytes {
    uint8_t bytes[CModuleChannel::kSize * CModuleChannelTable::kChannels];
    explicit TableBytes(const CModuleChannelTable& t) { std::memcpy(bytes, t.RecordData(), sizeof bytes); }
    // Offsets of the channel records that differ.
    std::vector<std::pair<int, int>> DiffersFrom(const CModuleChannelTable& t) const
    {
        std::vector<std::pair<int, int>> diffs;
        for (size_t i = 0; i < sizeof bytes; ++i) {
            if (bytes[i] != t.RecordData()[i])
                diffs.emplace_back(static_cast<int>(i / CModuleChannel::kSize),
                                   static_cast<int>(i % CModuleChannel::kSize));
        }
        return diffs;
    }
};

} // namespace gridtest
