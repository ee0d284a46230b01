#pragma once
// What a module's dialog settles for the module as a whole when its rows are
// taken ("Einstellungen übernehmen"), beside the checks of single cells, so
// that the dialogs and the plan import judge a module alike:
// - the ON cell of a row sets or clears the channel's on bit and keeps the
//   bits the row's other columns own (auto-zero, averaging, counter mode,
//   bridge); the kinds whose grids show ON as the whole flag byte get 1 or 0;
// - a universal module measures with exactly one of its rows: switching one
//   on switches the others off, and its last row on stays on;
// - the counter rows of a second-family analog module fit the 8 bytes of
//   their frame and share no bit with another switched-on row of their
//   identifier (model/CounterRowLayout.h).
// Texts are Windows-1252 bytes. Qt-free.
#include <cstdint>
#include <string>
#include <vector>

class CModule;
struct RowField;

// How a module's grid shows and stores a channel's on/off.
enum class OnCell {
    Bit,       // bit 0 of the flag byte; the other bits belong to other columns
    WholeByte, // the whole byte: on is exactly 1, off 0
    None,      // no ON column: the flag byte is not the user's to change
};
OnCell OnCellOf(const CModule& module);

// The flag byte with the channel switched on or off as the grid's ON cell
// does it, every other bit kept.
uint8_t FlagsSwitched(OnCell cell, uint8_t flags, bool on);
// Whether the grid shows the flag byte as on.
bool FlagsShowOn(OnCell cell, uint8_t flags);

// Universal module: exactly one measuring row is on.
bool MeasuresWithOneRow(const CModule& module);
// The row switched on and every other row of the module off, as a click on
// the row's ON cell does.
void SwitchOnMeasuringRow(CModule& module, int channel);

// One whole-module rule the module breaks, naming the channels (from 0) it concerns.
struct ModuleRuleBreach {
    std::vector<int> channels;
    std::string text;
};
// Every whole-module rule the module record breaks.
std::vector<ModuleRuleBreach> ModuleRuleBreaches(const CModule& module);
// The same with the switched-on rows `rows` the dialog's grids hold for
// `module` in place of the record's (the universal rule reads the record).
std::vector<ModuleRuleBreach> ModuleRuleBreaches(const CModule& module, const std::vector<RowField>& rows);
// The breaches of `now` that `held` does not name: a breach the record
// already held when the dialog opened (or the plan came) is the file's, not
// a choice made now, and stays.
std::vector<ModuleRuleBreach> NewBreaches(const std::vector<ModuleRuleBreach>& held,
                                          const std::vector<ModuleRuleBreach>& now);
