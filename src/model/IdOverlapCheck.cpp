// The identifier overlap check of the configuration and its report texts.
#include <algorithm>
#include <climits>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/StringTable.h"

namespace {

enum : uint32_t {
    IDS_DOES_NOT_FIT = 32803,
    IDS_KANAL = 61206,
    IDS_FEHLER = 61377,
    IDS_CONFLICTS_WITH = 61422,
    IDS_MODULE_SERIAL = 61423,
    IDS_CHANGE_VALUE = 61424,
    IDS_APP_TITLE = 57344,
};

// A classic CAN frame carries 8 data bytes, so a signal may end at bit 64 but not beyond it.
constexpr int kOverlapMessageBits = 64;

// Bits start up to but not including end: 16 bits at offset 16 give 16 and 32, and a neighbour
// starting at 32 does not touch them.
struct Signal {
    int32_t id;
    int start;
    int end;
};

// The signals of a record, channel by channel, computed once per check.
std::vector<Signal> SignalsOf(const CModule& module)
{
    // The clamp keeps a channel count outside the table from indexing past it; a negative count
    // gives an empty list.
    const int count = std::clamp<int>(module.GetChannelCount(), 0, CModuleChannelTable::kChannels);
    const std::string designation = module.GetDesignation();
    const CModuleChannelTable& table = module.ChannelTable();
    std::vector<Signal> out;
    out.reserve(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        const CModuleChannel& ch = table.Channel(n);
        const int start = ch.GetBitOffset();
        out.push_back({ch.GetCanId(), start, start + SignalBits(designation, table.GetChannelType(n))});
    }
    return out;
}

// One row of the module list. The signals are filled only when the row passes the filters, so an
// empty list alone does not tell why.
struct OverlapRow {
    int module = -1;
    bool passes = false;
    std::vector<Signal> signals;
};

} // namespace

int32_t DefaultSignalBits(std::string_view designation)
{
    const ModuleKindSet kinds(designation, KindAspect::SignalWidth);
    // Digital is asked before counter, so a designation that carries both kinds counts as 1 bit.
    if (kinds.Has(ModuleKind::Digital))
        return 1;
    if (kinds.Has(ModuleKind::Counter))
        return 64;
    return 16;
}

int32_t SignalBits(std::string_view designation, int32_t channelType)
{
    return channelType == 3 ? 32 : DefaultSignalBits(designation);
}

