/*
 * Packs the channels of the chosen modules into 64-bit messages and writes each channel's
 * identifier and bit offset. One running identifier and the count of bits used in its message pass
 * from row to row; a module that follows a started message opens the next one. The first
 * identifier out of range ends the whole run.
 */
#include "model/CanIdNumbering.h"

#include <algorithm>
#include <string>

#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/IdOverlap.h"
#include "model/Module.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/StringTable.h"

int g_nIdSelectionMode = 1;
int g_nIdMode = 1;
int g_nIdStartValue = 100;

namespace {

constexpr int kMessageBits = 64;

// The module's CRO and DTO identifiers are the CCP's own: never a channel's.
int32_t SkipReserved(int64_t id)
{
    // A loop, because the two reserved identifiers may be neighbours. The 64-bit value is cut to
    // INT32_MAX, still above the channel limit.
    while (id == g_GlobalSettings.croId || id == g_GlobalSettings.dtoId)
        ++id;
    return static_cast<int32_t>(std::min<int64_t>(id, INT32_MAX));
}

} // namespace

int AssignCanIds()
{
    if (!g_pConfiguration || g_pConfiguration->GetModuleCount() == 0) {
        if (g_pConfiguration)
            platform::ShowMessage(platform::LoadStringResource(61429), platform::LoadStringResource(61377));
        return kAssignNoModules;
    }
    IShellServices& shell = ShellServices();
    const int rows = g_pConfiguration->GetModuleCount();
    int64_t id = g_nIdStartValue;
    int used = 0;
    int result = 0;
    bool limit = false;
    for (int row = 0; row < rows && !limit; ++row) {
        if (used != 0) {
            // Clearing the count also keeps skipped rows from advancing the identifier again.
            used = 0;
            ++id; // every module starts a new message
        }
        CModule* m = g_pConfiguration->GetModule(shell.RowToModule(row));
        if (!m || !m->HasMeasurementChannels())
            continue;
        if (g_nIdSelectionMode == 1 && !shell.IsRowSelected(row))
            continue;
        if (g_nIdSelectionMode == 2 && m->IsFoundOnBus() == 0)
            continue;
        if (g_nIdMode == 2)
            id = static_cast<int64_t>(m->GetSerialNumber()) * 10;
        id = SkipReserved(id);
        // Serial 0 (or none) in mode 2 gives no valid identifier: as the limit.
        if (id < 1)
            limit = true;

        const std::string designation = m->GetDesignation();
        const int count = std::clamp<int>(m->GetChannelCount(), 0, CModuleChannelTable::kChannels);
        CModuleChannelTable& table = m->ChannelTable();
        // Each module starts with its own default width (never the last module's).
        int width = DefaultSignalBits(designation);
        for (int n = 0; n < count && !limit; ++n) {
            const int32_t type = table.GetChannelType(n);
            if (type >= 0 && type <= 2)
                width = DefaultSignalBits(designation);
            else if (type == 3)
                width = 32;
            // With 16-bit channels, four take offsets 0, 16, 32 and 48. The fifth would bring used
            // to 80, so it goes to offset 0 of the next free identifier and used restarts at 16.
            int offset = used;
            used += width;
            if (used > kMessageBits) {
                offset = 0;
                used = width;
                id = SkipReserved(id + 1);
            }
            if (id > kMaxChannelCanId) {
                limit = true;
                break;
            }
            table.Channel(n).SetCanId(static_cast<int32_t>(id));
            table.Channel(n).SetBitOffset(static_cast<uint16_t>(offset));
        }
        m->SetInSync(0);
        ++result;
        // The module that met the limit is counted too: a stop in the third numbered module
        // returns -3.
        if (limit)
            result = -result;
    }
    shell.RepaintModuleList();
    return result;
}
