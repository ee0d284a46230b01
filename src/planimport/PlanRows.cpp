/*
 * Resolves the module texts of plan rows to configured modules and edits the module and number
 * columns in place. A row is tied to its module by text alone: PlanModuleText forms it, the lookup
 * indexes it and the commands compare or write it. A lookup is a snapshot of the configuration, so
 * it must be built anew after modules change. Row positions within blocks come from PlanBlockRows,
 * except in AutoNumberRows, which follows box devices and works out its gaps itself.
 */
#include "planimport/PlanRows.h"

#include <algorithm>
#include <unordered_map>

#include "model/CellValue.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleKinds.h"
#include "platform/Numbers.h"
#include "platform/ShellServices.h"

namespace {

// A negative count becomes 0, so loops over the channels simply do nothing.
int32_t ChannelCountOf(const CModule& module)
{
    return std::max<int32_t>(module.GetChannelCount(), 0);
}

} // namespace

PlanOn PlanRowOn(const PlanRow& row)
{
    const std::string& text = row.cells[kPlanOn];
    if (text.empty())
        return PlanOn::Unset;
    return IsCheckBoxOn(text) ? PlanOn::On : PlanOn::Off;
}

const char* PlanOnText(PlanOn on)
{
    return on == PlanOn::On ? "1" : on == PlanOn::Off ? "0" : "";
}

// Keys of the lookup, texts written by the numbering and entries of the choice list all come from
// here. A change of format would leave rows that hold the old text without a module.
std::string PlanModuleText(const CModule& module)
{
    return module.GetDisplayName() + "_" + module.GetSerialText(true);
}

CPlanModuleLookup::CPlanModuleLookup()
{
    if (g_pConfiguration == nullptr)
        return;
    // Later rows of the module list win, as a search from the top would end there.
    const int count = g_pConfiguration->GetModuleCount();
    for (int row = 0; row < count; ++row) {
        // The loop runs over rows of the module list, not module indices, because the order of the
        // rows decides which of two equal texts wins.
        const int index = ShellServices().RowToModule(row);
        const CModule* m = ModuleAt(index);
        if (m == nullptr)
            continue;
        // The whole text is the key, so display names that hold "_" are found too.
        m_byText[PlanModuleText(*m)] = index;
        const std::string name = m->GetDisplayName();
        // Only names without a point get a dotted key, so the first point in such a key is the
        // separator.
        if (name.find('.') == std::string::npos)
            m_byDotted[name + "." + m->GetSerialText(true)] = index;
    }
}

// The exact text is tried first; the dotted form is tried only for texts without "_". Callers here
// hand the -1 straight to ModuleAt and take a null module as not configured.
int CPlanModuleLookup::Find(const std::string& text) const
{
    if (text.empty())
        return -1;
    auto it = m_byText.find(text);
    if (it != m_byText.end())
        return it->second;
    if (text.find('_') == std::string::npos) {
        it = m_byDotted.find(text);
        if (it != m_byDotted.end())
            return it->second;
    }
    return -1;
}

int32_t CPlanModuleLookup::ChannelCount(const std::string& text) const
{
    if (const CModule* m = ModuleAt(Find(text)))
        return ChannelCountOf(*m);
    // Without "_" the whole text counts as the type, because find then returns npos and substr
    // keeps everything.
    const std::string type = text.substr(0, text.find('_'));
    return NamesBoxOf128(type) ? 32 : DesignationCount(type, {4, 8, 16, 32}, 16);
}

int FindModuleIndexByText(const std::string& text)
{
    return CPlanModuleLookup().Find(text);
}

// `count` counts channels, not grid rows. With start 0, count 10 and blocks of ten the result is
// rows 0 to 7, 10 and 11. The gaps are counted from `start`, so it should be the first row of a
// block. Negative rows use up count without being returned, and the list ends early at rowCount.
std::vector<int32_t> PlanBlockRows(int32_t start, int32_t count, bool blocksOfTen, int32_t rowCount)
{
    std::vector<int32_t> out;
    int32_t row = start;
    for (int32_t i = 0; i < count && row < rowCount; ++i) {
        if (row >= 0)
            out.push_back(row);
        ++row;
        if (blocksOfTen && (i + 1) % 8 == 0)
            row += 2;
    }
    return out;
}

namespace {

// Row 17 belongs to the block that starts at row 10.
int32_t BlockStart(int32_t row, bool blocksOfTen)
{
    return blocksOfTen ? row - row % 10 : row;
}

int32_t RowCount(const std::vector<PlanRow>& rows)
{
    return static_cast<int32_t>(rows.size());
}

bool IsRow(const std::vector<PlanRow>& rows, int32_t row)
{
    return row >= 0 && row < RowCount(rows);
}

} // namespace

// In blocks of ten the copy begins at the block's first row, not at `row`: from row 13 with count
// 8 it fills rows 10 to 17.
void CopyModuleText(std::vector<PlanRow>& rows, int32_t row, int32_t count, bool blocksOfTen)
{
    if (!IsRow(rows, row))
        return;
    const std::string text = rows[static_cast<size_t>(row)].cells[kPlanModule];
    for (int32_t r : PlanBlockRows(BlockStart(row, blocksOfTen), count, blocksOfTen, RowCount(rows)))
        rows[static_cast<size_t>(r)].cells[kPlanModule] = text;
}

