// The identifier overlap check of the configuration and its report texts.
#include <algorithm>
#include <vector>

#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ShellServices.h"
#include "platform/PromptHooks.h"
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

constexpr int kMessageBits = 64;

struct Signal {
    int32_t id;
    int start;
    int end;
};

// The signals of a record, channel by channel, computed once per check.
std::vector<Signal> SignalsOf(const CModule& module)
{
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

struct Row {
    int module = -1;
    bool passes = false;
    std::vector<Signal> signals;
};

} // namespace

int32_t DefaultSignalBits(std::string_view designation)
{
    if (designation.find("Nastiku") != std::string_view::npos)
        return 1;
    if (designation.find("Wembrok") != std::string_view::npos)
        return 64;
    return 16;
}

int32_t SignalBits(std::string_view designation, int32_t channelType)
{
    return channelType == 3 ? 32 : DefaultSignalBits(designation);
}

IdOverlapResult CConfiguration::CheckIdOverlaps(int moduleIndex, bool applyScope, const CModule* record,
                                                int channel) const
{
    IdOverlapResult none;
    const int n = GetModuleCount();
    if (channel >= CModuleChannelTable::kChannels)
        return none;
    IShellServices& shell = ShellServices();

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
    std::vector<Row> rows(static_cast<size_t>(n));
    int testedRow = -1;
    for (int r = 0; r < n; ++r) {
        Row& row = rows[static_cast<size_t>(r)];
        row.module = shell.RowToModule(r);
        const CModule* m = GetModule(row.module);
        row.passes = m && passes(*m, r);
        if (row.passes)
            row.signals = SignalsOf(*m);
        if (row.module == moduleIndex)
            testedRow = r;
    }
    if (moduleIndex >= 0 && testedRow < 0)
        return none;

    const bool onlyId = m_checkRawIdentifiers != 0;
    const int firstTested = moduleIndex < 0 ? 0 : testedRow;
    const int lastTested = moduleIndex < 0 ? n - 1 : testedRow;
    for (int r1 = firstTested; r1 <= lastTested; ++r1) {
        const Row& row1 = rows[static_cast<size_t>(r1)];
        const CModule* a = (moduleIndex >= 0 && record) ? record : GetModule(row1.module);
        if (!a || !passes(*a, r1))
            continue;
        std::vector<Signal> copySignals;
        const std::vector<Signal>* ownSignals = &row1.signals;
        if (a != GetModule(row1.module) || !row1.passes) {
            copySignals = SignalsOf(*a);
            ownSignals = &copySignals;
        }
        const std::vector<Signal>& signalsA = *ownSignals;
        const int countA = static_cast<int>(signalsA.size());
        const int firstChannel = channel >= 0 ? channel : 0;
        const int lastChannel = channel >= 0 ? channel : countA - 1;
        if (lastChannel >= countA)
            continue;

        for (int r2 = moduleIndex < 0 ? r1 : 0; r2 < n; ++r2) {
            const Row& row2 = rows[static_cast<size_t>(r2)];
            if (!row2.passes)
                continue;
            const int countB = static_cast<int>(row2.signals.size());
            for (int i = firstChannel; i <= lastChannel; ++i) {
                const Signal s1 = signalsA[static_cast<size_t>(i)];
                if (s1.end > kMessageBits)
                    return {row1.module, i, IdOverlapResult::kDoesNotFit, IdOverlapResult::kDoesNotFit};
                for (int j = 0; j < countB; ++j) {
                    if (r2 == r1 && j == i)
                        continue;
                    const Signal& s2 = row2.signals[static_cast<size_t>(j)];
                    if (s2.id != s1.id)
                        continue;
                    if (onlyId || (s1.start < s2.end && s2.start < s1.end))
                        return {row1.module, i, row2.module, j};
                }
            }
        }
    }
    return none;
}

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

int CConfiguration::ReportIdOverlap(const IdOverlapResult& result, bool ask) const
{
    return platform::ShowMessage(FormatIdOverlapReport(result, ask), platform::LoadStringResource(IDS_APP_TITLE),
                                 ask ? platform::MB_YESNO | platform::MB_ICONQUESTION : platform::MB_OK);
}