// Collects the signals of the rows that take part, indexes them by identifier, then looks up each
// tested channel in that index. A negative moduleIndex tests all rows, a negative channel all
// channels of a module. The first tested row with a finding ends the search.
IdOverlapResult CConfiguration::CheckIdOverlaps(int moduleIndex, bool applyScope, const CModule* record,
                                                int channel) const
{
    IdOverlapResult none;
    const int n = GetModuleCount();
    if (channel >= CModuleChannelTable::kChannels)
        return none;
    IShellServices& shell = ShellServices();

    // The scope settings count only with applyScope, while having measurement channels is required
    // either way. The row is passed along because the selection is asked by list row, not by
    // module index.
    auto passes = [&](const CModule& m, int row) {
        if (applyScope) {
            if (m_checkScope == kCheckOnBusModules && m.IsFoundOnBus() == 0)
                return false;
            if (m_checkScope == kCheckSelectedModule && !shell.IsRowSelected(row))
                return false;
        }
        return m.HasMeasurementChannels();
    };

    // Modules in the order of the list's rows.
    std::vector<OverlapRow> rows(static_cast<size_t>(n));
    int testedRow = -1;
    for (int r = 0; r < n; ++r) {
        OverlapRow& row = rows[static_cast<size_t>(r)];
        row.module = shell.RowToModule(r);
        const CModule* m = GetModule(row.module);
        row.passes = m && passes(*m, r);
        if (row.passes)
            row.signals = SignalsOf(*m);
        if (row.module == moduleIndex)
            testedRow = r;
    }
    // A module that no list row shows has no row to start from, so nothing is tested.
    if (moduleIndex >= 0 && testedRow < 0)
        return none;

    // With this setting a shared identifier is already a conflict, whatever bits the two channels
    // use.
    const bool onlyId = m_checkRawIdentifiers != 0;
    // Every channel of the rows that take part, by identifier, in row and channel order.
    struct Placed {
        int row;
        int channel;
        int start;
        int end;
    };
    // Filled by ascending row, then channel; the early break in the search below relies on that
    // order.
    std::unordered_map<int32_t, std::vector<Placed>> byId;
    for (int r = 0; r < n; ++r) {
        const OverlapRow& row = rows[static_cast<size_t>(r)];
        for (int j = 0; row.passes && j < static_cast<int>(row.signals.size()); ++j) {
            const Signal& sig = row.signals[static_cast<size_t>(j)];
            byId[sig.id].push_back({r, j, sig.start, sig.end});
        }
    }
    const int firstTested = moduleIndex < 0 ? 0 : testedRow;
    const int lastTested = moduleIndex < 0 ? n - 1 : testedRow;
    for (int r1 = firstTested; r1 <= lastTested; ++r1) {
        const OverlapRow& row1 = rows[static_cast<size_t>(r1)];
        // The record replaces the stored module on the tested side only; the index still holds the
        // stored signals.
        const CModule* a = (moduleIndex >= 0 && record) ? record : GetModule(row1.module);
        if (!a || !passes(*a, r1))
            continue;
        std::vector<Signal> copySignals;
        const std::vector<Signal>* ownSignals = &row1.signals;
        // The signals computed above belong to the stored module and exist only if its row passed;
        // in other cases they are computed from the tested record.
        if (a != GetModule(row1.module) || !row1.passes) {
            copySignals = SignalsOf(*a);
            ownSignals = &copySignals;
        }
        const std::vector<Signal>& signalsA = *ownSignals;
        const int countA = static_cast<int>(signalsA.size());
        const int firstChannel = channel >= 0 ? channel : 0;
        const int lastChannel = channel >= 0 ? channel : countA - 1;
        // A requested channel past the record's count is skipped. A record without channels gets
        // through with lastChannel -1, and the loop below does not run.
        if (lastChannel >= countA)
            continue;

        // The first report of the nested walk (other row r2 ascending, then
        // tested channel i, then other channel j; the fit test of channel i
        // comes before its other channels of the first row that takes part)
        // is the smallest key (r2, i, j) among all findings, j = -1 for a fit
        // failure. Each channel looks up only the channels on its identifier.
        const int r2Start = moduleIndex < 0 ? r1 : 0;
        // A fit failure is ranked under this row, so without a row that takes part there is
        // nothing to report, not even a channel that is too long.
        int firstPassing = -1;
        for (int r = r2Start; r < n && firstPassing < 0; ++r)
            if (rows[static_cast<size_t>(r)].passes)
                firstPassing = r;
        if (firstPassing < 0)
            continue;
        // The INT_MAX defaults sort after every real finding and so also mean that nothing was
        // found.
        struct Key {
            int r2 = INT_MAX, i = INT_MAX, j = INT_MAX;
            bool operator<(const Key& o) const { return std::tie(r2, i, j) < std::tie(o.r2, o.i, o.j); }
        } best;
        for (int i = firstChannel; i <= lastChannel; ++i) {
            const Signal s1 = signalsA[static_cast<size_t>(i)];
            // A 16-bit channel at offset 56 ends at 72 and fails. Its key with j = -1 sorts before
            // any overlap of the same channel, so its overlaps need no search.
            if (s1.end > kOverlapMessageBits) {
                best = std::min(best, Key{firstPassing, i, -1});
                continue;
            }
            const auto found = byId.find(s1.id);
            if (found == byId.end())
                continue;
            for (const Placed& p : found->second) {
                if (p.row < r2Start || (p.row == r1 && p.channel == i))
                    continue;
                // With best at (2, 0, 1), channel 1 can still win through row 1 but not through
                // row 2, as (2, 1, j) is larger for every j.
                if (best < Key{p.row, i, p.channel})
                    break; // in row order: nothing later can come first
                // Ranges 0 to 16 and 8 to 24 overlap; 0 to 16 and 16 to 32 do not, because 16 < 16
                // is false.
                if (onlyId || (s1.start < p.end && p.start < s1.end)) {
                    best = std::min(best, Key{p.row, i, p.channel});
                    break;
                }
            }
        }
        if (best.r2 != INT_MAX) {
            if (best.j < 0)
                return {row1.module, best.i, IdOverlapResult::kDoesNotFit, IdOverlapResult::kDoesNotFit};
            return {row1.module, best.i, rows[static_cast<size_t>(best.r2)].module, best.j};
        }
    }
    return none;
}

// Channels are 0-based in the result and 1-based in the text, so channel 0 reads as 1. A module
// index that yields no module leaves its serial number empty.
std::string CConfiguration::FormatIdOverlapReport(const IdOverlapResult& result, bool ask) const
{
    using platform::LoadStringResource;
    auto serialOf = [this](int index) {
        const CModule* m = GetModule(index);
        return m ? m->GetSerialNumberText() : std::string();
    };
    const std::string t1 = LoadStringResource(IDS_MODULE_SERIAL);
    const std::string t2 = LoadStringResource(IDS_KANAL);
    const std::string q = ask ? LoadStringResource(IDS_CHANGE_VALUE) : std::string();
    std::string text = t1 + " " + serialOf(result.module) + " " + t2 + " " + std::to_string(result.channel + 1) + " ";
    if (result.otherModule == IdOverlapResult::kDoesNotFit)
        return text + LoadStringResource(IDS_DOES_NOT_FIT) + ". " + q;
    return text + LoadStringResource(IDS_CONFLICTS_WITH) + " " + t1 + " " + serialOf(result.otherModule) + " " + t2 +
           " " + std::to_string(result.otherChannel + 1) + ". " + q;
}

void CConfiguration::ShowIdOverlap(const IdOverlapResult& result) const
{
    platform::ShowMessage(FormatIdOverlapReport(result, false), platform::LoadStringResource(IDS_FEHLER),
                          platform::MB_OK);
}

// Returns the message box's answer, which is a yes or no choice only when ask is set; the same
// flag adds the question to the text.
int CConfiguration::ReportIdOverlap(const IdOverlapResult& result, bool ask) const
{
    return platform::ShowMessage(FormatIdOverlapReport(result, ask), platform::LoadStringResource(IDS_APP_TITLE),
                                 ask ? platform::MB_YESNO | platform::MB_ICONQUESTION : platform::MB_OK);
}
