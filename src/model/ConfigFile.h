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

// Module sections of the last CConfiguration::Load that end early, as a file
// cut off in the middle does (from some key on, every key a save always
// writes is missing, after its channel keys began or in the last line of a
// file that ends inside a line); one German line each, naming the module and
// the channels that got default values. Empty when every section is whole.
const std::vector<std::string>& GetCutModuleSections();

// That line for one section of a profile, or empty. `endsMidLine`: the
// section is the file's last and the file does not end with a line break.
std::string DescribeCutModuleSection(const platform::ProfileFile& profile, std::size_t section, bool endsMidLine);