void CopyChannelNumbers(std::vector<PlanRow>& rows, int32_t row, int32_t count, bool blocksOfTen)
{
    if (!IsRow(rows, row))
        return;
    // The number is read before the loop, which may overwrite this very row. It goes to the first
    // row of the block and rises by one per row.
    int32_t n = platform::ParseLeadingInt32(rows[static_cast<size_t>(row)].cells[kPlanNumber]);
    for (int32_t r : PlanBlockRows(BlockStart(row, blocksOfTen), count, blocksOfTen, RowCount(rows)))
        rows[static_cast<size_t>(r)].cells[kPlanNumber] = platform::FormatInt32(n++);
}

void RemoveModuleRows(std::vector<PlanRow>& rows, int32_t row)
{
    if (!IsRow(rows, row))
        return;
    const std::string text = rows[static_cast<size_t>(row)].cells[kPlanModule];
    if (text.empty())
        return;
    // Only rows that name this module are cleared: a neighbouring module's
    // rows stay assigned.
    int32_t left = CPlanModuleLookup().ChannelCount(text);
    // Rows of other modules are passed over without using up `left`, so the module's rows are
    // found even when they do not follow one another. Rows above `row` keep their assignment.
    for (int32_t r = row; r < RowCount(rows) && left > 0; ++r) {
        PlanRow& p = rows[static_cast<size_t>(r)];
        if (p.cells[kPlanModule] != text)
            continue;
        p.cells[kPlanModule].clear();
        p.cells[kPlanNumber].clear();
        --left;
    }
}

void RenumberModuleBlocks(std::vector<PlanRow>& rows)
{
    const CPlanModuleLookup modules;
    int32_t c = 0;
    while (c < RowCount(rows)) {
        const std::string text = rows[static_cast<size_t>(c)].cells[kPlanModule];
        if (text.empty()) {
            ++c;
            continue;
        }
        // The block takes all channels of the module; the spare rows of the
        // blocks of ten are passed over, so no channel is left without a row.
        const std::vector<int32_t> block = PlanBlockRows(c, modules.ChannelCount(text), true, RowCount(rows));
        int32_t n = 1;
        for (int32_t r : block) {
            rows[static_cast<size_t>(r)].cells[kPlanModule] = text;
            rows[static_cast<size_t>(r)].cells[kPlanNumber] = platform::FormatInt32(n++);
        }
        // An empty block, from a module without channels, still moves on by one row; otherwise the
        // loop would never end.
        c = block.empty() ? c + 1 : block.back() + 1;
    }
}

void AutoNumberRows(std::vector<PlanRow>& rows, int32_t row, bool blocksOfTen)
{
    if (g_pConfiguration == nullptr)
        return;
    const CPlanModuleLookup modules;
    int32_t r = std::max<int32_t>(row, 0);
    while (r < RowCount(rows)) {
        std::string text = rows[static_cast<size_t>(r)].cells[kPlanModule];
        const CModule* m = ModuleAt(modules.Find(text));
        if (m == nullptr) {
            ++r;
            continue;
        }
        int32_t base = r;
        // A box's devices follow one another; the chain is bounded by the module count.
        for (int devices = 0; m != nullptr && devices <= g_pConfiguration->GetModuleCount(); ++devices) {
            const int32_t k = ChannelCountOf(*m);
            const int32_t offset = m->GetBoxChannelOffset();
            int32_t gap = 0;
            // Numbers start after the device's offset in its box: with offset 8 its first channel
            // gets 9. Rows past the end of the grid are not written, but counting goes on. In
            // blocks of ten an 8-channel device leaves gap at 2, so the next device starts ten
            // rows further down.
            for (int32_t i = 0; i < k; ++i) {
                const int32_t target = base + i + gap;
                if (IsRow(rows, target)) {
                    rows[static_cast<size_t>(target)].cells[kPlanModule] = text;
                    rows[static_cast<size_t>(target)].cells[kPlanNumber] = platform::FormatInt32(offset + i + 1);
                }
                if (blocksOfTen && (i + 1) % 8 == 0)
                    gap += 2;
            }
            base += gap + k;
            if (!m->IsMultiDeviceBox())
                break;
            // The next device of a box has the same product number and the next serial number. The
            // chain ends when no such module is configured, and `text` changes with the device so
            // that its rows name the right one.
            m = g_pConfiguration->FindModule(m->GetXcpProductNumber(), m->GetSerialNumber() + 1);
            if (m != nullptr)
                text = PlanModuleText(*m);
        }
        // A module without channels must not hold the numbering on its row.
        r = std::max(base, r + 1);
    }
}

std::string BuildModuleChoiceList(const std::vector<PlanRow>& rows, const std::string& current)
{
    std::string list;
    if (g_pConfiguration == nullptr)
        return list;
    std::unordered_map<std::string, int32_t> used;
    for (const PlanRow& p : rows) {
        if (!p.cells[kPlanModule].empty())
            ++used[p.cells[kPlanModule]];
    }
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        const CModule* m = ModuleAt(i);
        if (m == nullptr)
            continue;
        const std::string text = PlanModuleText(*m);
        auto it = used.find(text);
        // An 8-channel module named by 7 rows is still offered; if it is also `current` it counts
        // 8 and is left out.
        const int32_t count = (it != used.end() ? it->second : 0) + (text == current ? 1 : 0);
        if (count < m->GetChannelCount())
            list += text + "\n";
    }
    return list;
}
