#pragma once
// Loading and saving of the configuration file as a whole (CConfiguration::Load
// and CConfiguration::SaveAs are implemented with it).
#include <cstddef>
#include <string>
#include <vector>

class CConfiguration;
class CModule;
namespace platform {
class ProfileFile;
}

// "MODUL_" + serial text + "_" + full designation, as the writer names a
// module's section (before duplicates get their suffix).
std::string ModuleSectionName(const CModule& module);

// Why the last CConfiguration::SaveAs failed (a German text for the user, or
// the system's reason); empty after a successful save.
const std::string& GetConfigurationSaveError();

// Whether the last CConfiguration::Load could read its file. A missing or
// unreadable file loads the defaults; the caller tells the user.
bool WasConfigurationFileReadable();

// Sections of the last CConfiguration::Load that end early, as a file cut
// off in the middle does, one German line each naming the section and what
// got default values; and a global section found once more (it is not read
// as a module). Empty when the file is whole. A section ends early when,
// from some key on, every key a save always writes is missing (after its
// channel keys began, or in the last line of a file that ends inside a
// line). In a file the program wrote (its global section is whole) the
// last section, where a truncation ends, also counts with header keys alone.
const std::vector<std::string>& GetCutModuleSections();

// A German sentence when the last load's file ends inside a section that
// was cut off (modules after it may be missing); empty otherwise.
const std::string& GetCutFileEnding();

// That line for one module section of a profile, or empty. `endsMidLine`:
// the file does not end with a line break (the section is its last).
// `mustBeWhole`: the file's last section in a file the program wrote, where
// also header keys alone, or a last line without its line end, are a cut.
std::string DescribeCutModuleSection(const platform::ProfileFile& profile, std::size_t section, bool endsMidLine,
                                     bool mustBeWhole = false);

// The lines of GetCutModuleSections for a whole profile. `endsMidLine`: the
// file does not end with a line break. `cutEnding` (when given) receives
// the sentence of GetCutFileEnding.
std::vector<std::string> DescribeCutSections(const platform::ProfileFile& profile, bool endsMidLine,
                                             std::string* cutEnding = nullptr);

// True for a section after the first that bears the global section's name
// while the first does too (compared as the reader compares names).
bool IsRepeatedGlobalSection(const platform::ProfileFile& profile, std::size_t section);
