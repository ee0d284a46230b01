#pragma once
// The rows of the plan import grid written into the configuration's modules
// and channels: each row names a module (column 13, or a serial number there
// with the type of column 12, from which missing modules of the importable
// kinds are created) and a channel number (column 14). A row changes only
// what its cells name, as an edit of the module's grid would (ON sets or
// clears the on bit and keeps the others). Every row is checked, the rows are
// written into copies of their modules, and the copies are checked as the
// module's dialog checks a whole module (model/ModuleRules.h) before anything
// reaches the configuration: a refused row or module leaves it as it was.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "planimport/PlanRows.h"

struct PlanApplyOptions {
    // Identifiers of column 4 are hexadecimal.
    bool identifierHex = true;
    // Box numbers of the last converted plan (null: none).
    const PlanBoxNumbers* boxNumbers = nullptr;
    // The identifier check of the grids: the refusal message of a text, or
    // empty with the value. Without one every text that reads as a number in
    // the base passes.
    std::function<std::string(const std::string& text, bool hex, int64_t* value)> checkIdentifier;
    // The channel-name check of the grids: the refusal message, or empty.
    // Without one every name passes.
    std::function<std::string(const std::string& name)> checkName;
};

// 0 after the rows were written (every module is then checked on the bus);
// -1 when there are no rows, no row names a module of the configuration (said
// in a message), or a row or module was refused (one message lists the
// refusals, each naming row, field or rule, and the plan's text).
int ApplyPlanRows(const std::vector<PlanRow>& rows, const PlanApplyOptions& options);

// What the apply will do that the rows' cells do not show, one line per row
// ("Zeile 3: ..."): a row that makes a configured universal module measure
// with another of its rows, whose measuring row then goes off.
std::vector<std::string> PlanApplyNotes(const std::vector<PlanRow>& rows);

// Module kinds a plan may create: "Quvena", "Dobrix" or "TAV" in the type text.
bool IsImportableDesignation(const std::string& type);
// Sample-rate and sensor-supply codes of the grid's texts; false for other texts.
bool SampleRateCodeFromText(const std::string& text, uint8_t& code);
bool SensorSupplyCodeFromText(const std::string& text, uint8_t& code);
