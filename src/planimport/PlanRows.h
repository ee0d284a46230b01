#pragma once
// Rows of the plan import grid as the importer fills them and the apply reads
// them, and the row operations of the grid's module columns (numbering,
// copies, the module choice list). Texts are Windows-1252 bytes.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class CModule;

enum PlanColumn : int {
    kPlanOn = 0,
    kPlanChannel = 1,
    kPlanName = 2,
    kPlanComment = 3,
    kPlanIdentifier = 4,
    kPlanBitOffset = 5,
    kPlanRange = 6,
    kPlanSampleRate = 7,
    kPlanSensorSupply = 8,
    kPlanUnit = 9,
    kPlanOffset = 10,
    kPlanScale = 11,
    kPlanType = 12,
    kPlanModule = 13,
    kPlanNumber = 14,
    kPlanVariant = 15,
    kPlanColumns = 16,
};

// How the module columns (13, 14) of a row are offered.
enum class PlanRowKind : uint8_t {
    Choice,      // drop-down lists of modules and channel numbers
    BlockMember, // inside a block of ten: filled from the block's first row (grey, read-only)
    Spare,       // the two spare rows of a block of ten: the whole row grey and read-only
};

struct PlanRow {
    std::array<std::string, kPlanColumns> cells;
    // Choice list of the range cell when the plan's range was picked by value
    // (line-feed ended entries); empty: the column's list.
    std::string rangeChoices;
    PlanRowKind kind = PlanRowKind::Choice;
    // One bit per column: the cell holds the filter file's default, not the
    // plan's own text. The apply passes over such a value where the row's
    // module does not offer it (the channel keeps its own); a value the plan
    // or the user gave is refused there.
    uint32_t filterDefaults = 0;

    bool IsFilterDefault(int col) const { return ((filterDefaults >> col) & 1u) != 0; }
    void MarkFilterDefault(int col, bool on)
    {
        filterDefaults = on ? filterDefaults | (1u << col) : filterDefaults & ~(1u << col);
    }
};

// What a row's ON cell says, read as its check box shows it: "1" from a plan
// and the "1.000000" a click in the preview stores are both on. An empty cell
// leaves the channel's on bit as it is.
enum class PlanOn : uint8_t { Unset, On, Off };
PlanOn PlanRowOn(const PlanRow& row);
// "1" or "0" for a set cell, as the row's value is named in messages.
const char* PlanOnText(PlanOn on);

// Box numbers of converted plans: plan module number -> box number.
using PlanBoxNumbers = std::map<int32_t, int32_t>;

// "display name_serial text" (with the channel range of a box device).
std::string PlanModuleText(const CModule& module);
// Module texts of the configuration, built once for a run over many rows.
class CPlanModuleLookup {
public:
    CPlanModuleLookup();
    // Index of the configured module a module text names (the last one in
    // the module list's order), -1 when none. Texts without "_" may separate
    // name and serial by ".".
    int Find(const std::string& text) const;
    // Channel count of the module a text names; without such a module the
    // count its type part ("Quvena8_...") names (DesignationCount; 32 for a
    // box of "128"), else 16.
    int32_t ChannelCount(const std::string& text) const;

private:
    std::unordered_map<std::string, int> m_byText;
    std::unordered_map<std::string, int> m_byDotted;
};

// Index of the configured module a module text names, -1 when none (one
// lookup; a run over many rows builds one CPlanModuleLookup instead).
int FindModuleIndexByText(const std::string& text);

// Rows of a block: `count` rows from `start`; in blocks of ten (TQ1 plans)
// the two rows after every eighth are passed over.
std::vector<int32_t> PlanBlockRows(int32_t start, int32_t count, bool blocksOfTen, int32_t rowCount);

// Commands of the module columns. All write columns 13 and 14 only.
void CopyModuleText(std::vector<PlanRow>& rows, int32_t row, int32_t count, bool blocksOfTen);
void CopyChannelNumbers(std::vector<PlanRow>& rows, int32_t row, int32_t count, bool blocksOfTen);
// Clears the rows from `row` on that name the module of row `row`, at most
// its channel count.
void RemoveModuleRows(std::vector<PlanRow>& rows, int32_t row);
// TQ1 plans: every module text from the top gets its block numbered 1..n.
void RenumberModuleBlocks(std::vector<PlanRow>& rows);
// Numbers the channels of the modules named in column 13 from `row` on
// (boxes continue with their next device).
void AutoNumberRows(std::vector<PlanRow>& rows, int32_t row, bool blocksOfTen);

// Texts of the configured modules with free channels (fewer rows name them
// than they have channels); `current` counts once more. Line-feed ended.
std::string BuildModuleChoiceList(const std::vector<PlanRow>& rows, const std::string& current);
